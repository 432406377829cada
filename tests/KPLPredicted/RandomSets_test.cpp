// Generated predicted sets (random equation texts over the patient names and
// the formula language, by race group, sex and age group; race factors; LMS
// models) and generated patients: calculators sharing a loaded content, whose
// grids and compiled plans serve patient after patient, store bit for bit
// what calculators loading every patient's set from the store store.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLGenericEffort.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPredicted.h"
#include "PredFixture.h"

namespace {

using kpl::testing::PredFixture;

// Pairs a PF variable number with the test type whose efforts collection holds its stored
// predicted value and SD.
struct Variable {
  std::int32_t number;
  std::int32_t testType;
};
// Seven variables over FVC, DLCO and Pleth. Stored walks them in this order, two entries each, so
// every visit yields 14 values. Number 106 is also the observed value some patients get in their
// DLCO effort.
constexpr Variable kVariables[] = {{2, KPLTestType::kFVC},    {4, KPLTestType::kFVC},    {9, KPLTestType::kFVC},
                                   {102, KPLTestType::kDLCO}, {106, KPLTestType::kDLCO}, {76, KPLTestType::kPleth},
                                   {77, KPLTestType::kPleth}};

// Draws from a seeded mt19937, so each seed rebuilds the same set and the same patients. All of a
// patient's draws happen before either calculation, so both calculations see the same inputs.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Returns 0 … n-1 inclusive, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }

  // An equation text: numbers, the patient's names, operators, comparisons and functions.
  std::string Formula(int depth) {
    static const char* const kNames[] = {"AGE",      "AGETRUNC", "HEIGHTCM", "HEIGHTMETERS", "HEIGHTINCHES",
                                         "WEIGHTKG", "BMI",      "BSA",      "OBSVA",        "JHAGE"};
    // At depth 0 only a number or a name can come out, which ends the recursion. Choices 0-9 have
    // their own cases and 10 falls to the default.
    const int choice = depth <= 0 ? Pick(2) : Pick(11);
    switch (choice) {
      case 0: return Number();
      case 1: return kNames[Pick(static_cast<int>(std::size(kNames)))];
      case 2: return "(" + Formula(depth - 1) + " + " + Formula(depth - 1) + ")";
      case 3: return Formula(depth - 1) + " - " + Formula(depth - 1);
      case 4: return Formula(depth - 1) + "*" + Formula(depth - 1);
      case 5: return "(" + Formula(depth - 1) + ")/(" + Formula(depth - 1) + ")";
      case 6: return "LN(" + Formula(depth - 1) + ")";
      case 7: return "EXP(" + Number() + "*" + Formula(depth - 1) + ")";
      case 8: return "SQRT(ABS(" + Formula(depth - 1) + "))";
      case 9: return "IF(" + Formula(depth - 1) + " > " + Number() + ", " + Formula(depth - 1) + ", " +
                     Formula(depth - 1) + ")";
      // Choice 10 raises a subformula to the power 1, 2 or 3.
      default: return "(" + Formula(depth - 1) + ")^" + std::to_string(Pick(3) + 1);
    }
  }

  std::string Number() {
    char text[32];
    // Pick(5) gives 0 to 4 decimals of a value in [-3, 3). With 0 decimals the value is rounded,
    // so 2.6 prints as "3".
    std::snprintf(text, sizeof text, "%.*f", Pick(5), Uniform(-3, 3));
    return text;
  }

 private:
  std::mt19937 rng_;
};

// A set of a few variables, each with its equations for some or all race
// groups, sexes and age groups.
void MakeSet(PredFixture& f, Generator& g) {
  for (const Variable& v : kVariables) {
    // About a third of the variables stay out of the set.
    if (g.Pick(3) == 0) continue;
    f.AddVariable(v.number, v.testType);
    // One variable in four also gets L and S equations. The check below skips every kind at or
    // above kLmsL otherwise.
    const bool lms = g.Pick(4) == 0;
    const std::int32_t kinds[] = {KPLPredVariable::kPredicted, KPLPredVariable::kStandardDeviation,
                                  KPLPredVariable::kLmsL, KPLPredVariable::kLmsS};
    for (const std::int32_t kind : kinds) {
      if (kind >= KPLPredVariable::kLmsL && !lms) continue;
      // A third of the variables present get no SD equation.
      if (kind == KPLPredVariable::kStandardDeviation && g.Pick(3) == 0) continue;
      // Half the time one depth-3 formula covers all race groups, sexes and age groups. Otherwise
      // each combination gets its own depth-2 formula with chance 4/5, which leaves gaps.
      if (g.Pick(2) == 0) {
        f.SetEquation(v.number, kind, g.Formula(3));
        continue;
      }
      for (int race = 0; race < KPLPredVariable::kRaceGroups; ++race)
        for (int sex = 1; sex <= 2; ++sex)
          for (int age = 0; age < KPLPredVariable::kAgeGroups; ++age)
            if (g.Pick(5) != 0) f.SetEquationFor(v.number, kind, race, sex, age, g.Formula(2));
    }
    // Race group 0 keeps factor 1.0 and the last group 0.94. The middle two vary between 0.8 and
    // 1.2.
    if (g.Pick(3) == 0) f.SetRaceFactors(v.number, {1.0, g.Uniform(0.8, 1.2), g.Uniform(0.8, 1.2), 0.94});
  }
}

