#include "KPLPredicted/KPLEquationTrial.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLEquationNames.h"
#include "KPLDomainObjects/KPLSplineTableDescription.h"
#include "KPLPredicted/CKPLCalcDlg.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KplFormula.h"

namespace {

constexpr double kAdultAge = 45;
constexpr double kYoungest = 3;
constexpr double kOldest = 90;

std::string Token(double v) { return CKPLCalcDlg::FormatToken(v); }

double Bsa(double heightCm, double weightKg) { return 0.007184 * std::pow(weightKg, 0.425) * std::pow(heightCm, 0.725); }

// Spline values of a plausible size; their tokens as the tables name them.
void SubstituteSampleSplines(std::string& equation, std::int32_t race,
                             std::span<const KPLSplineTableDescription* const> tables) {
  for (const KPLSplineTableDescription* table : tables) {
    for (const KPLSplineTableDescription::Variable& variable : table->variables) {
      if (!variable.enabled) continue;
      CKPLCalcDlg::ReplaceAll(equation, variable.mToken, "0.100000");
      CKPLCalcDlg::ReplaceAll(equation, variable.sToken, "0.100000");
      if (!variable.lToken.empty()) CKPLCalcDlg::ReplaceAll(equation, variable.lToken, "1.000000");
    }
  }
  // After every table's splines, so that no race term cuts a spline token.
  for (const KPLSplineTableDescription* table : tables) {
    for (std::size_t term = 0; term < table->raceTerms.size(); ++term) {
      CKPLCalcDlg::ReplaceAll(equation, table->raceTerms[term].token, table->RaceTermValue(term, race) ? "1" : "0");
    }
  }
}

std::string Outcome(const std::string& formula) {
  const KplFormulaResult result = EvaluateFormula(formula);
  return result.ok() ? std::string() : FormulaErrorText(result.error);
}

}  // namespace

KPLEquationTrial::Patient KPLEquationTrial::Sample(std::int32_t sex, std::int32_t race, std::int32_t lowerAge,
                                                   std::int32_t upperAge, bool obese) {
  Patient p;
  p.sex = sex;
  p.race = race;
  if (lowerAge < 0 && upperAge < 0) {
    p.age = kAdultAge;
  } else {
    const double lower = std::clamp<double>(lowerAge, kYoungest, kOldest);
    const double upper = std::clamp<double>(upperAge, lower, kOldest);
    p.age = (lower + upper) / 2;
  }
  const double adultHeight = sex == 2 ? 163 : 176;
  p.heightCm = p.age < 18 ? std::min(80 + 5.5 * p.age, adultHeight) : adultHeight;
  const double bmi = obese ? 35 : p.age < 18 ? 17 : 24;
  p.weightKg = std::round(bmi * p.heightCm * p.heightCm / 1e4);
  return p;
}

std::string KPLEquationTrial::TryPf(std::string_view text, std::int32_t variableNumber, const Patient& p,
                                    double raceFactor, bool authorSI,
                                    std::span<const KPLSplineTableDescription* const> tables) {
  using kpl::equation_names::kPf;
  std::string equation(text);
  CKPLCalcDlg::UpperCase(equation);
  if (!equation.empty() && equation.front() == '=') equation.erase(0, 1);
  const double inches = p.heightCm / 2.54;
  const double bmi = p.weightKg / (p.heightCm * p.heightCm / 1e4);
  // The order of kPf.
  const std::array<std::string, kPf.size()> values = {
      Token(std::min(p.age, 70.0)), Token(p.age >= 18 && p.age <= 25 ? 25 : p.age), Token(std::floor(p.age)),
      Token(p.age), Token(inches), Token(p.heightCm), Token(p.heightCm / 100), Token(p.weightKg * 2.2046226),
      Token(p.weightKg), Token(Bsa(p.heightCm, p.weightKg)), Token(bmi), Token(0), Token(0), Token(p.heightCm),
      Token(5.0), Token(3.0), Token(3.0), Token(5.0), Token(3.0), Token(3.0)};
  CKPLCalcDlg::ReplaceNames(equation, kPf, values);
  SubstituteSampleSplines(equation, p.race, tables.empty() ? CKPLPredDlg::DefaultSplineTables() : tables);
  const std::string formula = CKPLPredDlg::WrapEquation(equation, KplFormat("%1.2f", raceFactor),
                                                        CKPLPredDlg::UnitFactor(authorSI, true, variableNumber));
  return Outcome(formula);
}

std::string KPLEquationTrial::TryGx(std::string_view text, const Patient& p, std::int32_t pediatricLower) {
  using kpl::equation_names::kGx;
  std::string formula(text);
  CKPLCalcDlg::UpperCase(formula);
  std::erase(formula, '=');
  const double bmi = p.weightKg / (p.heightCm * p.heightCm / 1e4);
  // The order of kGx; earlier results of a test to exhaustion (BP in kPa,
  // VE in L/min, VO2 and VCO2 in mL/min).
  const std::array<std::string, kGx.size()> values = {
      Token(std::floor(p.age)), Token(p.age), Token(p.heightCm / 2.54), Token(p.heightCm), Token(p.heightCm / 100),
      Token(p.weightKg * 2.2046226), Token(22 * p.heightCm * p.heightCm / 1e4), Token(p.weightKg),
      Token(Bsa(p.heightCm, p.weightKg)), Token(bmi), Token(0), Token(0), Token(p.heightCm),
      Token(170), Token(24), Token(80), Token(90), Token(2500), Token(2700), Token(33), Token(36), Token(2800),
      Token(3000), Token(3.5), Token(3.4), Token(140), Token(135), KplFormat("%d", pediatricLower),
      Token(0.8 * p.weightKg)};
  CKPLCalcDlg::ReplaceNames(formula, kGx, values);
  return Outcome(formula);
}

std::string KPLEquationTrial::Describe(const Patient& p) {
  return KplFormat("age %.1f, %.0f cm, %.0f kg", p.age, p.heightCm, p.weightKg);
}
