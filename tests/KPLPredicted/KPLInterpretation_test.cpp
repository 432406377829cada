#include "KPLPredicted/KPLInterpretation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Input = KPLInterpretation::Input;

constexpr std::optional<double> kNone;

// A visit's values from z-scores (an empty z: no model), each measured.
struct Zs {
  std::optional<double> ratio, fev1, fvc, tlc = kNone, rvTlc = kNone, dlco = kNone, va = kNone, kco = kNone;
};

std::vector<Input> Inputs(const Zs& z) {
  std::vector<Input> in;
  const auto add = [&](std::int32_t variable, const char* name, std::optional<double> zScore) {
    if (zScore) in.push_back({variable, name, 1.0, 1.0, *zScore == 99 ? std::nullopt : zScore});
  };
  add(9, "FEV1/FVC", z.ratio);
  add(4, "FEV1", z.fev1);
  add(2, "FVC", z.fvc);
  add(77, "Pleth - TLC", z.tlc);
  add(78, "Pleth - RV/TLC", z.rvTlc);
  add(102, "DLCO", z.dlco);
  add(106, "VA", z.va);
  add(107, "DLCO/VA (KCO)", z.kco);
  return in;
}

TEST(KPLInterpretation, SeverityBandsAndTheEdgeOfTheLimit) {
  const struct {
    double z;
    const char* severity;
  } cases[] = {{0.0, ""}, {-1.645, ""}, {-1.6450001, "mild"}, {-2.5, "mild"}, {-2.51, "moderate"},
               {-4.0, "moderate"}, {-4.01, "severe"}, {-9.0, "severe"}};
  for (const auto& c : cases) EXPECT_EQ(KPLInterpretation::SeverityOf(c.z), c.severity) << c.z;
}

TEST(KPLInterpretation, PatternsFromZScores) {
  const struct {
    const char* label;
    Zs z;
    const char* pattern;
    const char* severity;
  } cases[] = {
      {"all within", {0.1, -0.5, -0.3}, "normal", ""},
      {"ratio exactly at the LLN is within", {-1.645, -1.0, -0.5}, "normal", ""},
      {"low ratio, FEV1 within", {-1.7, -1.2, 0.4}, "obstruction", ""},
      {"low ratio, moderate FEV1", {-2.8, -3.1, -1.0}, "obstruction", "moderate"},
      {"low ratio, severe FEV1, TLC within", {-3.5, -4.3, -2.0, 0.2}, "obstruction", "severe"},
      {"low ratio and low TLC", {-2.0, -2.6, -2.2, -2.0}, "mixed", "moderate"},
      {"low TLC, ratio within", {0.5, -2.0, -2.4, -2.7}, "restriction", "moderate"},
      {"low FVC, TLC within", {0.5, -1.0, -2.0, -1.0}, "non-specific", "mild"},
      {"low FEV1, no TLC", {-0.4, -2.2, -1.5}, "preserved ratio impaired spirometry", "mild"},
      {"low FVC only, no TLC: cannot say", {0.3, -1.2, -1.9}, "", ""},
      {"spirometry and TLC within", {0.0, 0.0, 0.0, 1.0}, "normal", ""},
      {"ratio without a model", {99, -2.0, -2.0}, "", ""},
  };
  for (const auto& c : cases) {
    const auto in = Inputs(c.z);
    const auto r = KPLInterpretation::Of(in);
    EXPECT_EQ(r.pattern, c.pattern) << c.label;
    EXPECT_EQ(r.severity, c.severity) << c.label;
    EXPECT_FALSE(r.sentences.empty()) << c.label;
  }
}

