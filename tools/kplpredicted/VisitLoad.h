// The first steps of every command that computes a visit file: the settings,
// the store, the visit read with the store's variable names, its plausibility,
// its age at the visit where the file gives only the birth date.
#pragma once

#include <memory>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "KPLJobs/MeasuredChecks.h"
#include "KPLJobs/VisitJson.h"

namespace kplcli {

using kpljobs::MeasuredChecks;
using kpljobs::VisitDocument;

struct LoadedVisit {
  KPLRegistry settings;
  KPLSqliteStore store;
  std::string storePath;
  std::string text;  // the visit file as read
  std::unique_ptr<VisitDocument> doc;
};

// Fills `loaded`; false when a step failed, each failure said on standard
// error ending with `nothing` ("nothing was calculated").
[[nodiscard]] bool LoadVisit(const std::string& settingsPath, const std::string& storeOption,
                             const std::string& visitFile, const std::string& nothing, LoadedVisit& loaded);

// Loads `checks` from the store (inside the caller's read snapshot) and
// checks the visit's measured values; false, each failure said, when the
// store cannot be read or a value is refused.
[[nodiscard]] bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitFile, const std::string& nothing,
                                 MeasuredChecks& checks);

// Says that `what` cannot be read from the store, with the store's reason; 1.
int StoreFailed(const LoadedVisit& loaded, const char* what, KPLDataStore::DS_LOAD_RETURN result,
                const std::string& nothing);

}  // namespace kplcli
