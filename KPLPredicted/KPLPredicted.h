// CKPLPredictedDll: the entry object through which a host asks for the
// predicted values of a visit. It has no state: each operation checks its
// arguments, runs a calculator to completion and returns; the results are
// written into the visit. Calls on different visits may run on different
// threads at once: nothing shared is changed but the class-wide unit settings
// of KPLVariable, which each calculation captures for its own use.
#pragma once

#include <cstdint>

#include "KPLPredicted/KPLCalculationNotes.h"

class KPLDataStore;
class KPLLoadedContent;
class KPLRegistry;
class KPLVisit;

class CKPLPredictedDll {
 public:
  // Which calculators Calculate runs.
  enum PRED_TYPE : std::int32_t {
    PRED_PF_AND_GX = 0,  // PF, then GX
    PRED_PF = 1,
    PRED_GX = 2,
  };

  // What Calculate answers: the first calculator that did not compute says why.
  enum PRED_RESULT : std::int32_t {
    PRED_COMPUTED = 0,
    PRED_BAD_ARGUMENT = 1,  // a missing store, registry or visit, or an unknown type
    PRED_UNKNOWN_SET = 2,   // the visit's set is not in the store
    PRED_LOAD_FAILED = 3,   // the store could not be read; nothing of that calculator was stored
    PRED_BAD_SETTINGS = 4,  // a settings field outside its domain; nothing ran
  };

  // Without `shared`, the calculators keep what they load from a store with
  // the store (KPLDataStore::CalculatorCache) while its content version stays
  // the same; a store that cannot tell its version is read for each visit.
  CKPLPredictedDll() = default;
  // The calculators take the sets and spline tables from `shared` (loaded
  // once, shared by any number of entry objects) instead of loading them for
  // each visit; the results are the same. `shared` must outlive the object.
  explicit CKPLPredictedDll(const KPLLoadedContent* shared) : shared_(shared) {}
  virtual ~CKPLPredictedDll();

  // Runs the calculators `type` names, every load from one state of the
  // store. A missing store, registry or visit is reported (the first only)
  // and nothing runs; any other type runs nothing. Nor does a settings
  // record with a field outside its domain, which is reported. `notes`, when
  // given, receives what the calculators could not compute and why.
  PRED_RESULT Calculate(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit, PRED_TYPE type,
                        KPLCalculationNotes* notes = nullptr);
  // Recomputes and stores the pleth variables 80 and 81 when their equations
  // use the visit's observed values; 1 when the PF calculator ran, else 0.
  std::int32_t UpdatePlethPredictedsWithObserved(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit);
  // Recomputes and stores the DLCO variables 102, 103 and 107, with the
  // hemoglobin (method 0 … 3) and altitude corrections when asked, if their
  // equations use observed values, a correction is asked or `force` is set;
  // 1 when the PF calculator ran, else 0.
  std::int32_t UpdateDLCOPredicteds(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit,
                                    std::int32_t hbMethod, std::int32_t hbCorrection,
                                    std::int32_t altitudeCorrection, std::int32_t force);

 private:
  PRED_RESULT RunPFCalculator(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit,
                              KPLCalculationNotes* notes, const KPLLoadedContent* shared) const;
  PRED_RESULT RunGXCalculator(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit,
                              KPLCalculationNotes* notes, const KPLLoadedContent* shared) const;

  const KPLLoadedContent* shared_ = nullptr;
};
