/*
 * Reads a peak-flow diary CSV into time-sorted readings and an optional personal best, then
 * computes its statistics. ReadDiary validates every line and stops at the first refused one.
 * DiaryStatisticsOf builds a KPLPEFEffortsCollection from the diary. From it, it takes the
 * personal best, the AM/PM and day counts, and the diurnal and day-to-day variabilities. DiaryJson
 * renders those statistics as JSON.
 */
#include "KPLJobs/PefDiary.h"

#include <algorithm>
#include <limits>

#include "KPLDomainObjects/KPLPEFEffortsCollection.h"
#include "KPLJobs/CsvTable.h"

namespace kpljobs {
namespace {

constexpr double kLargestPef = 1000.0;  // [L/min] beyond any person's peak flow

// Only the first field is looked at; the other column names are not checked.
bool IsHeader(const CsvRow& row) { return !row.fields.empty() && row.fields[0] == "time"; }

}  // namespace

std::optional<Diary> ReadDiary(const std::string& path, std::string& error) {
  const std::vector<CsvRow> rows = ReadCsv(path, error);
  if (!error.empty()) return std::nullopt;
  Diary diary;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    // Only the first kept row may be a header.
    if (i == 0 && IsHeader(row)) continue;
    const auto where = path + ":" + std::to_string(row.line) + ": ";
    if (row.fields.size() != 2) {
      error = where + "expected two fields, a date-time and a PEF in L/min";
      return std::nullopt;
    }
    const std::optional<double> pef = ParseFiniteNumber(row.fields[1]);
    // The same limits apply to the personal_best line; 0, negative values and values above 1000
    // are refused.
    if (!pef || *pef <= 0.0 || *pef > kLargestPef) {
      error = where + "PEF \"" + row.fields[1] + "\" is not a number of L/min above 0 and at most 1000";
      return std::nullopt;
    }
    if (row.fields[0] == "personal_best") {
      if (diary.personalBest) {
        error = where + "a second personal best";
        return std::nullopt;
      }
      diary.personalBest = *pef;
      continue;
    }
    const KPLDateTimeValue time = KPLDateTimeValue::ParseIso(row.fields[0]);
    // A field of exactly 10 characters that still parses is a date with no time. Checking this
    // before the general failure gives it its own message.
    if (time.ok() && row.fields[0].size() == 10) {
      error = where + "\"" + row.fields[0] + "\" has no time of day: the AM/PM count needs HH:MM";
      return std::nullopt;
    }
    if (!time.ok()) {
      error = where + "\"" + row.fields[0] + "\" is not a date-time YYYY-MM-DDTHH:MM[:SS]";
      return std::nullopt;
    }
    diary.readings.emplace_back(time, *pef);
  }
  if (diary.readings.empty()) {
    error = path + ": no readings";
    return std::nullopt;
  }
  // The collection keeps its efforts in time order.
  std::stable_sort(diary.readings.begin(), diary.readings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return diary;
}

namespace {

KPLPEFEffortsCollection BuildCollection(const Diary& diary) {
  KPLPEFEffortsCollection efforts;
  // The personal best goes in as the predicted effort, set through item 0, ahead of the readings.
  if (diary.personalBest) {
    efforts.InsertEmptyPredEffort();
    efforts.GetItem(0)->SetVariable(KPLPEFEffort::kPEFVariable, *diary.personalBest);
  }
  for (const auto& [time, pef] : diary.readings) {
    KPLPEFEffort effort;
    effort.effortTime = time;
    // Every reading is marked as selected.
    effort.selected = 1;
    effort.SetVariable(KPLPEFEffort::kPEFVariable, pef);
    efforts.Append(effort);
  }
  return efforts;
}

}  // namespace

DiaryStatistics DiaryStatisticsOf(const Diary& diary) {
  KPLPEFEffortsCollection efforts = BuildCollection(diary);
  // The same value is passed to both variability calculations.
  constexpr double kFromReadings = std::numeric_limits<double>::max();
  DiaryStatistics s;
  // Stays empty when the diary has no personal best, so the JSON shows null.
  if (diary.personalBest) s.personalBest = efforts.GetPersonalBest();
  s.readings = diary.readings.size();
  for (const auto& [day, percent] : efforts.CalculateDiurnalVariabilities(kFromReadings)) {
    // The first 10 characters of the ISO form are the YYYY-MM-DD day.
    s.diurnal.emplace_back(day.FormatIso().substr(0, 10), percent);
  }
  s.amPmCount = efforts.GetPEFAMPMCount();
  s.totalDayCount = efforts.GetTotalDayCount();
  s.dayToDay = efforts.CalculateDayToDayVariability(kFromReadings);
  return s;
}

nlohmann::json DiaryJson(const DiaryStatistics& s) {
  nlohmann::json out;
  out["personalBest"] = s.personalBest ? nlohmann::json(*s.personalBest) : nlohmann::json(nullptr);
  out["readings"] = s.readings;
  out["amPmCount"] = s.amPmCount;
  out["totalDayCount"] = s.totalDayCount;
  // Always an array, empty when the collection gives no days.
  out["diurnalVariability"] = nlohmann::json::array();
  for (const auto& [day, percent] : s.diurnal)
    out["diurnalVariability"].push_back({{"day", day}, {"percent", percent}});
  out["dayToDayVariability"] = s.dayToDay;
  return out;
}

}  // namespace kpljobs
