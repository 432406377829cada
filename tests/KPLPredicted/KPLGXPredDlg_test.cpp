// The GX calculator: the built-in rows, ideal weight and fat-free mass, the
// pressure path, age groups, the "Wasserman" obesity and overweight rules,
// the formula options, storing into the GX record, and its failures.
#include "KPLPredicted/KPLGXPredDlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KPLClassLibrary/KPLPressure.h"
#include "PredFixture.h"

namespace {

using kpl::testing::PredFixture;

// The grid row of quantity k.
std::int32_t RowOf(std::int32_t k) {
  for (std::int32_t row = 1; row <= CKPLGXPredDlg::kQuantities; ++row) {
    if (CKPLGXPredDlg::kGridRows[static_cast<std::size_t>(row - 1)].k == k) return row;
  }
  return 0;
}

std::string CellText(const CKPLGXPredDlg& dlg, std::int32_t col, std::int32_t row) {
  CSpreadSheet grid = dlg.Grid();
  grid.SetRow(row);
  grid.SetCol(col);
  return grid.GetText();
}

std::string Formula(const CKPLGXPredDlg& dlg, std::int32_t k) {
  CSpreadSheet grid = dlg.Grid();
  grid.SetRow(RowOf(k));
  grid.SetCol(CKPLGXPredDlg::kValueCol);
  return grid.GetFormula();
}

// A 40-year-old man with a predicted FEV1 of 4 L from the PF calculator.
void FortyYearOld(PredFixture& f) {
  f.visit.age = 40.0f;
  f.visit.SetPredicted(1, 4, 4.0, 0.5);
}

TEST(GXPredDlgTest, BuiltInRowsOfAFortyYearOld) {
  struct Case {
    std::int32_t siUnit;
    const char* rppFormula;
    double stored;  // rate-pressure product, in kPa as stored
  };
  for (const Case& c : {Case{0, "(190 * 180.000000) / 100.0", 342 * 0.1333}, Case{1, "(25.33 * 180.000000) / 100.0", 45.594}}) {
    PredFixture f;
    FortyYearOld(f);
    f.registry.nSIUnit = c.siUnit;
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
    const KPLGXPredictedRecord& r = f.visit.gxPredicteds;
    EXPECT_EQ(r.hr, 180.0);
    EXPECT_EQ(Formula(dlg, 3), c.rppFormula);
    EXPECT_NEAR(r.ratePressureProduct, c.stored, 1e-9);
    EXPECT_EQ(r.bpSystolic, 0.0);
    EXPECT_EQ(Formula(dlg, 2), "0.00");
    // VE (BTPS) from the predicted FEV1 and the set's factor; the measured
    // FEV1, left at 0, takes the predicted one.
    EXPECT_EQ(Formula(dlg, 4), "4.000000 * 40.00");
    EXPECT_NEAR(r.veBtps, 160, 1e-9);
    EXPECT_EQ(Formula(dlg, 27), "(129 +  25 * 4.000000) - 4.01");
    EXPECT_NEAR(r.veNormalisedPredicted, 224.99, 1e-9);
    EXPECT_TRUE(r.IsModified());
    EXPECT_TRUE(f.visit.IsModified());
    EXPECT_EQ(f.reports.Count(), 0u);
  }
}

TEST(GXPredDlgTest, LaysOutTheTwentySevenRowsInGridOrder) {
  PredFixture f;
  f.SetGXEquationEverywhere("Cooper", 5, "=1000");
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  const CSpreadSheet& grid = dlg.Grid();
  EXPECT_EQ(grid.GetMaxRow(), 27);
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kLabelCol, 0), "Variable");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kLabelCol, 4), "VE-Norm. Pred.");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kIndexCol, 4), "27");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kLabelCol, 10), "VO2 Bike (mL/kg/min)");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kIndexCol, 10), "11");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kAuthorCol, 6), "Cooper");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kFormulaCol, 6), "=1000");
  EXPECT_EQ(CellText(dlg, CKPLGXPredDlg::kFormulaCol, 8), "VO2_Bike * 1.10");
  // Later rows use earlier results by name; every result lands in its member.
  const KPLGXPredictedRecord& r = f.visit.gxPredicteds;
  EXPECT_EQ(r.vo2Bike, 1000);
  EXPECT_NEAR(r.vco2Bike, 1100, 1e-9);
  EXPECT_NEAR(r.vo2PerKgBike, 1000 / 70.0, 1e-5);
  EXPECT_NEAR(r.metsBike, std::stod(CKPLCalcDlg::FormatToken(1000 / 70.0)) / 3.5, 1e-9);
  EXPECT_NEAR(r.vo2PerBeatBike, 1000 / 175.0, 1e-9);  // HR 220 - 45
  for (std::int32_t k = 1; k <= CKPLGXPredDlg::kQuantities; ++k) {
    if (k == 2 || k == 3) continue;  // converted for storing
    EXPECT_EQ(r.*CKPLGXPredDlg::RecordMember(k), dlg.ResultOf(k)) << k;
  }
}

