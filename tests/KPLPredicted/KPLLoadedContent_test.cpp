// KPLLoadedContent: a set's content is loaded once per name and shared; an
// unknown set stays unknown without another load; a failed read is tried
// again; calculators given the shared content compute what they compute
// from the store.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLGenericEffort.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLSplineTable.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPredicted.h"
#include "PredFixture.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::PredFixture;
using Kind = kpl::testing::KPLMemoryStore::LoadKind;

TEST(LoadedContentTest, LoadsEachSetOnceAndSharesIt) {
  PredFixture f;
  const KPLLoadedContent content(f.store);
  const auto first = content.Pf("Default");
  ASSERT_EQ(first.load.result, KPLDataStore::DS_LOAD_OK);
  const int loads = f.store.loadCount.load();
  EXPECT_EQ(loads, 3) << "the set, the authors, the variables";
  EXPECT_EQ(f.store.outerSnapshots.load(), 1) << "from one state of the store";
  const auto again = content.Pf("Default");
  EXPECT_EQ(again.content.get(), first.content.get());
  EXPECT_EQ(content.Gx("Default").load.result, KPLDataStore::DS_LOAD_OK);
  EXPECT_EQ(f.store.loadCount.load(), loads + 3) << "GX content is its own";

  const auto unknown = content.Pf("Nowhere");
  EXPECT_EQ(unknown.load.result, KPLDataStore::DS_LOAD_NOT_FOUND);
  EXPECT_STREQ(unknown.load.what, "the predicted set");
  const int afterUnknown = f.store.loadCount.load();
  EXPECT_EQ(content.Pf("Nowhere").load.result, KPLDataStore::DS_LOAD_NOT_FOUND);
  EXPECT_EQ(f.store.loadCount.load(), afterUnknown) << "an unknown set is not asked for again";
}

TEST(LoadedContentTest, AFailedReadIsTriedAgain) {
  PredFixture f;
  f.store.failKind = Kind::kPredAuthors;
  f.store.failWith = KPLDataStore::DS_LOAD_STORE_ERROR;
  const KPLLoadedContent content(f.store);
  const auto failed = content.Pf("Default");
  EXPECT_EQ(failed.load.result, KPLDataStore::DS_LOAD_STORE_ERROR);
  EXPECT_STREQ(failed.load.what, "the authors");
  EXPECT_TRUE(failed.content->selectedAuthors.Items().empty()) << "nothing built from a failed load";
  f.store.failWith = KPLDataStore::DS_LOAD_OK;
  EXPECT_EQ(content.Pf("Default").load.result, KPLDataStore::DS_LOAD_OK);
}

