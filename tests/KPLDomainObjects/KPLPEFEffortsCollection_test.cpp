// Peak-flow diary statistics: personal best, half-day and day counts,
// diurnal and day-to-day variability, and what counts as a reading.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLPEFEffortsCollection.h"
#include "support/ReportCapture.h"

namespace {

using kpl::testing::ReportCapture;

constexpr double kNoStart = std::numeric_limits<double>::max();

struct Reading {
  KPLDateTimeValue time;
  double pef;
  int selected = 1;
  std::uint8_t role = kRoleNone;
};

KPLDateTimeValue On(int month, int day, int hour, int minute = 0) {
  return KPLDateTimeValue::FromParts(2026, month, day, hour, minute);
}

KPLPEFEffortsCollection Diary(const std::vector<Reading>& readings) {
  KPLPEFEffortsCollection c;
  for (const Reading& r : readings) {
    KPLPEFEffort e;
    e.effortTime = r.time;
    e.SetVariable(KPLPEFEffort::kPEFVariable, r.pef);
    e.selected = r.selected;
    e.roleInfo.roleCode = r.role;
    c.Append(e);
  }
  return c;
}

TEST(PEFEffort, AcceptsItsTwoVariablesOnly) {
  KPLPEFEffort e;
  EXPECT_EQ(e.testType, 27);
  e.SetVariable(298, 410.0);
  e.SetVariable(299, 2.0);
  EXPECT_EQ(e.GetVariable(298), 410.0);
  EXPECT_EQ(e.GetVariable(299), 2.0);
  ReportCapture capture;
  e.SetVariable(23, 1.0);
  EXPECT_EQ(e.GetVariable(23), 0.0);
  const auto reports = capture.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Invalid PEF variable: 23.");
  EXPECT_EQ(reports[0].lineNumber, 85);
  EXPECT_EQ(reports[1].lineNumber, 116);
  EXPECT_EQ(reports[1].moduleName, "KPLDomainObjects/KPLPEFEffort");
}

TEST(PEFDiary, PersonalBestComesFromThePredictedPseudoEffort) {
  KPLPEFEffortsCollection c = Diary({{On(3, 3, 8), 400}});
  EXPECT_EQ(c.GetPersonalBest(), 0.0);
  c.InsertEmptyPredEffort();
  c.GetItem(0)->SetVariable(298, 520.0);
  EXPECT_EQ(c.GetPersonalBest(), 520.0);
}

TEST(PEFDiary, HalfDayAndDayCounts) {
  struct Case {
    const char* label;
    std::vector<Reading> readings;
    int amPm;
    int days;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0},
      {"one day, two mornings and an evening", {{On(3, 3, 7, 30), 400}, {On(3, 3, 8, 10), 390}, {On(3, 3, 19), 380}}, 2,
       1},
      {"11:59 and 12:00 fall in different halves", {{On(3, 3, 11, 59), 400}, {On(3, 3, 12), 400}}, 2, 1},
      {"3 and 5 March", {{On(3, 3, 8), 400}, {On(3, 5, 20), 400}}, 2, 3},
      {"over a month end", {{On(2, 27, 8), 400}, {On(3, 2, 8), 400}}, 2, 4},
      // Index order, not the earliest and latest dates.
      {"out of order", {{On(3, 5, 8), 400}, {On(3, 3, 8), 400}, {On(3, 4, 8), 400}}, 3, 0},
      {"unselected and marked efforts are not readings",
       {{On(3, 3, 8), 400}, {On(3, 4, 8), 400, 0}, {On(3, 4, 20), 400, 1, kRoleShared}, {On(3, 6, 20), 400, 1, 2}},
       1, 1},
      {"a reading without a valid time", {{On(3, 3, 8), 400}, {KPLDateTimeValue(), 400}}, 1, 1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    KPLPEFEffortsCollection c = Diary(tc.readings);
    EXPECT_EQ(c.GetPEFAMPMCount(), tc.amPm);
    EXPECT_EQ(c.GetTotalDayCount(), tc.days);
  }
}

TEST(PEFDiary, Variability) {
  KPLPEFEffortsCollection c = Diary({{On(3, 3, 7), 400},
                                     {On(3, 3, 12), 350},
                                     {On(3, 3, 20), 300},
                                     {On(3, 4, 8), 420},
                                     {On(3, 4, 20), 413},
                                     {On(3, 5, 8), 100, 0},
                                     {On(3, 5, 9), 50, 1, kRoleShared}});
  EXPECT_EQ(c.CalculateDiurnalVariability(On(3, 3, 0), 1000.0), 25.0);
  EXPECT_EQ(c.CalculateDiurnalVariability(On(3, 3, 23), kNoStart), 25.0);
  EXPECT_EQ(c.CalculateDiurnalVariability(On(3, 4, 12), kNoStart), 1.67);  // 7 / 420, rounded
  // The start value takes part as a reading would.
  EXPECT_EQ(c.CalculateDiurnalVariability(On(3, 3, 0), 0.0), 100.0);
  // No reading that day (the 5th holds none that counts).
  EXPECT_EQ(c.CalculateDiurnalVariability(On(3, 5, 0), kNoStart), 0.0);
  // All days at once: the same values, in date order.
  const auto days = c.CalculateDiurnalVariabilities(kNoStart);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].first, On(3, 3, 0));
  EXPECT_EQ(days[0].second, 25.0);
  EXPECT_EQ(days[1].first, On(3, 4, 0));
  EXPECT_EQ(days[1].second, 1.67);
  EXPECT_EQ(c.CalculateDayToDayVariability(kNoStart), 28.57);  // (420 − 300) / 420
  EXPECT_EQ(KPLPEFEffortsCollection().CalculateDayToDayVariability(kNoStart), 0.0);
  // Two readings of 400 and 350 with a start of 0.
  EXPECT_EQ(Diary({{On(3, 3, 7), 400}, {On(3, 3, 8), 350}}).CalculateDayToDayVariability(0.0), 100.0);
}

}  // namespace
