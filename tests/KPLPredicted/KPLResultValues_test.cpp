// What a report shows for one variable: only right numbers, and the reason
// when a value that was asked for did not come.
#include "KPLPredicted/KPLResultValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The largest double, used here as the marker for no value.
constexpr double kNoValue = std::numeric_limits<double>::max();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ResultValues, OnlyRightNumbersAndTheReasonForAMissingOne) {
  const std::optional<double> none;
  // An SD of 0 means there is no SD equation: SD, limits and z are hidden while percent predicted
  // stays. A predicted 0 with a non-zero SD means the equation failed, so nothing shows, but the
  // row is listed with a reason. In the last case, (3-4)/1e-300 and 1e308/4*100 both overflow, so
  // z and percent are dropped while the limits stay.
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
    EXPECT_EQ(r.uln.has_value(), c.sdShown) << c.label;
    EXPECT_EQ(r.method, c.sdShown ? "SD" : "") << c.label;
    EXPECT_EQ(r.zScore.has_value(), c.zShown) << c.label;
    EXPECT_EQ(r.percentPredicted.has_value(), c.percentShown) << c.label;
    EXPECT_EQ(r.Listed(), c.listed) << c.label;
    // A reason is given exactly when an equation was asked for and no predicted value came.
    EXPECT_EQ(r.reason.empty(), c.predictedShown || !c.hasEquation) << c.label;
    EXPECT_EQ(r.measured, c.measured) << c.label << ": the measured value is kept";
    // Any value that is shown must be finite.
    for (const auto& v : {r.predicted, r.sd, r.lln, r.uln, r.percentPredicted, r.zScore}) {
      if (v) {
        EXPECT_TRUE(std::isfinite(*v)) << c.label;
      }
    }
  }
  // Worked: 1.645*0.5 = 0.8225, so LLN is 3.1775 and ULN is 4.8225; z = (3-4)/0.5 = -2; percent =
  // 3/4*100 = 75.
  const auto r = KPLResultValues::Of(true, 4.0, 0.5, 3.0);
  EXPECT_DOUBLE_EQ(*r.lln, 4.0 - 1.645 * 0.5);
  EXPECT_DOUBLE_EQ(*r.uln, 4.0 + 1.645 * 0.5);
  EXPECT_DOUBLE_EQ(*r.zScore, -2.0);
  EXPECT_DOUBLE_EQ(*r.percentPredicted, 75.0);
  EXPECT_EQ(r.method, "SD");
}

// A volume or a flow below 0 is no value; a difference may be negative.
TEST(ResultValues, APredictedValueBelowZeroOfAPositiveVariableIsNoValue) {
  const struct {
    bool positiveOnly;
    double predicted;
    bool shown;
  } cases[] = {{true, -0.55, false}, {true, 0.01, true}, {false, -0.55, true}};
  for (const auto& c : cases) {
    // hasEquation is false, so only the positive-only flag decides. With it, -0.55 hides
    // predicted, z and LLN, yet the row stays listed with the measured value and a reason; 0.01
    // passes, and without the flag -0.55 is shown.
    const auto r = KPLResultValues::Of(false, c.predicted, 0.3, 2.0, nullptr, {}, c.positiveOnly);
    EXPECT_EQ(r.predicted.has_value(), c.shown) << c.predicted;
    EXPECT_EQ(r.zScore.has_value(), c.shown) << c.predicted;
    EXPECT_EQ(r.lln.has_value(), c.shown) << c.predicted;
    EXPECT_EQ(r.measured, 2.0);
    EXPECT_TRUE(r.Listed());
    EXPECT_EQ(r.reason, c.shown ? "" : "no value: the predicted value is below 0, which this variable cannot be");
  }
}

// A batch skips the rows Lists turns down without making them: it must
// agree with what Of makes, over the values that decide it.
TEST(ResultValues, ListsAgreesWithOf) {
  // Includes both zeros, the marker and its negation, both infinities and NaN, so each edge of the
  // decision is reached.
  const double numbers[] = {0.0, -0.0, 1.5, -1.5, 1e-300, kNoValue, -kNoValue, kInf, -kInf, std::nan("")};
  int listed = 0;
  for (const bool hasEquation : {false, true}) {
    for (const bool positiveOnly : {false, true}) {
      for (const double predicted : numbers) {
        for (const double sd : numbers) {
          // Lists takes no positiveOnly, so this also requires that the flag never change whether
          // a row is listed.
          const bool made = KPLResultValues::Of(hasEquation, predicted, sd, 2.0, nullptr, {}, positiveOnly).Listed();
          EXPECT_EQ(KPLResultValues::Lists(hasEquation, predicted, sd), made)
              << hasEquation << positiveOnly << " " << predicted << " " << sd;
          listed += made ? 1 : 0;
        }
      }
    }
  }
  // There are 2*2*10*10 = 400 combinations, and the bounds show that both outcomes occur.
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, 400);
}

