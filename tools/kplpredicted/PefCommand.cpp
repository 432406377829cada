// kplpredicted pef DIARY.csv: the statistics of a peak-flow diary.
//
// The diary: one reading per line, "YYYY-MM-DDTHH:MM[:SS],PEF" (a space may
// stand for the T) with PEF in L/min, and optionally a line
// "personal_best,PEF". A first line naming the columns ("time,pef_l_min") is
// allowed.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLDomainObjects/KPLPEFEffortsCollection.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "KPLJobs/CsvTable.h"

namespace kplcli {

using kpljobs::CsvRow;
using kpljobs::ParseFiniteNumber;
using kpljobs::ReadCsv;
namespace {

struct PefOptions {
  std::string diary;
  bool json = false;
};

struct Diary {
  std::vector<std::pair<KPLDateTimeValue, double>> readings;
  std::optional<double> personalBest;
};

constexpr double kLargestPef = 1000.0;  // [L/min] beyond any person's peak flow

bool IsHeader(const CsvRow& row) { return !row.fields.empty() && row.fields[0] == "time"; }

std::optional<Diary> ReadDiary(const std::string& path, std::string& error) {
  const std::vector<CsvRow> rows = ReadCsv(path, error);
  if (!error.empty()) return std::nullopt;
  Diary diary;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    if (i == 0 && IsHeader(row)) continue;
    const auto where = path + ":" + std::to_string(row.line) + ": ";
    if (row.fields.size() != 2) {
      error = where + "expected two fields, a date-time and a PEF in L/min";
      return std::nullopt;
    }
    const std::optional<double> pef = ParseFiniteNumber(row.fields[1]);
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

KPLPEFEffortsCollection BuildCollection(const Diary& diary) {
  KPLPEFEffortsCollection efforts;
  if (diary.personalBest) {
    efforts.InsertEmptyPredEffort();
    efforts.GetItem(0)->SetVariable(KPLPEFEffort::kPEFVariable, *diary.personalBest);
  }
  for (const auto& [time, pef] : diary.readings) {
    KPLPEFEffort effort;
    effort.effortTime = time;
    effort.selected = 1;
    effort.SetVariable(KPLPEFEffort::kPEFVariable, pef);
    efforts.Append(effort);
  }
  return efforts;
}

void RunPef(const PefOptions& options) {
  std::string error;
  const std::optional<Diary> diary = ReadDiary(options.diary, error);
  if (!diary) {
    std::fprintf(stderr, "kplpredicted: %s\n", error.c_str());
    SetExitStatus(1);
    return;
  }
  KPLPEFEffortsCollection efforts = BuildCollection(*diary);
  constexpr double kFromReadings = std::numeric_limits<double>::max();

  std::vector<std::pair<std::string, double>> diurnal;
  for (const auto& [day, percent] : efforts.CalculateDiurnalVariabilities(kFromReadings)) {
    diurnal.emplace_back(day.FormatIso().substr(0, 10), percent);
  }
  const std::int32_t amPm = efforts.GetPEFAMPMCount();
  const std::int32_t dayCount = efforts.GetTotalDayCount();
  const double dayToDay = efforts.CalculateDayToDayVariability(kFromReadings);

  if (options.json) {
    nlohmann::json out;
    out["personalBest"] = diary->personalBest ? nlohmann::json(efforts.GetPersonalBest()) : nlohmann::json(nullptr);
    out["readings"] = diary->readings.size();
    out["amPmCount"] = amPm;
    out["totalDayCount"] = dayCount;
    out["diurnalVariability"] = nlohmann::json::array();
    for (const auto& [day, percent] : diurnal) out["diurnalVariability"].push_back({{"day", day}, {"percent", percent}});
    out["dayToDayVariability"] = dayToDay;
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  std::printf("Peak-flow diary %s: %zu readings\n", options.diary.c_str(), diary->readings.size());
  if (diary->personalBest) {
    std::printf("Personal best:           %.0f L/min\n", efforts.GetPersonalBest());
  } else {
    std::printf("Personal best:           not given\n");
  }
  std::printf("AM/PM count:             %d half-days\n", amPm);
  std::printf("Total day count:         %d days\n", dayCount);
  std::printf("Diurnal variability:\n");
  for (const auto& [day, percent] : diurnal) std::printf("  %s              %6.2f %%\n", day.c_str(), percent);
  std::printf("Day-to-day variability:  %.2f %%\n", dayToDay);
}

}  // namespace

void AddPefCommand(CLI::App& app) {
  auto options = std::make_shared<PefOptions>();
  CLI::App* pef = app.add_subcommand("pef", "Peak-flow diary: personal best, half-day and day counts, variability");
  pef->add_option("DIARY", options->diary, "CSV of date-time and PEF (L/min) readings")->required();
  pef->add_flag("--json", options->json, "Print JSON");
  SetExample(*pef, "kplpredicted pef data/examples/pef-diary.csv");
  pef->callback([options] { RunPef(*options); });
}

}  // namespace kplcli
