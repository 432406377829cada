// The first steps of every command that computes a visit file: the settings,
// then the visit read and opened against the store (kpljobs::OpenVisit),
// each failure said on standard error.
#pragma once

#include <string>

#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLJobs/MeasuredChecks.h"
#include "KPLJobs/VisitCalculation.h"

namespace kplcli {

using kpljobs::LoadedVisit;
using kpljobs::MeasuredChecks;
using kpljobs::VisitDocument;

// Fills `loaded`; false when a step failed, each failure said on standard
// error ending with `nothing` ("nothing was calculated").
[[nodiscard]] bool LoadVisit(const std::string& settingsPath, const std::string& storeOption,
                             const std::string& visitFile, const std::string& nothing, LoadedVisit& loaded);

// kpljobs::CheckMeasured, said on standard error.
[[nodiscard]] bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitFile, const std::string& nothing,
                                 MeasuredChecks& checks);

// Says that `what` cannot be read from the store, with the store's reason; 1.
int StoreFailed(const LoadedVisit& loaded, const char* what, KPLDataStore::DS_LOAD_RETURN result,
                const std::string& nothing);

}  // namespace kplcli