TEST(GXPredDlgTest, IdealWeightAndFatFreeMass) {
  struct Case {
    const char* label;
    std::int32_t sex;
    float heightInches;
    double idealWeight;
  };
  const double perInch = 2.3f;
  const std::vector<Case> cases = {
      {"man of 70 in", 1, 70, 50 + perInch * 10},
      {"man of 60 in", 1, 60, 50},
      {"woman of 58 in", 2, 58, 45.5},
      // Above 60 inches a woman's base stays 45.5, as at 60 inches.
      {"woman of 65 in", 2, 65, 45.5 + perInch * 5},
  };
  for (const Case& c : cases) {
    PredFixture f;
    f.registry.nHeightUnit = KPLHeight::kInch;
    f.patient.sex = c.sex;
    f.visit.height = c.heightInches * 2.54f;
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed) << c.label;
    EXPECT_NEAR(dlg.GetState().heightInches, c.heightInches, 1e-9) << c.label;
    EXPECT_NEAR(dlg.GetState().idealWeightKg, c.idealWeight, 1e-12) << c.label;
  }

  // A man of BMI 25 aged 40: kg × (1 − (1.2 × 25 + 9.2 − 16.2) × 0.01), 1.2 in single precision.
  PredFixture f;
  f.visit.age = 40;
  f.visit.height = 200;
  f.visit.weight = 100;
  f.SetGXEquationEverywhere("Body", 15, "=FFM");
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  EXPECT_EQ(dlg.GetState().bmi, 25);
  const double ffm = 100 * (1 - (static_cast<double>(1.2f) * 25 + 0.23 * 40 - 16.2) * 0.01);
  EXPECT_DOUBLE_EQ(dlg.GetState().fatFreeMass, ffm);
  EXPECT_NEAR(ffm, 77, 1e-5);
  EXPECT_NEAR(f.visit.gxPredicteds.reePerDay, ffm, 1e-6);
}

TEST(GXPredDlgTest, TrueGasRowsUseVeStpdAtTheVisitsPressure) {
  struct Case {
    std::int32_t pressureUnit;
    float mmHg;
    double stpdFactor;
  };
  for (const Case& c : {Case{KPLPressure::kMmHg, 760, 713.0 / 863.0}, Case{KPLPressure::kKPa, 760, 713.0 / 863.0},
                        Case{KPLPressure::kMmHg, 630, 583.0 / 863.0}, Case{KPLPressure::kMmHg, 0, 0.0}}) {
    PredFixture f;
    FortyYearOld(f);
    f.registry.nPressureUnit = c.pressureUnit;
    f.visit.barometricPressure = c.mmHg;
    f.SetGXEquationEverywhere("Cooper", 5, "=2000");
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
    EXPECT_NEAR(dlg.GetState().pressureMmHg, c.mmHg, 1e-3 * c.mmHg);
    const double stpd = 160 * c.stpdFactor;
    // VE_STPD passes through "%f"; without a pressure above 47 mmHg it is 0
    // and the row's division has no value.
    const double expected = stpd > 0 ? 2000 / std::stod(CKPLCalcDlg::FormatToken(stpd)) / 10.0 : 0.0;
    EXPECT_NEAR(f.visit.gxPredicteds.trueVo2Bike, expected, 1e-6 * expected + 1e-9) << c.pressureUnit;
    EXPECT_TRUE(std::isfinite(f.visit.gxPredicteds.trueVo2Bike));
  }
}

