// The entry object: argument checks and their messages, which calculators
// each type runs, and the decisions and modes of the two update operations.
#include "KPLPredicted/KPLPredicted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLPredVariable.h"
#include "PredFixture.h"

namespace {

using kpl::testing::PredFixture;
// Selects the predicted-value equation in the SetEquation calls below.
constexpr std::int32_t kPred = KPLPredVariable::kPredicted;

// The checks run in the order store, registry, visit; only the first absent argument is reported,
// nothing is stored and no load happens.
TEST(PredictedDllTest, CalculateReportsOnlyTheFirstMissingArgument) {
  struct Case {
    bool store, registry, visit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {false, false, false, "No patient data store object"},
      {false, true, true, "No patient data store object"},
      {true, false, false, "No registry object"},
      {true, true, false, "No predicted visit object"},
  };
  for (const Case& c : cases) {
    PredFixture f;
    // One variable with the constant equation =4, so any run that got this far would leave a
    // visible predicted value.
    f.AddVariable(2, 1);
    f.SetEquation(2, kPred, "=4");
    CKPLPredictedDll dll;
    dll.Calculate(c.store ? &f.store : nullptr, c.registry ? &f.registry : nullptr, c.visit ? &f.visit : nullptr,
                  CKPLPredictedDll::PRED_PF);
    const auto reports = f.reports.Reports();
    ASSERT_EQ(reports.size(), 1u) << c.message;
    EXPECT_EQ(reports[0].moduleName, "KPLPredicted/KPLPredicted");
    EXPECT_EQ(reports[0].message, c.message);
    EXPECT_FALSE(f.HasPredicteds(1)) << c.message;
    EXPECT_EQ(f.store.loadCount.load(), 0) << c.message;
  }
}

TEST(PredictedDllTest, CalculateRunsPFThenGXByType) {
  struct Case {
    std::int32_t type;
    bool pf, gx;
    double veBtps;  // from the PF calculator's FEV1 when it ran first
  };
  // Type 0 runs PF then GX, and GX's veBtps of 160 appears only because PF's FEV1 exists by then;
  // type 2 runs GX alone, so veBtps stays 0 while hr is 175; types 3 and -1 run nothing and report
  // nothing.
  for (const Case& c : {Case{0, true, true, 160}, Case{1, true, false, 0}, Case{2, false, true, 0},
                        Case{3, false, false, 0}, Case{-1, false, false, 0}}) {
    PredFixture f;
    f.AddVariable(2, 1);
    f.AddVariable(4, 1);
    f.SetEquation(2, kPred, "=4");
    f.SetEquation(4, kPred, "=4");
    CKPLPredictedDll dll;
    dll.Calculate(&f.store, &f.registry, &f.visit, static_cast<CKPLPredictedDll::PRED_TYPE>(c.type));
    EXPECT_EQ(f.HasPredicteds(1), c.pf) << c.type;
    if (c.pf) {
      EXPECT_EQ(f.Predicted(1, 2), 4.0) << c.type;
    }
    EXPECT_EQ(f.visit.gxPredicteds.hr, c.gx ? 175.0 : 0.0) << c.type;
    EXPECT_EQ(f.visit.gxPredicteds.veBtps, c.veBtps) << c.type;
    EXPECT_EQ(f.reports.Count(), 0u) << c.type;
  }
}

// Each unknown name gets its own prompt, PF first, and neither calculator stores anything.
TEST(PredictedDllTest, UnknownSetsInsideCalculateShowTheirMessages) {
  PredFixture f;
  f.visit.predSetName = "Missing";
  f.visit.gxPredSetName = "Absent";
  f.AddVariable(2, 1);
  EXPECT_EQ(CKPLPredictedDll().Calculate(&f.store, &f.registry, &f.visit, CKPLPredictedDll::PRED_PF_AND_GX),
            CKPLPredictedDll::PRED_UNKNOWN_SET);
  ASSERT_EQ(f.prompt->Requests().size(), 2u);
  EXPECT_EQ(f.prompt->Requests()[0].text, "Unknown Predicted Set: Missing.");
  EXPECT_EQ(f.prompt->Requests()[1].text, "Unknown GX Predicted Set: Absent.");
  EXPECT_FALSE(f.HasPredicteds(1));
  EXPECT_FALSE(f.visit.gxPredicteds.IsModified());
}

// A settings record another program wrote with a field outside its domain.
TEST(PredictedDllTest, SettingsOutsideTheirDomainsRunNothing) {
  PredFixture f;
  f.AddVariable(2, 1);
  f.SetEquation(2, kPred, "=4");
  // Both fields are out of range; the single report names both, and nothing is loaded or stored.
  f.registry.nHeightUnit = 0;
  f.registry.nSIUnit = 2;
  EXPECT_EQ(CKPLPredictedDll().Calculate(&f.store, &f.registry, &f.visit, CKPLPredictedDll::PRED_PF_AND_GX),
            CKPLPredictedDll::PRED_BAD_SETTINGS);
  EXPECT_FALSE(f.HasPredicteds(1));
  EXPECT_FALSE(f.visit.gxPredicteds.IsModified());
  EXPECT_EQ(f.store.loadCount.load(), 0);
  const auto reports = f.reports.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].message.find("Height Unit is 0, not "), std::string::npos) << reports[0].message;
  EXPECT_NE(reports[0].message.find("SI Unit is 2, not 0 to 1"), std::string::npos) << reports[0].message;
}

