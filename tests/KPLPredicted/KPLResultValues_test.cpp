// What a report shows for one variable: only right numbers, and the reason
// when a value that was asked for did not come.
#include "KPLPredicted/KPLResultValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::max();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ResultValues, OnlyRightNumbersAndTheReasonForAMissingOne) {
  const std::optional<double> none;
  const struct {
    const char* label;
    bool hasEquation;
    double predicted, sd;
    std::optional<double> measured;
    bool predictedShown, sdShown, zShown, percentShown, listed;
  } cases[] = {
      {"all there", true, 4.0, 0.5, 3.0, true, true, true, true, true},
      {"no SD equation", true, 4.0, 0.0, 3.0, true, false, false, true, true},
      {"equation failed: 0 with an SD", true, 0.0, 0.55, 3.0, false, false, false, false, true},
      {"no-value marker", true, kNoValue, 0.5, 3.0, false, false, false, false, true},
      {"infinite", true, kInf, 0.5, none, false, false, false, false, true},
      {"derived, no equation", false, 96.9, 0.0, none, true, false, false, false, true},
      {"nothing asked, nothing came", false, 0.0, 0.0, none, false, false, false, false, false},
      {"huge measured", true, 4.0, 1e-300, 1e308, true, true, false, false, true},
  };
  for (const auto& c : cases) {
    const auto r = KPLResultValues::Of(c.hasEquation, c.predicted, c.sd, c.measured);
    EXPECT_EQ(r.predicted.has_value(), c.predictedShown) << c.label;
    EXPECT_EQ(r.sd.has_value(), c.sdShown) << c.label;
    EXPECT_EQ(r.lln.has_value(), c.sdShown) << c.label;
    EXPECT_EQ(r.zScore.has_value(), c.zShown) << c.label;
    EXPECT_EQ(r.percentPredicted.has_value(), c.percentShown) << c.label;
    EXPECT_EQ(r.Listed(), c.listed) << c.label;
    EXPECT_EQ(r.reason.empty(), c.predictedShown || !c.hasEquation) << c.label;
    EXPECT_EQ(r.measured, c.measured) << c.label << ": the measured value is kept";
    for (const auto& v : {r.predicted, r.sd, r.lln, r.percentPredicted, r.zScore}) {
      if (v) {
        EXPECT_TRUE(std::isfinite(*v)) << c.label;
      }
    }
  }
  const auto r = KPLResultValues::Of(true, 4.0, 0.5, 3.0);
  EXPECT_DOUBLE_EQ(*r.lln, 4.0 - 1.645 * 0.5);
  EXPECT_DOUBLE_EQ(*r.zScore, -2.0);
  EXPECT_DOUBLE_EQ(*r.percentPredicted, 75.0);
}

}  // namespace
