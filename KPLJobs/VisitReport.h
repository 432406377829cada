// What the one-page report of a visit shows: its patient, the measured
// values' rows with their predicted values, the references, the reading,
// and the curves of the reported effort.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLJobs/VisitCalculation.h"
#include "KPLJobs/VisitJson.h"
#include "KPLJobs/VisitRows.h"
#include "KPLReport/ReportDocument.h"

namespace kpljobs {

// The page of a computed visit: the set's rows (Collect), of the tests that
// have a measured value. Curves and quality are the caller's.
[[nodiscard]] kplreport::ReportContent VisitReportContent(const VisitDocument& doc, const KPLPredSet& set,
                                                          const std::vector<Row>& rows);

// The page of an opened visit (OpenVisit): its PF values computed, then
// VisitReportContent; `incomplete` set, each said, when a measured value has
// no predicted value. Nothing when nothing was calculated, each failure said
// ending with `nothing`.
[[nodiscard]] std::optional<kplreport::ReportContent> ComputeVisitReport(LoadedVisit& loaded,
                                                                         const std::string& visitName,
                                                                         const std::string& nothing, const Say& say,
                                                                         bool& incomplete,
                                                                         VisitFailure* failure = nullptr);

// The reported effort's curves: of the acceptable efforts among `files`
// (curve blobs or CSV; or, when none is acceptable, of all computed ones)
// the one with the largest FVC + FEV1, as the spirometry command chooses its
// best curve; in `quality` the session's grades. Nothing, said, with
// `failed` set, when a file cannot be read or no effort can be computed.
[[nodiscard]] std::optional<kplreport::ReportCurves> ReportedCurves(const std::vector<std::string>& files, double age,
                                                                    std::vector<std::string>& quality, bool& failed,
                                                                    const Say& say);

}  // namespace kpljobs
