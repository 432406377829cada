// kplpredicted pef DIARY.csv: the statistics of a peak-flow diary.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "KPLJobs/PefDiary.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

struct PefOptions {
  std::string diary;
  bool json = false;
};

void RunPef(const PefOptions& options) {
  std::string error;
  const std::optional<kpljobs::Diary> diary = kpljobs::ReadDiary(options.diary, error);
  if (!diary) {
    Say(error);
    SetExitStatus(1);
    return;
  }
  const kpljobs::DiaryStatistics s = kpljobs::DiaryStatisticsOf(*diary);
  if (options.json) {
    std::printf("%s\n", kpljobs::DiaryJson(s).dump(2).c_str());
    return;
  }
  std::printf("Peak-flow diary %s: %zu readings\n", options.diary.c_str(), s.readings);
  if (s.personalBest) {
    std::printf("Personal best:           %.0f L/min\n", *s.personalBest);
  } else {
    std::printf("Personal best:           not given\n");
  }
  std::printf("AM/PM count:             %d half-days\n", s.amPmCount);
  std::printf("Total day count:         %d days\n", s.totalDayCount);
  std::printf("Diurnal variability:\n");
  for (const auto& [day, percent] : s.diurnal) std::printf("  %s              %6.2f %%\n", day.c_str(), percent);
  std::printf("Day-to-day variability:  %.2f %%\n", s.dayToDay);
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
