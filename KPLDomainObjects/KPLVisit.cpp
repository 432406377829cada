/*
 * Resets a visit, maps each test type to the efforts collection member that holds its efforts, and
 * stores predicted values with their standard deviations. These go into each test's predicted and
 * SD pseudo-efforts. SetPredicted finds or inserts those pseudo-efforts on every call.
 * PredictedWriter caches their pointers per test after the first write, so later writes skip the
 * lookups. AgeAtVisit derives age from the patient's birth date when both dates are valid.
 */
#include "KPLDomainObjects/KPLVisit.h"

#include <cstddef>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLVisit";
// 1/365.25 as a single-precision value: the age is computed with its rounding.
constexpr float kYearsPerDay = 0.0027378509f;

}  // namespace

void KPLVisit::Clear() {
  gxPredicteds.Clear();
  pfPredictedDetails.clear();
  gxExtrapolated.clear();
  stages.Clear();
  events.Clear();
  visitDate = KPLDateTimeValue();
  predSetName.clear();
  gxPredSetName.clear();
  weight = height = armSpan = bsa = bmi = age = yearsSmoked = yearsQuit = barometricPressure = 0.0f;
  // Every code from 0 to kPEF is tried; codes that have no collection member return null and are
  // skipped.
  for (std::int32_t testType = 0; testType <= KPLTestType::kPEF; ++testType) {
    if (KPLPFEffortsCollection* efforts = EffortsCollection(testType)) efforts->Clear();
  }
  // The patient is only detached, not deleted, since the host owns it.
  patient = nullptr;
  dlcoPredictedsUseObserved = 0;
  plethPredictedsUseObserved = 0;
  KPLDomainObject::Clear();
}

KPLPFEffortsCollection* KPLVisit::EffortsCollection(std::int32_t testType) {
  switch (testType) {
    case KPLTestType::kFVC: return &fvcEfforts;
    case KPLTestType::kPleth: return &plethEfforts;
    case KPLTestType::kSVC: return &svcEfforts;
    case KPLTestType::kMVV: return &mvvEfforts;
    case KPLTestType::kMIPMEP: return &mipMepEfforts;
    case KPLTestType::kDynamic: return &dynamicEfforts;
    case KPLTestType::kP100: return &p100Efforts;
    case KPLTestType::kStatic: return &staticEfforts;
    case KPLTestType::kFRCN2: return &frcN2Efforts;
    case KPLTestType::kDLCO: return &dlcoEfforts;
    case KPLTestType::kSBN2: return &sbn2Efforts;
    case KPLTestType::kDeltaCO2: return &deltaCO2Efforts;
    case KPLTestType::kFOT: return &fotEfforts;
    case KPLTestType::kTest22: return &test22Efforts;
    case KPLTestType::kTest23: return &test23Efforts;
    case KPLTestType::kABG: return &abgEfforts;
    case KPLTestType::kPEF: return &pefEfforts;
    default: return nullptr;
  }
}

void KPLVisit::SetPredicted(std::int32_t testType, std::int32_t variableNumber, double predicted,
                            double standardDeviation) {
  if (!KPLTestType::IsValid(testType)) {
    KPL_REPORT(kModule, KplFormat("Invalid test type %d.", testType));
    return;
  }
  KPLPFEffortsCollection* efforts = EffortsCollection(testType);
  if (efforts == nullptr) return;

  KPLPFEffort* predEffort = efforts->FindPredEffort();
  if (predEffort == nullptr) {
    efforts->InsertEmptyPredEffort();
    predEffort = efforts->FindPredEffort();
  }
  // The predicted value is written before the SD pseudo-effort is inserted, so predEffort is not
  // used after the items move.
  if (predEffort != nullptr) predEffort->SetVariable(variableNumber, predicted);

  // Inserting the SD pseudo-effort moves the items: look it up afresh.
  KPLPFEffort* sdEffort = efforts->FindSDEffort();
  if (sdEffort == nullptr) {
    efforts->InsertEmptySDEffort();
    sdEffort = efforts->FindSDEffort();
  }
  if (sdEffort != nullptr) sdEffort->SetVariable(variableNumber, standardDeviation);

  // The collection is marked modified even when neither pseudo-effort could be made.
  efforts->SetModified(true);
}

void KPLVisit::PredictedWriter::Set(std::int32_t testType, std::int32_t variableNumber, double predicted,
                                    double standardDeviation) {
  // Test types outside the cache array always go through SetPredicted.
  const bool kept = testType >= 0 && static_cast<std::size_t>(testType) < tests_.size();
  if (kept) {
    const Test& test = tests_[static_cast<std::size_t>(testType)];
    // Only predicted is tested because the three pointers are set together or reset together.
    if (test.predicted != nullptr) {
      test.predicted->SetVariable(variableNumber, predicted);
      test.standardDeviation->SetVariable(variableNumber, standardDeviation);
      test.efforts->SetModified(true);
      return;
    }
  }
  visit_.SetPredicted(testType, variableNumber, predicted, standardDeviation);
  if (!kept || !KPLTestType::IsValid(testType)) return;
  KPLPFEffortsCollection* efforts = visit_.EffortsCollection(testType);
  if (efforts == nullptr) return;
  // Both exist now unless the collection cannot make efforts; then every
  // write goes through SetPredicted as before.
  Test& test = tests_[static_cast<std::size_t>(testType)];
  // Both are looked up after SetPredicted returns, since its SD insertion may have moved the
  // predicted pseudo-effort found before it.
  test.predicted = efforts->FindPredEffort();
  test.standardDeviation = efforts->FindSDEffort();
  if (test.predicted == nullptr || test.standardDeviation == nullptr) {
    // Leaving the entry empty makes the next write for this test go through SetPredicted again.
    test = Test{};
    return;
  }
  test.efforts = efforts;
}

double KPLVisit::AgeAtVisit() const {
  if (patient != nullptr && patient->birthDate.ok() && visitDate.ok()) {
    // Example: 7305 days times the single-precision 1/365.25 gives about 20.0 years; without both
    // valid dates the stored age is returned.
    return visitDate.DaysSince(patient->birthDate) * static_cast<double>(kYearsPerDay);
  }
  return age;
}