TEST(GXPredDlgTest, AgeGroupFourGivesTheSetsQuantitiesNoFormula) {
  PredFixture f;
  f.SetGXEquationEverywhere("Cooper", 5, "=1000");
  f.visit.age = 17.5f;  // the edit shows whole years: 18, group 1
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  EXPECT_EQ(dlg.ControlText(CKPLCalcDlg::kAgeEdit), "18");
  EXPECT_EQ(dlg.GetState().ageGroup, 1);
  EXPECT_EQ(f.visit.gxPredicteds.vo2Bike, 1000);

  // 17.5 typed into the edit is in no range of 5-17, 18-25, 26-99.
  dlg.SetControlText(CKPLCalcDlg::kAgeEdit, "17.5");
  dlg.OnCompute();
  EXPECT_EQ(dlg.GetState().ageGroup, 4);
  EXPECT_EQ(Formula(dlg, 5), "");
  EXPECT_EQ(f.visit.gxPredicteds.vo2Bike, 0);
  EXPECT_EQ(f.visit.gxPredicteds.vco2Bike, 0);
  EXPECT_EQ(f.visit.gxPredicteds.hr, 202.5);
}

// Quantity 5 (bike) and 6 (treadmill) from "Wasserman", 100 + age group;
// quantity 15 from another author, 200 + age group.
void RuleSet(PredFixture& f, bool wassermanGroupThree) {
  for (int sex = 1; sex <= 2; ++sex) {
    for (int group = 0; group < (wassermanGroupThree ? 4 : 3); ++group) {
      f.SetGXEquation("Wasserman", 5, sex, group, "=" + std::to_string(100 + group));
      f.SetGXEquation("WASSERMAN", 6, sex, group, "=" + std::to_string(100 + group));
    }
    for (int group = 0; group < 4; ++group) f.SetGXEquation("Other", 15, sex, group, "=" + std::to_string(200 + group));
  }
}

TEST(GXPredDlgTest, WassermanRulesForObeseAndOverweightPatients) {
  struct Case {
    const char* label;
    std::int32_t sex;
    float heightCm, weightKg;
    bool ruleOff, groupThree;
    double vo2Bike, vo2Treadmill, ree;
  };
  // Men of 178 cm: overweight above 79.92 kg, obese from 95.05 kg (BMI 30).
  // Women of 165 cm: overweight above 64.45 kg on the cycle, 62.15 kg on the
  // treadmill.
  const std::vector<Case> cases = {
      {"normal man", 1, 178, 70, false, true, 102, 102, 202},
      {"overweight man", 1, 178, 90, false, true, 103, 103, 202},
      {"obese man", 1, 178, 110, false, true, 103, 103, 203},
      {"obese man, obesity rule off", 1, 178, 110, true, true, 103, 103, 202},
      {"overweight man, set without group 3", 1, 178, 90, false, false, 102, 102, 202},
      {"obese man, set without group 3", 1, 178, 110, false, false, 0, 0, 203},
      {"woman overweight on the treadmill only", 2, 165, 63, false, true, 102, 103, 202},
      {"obese woman", 2, 165, 90, false, true, 103, 103, 203},
  };
  for (const Case& c : cases) {
    PredFixture f;
    RuleSet(f, c.groupThree);
    f.GXSet().options.obesityRuleOffOption = c.ruleOff;
    f.patient.sex = c.sex;
    f.visit.age = 40;
    f.visit.height = c.heightCm;
    f.visit.weight = c.weightKg;
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed) << c.label;
    EXPECT_EQ(dlg.GetState().ageGroup, 2) << c.label;
    EXPECT_EQ(f.visit.gxPredicteds.vo2Bike, c.vo2Bike) << c.label;
    EXPECT_EQ(f.visit.gxPredicteds.vo2Treadmill, c.vo2Treadmill) << c.label;
    EXPECT_EQ(f.visit.gxPredicteds.reePerDay, c.ree) << c.label;
  }
}

