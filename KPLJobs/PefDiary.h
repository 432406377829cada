// A peak-flow diary: one reading per line, "YYYY-MM-DDTHH:MM[:SS],PEF" (a
// space may stand for the T) with PEF in L/min, and optionally a line
// "personal_best,PEF". A first line naming the columns ("time,pef_l_min") is
// allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KplDateTimeValue.h"

namespace kpljobs {

struct Diary {
  std::vector<std::pair<KPLDateTimeValue, double>> readings;
  std::optional<double> personalBest;
};

// The diary of the CSV file at `path`, its readings in time order; nothing,
// with `error` naming the line, when a line is refused.
[[nodiscard]] std::optional<Diary> ReadDiary(const std::string& path, std::string& error);

struct DiaryStatistics {
  std::optional<double> personalBest;  // [L/min] as the collection holds it
  std::size_t readings = 0;
  std::int32_t amPmCount = 0;
  std::int32_t totalDayCount = 0;
  std::vector<std::pair<std::string, double>> diurnal;  // day (YYYY-MM-DD), percent
  double dayToDay = 0.0;                                // [%]
};

[[nodiscard]] DiaryStatistics DiaryStatisticsOf(const Diary& diary);
[[nodiscard]] nlohmann::json DiaryJson(const DiaryStatistics& s);

}  // namespace kpljobs
