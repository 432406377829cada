/*
 * Routes the kpljobs visit loading and measured checks through Say, so their messages reach
 * standard error. LoadVisit works in order: the settings, then the visit text, then
 * kpljobs::OpenVisit against the store chosen from the option and those settings. It stops at the
 * first failure.
 */
#include "tools/kplpredicted/VisitLoad.h"

#include "KPLJobs/StoreOpen.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {

int StoreFailed(const LoadedVisit& loaded, const char* what, KPLDataStore::DS_LOAD_RETURN result,
                const std::string& nothing) {
  // Always 1, so callers can return it as their exit status.
  Say(kpljobs::StoreFailedText(loaded, what, result, nothing));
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
  // ChosenStore is given the settings too, so they can take part in choosing the store.
  return kpljobs::OpenVisit(kpljobs::ChosenStore(storeOption, &loaded.settings), visitFile, nothing, Say, loaded);
}

bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitFile, const std::string& nothing,
                   MeasuredChecks& checks) {
  return kpljobs::CheckMeasured(loaded, visitFile, nothing, Say, checks);
}

}  // namespace kplcli
