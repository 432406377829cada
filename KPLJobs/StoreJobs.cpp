/*
 * Provides the default store location and the checks a content file's text passes before it goes
 * into a store. ParseChecker judges each formula's text alone, and CalculatorTrial tries each
 * equation on a sample patient of its group. ReadCheckedContent runs the parse first, then the
 * trials, and returns content only when neither gives a problem.
 */
#include "KPLJobs/StoreJobs.h"

#include "KPLPlatform/FileSystem.h"
#include "KPLPredicted/KPLEquationTrial.h"
#include "KPLPredicted/KplFormula.h"

namespace kpljobs {

std::string DefaultStorePath() { return kpl::platform::DefaultDataFolder() + "predicted.db"; }

kplstore::FormulaChecker ParseChecker() {
  return [](std::string_view formula) -> std::string {
    const KplFormulaResult result = EvaluateFormula(formula);
    // Only errors in the text itself refuse a formula; division by zero, domain and overflow
    // errors depend on the values fed in, so they pass.
    switch (result.error) {
      case KplFormulaError::kNone:
      case KplFormulaError::kDivisionByZero:  // the value's business, not the text's
      case KplFormulaError::kDomain:
      case KplFormulaError::kOverflow:
        return {};
      default:
        return DescribeFormulaError(result, formula);
    }
  };
}

// Tries an equation for a sample patient of its group as the calculators write it.
kplstore::EquationTrial CalculatorTrial() {
  return [](std::string_view text, const kplstore::EquationSample& s) -> std::string {
    const auto patient = KPLEquationTrial::Sample(s.sex, s.race, s.lowerAge, s.upperAge, s.ruleGroup);
    // The gx flag picks which trial runs; each returns an empty string on success.
    const std::string why = s.gx ? KPLEquationTrial::TryGx(text, patient, s.pediatricLower)
                                 : KPLEquationTrial::TryPf(text, s.variableNumber, patient, s.raceFactor, s.authorSI,
                                                           s.splineTables);
    // On failure, the sample patient is appended so the message can be reproduced.
    return why.empty() ? why : why + " for a sample patient (" + KPLEquationTrial::Describe(patient) + ")";
  };
}

std::optional<kplstore::ContentFile> ReadCheckedContent(std::string_view text,
                                                       std::vector<kplstore::Problem>& problems) {
  auto content = kplstore::ReadContentText(text, ParseChecker(), problems);
  // The trials run only on text that was read, and their problems replace the list.
  if (content) problems = kplstore::TrialProblems(*content, CalculatorTrial());
  // Any problem, from reading or from the trials, discards the content.
  if (!problems.empty()) content.reset();
  return content;
}

}  // namespace kpljobs