TEST(GXPredDlgTest, OptionsOffLeaveTheirRowsEmpty) {
  PredFixture f;
  f.SetGXEquationEverywhere("Cooper", 5, "=2000");
  f.GXSet().options.vco2Option = false;
  f.GXSet().options.metsOption = false;
  f.GXSet().options.mvvMethod = 3;  // measured MVV, none here
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  const KPLGXPredictedRecord& r = f.visit.gxPredicteds;
  EXPECT_EQ(Formula(dlg, 7), "");
  EXPECT_EQ(Formula(dlg, 9), "");
  EXPECT_EQ(r.vco2Bike, 0);
  EXPECT_EQ(r.metsBike, 0);
  EXPECT_EQ(r.trueVco2Bike, 0);
  EXPECT_EQ(r.veBtps, 0);
  // VE/VCO2 divides by the zero VCO2: no value, stored as 0.
  EXPECT_EQ(Formula(dlg, 23), "0.000000 * 1000 * 1.00 / 0.000000");
  EXPECT_EQ(r.veVco2Bike, 0);
  EXPECT_GT(r.vo2PerKgBike, 0);
}

TEST(GXPredDlgTest, UnknownSetAndMissingAuthorsAreReported) {
  PredFixture f;
  f.visit.gxPredSetName = "Missing";
  f.visit.gxPredicteds.hr = 99;
  CKPLGXPredDlg unknown(&f.store, &f.registry, &f.visit);
  EXPECT_EQ(unknown.DoModal(), CKPLGXPredDlg::kUnknownPredSet);
  ASSERT_EQ(f.prompt->Requests().size(), 1u);
  EXPECT_EQ(f.prompt->Requests()[0].text, "Unknown GX Predicted Set: Missing.");
  EXPECT_EQ(f.visit.gxPredicteds.hr, 99);
  EXPECT_FALSE(f.visit.gxPredicteds.IsModified());

  // A set naming an author the catalogue lacks: reported, the quantity is 0.
  f.visit.gxPredSetName = "";
  f.SetGXEquationEverywhere("Cooper", 5, "=2000");
  f.store.gxPredAuthors.Clear();
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  EXPECT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  EXPECT_EQ(f.visit.gxPredicteds.vo2Bike, 0);
  ASSERT_GT(f.reports.Count(), 0u);
  EXPECT_EQ(f.reports.Reports()[0].message, "Can't find Pred Author GUID: {0B0B0B0B-0000-0000-0000-000000000001}.");
}

TEST(GXPredDlgTest, AbsurdDemographicsStoreOnlyFiniteValues) {
  struct Case {
    float age, height, weight, armSpan, pressure;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},        {-5, -170, -70, 0, -760}, {40, 0, 70, 0, 760},     {40, 170, 0, 0, 760},
      {1e30f, 1e30f, 1e30f, 0, 1e30f}, {40, 0, 70, 180, 47},  {12, 0, 40, 150, 760},
  };
  for (const Case& c : cases) {
    PredFixture f;
    f.SetGXEquationEverywhere("Cooper", 5, "=WeightKg*40/Age");
    f.SetGXEquationEverywhere("Cooper", 16, "=1000/BSA");
    f.visit.age = c.age;
    f.visit.height = c.height;
    f.visit.weight = c.weight;
    f.visit.armSpan = c.armSpan;
    f.visit.barometricPressure = c.pressure;
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
    for (std::int32_t k = 1; k <= CKPLGXPredDlg::kQuantities; ++k) {
      EXPECT_TRUE(std::isfinite(f.visit.gxPredicteds.*CKPLGXPredDlg::RecordMember(k)))
          << "k " << k << ", age " << c.age << ", height " << c.height << ", weight " << c.weight;
    }
  }
}

// The quantities built on VO2 Bike, directly or through another.
constexpr std::int32_t kBuiltOnVo2Bike[] = {7, 11, 9, 13, 17, 19, 21, 23};

