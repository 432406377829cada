// Equations tried for a sample patient as the calculators write them.
#include "KPLPredicted/KPLEquationTrial.h"

#include <gtest/gtest.h>

#include <string>

#include "KPLPredicted/KplFormula.h"

namespace {

std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '(') + inner + std::string(static_cast<std::size_t>(depth), ')');
}

TEST(EquationTrial, SamplePatientsFollowTheAgeGroup) {
  const struct {
    int sex, lower, upper;
    double age, height;
  } cases[] = {
      {1, 6, 17, 11.5, 143.25}, {2, 25, 999, 57.5, 163}, {1, -1, -1, 45, 176}, {1, 0, 2, 3, 96.5}, {2, 18, 24, 21, 163},
  };
  for (const auto& c : cases) {
    const auto p = KPLEquationTrial::Sample(c.sex, 1, c.lower, c.upper);
    EXPECT_DOUBLE_EQ(p.age, c.age) << c.lower << "-" << c.upper;
    EXPECT_DOUBLE_EQ(p.heightCm, c.height) << c.lower << "-" << c.upper;
    EXPECT_GT(p.weightKg, 10);
  }
  const auto obese = KPLEquationTrial::Sample(1, 1, -1, -1, true);
  EXPECT_NEAR(obese.weightKg / (obese.heightCm * obese.heightCm / 1e4), 35, 0.2);
}

TEST(EquationTrial, PfTextsFailAsTheCalculatorWouldEvaluateThem) {
  const auto adult = KPLEquationTrial::Sample(1, 1, 25, 80);
  // Deep nesting that parses alone but not inside the calculator's wrapping.
  const std::string deep = Nested(kKplFormulaMaxDepth - 1, "1");
  ASSERT_TRUE(EvaluateFormula(deep).ok());
  const struct {
    std::string text;
    const char* failure;  // "" when it gives a number
  } cases[] = {
      {"0.0443*HEIGHTCM - 0.026*AGE - 2.89", ""},
      {"=EXP(-11.2 + 2.6*LN(HEIGHTCM) - 0.1*LN(AGE) + GLI_M_SPLINE_FVC) * (1 - 0.1*AFRICAN_AMERICAN)", ""},
      {deep, "nested too deeply"},
      {"LN(AGE - 100)", "argument out of range"},
      {"1 / SMOKETYPE", "division by zero"},
  };
  for (const auto& c : cases) {
    const std::string why = KPLEquationTrial::TryPf(c.text, 2, adult, 1.0, true);
    if (*c.failure == '\0') {
      EXPECT_EQ(why, "") << c.text.substr(0, 60);
    } else {
      EXPECT_NE(why.find(c.failure), std::string::npos) << c.text.substr(0, 60) << ": " << why;
    }
  }
}

TEST(EquationTrial, GxTextsUseSampleResultsOfEarlierRows) {
  const auto adult = KPLEquationTrial::Sample(2, 1, 25, 80);
  EXPECT_EQ(KPLEquationTrial::TryGx("220 - AGE", adult, 6), "");
  EXPECT_EQ(KPLEquationTrial::TryGx("Predicted FEV1 * 35 + VE_BTPS / HR", adult, 6), "");
  EXPECT_NE(KPLEquationTrial::TryGx("VO2_BIKE / (GXPEDLOWER - 6)", adult, 6), "");
  EXPECT_NE(KPLEquationTrial::TryGx("SQRT(25 - AGE)", adult, 6), "");
}

}  // namespace
