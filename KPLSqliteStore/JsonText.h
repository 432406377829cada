// JsonText: parsing a JSON text that a user gave, with a failure worded for
// them: where it failed (the field's path when there is one) and why. A
// number outside the range of a double is refused as such, never thrown.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kplstore {

struct JsonFailure {
  std::string where;  // "age", "efforts[2].variables"; "" at the top level
  std::string what;   // "not valid JSON: …" or "the number 1e999 is outside the range of a double"
};

// The document, or a discarded value with `failure` filled.
[[nodiscard]] nlohmann::json ParseJsonText(std::string_view text, JsonFailure& failure);

}  // namespace kplstore