TEST(PredictedDllTest, AFailedLoadFailsItsCalculatorAndStoresNothingOfIt) {
  using Kind = kpl::testing::KPLMemoryStore::LoadKind;
  constexpr auto kPF = CKPLPredictedDll::PRED_PF, kGX = CKPLPredictedDll::PRED_GX;
  constexpr auto kBoth = CKPLPredictedDll::PRED_PF_AND_GX;
  constexpr auto kFailed = CKPLPredictedDll::PRED_LOAD_FAILED;
  struct Case {
    CKPLPredictedDll::PRED_TYPE type;
    Kind kind;
    int onCall;
    KPLDataStore::DS_LOAD_RETURN failWith;
    CKPLPredictedDll::PRED_RESULT result;
    bool pf, gx;  // what was stored
    const char* report;
  };
  // Most cases fail loads of one kind; the kAny cases fail the load with that call number instead.
  // Call 4 lets PF store its result before GX fails, and call 3 fails PF's variables while GX
  // still runs and stores. The last case arms a GX failure for a PF-only run, which never fires,
  // so the result is PRED_COMPUTED with no report.
  const Case cases[] = {
      {kPF, Kind::kPredSet, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot load the predicted set for Default: store error."},
      {kPF, Kind::kPredAuthors, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot load the authors for Default: store error."},
      {kPF, Kind::kPredAuthors, 0, KPLDataStore::DS_LOAD_NOT_FOUND, kFailed, false, false,
       "Cannot load the authors for Default: not found."},
      {kPF, Kind::kVariables, 0, KPLDataStore::DS_LOAD_NOT_OPENED, kFailed, false, false,
       "Cannot load the variables for Default: store not opened."},
      {kGX, Kind::kGXPredSet, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot load the predicted set for Default: store error."},
      {kGX, Kind::kGXPredAuthors, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot load the authors for Default: store error."},
      {kGX, Kind::kVariables, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot load the variables for Default: store error."},
      {kBoth, Kind::kSnapshot, 0, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, false,
       "Cannot read the store: store error."},
      // The PF calculator makes three loads; the fourth is the GX set's.
      {kBoth, Kind::kAny, 4, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, true, false,
       "Cannot load the predicted set for Default: store error."},
      {kBoth, Kind::kAny, 3, KPLDataStore::DS_LOAD_STORE_ERROR, kFailed, false, true,
       "Cannot load the variables for Default: store error."},
      {kPF, Kind::kGXPredSet, 0, KPLDataStore::DS_LOAD_STORE_ERROR, CKPLPredictedDll::PRED_COMPUTED, true, false,
       nullptr},
  };
  for (const Case& c : cases) {
    // Names each case by its load kind and call number in failure messages.
    const std::string label = std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.onCall);
    PredFixture f;
    f.AddVariable(2, 1);
    f.SetEquation(2, kPred, "=4");
    f.store.failWith = c.failWith;
    f.store.failKind = c.kind;
    f.store.failOnCall = c.onCall;
    EXPECT_EQ(CKPLPredictedDll().Calculate(&f.store, &f.registry, &f.visit, c.type), c.result) << label;
    EXPECT_EQ(f.HasPredicteds(1), c.pf) << label;
    EXPECT_EQ(f.visit.gxPredicteds.IsModified(), c.gx) << label;
    const auto reports = f.reports.Reports();
    if (c.report == nullptr) {
      EXPECT_TRUE(reports.empty()) << label;
    } else {
      ASSERT_EQ(reports.size(), 1u) << label;
      EXPECT_EQ(reports[0].message, c.report) << label;
    }
    EXPECT_TRUE(f.prompt->Requests().empty()) << "a store failure is not an unknown set: " << label;
    // However the load fails, every snapshot opened is closed, and exactly one outer snapshot
    // spans the calculation unless taking that snapshot itself failed.
    EXPECT_EQ(f.store.openSnapshots.load(), 0) << label;
    EXPECT_EQ(f.store.outerSnapshots.load(), c.kind == Kind::kSnapshot ? 0 : 1)
        << "one snapshot held around the whole calculation: " << label;
  }
}

// A visit whose pleth equations use the observed thoracic gas volume.
void PlethVisit(PredFixture& f) {
  // Variables 75, 80 and 81 share group 16; 80's equation reads TGV and 81's reads OBSTGV.
  f.AddVariable(2, 1);
  f.AddVariable(75, 16);
  f.AddVariable(80, 16);
  f.AddVariable(81, 16);
  f.SetEquation(2, kPred, "=4");
  f.SetEquation(75, kPred, "=3");
  f.SetEquation(80, kPred, "=TGV*2");
  f.SetEquation(81, kPred, "=OBSTGV+1");
}

TEST(PredictedDllTest, PlethUpdateRecomputesOnlyEightyAndEightyOneWithTheObservations) {
  PredFixture f;
  PlethVisit(f);
  CKPLPredictedDll dll;
  dll.Calculate(&f.store, &f.registry, &f.visit, CKPLPredictedDll::PRED_PF);
  // The first pass must have flagged the visit; the update below runs only under that flag.
  ASSERT_EQ(f.visit.plethPredictedsUseObserved, 1);
  EXPECT_EQ(f.Predicted(16, 80), 6.0);  // the predicted TGV of the first pass
  // 81 reads 4, so OBSTGV took the value 3 on the first pass, with no observation present.
  EXPECT_EQ(f.Predicted(16, 81), 4.0);

  f.AddObserved(16, 75, 5.0);
  f.SetEquation(2, kPred, "=9");    // would change FVC if it were stored
  f.SetEquation(75, kPred, "=10");  // would change TGV likewise
  // The update returns 1. With TGV observed at 5, 80 becomes 5*2=10 and 81 becomes 5+1=6, while 75
  // and variable 2 keep their first-pass values 3 and 4 despite the changed equations.
  EXPECT_EQ(dll.UpdatePlethPredictedsWithObserved(&f.store, &f.registry, &f.visit), 1);
  EXPECT_EQ(f.Predicted(16, 80), 10.0);
  EXPECT_EQ(f.Predicted(16, 81), 6.0);
  EXPECT_EQ(f.Predicted(16, 75), 3.0);
  EXPECT_EQ(f.Predicted(1, 2), 4.0);
}

TEST(PredictedDllTest, PlethUpdateDoesNothingWhenNoEquationUsesObservations) {
  PredFixture f;
  PlethVisit(f);
  // With the flag cleared, the update returns 0 before any load.
  f.visit.plethPredictedsUseObserved = 0;
  EXPECT_EQ(CKPLPredictedDll().UpdatePlethPredictedsWithObserved(&f.store, &f.registry, &f.visit), 0);
  EXPECT_FALSE(f.HasPredicteds(16));
  EXPECT_EQ(f.store.loadCount.load(), 0);
}

TEST(PredictedDllTest, DlcoUpdateDecidesFromTheFlagAndItsArguments) {
  struct Case {
    const char* label;
    std::int32_t usesObserved, hbCorrection, altitudeCorrection, force;
    std::int32_t result;
  };
  // Any one of the flag, the hemoglobin switch, the altitude switch or force makes the update run
  // and return 1; with none of them it returns 0 and stores nothing.
  const std::vector<Case> cases = {
      {"nothing asks", 0, 0, 0, 0, 0},
      {"force alone", 0, 0, 0, 1, 1},
      {"equations use observations", 1, 0, 0, 0, 1},
      {"hemoglobin correction", 0, 1, 0, 0, 1},
      {"altitude correction", 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    PredFixture f;
    f.visit.barometricPressure = 630;
    f.AddObserved(8, 156, 10);
    f.AddVariable(2, 1);
    for (const std::int32_t n : {102, 103, 106, 107}) f.AddVariable(n, 4);
    f.SetEquation(2, kPred, "=4");
    f.SetEquation(102, kPred, "=30");
    f.SetEquation(106, kPred, "=6");
    f.visit.dlcoPredictedsUseObserved = c.usesObserved;
    EXPECT_EQ(CKPLPredictedDll().UpdateDLCOPredicteds(&f.store, &f.registry, &f.visit, 0, c.hbCorrection,
                                                       c.altitudeCorrection, c.force),
              c.result)
        << c.label;
    // Group 4 holds values exactly when the update ran.
    EXPECT_EQ(f.HasPredicteds(4), c.result == 1) << c.label;
    if (c.result == 0) continue;
    // Only 102, 103 and 107 are stored.
    EXPECT_FALSE(f.HasPredicteds(1)) << c.label;
    // 106 has an equation yet stays NaN, while 107 reads 5 without an equation of its own.
    EXPECT_TRUE(std::isnan(f.Predicted(4, 106))) << c.label;
    EXPECT_EQ(f.Predicted(4, 102), 30.0) << c.label;
    EXPECT_EQ(f.Predicted(4, 107), 5.0) << c.label;
    // The corrections run under the hemoglobin switch only.
    const double corrected = c.hbCorrection != 0 ? std::stod("25.2225519") : 30.0;
    EXPECT_EQ(f.Predicted(4, 103), corrected) << c.label;
  }
}

TEST(PredictedDllTest, UpdatesReportAMissingVisit) {
  PredFixture f;
  CKPLPredictedDll dll;
  // Both updates return 0 for a null visit and file the same report, which ends with a period,
  // unlike the Calculate message.
  EXPECT_EQ(dll.UpdateDLCOPredicteds(&f.store, &f.registry, nullptr, 0, 1, 1, 1), 0);
  EXPECT_EQ(dll.UpdatePlethPredictedsWithObserved(&f.store, &f.registry, nullptr), 0);
  const auto reports = f.reports.Reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.moduleName, "KPLPredicted/KPLPredicted");
    EXPECT_EQ(report.message, "No predicted visit object.");
  }
}

}  // namespace