// z, LLN and ULN of an LMS model against the published formulas evaluated
// in 60-digit decimal arithmetic (a Python script, outside this code):
// z = ((x/M)^L - 1)/(L S), limits M (1 -/+ 1.645 L S)^(1/L), their L -> 0
// limits at L = 0.
TEST(ResultValues, LmsModelGivesTheSkewedZAndLimits) {
  // Includes an L of 0 and L within 1e-9 of 0 on either side, which must match the L -> 0 form, as
  // well as a large L and a large S.
  const struct {
    double m, l, s, measured, z, lln, uln;
  } cases[] = {
      {3.0, 0.0, 0.15, 2.4, -1.4876236754280654, 2.344008009352321, 3.839577324007017},
      {3.0, 1e-12, 0.15, 2.4, -1.4876236754278993, 2.3440080093522497, 3.8395773240069},
      {3.0, -1e-09, 0.15, 2.4, -1.4876236755940422, 2.3440080094236793, 3.839577324123905},
      {80.0, 4.5, 0.06, 60.0, -2.6888301836438147, 70.21241325432716, 86.80792754995592},
      {0.75, 0.07, 0.56, 2.2, 1.995909512614662, 0.28940581783547176, 1.831315771079979},
  };
  for (const auto& c : cases) {
    // The third field is what r.extrapolated reports; it is false here.
    const KPLPredictedDetail detail{c.l, c.s, false};
    // The SD (0.3) is shown but does not give z or the limits.
    const auto r = KPLResultValues::Of(true, c.m, 0.3, c.measured, &detail);
    EXPECT_EQ(r.method, "LMS") << c.l;
    ASSERT_TRUE(r.zScore && r.lln && r.uln) << c.l;
    EXPECT_NEAR(*r.zScore, c.z, 1e-12) << c.l;
    // The limits are checked to 1e-12 relative to M, and z to 1e-12 absolute.
    EXPECT_NEAR(*r.lln, c.lln, 1e-12 * c.m) << c.l;
    EXPECT_NEAR(*r.uln, c.uln, 1e-12 * c.m) << c.l;
    EXPECT_DOUBLE_EQ(*r.sd, 0.3);
    EXPECT_DOUBLE_EQ(*r.percentPredicted, c.measured / c.m * 100.0) << "percent of predicted is unchanged";
  }
}

TEST(ResultValues, LmsValuesThatDoNotExistAreLeftOut) {
  const std::optional<double> none;
  // Worked: with L 2 and S 0.4, 1 - 1.645*2*0.4 = -0.316 has no square root, so there is no LLN,
  // and L -2 gives the same negative base for the ULN. In the last case (1e300/3)^300 overflows,
  // so there is no z, and 1 - 1.645*300*0.1 = -48.35 leaves no LLN, while the ULN base 50.35 is
  // fine.
  const struct {
    const char* label;
    double predicted, sd;
    std::optional<double> measured, l, s;
    const char* method;
    bool z, lln, uln;
  } cases[] = {
      {"measured 0 or below has no LMS z", 3.0, 0.3, -1.0, 1.0, 0.1, "LMS", false, true, true},
      {"LLN past the bound of an L above 0", 3.0, 0.3, 2.0, 2.0, 0.4, "LMS", true, false, true},
      {"ULN past the bound of an L below 0", 3.0, 0.3, 2.0, -2.0, 0.4, "LMS", true, true, false},
      {"S of 0: the SD serves", 3.0, 0.3, 2.0, 1.0, 0.0, "SD", true, true, true},
      {"infinite L: the SD serves", 3.0, 0.3, 2.0, kInf, 0.1, "SD", true, true, true},
      {"L without S: the SD serves", 3.0, 0.3, 2.0, 1.0, none, "SD", true, true, true},
      {"no SD, no LMS: nothing", 3.0, 0.0, 2.0, none, none, "", false, false, false},
      {"LMS without an SD", 3.0, 0.0, 2.0, 1.0, 0.1, "LMS", true, true, true},
      {"overflowing power", 3.0, 0.3, 1e300, 300.0, 0.1, "LMS", false, false, true},
  };
  for (const auto& c : cases) {
    const KPLPredictedDetail detail{c.l, c.s, true};
    const auto r = KPLResultValues::Of(true, c.predicted, c.sd, c.measured, &detail);
    EXPECT_EQ(r.method, c.method) << c.label;
    EXPECT_EQ(r.zScore.has_value(), c.z) << c.label;
    EXPECT_EQ(r.lln.has_value(), c.lln) << c.label;
    EXPECT_EQ(r.uln.has_value(), c.uln) << c.label;
    // Every case has a predicted value, so the detail's flag carries through as extrapolated.
    EXPECT_TRUE(r.extrapolated) << c.label;
    for (const auto& v : {r.lln, r.uln, r.zScore, r.percentPredicted}) {
      if (v) {
        EXPECT_TRUE(std::isfinite(*v)) << c.label;
      }
    }
  }
  // Without a value there is nothing to mark.
  const KPLPredictedDetail outside{1.0, 0.1, true};
  // A predicted 0 with an SD of 0 under an equation gives no value, so the flag is not passed on.
  EXPECT_FALSE(KPLResultValues::Of(true, 0.0, 0.0, 2.0, &outside).extrapolated);
}

}  // namespace
