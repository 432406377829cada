// Thousands of generated visits, sound and damaged, through the visit reader,
// the plausibility limits and both calculators on the default store: each
// ends in a result or a clear refusal, never a crash, a hang, or a number
// that is not finite where a report would show it. The seed is fixed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplHeight.h"
#include "KPLClassLibrary/KplWeight.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPredicted/CKPLCalcDlg.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "fuzz/FuzzQuiet.h"
#include "support/DefaultStore.h"
#include "support/TempDir.h"
#include "KPLJobs/VisitJson.h"

namespace {

using nlohmann::json;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Below(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return bound == 0 ? 0 : static_cast<std::uint32_t>((state_ >> 33) % bound);
  }
  double Between(double low, double high) { return low + (high - low) * Below(1000001) / 1e6; }
  template <class T, std::size_t N>
  const T& Of(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// A visit a lab could send: plausible demographics and spirometry, lung
// volumes and DLCO now and then.
json SoundVisit(Random& r) {
  static const char* kSets[] = {"", "Default", "GLI 2012"};
  json v = {{"predSetName", r.Of(kSets)},
            {"height", r.Between(90, 205)},
            {"weight", r.Between(12, 160)},
            {"patient", {{"sex", 1 + r.Below(2)}, {"race", 1 + r.Below(7)}}}};
  if (r.Below(4) == 0) {
    v["visitDate"] = "2026-03-01T10:30:00";
    v["patient"]["birthDate"] = std::to_string(1926 + r.Below(97)) + "-06-15";
  } else {
    v["age"] = r.Between(3, 99);
  }
  if (r.Below(2) == 0) v["barometricPressure"] = r.Between(600, 800);
  const double fvc = r.Between(0.5, 7);
  json efforts = {{{"testType", 1}, {"role", 2}, {"selected", true},
                   {"values", {{"2", fvc}, {"4", fvc * r.Between(0.3, 1)}, {"9", r.Between(30, 100)}}}}};
  if (r.Below(3) == 0)
    efforts.push_back({{"testType", 4}, {"role", 2}, {"values", {{"102", r.Between(2, 15)}, {"106", r.Between(2, 8)}}}});
  if (r.Below(3) == 0)
    efforts.push_back({{"testType", 16}, {"role", 2}, {"values", {{"75", r.Between(1, 6)}, {"77", r.Between(3, 9)}}}});
  v["efforts"] = efforts;
  return v;
}

// A visit with one field spoilt: out of range, of the wrong type, unknown.
json SpoiltVisit(Random& r) {
  json v = SoundVisit(r);
  static const double kNumbers[] = {0, -1, 2.9, 95.5, 121, 251, 401, 1e-300, 1e308, -1e308, 1e6, 12.5};
  static const char* kFields[] = {"age", "height", "weight", "armSpan", "barometricPressure", "bsa", "yearsSmoked"};
  switch (r.Below(7)) {
    case 0: v[r.Of(kFields)] = r.Of(kNumbers); break;
    case 1: v["efforts"][0]["values"][r.Of({"2", "4", "9", "24"})] = r.Of(kNumbers); break;
    case 2: v["patient"]["sex"] = r.Of({0, 3, -1, 2147483647}); break;
    case 3: v["patient"]["race"] = r.Of({0, 8, -5, 255}); break;
    case 4: v[r.Of(kFields)] = "tall"; break;
    case 5: v["predSetName"] = r.Of({"Nowhere", "GLI 2013", "default "}); break;
    default: v["efforts"][0]["values"][std::to_string(r.Below(2000))] = 1.0; break;
  }
  return v;
}

// Bytes changed in the text of a sound visit.
std::string Mangled(Random& r) {
  std::string text = SoundVisit(r).dump();
  static const char* kInserts[] = {"1e999", "NaN", "-", "\"", "}", "[", "0x1p3", "\\u0000", ",", "9"};
  for (std::uint32_t edits = 1 + r.Below(3); edits > 0; --edits) {
    const std::size_t at = r.Below(static_cast<std::uint32_t>(text.size()));
    if (r.Below(2) == 0) {
      text.insert(at, r.Of(kInserts));
    } else {
      text.erase(at, 1 + r.Below(6));
    }
  }
  return text;
}

bool Finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

TEST(VisitProperty, EveryGeneratedVisitEndsInAResultOrAClearRefusal) {
  kplfuzz::FuzzQuiet quiet;
  kpl::testing::TempDir dir;
  const std::string path = dir.File("store.db");
  ASSERT_NO_FATAL_FAILURE(kpl::testing::WriteDefaultStore(path));
  KPLSqliteStore store;
  ASSERT_TRUE(store.Open(path)) << store.Error();
  KPLVariablesCollection variables;
  variables.variableSet = KPLVariablesCollection::kPFVariables;
  ASSERT_EQ(store.Load(&variables, 1), KPLDataStore::DS_LOAD_OK);
  kplstore::VariableCatalogue catalogue;
  ASSERT_EQ(store.LoadCatalogue(KPLVariablesCollection::kPFVariables, &catalogue), KPLDataStore::DS_LOAD_OK);
  std::vector<KPLPlausibility::VariableRange> ranges;
  for (const auto& v : catalogue.variables)
    if (v.plausibleRange) ranges.push_back({v.variableNumber, v.name, v.unit, (*v.plausibleRange)[0], (*v.plausibleRange)[1]});
  KPLRegistry settings;
  settings.nWeightUnit = KPLWeight::kKilogram;
  settings.nHeightUnit = KPLHeight::kCentimeter;
  settings.nSIUnit = 1;
  settings.nSpeedUnit = 4;
  settings.nTemperatureUnit = 2;
  settings.nWeightDecimals = 1;
  settings.nHeightDecimals = 1;
  settings.strExecutablePath = kpl::testing::SourceDir() + "data/";
  ASSERT_TRUE(settings.FieldsOutsideDomain().empty()) << settings.FieldsOutsideDomain()[0];

  Random random(20261213);
  int read = 0, refused = 0, computed = 0, unknownSet = 0;
  constexpr int kVisits = 2500;
  for (int i = 0; i < kVisits; ++i) {
    const std::uint32_t kind = random.Below(10);
    const std::string text = kind < 5 ? SoundVisit(random).dump() : kind < 8 ? SpoiltVisit(random).dump() : Mangled(random);
    SCOPED_TRACE("visit " + std::to_string(i) + ": " + text);
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::string> errors;
    auto doc = kpljobs::ReadVisitText(text, errors);
    ASSERT_EQ(doc == nullptr, !errors.empty());
    for (const auto& e : errors) ASSERT_FALSE(e.empty());
    if (!doc) continue;
    ++read;
    auto problems = KPLPlausibility::Check(doc->visit);
    for (const auto& p : KPLPlausibility::CheckMeasured(doc->measured, ranges)) problems.push_back(p);
    if (!problems.empty()) {
      ++refused;
      continue;
    }
    if (doc->visit.age == 0.0f) doc->visit.age = static_cast<float>(doc->visit.AgeAtVisit());

    KPLCalculationNotes notes;
    const auto result = CKPLPredictedDll().Calculate(&store, &settings, &doc->visit, CKPLPredictedDll::PRED_PF_AND_GX, &notes);
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      ++unknownSet;
      continue;
    }
    ASSERT_EQ(result, CKPLPredictedDll::PRED_COMPUTED);
    ++computed;
    for (const KPLVariable& v : variables.Items()) {
      KPLPFEffortsCollection* efforts = doc->visit.EffortsCollection(v.testType);
      if (efforts == nullptr || CKPLPredDlg::TestLabel(v.testType) == nullptr) continue;
      const KPLPFEffort* pred = efforts->FindPredEffort();
      const KPLPFEffort* sd = efforts->FindSDEffort();
      std::optional<double> measured;
      if (const KPLPFEffort* reporting = efforts->FindFirstReportingEffort()) measured = reporting->GetVariable(v.variableNumber);
      const auto shown = KPLResultValues::Of(true, pred ? pred->GetVariable(v.variableNumber) : 0.0,
                                             sd ? sd->GetVariable(v.variableNumber) : 0.0, measured);
      ASSERT_TRUE(Finite(shown.predicted) && Finite(shown.sd) && Finite(shown.lln) && Finite(shown.measured) &&
                  Finite(shown.percentPredicted) && Finite(shown.zScore))
          << "variable " << v.variableNumber;
    }
    for (std::int32_t k = 1; k <= CKPLGXPredDlg::kQuantities; ++k)
      ASSERT_TRUE(std::isfinite(doc->visit.gxPredicteds.*CKPLGXPredDlg::RecordMember(k))) << "GX quantity " << k;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_LT(elapsed, std::chrono::seconds(1)) << "a hang, not a calculation";
  }
  std::printf("%d visits: %d refused by the reader, %d by the limits, %d with an unknown set, %d computed\n", kVisits,
              kVisits - read, refused, unknownSet, computed);
  // The generator reaches every outcome.
  EXPECT_GT(computed, kVisits / 4);
  EXPECT_GT(refused, 0);
  EXPECT_GT(unknownSet, 0);
  EXPECT_GT(kVisits - read, kVisits / 10);
}

}  // namespace