TEST(KPLInterpretation, VolumesAndTransferFactor) {
  const auto in = Inputs({-2.0, -1.0, 0.5, 2.0, 1.7, -2.6, -0.2, -2.9});
  const auto r = KPLInterpretation::Of(in);
  EXPECT_EQ(r.pattern, "obstruction");
  EXPECT_EQ(r.hyperinflation, true);
  EXPECT_EQ(r.airTrapping, true);
  EXPECT_EQ(r.gasTransfer, "reduced");
  const std::string all = [&] {
    std::string s;
    for (const auto& line : r.sentences) s += line + "\n";
    return s;
  }();
  EXPECT_NE(all.find("Hyperinflation: TLC above the ULN (z 2.00)."), std::string::npos) << all;
  EXPECT_NE(all.find("Air trapping: RV/TLC above the ULN (z 1.70)."), std::string::npos) << all;
  EXPECT_NE(all.find("Transfer factor reduced: DLCO (z -2.60) below the LLN, moderate; VA (z -0.20) within normal "
                     "limits; DLCO/VA (KCO) (z -2.90) below the LLN."),
            std::string::npos)
      << all;

  // Volumes at their upper limit are within it; without volumes nothing is said of them.
  const auto edge = KPLInterpretation::Of(Inputs({0.0, 0.0, 0.0, 1.645, 1.645}));
  EXPECT_EQ(edge.hyperinflation, false);
  EXPECT_EQ(edge.airTrapping, false);
  const auto none = KPLInterpretation::Of(Inputs({0.0, 0.0, 0.0}));
  EXPECT_FALSE(none.hyperinflation.has_value());
  EXPECT_TRUE(none.gasTransfer.empty());
}

TEST(KPLInterpretation, ValuesWithoutAModelAreNamedNotRead) {
  std::vector<Input> in = Inputs({-2.0, -2.0, -1.0});
  in.push_back({204, "FEV1/VC", 60.0, 70.0, std::nullopt});
  in.push_back({52, "SVC - VC", 3.0, std::nullopt, std::nullopt});
  in.push_back({24, "FEF25-75", std::nullopt, 3.0, std::nullopt});  // not measured: not mentioned
  const auto r = KPLInterpretation::Of(in);
  ASSERT_EQ(r.notInterpreted.size(), 2u);
  EXPECT_EQ(r.notInterpreted[0].name, "FEV1/VC");
  EXPECT_EQ(r.notInterpreted[1].reason, "no predicted value");
  EXPECT_EQ(r.sentences.back(), "Not interpreted (no z-score): FEV1/VC, SVC - VC.");
  for (const auto& v : r.values) EXPECT_NE(v.variable, 204);
}

TEST(KPLInterpretation, BronchodilatorResponseInPercentOfPredicted) {
  const auto inputs = [](double fev1, double fvc) {
    return std::vector<Input>{{9, "FEV1/FVC", 60.0, 78.0, -2.5}, {4, "FEV1", fev1, 3.5, -2.0}, {2, "FVC", fvc, 4.5, -1.0}};
  };
  const struct {
    const char* label;
    double fev1Before, fvcBefore;
    KPLInterpretation::AfterBronchodilator after;
    bool significant;
  } cases[] = {
      {"FEV1 +12 % of predicted", 2.0, 3.5, {2.42, 3.5}, true},
      {"exactly 10 % is not more", 2.0, 3.5, {2.35, 3.95}, false},
      {"FVC alone +11 %", 2.0, 3.5, {2.0, 3.995}, true},
      {"a fall", 2.0, 3.5, {1.8, 3.2}, false},
  };
  for (const auto& c : cases) {
    const auto in = inputs(c.fev1Before, c.fvcBefore);
    const auto r = KPLInterpretation::Of(in, c.after);
    ASSERT_TRUE(r.bronchodilator.has_value()) << c.label;
    EXPECT_EQ(r.bronchodilator->significant, c.significant) << c.label;
    ASSERT_EQ(r.bronchodilator->changes.size(), 2u) << c.label;
  }
  const auto in = inputs(2.0, 3.5);
  const auto r = KPLInterpretation::Of(in, KPLInterpretation::AfterBronchodilator{2.42, std::nullopt});
  ASSERT_EQ(r.bronchodilator->changes.size(), 1u);
  EXPECT_NEAR(r.bronchodilator->changes[0].percentOfPredicted, 12.0, 1e-9);
  EXPECT_EQ(r.sentences.back(),
            "Bronchodilator response: FEV1 +0.42 L (+12.0 % of predicted): significant (more than 10 % of predicted).");
  const auto nothing = KPLInterpretation::Of(in, KPLInterpretation::AfterBronchodilator{});
  EXPECT_FALSE(nothing.bronchodilator.has_value());
}

}  // namespace
