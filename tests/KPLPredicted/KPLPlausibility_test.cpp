// The limits a visit must keep before anything is computed from it.
#include "KPLPredicted/KPLPlausibility.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

struct Sizes {
  float age = 40, height = 170, weight = 70, armSpan = 0, pressure = 0;
};

std::vector<std::string> Check(const Sizes& s) {
  KPLVisit visit;
  visit.age = s.age;
  visit.height = s.height;
  visit.weight = s.weight;
  visit.armSpan = s.armSpan;
  visit.barometricPressure = s.pressure;
  return KPLPlausibility::Check(visit);
}

TEST(Plausibility, EachValueAtAndBeyondItsLimits) {
  const struct {
    Sizes sizes;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{}, nullptr},
      {{.age = 120}, nullptr},
      {{.age = 120.5f}, "age 120.5 years is not above 0 and at most 120 years"},
      {{.age = 0}, "age 0 years is not above 0 and at most 120 years"},
      {{.age = 0.5f, .height = 30}, nullptr},
      {{.height = 300}, "height 300 cm is outside 30 to 250 cm"},
      {{.height = 0}, "height 0 cm is outside 30 to 250 cm"},
      {{.height = 0, .armSpan = 175}, nullptr},  // the arm span stands for the height
      {{.weight = 0}, "weight 0 kg is outside 1 to 400 kg"},
      {{.weight = 400.5f}, "weight 400.5 kg is outside 1 to 400 kg"},
      {{.armSpan = 29}, "armSpan 29 cm is outside 30 to 260 cm (or 0: not measured)"},
      {{.pressure = 760}, nullptr},
      {{.pressure = 399}, "barometricPressure 399 mmHg is outside 400 to 1100 mmHg (or 0: not measured)"},
  };
  for (const auto& c : cases) {
    const auto problems = Check(c.sizes);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.refusal;
      EXPECT_EQ(problems[0], c.refusal);
    }
  }
  EXPECT_EQ(Check({.age = 0, .height = 300, .weight = 0}).size(), 3u) << "every refusal is named";
}

// Only heights no person of the age has been measured at are refused.
TEST(Plausibility, TheHeightFollowsTheAge) {
  const struct {
    float age, height;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {0.5f, 30, nullptr},
      {17.9f, 30, nullptr},
      {18, 50, nullptr},
      {40, 30, "height 30 cm is outside 50 to 250 cm at the age of 40 years"},
      {18, 49.5f, "height 49.5 cm is outside 50 to 250 cm at the age of 18 years"},
      {4.9f, 175, nullptr},
      {4.9f, 176, "height 176 cm is outside 30 to 175 cm at the age of 4.9 years"},
      {10, 215, nullptr},
      {10, 216, "height 216 cm is outside 30 to 215 cm at the age of 10 years"},
      {14, 250, nullptr},
  };
  for (const auto& c : cases) {
    const auto problems = Check({.age = c.age, .height = c.height});
    if (c.refusal == nullptr) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.refusal;
      EXPECT_EQ(problems[0], c.refusal);
    }
  }
  EXPECT_EQ(Check({.age = 0, .height = 30}).size(), 1u) << "a refused age is said alone";
}

TEST(Plausibility, RaceCodesOneToSeven) {
  KPLPatient patient;
  KPLVisit visit;
  visit.patient = &patient;
  visit.age = 40;
  visit.height = 170;
  visit.weight = 70;
  for (const std::int32_t race : {1, 5, 7}) {
    patient.race = race;
    EXPECT_TRUE(KPLPlausibility::Check(visit).empty()) << race;
  }
  for (const std::int32_t race : {0, -1, 8}) {
    patient.race = race;
    const auto problems = KPLPlausibility::Check(visit);
    ASSERT_EQ(problems.size(), 1u) << race;
    EXPECT_EQ(problems[0], "race " + std::to_string(race) +
                               " is not a race code: 1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified, "
                               "6 NE Asian, 7 SE Asian");
  }
}

TEST(Plausibility, TheAgeFromTheBirthDate) {
  KPLPatient patient;
  KPLVisit visit;
  visit.patient = &patient;
  visit.height = 170;
  visit.weight = 70;
  visit.age = 40;  // the birth date wins
  visit.visitDate = KPLDateTimeValue::FromParts(2026, 1, 1);
  patient.birthDate = KPLDateTimeValue::FromParts(1800, 1, 1);
  auto problems = KPLPlausibility::Check(visit);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("the age at the visit (from the birth date) 226"), std::string::npos) << problems[0];
  patient.birthDate = KPLDateTimeValue::FromParts(2026, 6, 1);
  problems = KPLPlausibility::Check(visit);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "the birth date is after the visit date");
  patient.birthDate = KPLDateTimeValue::FromParts(1986, 1, 1);
  EXPECT_TRUE(KPLPlausibility::Check(visit).empty());
}

TEST(Plausibility, MeasuredValuesWithinTheirVariablesRanges) {
  const KPLPlausibility::VariableRange ranges[] = {{2, "FVC", "L", 0.05, 12}, {9, "FEV1/FVC", "%", 0, 100}};
  const struct {
    KPLPlausibility::Measured value;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{"efforts[0].values.2", 2, 12}, nullptr},
      {{"efforts[0].values.2", 2, 0.04}, "efforts[0].values.2: FVC 0.04 L is outside 0.05 to 12 L"},
      {{"efforts[1].values.9", 9, 100.5}, "efforts[1].values.9: FEV1/FVC 100.5 % is outside 0 to 100 %"},
      {{"efforts[0].values.7", 7, 1e300}, nullptr},  // no range: any finite value
      {{"efforts[0].values.7", 7, std::numeric_limits<double>::infinity()},
       "efforts[0].values.7: inf is not a finite number"},
  };
  for (const auto& c : cases) {
    const auto problems = KPLPlausibility::CheckMeasured(std::span(&c.value, 1), ranges);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(problems.empty()) << c.value.field << " " << c.value.value;
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.value.value;
      EXPECT_EQ(problems[0], c.refusal);
    }
  }
}

}  // namespace
