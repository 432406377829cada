#include <cmath>
#include <string_view>

#include "KPLPredicted/KplFormula.h"
#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"

namespace kplfuzz {

int FuzzFormula(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KplFormulaResult result = EvaluateFormula(text);
  // A value is finite, or absent with a reason; an error points into the text.
  if (result.ok() ? !std::isfinite(result.value) : result.value != 0.0) __builtin_trap();
  if (result.position > text.size() || result.length > text.size() - result.position) __builtin_trap();
  (void)DescribeFormulaError(result, text);
  return 0;
}

}  // namespace kplfuzz
