// The default content through the entry object: the GLI 2012 L and S give
// the skewed z-scores and limits of the published model, and values computed
// outside an author's reference range are marked.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "support/DefaultStore.h"
#include "support/ReportCapture.h"
#include "support/TempDir.h"

namespace {

class LmsAndRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kpl::testing::WriteDefaultStore(path_));
    ASSERT_TRUE(store_.Open(path_)) << store_.Error();
    kpl::testing::SetCentimetreKilogramUnits(registry_);
  }

  // Computes the visit with the set; its patient lives in the fixture.
  void Compute(KPLVisit& visit, const char* set, std::int32_t sex, std::int32_t race, float age, float height,
               float weight, CKPLPredictedDll::PRED_TYPE type = CKPLPredictedDll::PRED_PF) {
    patient_.sex = sex;
    patient_.race = race;
    visit.patient = &patient_;
    visit.predSetName = set;
    visit.age = age;
    visit.height = height;
    visit.weight = weight;
    EXPECT_EQ(CKPLPredictedDll().Calculate(&store_, &registry_, &visit, type), CKPLPredictedDll::PRED_COMPUTED);
  }

  static double Stored(KPLVisit& visit, std::int32_t number, bool sd) {
    KPLPFEffortsCollection* efforts = visit.EffortsCollection(KPLTestType::kFVC);
    const KPLPFEffort* effort = sd ? efforts->FindSDEffort() : efforts->FindPredEffort();
    return effort != nullptr ? effort->GetVariable(number) : 0.0;
  }

  kpl::testing::ReportCapture reports_;
  kpl::testing::TempDir dir_;
  std::string path_ = dir_.File("store.db");
  KPLSqliteStore store_;
  KPLRegistry registry_;
  KPLPatient patient_;
};

// Measured values at a chosen true z, and the limits, from the published
// GLI 2012 model (coefficients and the lookup table interpolated linearly in
// age, evaluated in 60-digit decimal arithmetic by a script outside this code:
// tests/data/gli2012/ holds its inputs). The symmetric z of the SD gives -4.14
// for the girl and +5.22 for the man.
TEST_F(LmsAndRangesTest, Gli2012ZScoresAndLimitsAreThoseOfTheLmsModel) {
  const struct {
    const char* label;
    std::int32_t variable, sex, race;
    float age, height;
    double measured, z, lln, uln;
  } cases[] = {
      {"girl 8 y FEV1/FVC", 9, 2, 1, 8.0f, 128.0f, 62.69353114492526, -3.0, 79.2268214777431, 97.68649248726678},
      {"man 65 y FEF75", 19, 1, 1, 65.0f, 175.0f, 2.2274134855937273, 2.0, 0.29052749780203946, 1.8487819962319816},
      {"woman 78.4 y FEF75, L -4e-5", 19, 2, 1, 78.4f, 160.0f, 0.17950777932184894, -1.0, 0.1178590003279506,
       1.0078857669073535},
      {"Black man 45 y FEV1", 4, 1, 2, 45.0f, 180.0f, 2.2666759954665827, -2.5, 2.7287342292505468, 4.381680608225156},
      {"NE Asian woman 30 y FVC", 2, 2, 6, 30.0f, 162.0f, 4.055682435647009, 1.0, 3.0552864263351176,
       4.3068780658106505},
      // The set computes VC with the FVC equations, L and S included.
      {"NE Asian woman 30 y VC", 52, 2, 6, 30.0f, 162.0f, 4.055682435647009, 1.0, 3.0552864263351176,
       4.3068780658106505},
  };
  for (const auto& c : cases) {
    KPLVisit visit;
    Compute(visit, "GLI 2012", c.sex, c.race, c.age, c.height, 60.0f);
    const auto detail = visit.pfPredictedDetails.find(c.variable);
    ASSERT_NE(detail, visit.pfPredictedDetails.end()) << c.label;
    EXPECT_FALSE(detail->second.extrapolated) << c.label;
    const auto r = KPLResultValues::Of(true, Stored(visit, c.variable, false), Stored(visit, c.variable, true),
                                       c.measured, &detail->second);
    EXPECT_EQ(r.method, "LMS") << c.label;
    ASSERT_TRUE(r.zScore && r.lln && r.uln) << c.label;
    // The texts round age, height and splines to six decimals.
    EXPECT_NEAR(*r.zScore, c.z, 1e-4) << c.label;
    EXPECT_NEAR(*r.lln, c.lln, 1e-5 * c.lln) << c.label;
    EXPECT_NEAR(*r.uln, c.uln, 1e-5 * c.uln) << c.label;
    EXPECT_NEAR(*r.lln, *r.predicted - 1.645 * *r.sd, 1e-5 * c.lln) << c.label << ": the SD still gives the LLN";
  }
  EXPECT_EQ(reports_.Count(), 0u) << (reports_.Count() ? reports_.Messages().front() : "");
}

