// The store as the jobs use it: where the default one lives, and the checks
// a predicted-set file passes before it is written into a store (its
// formulas parse; each equation gives a value for a sample patient of its
// group, computed as the calculators compute it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KPLSqliteStore/StoreCheck.h"
#include "KPLSqliteStore/StoreContent.h"

namespace kpljobs {

// <data folder>/predicted.db.
[[nodiscard]] std::string DefaultStorePath();

// A formula's text refused by the formula parser, with why; "" when it parses.
[[nodiscard]] kplstore::FormulaChecker ParseChecker();
// Tries an equation for a sample patient of its group as the calculators write it.
[[nodiscard]] kplstore::EquationTrial CalculatorTrial();

// The content of a predicted-set or catalogue file's text, every formula
// parsed and every equation tried; nothing, with `problems`, when any fails.
[[nodiscard]] std::optional<kplstore::ContentFile> ReadCheckedContent(std::string_view text,
                                                                     std::vector<kplstore::Problem>& problems);

}  // namespace kpljobs