// The same visits through calculators that load and through calculators
// sharing one content on several threads, whose grids serve visit after
// visit: the same numbers, the same messages for an unknown set. The visits
// change sex (another pass plan) and have an observed VA or not (the DLCO
// equation then reads the predicted VA of the grid before the pass writes it).
TEST(LoadedContentTest, SharedContentGivesTheLoadedResultsOnAnyThread) {
  PredFixture f;
  f.AddVariable(2, KPLTestType::kFVC);
  f.AddVariable(4, KPLTestType::kFVC);
  f.AddVariable(102, KPLTestType::kDLCO);
  f.AddVariable(106, KPLTestType::kDLCO);
  f.SetEquation(2, KPLPredVariable::kPredicted, "0.0443*HEIGHTCM - 0.026*AGE - 2.89");
  f.SetEquation(2, KPLPredVariable::kStandardDeviation, "0.1*HEIGHTCM/100 + 0.3");
  f.SetEquation(4, KPLPredVariable::kPredicted, "0.0395*HEIGHTCM - 0.025*AGE - 2.6");
  f.SetEquation(102, KPLPredVariable::kPredicted, "4.1*OBSVA + 0.01*AGE");
  f.SetEquation(106, KPLPredVariable::kPredicted, "0.05*HEIGHTCM - 2");
  const auto compute = [&](const KPLLoadedContent* shared, int i) {
    KPLPatient patient;
    patient.sex = i % 3 == 0 ? KPLPatient::kFemale : KPLPatient::kMale;
    patient.race = KPLPatient::kCaucasian;
    KPLVisit visit;
    visit.patient = &patient;
    visit.age = 20.0f + static_cast<float>(i) * 1.37f;
    visit.height = 150.0f + static_cast<float>(i) * 0.91f;
    visit.weight = 70;
    if (i % 2 == 0) {
      KPLGenericEffort dlco;
      dlco.testType = KPLTestType::kDLCO;
      dlco.roleInfo.roleCode = 2;
      dlco.selected = 1;
      dlco.SetVariable(106, 4.5 + 0.01 * i);
      visit.dlcoEfforts.Append(dlco);
    }
    EXPECT_EQ(CKPLPredictedDll(shared).Calculate(&f.store, &f.registry, &visit, CKPLPredictedDll::PRED_PF),
              CKPLPredictedDll::PRED_COMPUTED);
    const KPLPFEffort* pred = visit.fvcEfforts.FindPredEffort();
    const KPLPFEffort* sd = visit.fvcEfforts.FindSDEffort();
    const KPLPFEffort* dlco = visit.dlcoEfforts.FindPredEffort();
    return std::vector<double>{pred->GetVariable(2), sd->GetVariable(2), pred->GetVariable(4), dlco->GetVariable(102),
                               dlco->GetVariable(106)};
  };
  std::vector<std::vector<double>> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(compute(nullptr, i));
  // Without an observed VA, 102 takes the predicted one: 4.1 × VA + age/100.
  EXPECT_NEAR(expected[1][3], 4.1 * expected[1][4] + 0.01 * (20 + 1.37), 1e-4);

  const KPLLoadedContent content(f.store);
  std::vector<std::vector<std::vector<double>>> got(4, std::vector<std::vector<double>>(40));
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 40; ++i) got[t][i] = compute(&content, i);
      });
    }
  }
  for (const auto& thread : got) EXPECT_EQ(thread, expected);
  EXPECT_GT(expected[0][0], 3.0);

  KPLPatient patient;
  patient.sex = KPLPatient::kMale;
  KPLVisit visit;
  visit.patient = &patient;
  visit.predSetName = "Nowhere";
  visit.age = 40;
  visit.height = 170;
  visit.weight = 70;
  EXPECT_EQ(CKPLPredictedDll(&content).Calculate(&f.store, &f.registry, &visit, CKPLPredictedDll::PRED_PF),
            CKPLPredictedDll::PRED_UNKNOWN_SET);
  bool told = false;
  for (const auto& request : f.prompt->Requests()) told = told || request.text == "Unknown Predicted Set: Nowhere.";
  EXPECT_TRUE(told);
}

// A spline table taking its rows from the shared content reads the file
// once and substitutes what a table reading the file itself does.
TEST(LoadedContentTest, SplineRowsAreReadOnceAndGiveTheSameValues) {
  kpl::testing::TempDir dir;
  std::string text = "header\nheader\nheader\n";
  for (int age = 3; age <= 95; ++age) {
    text += std::to_string(age);
    for (int c = 2; c <= 31; ++c) text += "\t" + std::to_string(c * 0.01 + age * 0.001);
    text += "\n";
  }
  const std::string path = dir.Write("GLI2012.cfg", text);
  const kpl::testing::KPLMemoryStore store;
  const KPLLoadedContent content(store);
  const auto rows = content.SplineRows(path);
  EXPECT_EQ(content.SplineRows(path).get(), rows.get());
  ASSERT_EQ(rows->Error(), 0);
  for (const double age : {2.0, 3.0, 45.37, 94.99, 95.0, 96.0}) {
    for (const int sex : {1, 2}) {
      std::string fromFile = "1*GLI_M_SPLINE_FEV1+GLI_S_SPLINE_FVC*GLI_L_SPLINE_FEF75";
      std::string fromRows = fromFile;
      KPLSplineTable reading(path, age, sex, 1, 170, 70);
      KPLSplineTable sharing(path, age, sex, 1, 170, 70);
      sharing.UseRows(rows);
      reading.SubstituteSplines(fromFile, 4);
      sharing.SubstituteSplines(fromRows, 4);
      EXPECT_EQ(fromRows, fromFile) << age << " " << sex;
    }
  }
}

}  // namespace