// Every variable's stored predicted value and SD, as bits (NaN: nothing stored).
std::vector<std::uint64_t> Stored(KPLVisit& visit) {
  std::vector<std::uint64_t> bits;
  for (const Variable& v : kVariables) {
    KPLPFEffortsCollection* efforts = visit.EffortsCollection(v.testType);
    for (const KPLPFEffort* effort : {efforts->FindPredEffort(), efforts->FindSDEffort()}) {
      const auto* generic = dynamic_cast<const KPLGenericEffort*>(effort);
      const bool held = effort != nullptr && (generic == nullptr || generic->HasVariable(v.number));
      // A missing effort, or a generic effort without the variable, pushes one fixed NaN pattern.
      // Absence then compares equal between the two runs, and the finite count below skips it.
      bits.push_back(held ? std::bit_cast<std::uint64_t>(effort->GetVariable(v.number)) : 0x7ff8dead00000000u);
    }
  }
  return bits;
}

// The defaulted == compares the result, the stored bits and the failure notes. Because values are
// compared as integers, equal NaN patterns count as equal.
struct Outcome {
  CKPLPredictedDll::PRED_RESULT result;
  std::vector<std::uint64_t> stored;
  std::map<std::int32_t, std::string> failed;
  bool operator==(const Outcome&) const = default;
};

TEST(RandomSetsTest, SharedContentStoresWhatTheStorePathStores) {
  int computedValues = 0;
  // 40 seeds with 16 patients each gives 640 comparisons.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PredFixture f;
    Generator g(seed);
    MakeSet(f, g);
    // Loaded once per set and shared by all 16 patients, so the grids and plans built for one
    // patient serve the next.
    const KPLLoadedContent content(f.store);
    for (int p = 0; p < 16; ++p) {
      KPLPatient patient;
      // Sex is 1 or 2, race 1 to 7.
      patient.sex = 1 + g.Pick(2);
      patient.race = 1 + g.Pick(7);
      const float age = static_cast<float>(g.Uniform(4, 90));
      const float height = static_cast<float>(g.Uniform(100, 200));
      const float weight = static_cast<float>(g.Uniform(15, 130));
      // Half the patients get an observed VA (variable 106) in a selected reporting DLCO effort.
      const bool observedVa = g.Pick(2) == 0;
      const double va = g.Uniform(2, 8);
      // Each call builds a fresh visit, so nothing the first calculation stores reaches the
      // second.
      const auto calculate = [&](const KPLLoadedContent* shared) {
        KPLVisit visit;
        visit.patient = &patient;
        visit.age = age;
        visit.height = height;
        visit.weight = weight;
        visit.barometricPressure = 760;
        if (observedVa) {
          KPLGenericEffort dlco(KPLTestType::kDLCO);
          dlco.testType = KPLTestType::kDLCO;
          dlco.roleInfo.roleCode = 2;
          dlco.selected = 1;
          dlco.SetVariable(106, va);
          visit.dlcoEfforts.Append(dlco);
        }
        KPLCalculationNotes notes;
        const auto result = CKPLPredictedDll(shared).Calculate(&f.store, &f.registry, &visit,
                                                               CKPLPredictedDll::PRED_PF, &notes);
        return Outcome{result, Stored(visit), notes.pfFailed};
      };
      // With no shared content the calculator loads the set from the store itself.
      const Outcome loaded = calculate(nullptr);
      const Outcome shared = calculate(&content);
      ASSERT_EQ(shared, loaded) << "patient " << p << ": sex " << patient.sex << ", race " << patient.race
                                << ", age " << age << ", height " << height;
      // Counts finite stored values only. At most 640 × 14 = 8960 can be counted.
      for (const std::uint64_t bits : loaded.stored) computedValues += std::isfinite(std::bit_cast<double>(bits));
    }
  }
  // The generated sets compute values, not only failures.
  EXPECT_GT(computedValues, 1000);
}

}  // namespace
