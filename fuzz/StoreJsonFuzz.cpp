#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLPredicted/KplFormula.h"
#include "KPLSqliteStore/StoreContent.h"
#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"

namespace kplfuzz {

int FuzzStoreJson(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kplstore::FormulaChecker checker = [](std::string_view formula) -> std::string {
    const KplFormulaResult result = EvaluateFormula(formula);
    return result.ok() ? std::string() : DescribeFormulaError(result, formula);
  };
  std::vector<kplstore::Problem> problems;
  const auto content = kplstore::ReadContentText(text, checker, problems);
  if (content.has_value() != problems.empty()) __builtin_trap();
  // What was read writes out and reads back.
  if (content) {
    std::vector<kplstore::Problem> again;
    if (!kplstore::ReadContent(kplstore::WriteContent(*content), checker, again)) __builtin_trap();
  }
  return 0;
}

}  // namespace kplfuzz