TEST_F(LmsAndRangesTest, ValuesOutsideTheAuthorsRangeAreMarked) {
  const auto extrapolated = [](KPLVisit& visit, std::int32_t number) {
    const auto found = visit.pfPredictedDetails.find(number);
    return found != visit.pfPredictedDetails.end() && found->second.extrapolated;
  };
  // NHANES III 8-80, ECCS 18-70 (145-195 cm), Crapo 20-80.
  KPLVisit adult;
  Compute(adult, "Default", 1, 1, 45.0f, 175.0f, 75.0f);
  EXPECT_FALSE(extrapolated(adult, 2) || extrapolated(adult, 62) || extrapolated(adult, 102));
  KPLVisit old;
  Compute(old, "Default", 2, 1, 85.0f, 160.0f, 60.0f);
  EXPECT_TRUE(extrapolated(old, 2)) << "FVC, NHANES III";
  EXPECT_TRUE(extrapolated(old, 62)) << "TLC, ECCS";
  EXPECT_TRUE(extrapolated(old, 102)) << "DLCO, Crapo";
  KPLVisit tall;
  Compute(tall, "Default", 1, 1, 19.0f, 200.0f, 90.0f);
  EXPECT_FALSE(extrapolated(tall, 2)) << "NHANES III gives no height range";
  EXPECT_TRUE(extrapolated(tall, 62)) << "ECCS: 200 cm";
  EXPECT_TRUE(extrapolated(tall, 102)) << "Crapo: 19 years";
  EXPECT_FALSE(extrapolated(tall, 103)) << "derived: no author";
  KPLVisit gli;
  Compute(gli, "GLI 2012", 2, 1, 80.9f, 150.0f, 50.0f);
  EXPECT_FALSE(extrapolated(gli, 4)) << "GLI 2012 covers 3-95";
  // The calculation itself is unchanged by the mark.
  EXPECT_NE(Stored(old, 2, false), 0.0);

  // GX: Jones 1985 work rate 15-71 years and 152-194 cm; Cooper 1984 VO2
  // of children 6-17 and every quantity computed from it.
  KPLVisit gxOld;
  Compute(gxOld, "Default", 1, 1, 75.0f, 175.0f, 75.0f, CKPLPredictedDll::PRED_PF_AND_GX);
  EXPECT_EQ(gxOld.gxExtrapolated, (std::set<std::int32_t>{25}));
  KPLVisit gxChild;
  Compute(gxChild, "Default", 1, 1, 5.0f, 110.0f, 19.0f, CKPLPredictedDll::PRED_PF_AND_GX);
  for (const std::int32_t k : {5, 7, 9, 11, 13, 17, 19, 21, 23}) EXPECT_EQ(gxChild.gxExtrapolated.count(k), 1u) << k;
  EXPECT_EQ(gxChild.gxExtrapolated.count(1), 0u) << "HR is built in";
}

}  // namespace
