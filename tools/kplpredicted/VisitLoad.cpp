#include "tools/kplpredicted/VisitLoad.h"

#include <vector>

#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLSqliteStore/VariableNames.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {

using kpljobs::ReadVisitText;

int StoreFailed(const LoadedVisit& loaded, const char* what, KPLDataStore::DS_LOAD_RETURN result,
                const std::string& nothing) {
  const std::string why = loaded.store.Error().empty() ? KPLDataStore::LoadResultText(result) : loaded.store.Error();
  Say("cannot read " + std::string(what) + " from the store " + loaded.storePath + ": " + why + "; " + nothing);
  return 1;
}

bool LoadVisit(const std::string& settingsPath, const std::string& storeOption, const std::string& visitFile,
               const std::string& nothing, LoadedVisit& loaded) {
  // Installed first: reading the visit may already report through them.
  if (!LoadSettingsForCalculation(settingsPath, loaded.settings)) return false;
  std::string readError;
  if (!ReadTextFile(visitFile, loaded.text, readError)) {
    Say("cannot read the visit " + visitFile + ": " + readError + "; " + nothing);
    return false;
  }
  // The store's catalogue names the variables a visit may give by name.
  loaded.storePath = storeOption.empty() ? DefaultStorePath() : storeOption;
  if (!loaded.store.Open(loaded.storePath)) {
    Say(loaded.store.Error());
    return false;
  }
  KPLVariableNames names;
  if (const auto r = kplstore::LoadVariableNames(loaded.store, KPLVariablesCollection::kPFVariables, names);
      r != KPLDataStore::DS_LOAD_OK) {
    StoreFailed(loaded, "the PF variables", r, nothing);
    return false;
  }
  std::vector<std::string> errors;
  loaded.doc = ReadVisitText(loaded.text, errors, &names);
  if (!loaded.doc) {
    for (const auto& e : errors) Say(visitFile + ": " + e);
    Say("the visit " + visitFile + " is not valid; " + nothing);
    return false;
  }
  if (const auto implausible = KPLPlausibility::Check(loaded.doc->visit); !implausible.empty()) {
    for (const auto& p : implausible) Say(visitFile + ": " + p);
    Say("the visit " + visitFile + " is not plausible; " + nothing);
    loaded.doc.reset();
    return false;
  }
  // The GX calculator takes the stored age; as a host would, store the age
  // at the visit when the file gives only the birth date.
  if (loaded.doc->visit.age == 0.0f) loaded.doc->visit.age = static_cast<float>(loaded.doc->visit.AgeAtVisit());
  return true;
}

bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitFile, const std::string& nothing,
                   MeasuredChecks& checks) {
  if (const auto r = checks.Load(loaded.store); r != KPLDataStore::DS_LOAD_OK) {
    StoreFailed(loaded, "the PF variables", r, nothing);
    return false;
  }
  if (const auto refused = checks.Check(loaded.doc->measured); !refused.empty()) {
    for (const auto& p : refused) Say(visitFile + ": " + p);
    Say("the visit " + visitFile + " is not plausible; " + nothing);
    return false;
  }
  return true;
}

}  // namespace kplcli
