// A predicted-set export turned into a second content for consistency tests:
// every author's records in reverse order and every equation scaled by 1.1,
// so that paired by position with the other content, texts land on the
// wrong variables.
#pragma once

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace kpl::testing {

inline nlohmann::json SetVariant(nlohmann::json set) {
  for (auto& author : set["authors"]) {
    auto& records = author["equations"];
    std::reverse(records.begin(), records.end());
    for (auto& record : records)
      for (auto& race : record["equations"])
        for (auto& sex : race)
          for (auto& text : sex)
            if (!text.get<std::string>().empty()) text = "(" + text.get<std::string>() + ")*1.1";
  }
  return set;
}

}  // namespace kpl::testing
