// StoreCheck: reads a store as the calculators do and lists what a
// calculation would miss: equation texts that do not parse, author choices
// without an equation, variables outside the catalogue, sets or authors that
// cannot be loaded, and equations that fail for a sample patient.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KPLSqliteStore/ContentDatabase.h"
#include "KPLSqliteStore/StoreContent.h"

class KPLContentStore;

namespace kplstore {

// Where one equation text is used: the calculator's variable, kind and
// patient group, the age range of the group in whole years ([-1, -1]: none)
// and what the calculator wraps the text with.
struct EquationSample {
  bool gx = false;
  std::int32_t variableNumber = 0;
  std::int32_t kind = 0;  // PF: 0 predicted value, 1 SD
  std::int32_t sex = 1;
  std::int32_t race = 1;  // 1, 2, 3 or 4 for the four race groups
  std::int32_t ageGroup = 0;
  std::int32_t lowerAge = -1;
  std::int32_t upperAge = -1;
  bool ruleGroup = false;  // the GX group of the obesity and overweight rules
  double raceFactor = 1.0;
  bool authorSI = true;
  std::int32_t pediatricLower = 0;  // GX: the lower bound of the first age group
  // PF: the spline tables of the set, built-in ones first (SplineTableList).
  std::span<const KPLSplineTableDescription* const> splineTables;
};

// Evaluates one text for a sample patient of the group as the calculator
// would: "" when it gives a number, otherwise why not (with the patient).
using EquationTrial = std::function<std::string(std::string_view text, const EquationSample& sample)>;

// Tries every equation text of a set file's authors for a sample patient
// of each age group, sex and race group of the file's set. Each failure
// names the set, author, variable and record. A catalogue has none.
[[nodiscard]] std::vector<Problem> TrialProblems(const ContentFile& file, const EquationTrial& trial);

struct StoreCheckResult {
  std::string error;                  // the store could not be opened; nothing was checked
  std::vector<std::string> problems;  // one line each; empty: the store is sound
};

// Opens the store at `path` read-only and checks every set of both kinds;
// with a trial, also every equation of the authors a set chooses. With a
// configuration folder, every spline table a set describes must be a file in it.
[[nodiscard]] StoreCheckResult StoreCheck(const std::string& path, const FormulaChecker& checker,
                                          const EquationTrial& trial = nullptr, const std::string& configFolder = {});
// The same over an opened database and a store that loads from the same one.
[[nodiscard]] StoreCheckResult StoreCheck(ContentDatabase& db, const KPLContentStore& store,
                                          const FormulaChecker& checker, const EquationTrial& trial = nullptr,
                                          const std::string& configFolder = {});

// The spline tokens a PF set's equations name that no table of its list
// provides: a name with "_SPLINE_" or a table's prefix that is no token of
// the list. Each names the set, author, variable and token.
[[nodiscard]] std::vector<Problem> UnknownSplineTokens(const PfSetFile& file);

}  // namespace kplstore