TEST(GXPredDlgTest, AQuantityAskedForWithoutAnEquationHasNoValueNorHasWhatIsBuiltOnIt) {
  struct Case {
    const char* label;
    void (*setUp)(PredFixture&);
    const char* reason;  // of VO2 Bike
  };
  const Case cases[] = {
      {"age outside the groups",
       [](PredFixture& f) {
         f.SetGXEquationEverywhere("Cooper", 5, "=1000");
         f.visit.age = 3;
       },
       "age 3 is outside the age groups of the set \"Default\""},
      {"the author has no equation for the group",
       [](PredFixture& f) {
         f.SetGXEquationEverywhere("Cooper", 5, "=1000");
         f.SetGXEquation("Cooper", 5, 1, 2, "");
       },
       "Cooper gives no equation for this patient's sex and age group"},
      {"the author is not in the catalogue",
       [](PredFixture& f) {
         f.SetGXEquationEverywhere("Cooper", 5, "=1000");
         f.store.gxPredAuthors.Clear();
       },
       "the set \"Default\" names Cooper, which has no equation for it"},
      {"an obese man, the set without group 3",
       [](PredFixture& f) {
         for (int group = 0; group < 3; ++group) f.SetGXEquation("Wasserman", 5, 1, group, "=1000");
         f.visit.weight = 110;
       },
       "the patient's weight calls for age group 3 of the set \"Default\" (the obesity and overweight rules), "
       "which gives no equation for it"},
  };
  for (const Case& c : cases) {
    PredFixture f;
    FortyYearOld(f);
    c.setUp(f);
    CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
    ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed) << c.label;
    KPLCalculationNotes notes;
    dlg.AddNotes(notes);
    ASSERT_EQ(notes.gxFailed.count(5), 1u) << c.label;
    EXPECT_EQ(notes.gxFailed[5], c.reason) << c.label;
    EXPECT_EQ(notes.gxWithoutEquation.count(5), 0u) << c.label;
    for (const std::int32_t k : kBuiltOnVo2Bike) {
      ASSERT_EQ(notes.gxFailed.count(k), 1u) << c.label << ", k " << k;
      EXPECT_NE(notes.gxFailed[k].find(", which has no value"), std::string::npos) << c.label << ": " << k;
    }
    EXPECT_EQ(notes.gxFailed[21], "it needs VO2 Bike (mL/min), which has no value") << "not a division by zero";
    EXPECT_EQ(notes.gxFailed[9], "it needs VO2 Bike (mL/kg/min), which has no value");
    EXPECT_EQ(notes.gxFailed.count(6), 0u) << c.label << ": the treadmill has no author, so nothing was asked";
    EXPECT_EQ(f.visit.gxPredicteds.vo2Bike, 0) << c.label;
  }

  // A set naming no author for VO2 Bike asks for nothing built on it either.
  PredFixture f;
  FortyYearOld(f);
  f.SetGXEquationEverywhere("Cooper", 6, "=1000");
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  KPLCalculationNotes notes;
  dlg.AddNotes(notes);
  EXPECT_EQ(notes.gxWithoutEquation[5], "");
  for (const std::int32_t k : kBuiltOnVo2Bike) {
    EXPECT_EQ(notes.gxFailed.count(k), 0u) << k << ": " << notes.gxFailed[k];
    EXPECT_NE(notes.gxWithoutEquation[k].find(", which has no equation"), std::string::npos) << k;
  }
  EXPECT_EQ(notes.gxWithoutEquation[7], "it needs VO2 Bike (mL/min), which has no equation");
  EXPECT_GT(f.visit.gxPredicteds.vco2Treadmill, 0) << "the treadmill is computed";
}

TEST(GXPredDlgTest, NoVentilationWithoutAnFev1) {
  PredFixture f;  // no FEV1: the PF calculator did not run
  CKPLGXPredDlg dlg(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(dlg.DoModal(), CKPLGXPredDlg::kComputed);
  KPLCalculationNotes notes;
  dlg.AddNotes(notes);
  EXPECT_EQ(notes.gxFailed[27], "the visit has no FEV1 (no PF values computed)");
  EXPECT_EQ(notes.gxFailed[4], "the visit has no FEV1 (no PF values computed)");

  FortyYearOld(f);
  CKPLGXPredDlg computed(&f.store, &f.registry, &f.visit);
  ASSERT_EQ(computed.DoModal(), CKPLGXPredDlg::kComputed);
  KPLCalculationNotes after;
  computed.AddNotes(after);
  EXPECT_EQ(after.gxFailed.count(27), 0u);
  EXPECT_NEAR(f.visit.gxPredicteds.veNormalisedPredicted, 224.99, 1e-9);
}

}  // namespace
