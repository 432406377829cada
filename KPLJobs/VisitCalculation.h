// One visit, start to end: the store opened, the visit read with the
// store's variable names and checked, its predicted values computed, the
// result as rows, an interpretation and the result JSON
// (docs/output.schema.json).
//
// Every failure is said through a Say, a line without the program's prefix,
// ending with the caller's `nothing` ("nothing was calculated").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLJobs/MeasuredChecks.h"
#include "KPLJobs/VisitJson.h"
#include "KPLJobs/VisitRows.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLInterpretation.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace kpljobs {

// Takes one message line, without a prefix or a line end.
using Say = std::function<void(const std::string&)>;

// What kept a visit from being calculated, for a caller that answers by kind
// (an HTTP status, say).
enum class VisitFailure {
  kNone,
  kStore,       // the store cannot be opened or read
  kInvalid,     // the visit is not valid or not plausible
  kUnknownSet,  // it names a predicted set the store does not hold
  kFailed,      // the calculation failed otherwise (the settings, say)
};

// The failure of a calculator's answer (PRED_UNKNOWN_SET and the like).
[[nodiscard]] VisitFailure FailureOf(CKPLPredictedDll::PRED_RESULT result);

// Says the calculators' messages (an unknown set, a damaged table), each
// once; installed for the length of a calculation.
class OncePrompt final : public kpl::platform::Prompt {
 public:
  explicit OncePrompt(const Say& say) : say_(say) {}
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override;

 private:
  const Say& say_;
  std::set<std::string> said_;
};

struct LoadedVisit {
  KPLRegistry settings;  // loaded by the caller
  // The store: a caller that keeps one open gives it; else OpenVisit opens
  // `ownStore`.
  KPLContentStore* store = nullptr;
  std::unique_ptr<KPLContentStore> ownStore;
  // The sets as a caller keeps them loaded from `store`; null: the
  // calculators load them from the store.
  const KPLLoadedContent* content = nullptr;
  // The names of the store's PF catalogue, when the caller keeps them; null:
  // OpenVisit reads them.
  const KPLVariableNames* names = nullptr;
  std::string storePath;
  std::string text;  // the visit as read
  std::unique_ptr<VisitDocument> doc;
};

// Opens the store at `storePath` (unless `loaded.store` is given) and reads `loaded.text`, a visit named
// `visitName` in messages: checked for plausibility, its age at the visit
// filled in where it gives only the birth date. False when a step failed.
[[nodiscard]] bool OpenVisit(const std::string& storePath, const std::string& visitName, const std::string& nothing,
                             const Say& say, LoadedVisit& loaded, VisitFailure* failure = nullptr);

// Loads `checks` from the store (inside the caller's read snapshot) and
// checks the visit's measured values; false when the store cannot be read or
// a value is refused.
[[nodiscard]] bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitName, const std::string& nothing,
                                 const Say& say, MeasuredChecks& checks, VisitFailure* failure = nullptr);

// "cannot read <what> from the store <path>: <why>; <nothing>".
[[nodiscard]] std::string StoreFailedText(const LoadedVisit& loaded, const std::string& what,
                                          KPLDataStore::DS_LOAD_RETURN result, const std::string& nothing);

struct VisitResult {
  std::string setName;
  std::string gxSetName;
  bool pf = false;          // the PF values were asked for and computed
  bool gxComputed = false;  // the GX values were asked for and computed
  std::vector<Row> rows;    // PF
  std::vector<Row> gxRows;
  std::optional<KPLInterpretation> interpretation;  // with the PF values
  // A value asked for did not come (an unknown GX set, a missing equation):
  // said, the result stands, and it is not whole.
  bool incomplete = false;
};

// Computes an opened visit. `type` "pf", "gx" or "both"; empty: the PF
// values, and the GX ones too when the visit names a GX set or `all` is set.
// `all` lists every variable of every test. Nothing when nothing was
// calculated, `failure` then saying why.
[[nodiscard]] std::optional<VisitResult> CalculateVisit(LoadedVisit& loaded, const std::string& visitName,
                                                        const std::string& type, bool all, const Say& say,
                                                        VisitFailure* failure = nullptr);

// The result in the one output schema: both lists always, null for one not
// asked for or not computed.
[[nodiscard]] nlohmann::ordered_json ResultJson(const VisitResult& result);

}  // namespace kpljobs
