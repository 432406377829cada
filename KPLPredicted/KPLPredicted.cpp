/*
 * Checks a host's request, then runs the PF and GX predicted calculators on a visit through one
 * template, Run, which maps each calculator's outcome onto PRED_RESULT. Calculate first rejects
 * missing objects, unknown types and out-of-domain settings. It then reads one store snapshot,
 * unless the shared content already holds the visit's sets, and hands that content to each
 * calculator. The two Update methods run the PF calculator restricted to the pleth or DLCO
 * variables when the visit's flags or the caller's corrections ask for it.
 */
#include "KPLPredicted/KPLPredicted.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPredDlg.h"

namespace {
constexpr const char* kModule = "KPLPredicted/KPLPredicted";
}  // namespace

CKPLPredictedDll::~CKPLPredictedDll() = default;

CKPLPredictedDll::PRED_RESULT CKPLPredictedDll::Calculate(KPLDataStore* store, KPLRegistry* registry,
                                                          KPLVisit* visit, PRED_TYPE type,
                                                          KPLCalculationNotes* notes) {
  if (store == nullptr) {
    KPL_REPORT(kModule, "No patient data store object");
    return PRED_BAD_ARGUMENT;
  }
  if (registry == nullptr) {
    KPL_REPORT(kModule, "No registry object");
    return PRED_BAD_ARGUMENT;
  }
  if (visit == nullptr) {
    KPL_REPORT(kModule, "No predicted visit object");
    return PRED_BAD_ARGUMENT;
  }
  // Unknown types return without a report, unlike the null checks above.
  if (type != PRED_PF_AND_GX && type != PRED_PF && type != PRED_GX) return PRED_BAD_ARGUMENT;
  if (const auto outside = registry->FieldsOutsideDomain(); !outside.empty()) {
    std::string text = "Settings outside their domains, nothing calculated:";
    for (const auto& line : outside) text += " " + line + ";";
    // The text ends in ';' because outside is non-empty; this turns the last one into '.', so
    // {"a","b"} gives "...: a; b.".
    text.back() = '.';
    KPL_REPORT(kModule, text);
    return PRED_BAD_SETTINGS;
  }
  // One store state for both calculators, unless all they need was read.
  const bool pf = type == PRED_PF_AND_GX || type == PRED_PF;
  const bool gx = type == PRED_PF_AND_GX || type == PRED_GX;
  std::optional<KPLDataStore::ReadSnapshot> snapshot;
  // Only the set names of the calculators that will run are checked; the other name is passed as
  // an empty string.
  const auto holds = [&](const KPLLoadedContent* content) {
    return content != nullptr &&
           content->Holds(pf ? visit->PfSetName() : std::string(), gx ? visit->GxSetName() : std::string());
  };
  std::shared_ptr<const KPLLoadedContent> kept;
  const KPLLoadedContent* shared = shared_;
  // Content that already holds both names needs no snapshot, so no store read happens here.
  if (!holds(shared)) {
    snapshot.emplace(*store);
    if (snapshot->Result() != KPLDataStore::DS_LOAD_OK) {
      KPL_REPORT(kModule, KplFormat("Cannot read the store: %s.", store->FailureText(snapshot->Result()).c_str()));
      return PRED_LOAD_FAILED;
    }
    // What earlier calculations loaded from this state of the store.
    if (shared == nullptr) {
      kept = KPLLoadedContent::KeptWith(*store);
      shared = kept.get();
    }
  }
  // The PF results are stored before the GX calculator starts.
  PRED_RESULT result = PRED_COMPUTED;
  if (pf) result = RunPFCalculator(store, registry, visit, notes, shared);
  // GX runs even when PF failed, but its outcome is kept only if PF computed: PF giving
  // PRED_UNKNOWN_SET and GX giving PRED_LOAD_FAILED answers PRED_UNKNOWN_SET.
  if (gx) {
    const PRED_RESULT gx = RunGXCalculator(store, registry, visit, notes, shared);
    if (result == PRED_COMPUTED) result = gx;
  }
  return result;
}

std::int32_t CKPLPredictedDll::UpdatePlethPredictedsWithObserved(KPLDataStore* store, KPLRegistry* registry,
                                                                 KPLVisit* visit) {
  if (visit == nullptr) {
    KPL_REPORT(kModule, "No predicted visit object.");
    return 0;
  }
  // Returns 0 without a report when the visit's plethPredictedsUseObserved flag is zero.
  if (visit->plethPredictedsUseObserved == 0) return 0;
  CKPLPredDlg calculator(store, registry, visit, nullptr);
  calculator.UseContent(shared_);
  calculator.SetPlethOnly();
  (void)calculator.DoModal();
  // 1 means the calculator ran, whatever DoModal answered.
  return 1;
}

std::int32_t CKPLPredictedDll::UpdateDLCOPredicteds(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit,
                                                    std::int32_t hbMethod, std::int32_t hbCorrection,
                                                    std::int32_t altitudeCorrection, std::int32_t force) {
  if (visit == nullptr) {
    KPL_REPORT(kModule, "No predicted visit object.");
    return 0;
  }
  // Any one non-zero value among the flag, the two corrections and force is enough to run.
  if (visit->dlcoPredictedsUseObserved == 0 && altitudeCorrection == 0 && hbCorrection == 0 && force == 0) {
    return 0;
  }
  CKPLPredDlg calculator(store, registry, visit, nullptr);
  calculator.UseContent(shared_);
  calculator.SetDLCOOnly(hbMethod, hbCorrection != 0, altitudeCorrection != 0);
  (void)calculator.DoModal();
  return 1;
}

namespace {
template <class Calculator>
CKPLPredictedDll::PRED_RESULT Run(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit,
                                  KPLCalculationNotes* notes, const KPLLoadedContent* shared) {
  Calculator calculator(store, registry, visit, nullptr);
  calculator.UseContent(shared);
  // Nobody sees this calculator's grid.
  if constexpr (std::is_same_v<Calculator, CKPLPredDlg>) calculator.SetWritesDisplayTexts(false);
  const std::int32_t outcome = calculator.DoModal();
  // Notes are added for every outcome, failed ones included.
  if (notes != nullptr) calculator.AddNotes(*notes);
  switch (outcome) {
    case Calculator::kComputed:
      return CKPLPredictedDll::PRED_COMPUTED;
    case Calculator::kUnknownPredSet:
      return CKPLPredictedDll::PRED_UNKNOWN_SET;
    case Calculator::kLoadFailed:
      return CKPLPredictedDll::PRED_LOAD_FAILED;
    // Any other outcome of DoModal becomes PRED_BAD_ARGUMENT.
    default:
      return CKPLPredictedDll::PRED_BAD_ARGUMENT;
  }
}
}  // namespace

CKPLPredictedDll::PRED_RESULT CKPLPredictedDll::RunPFCalculator(KPLDataStore* store, KPLRegistry* registry,
                                                                KPLVisit* visit, KPLCalculationNotes* notes,
                                                                const KPLLoadedContent* shared) const {
  return Run<CKPLPredDlg>(store, registry, visit, notes, shared);
}

CKPLPredictedDll::PRED_RESULT CKPLPredictedDll::RunGXCalculator(KPLDataStore* store, KPLRegistry* registry,
                                                                KPLVisit* visit, KPLCalculationNotes* notes,
                                                                const KPLLoadedContent* shared) const {
  return Run<CKPLGXPredDlg>(store, registry, visit, notes, shared);
}
