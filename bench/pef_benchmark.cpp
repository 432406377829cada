// A peak-flow diary of 1,000 to 100,000 readings (four a day) through the
// statistics the pef command prints: half-day and day counts, the diurnal
// variability of every day and the day-to-day variability.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "KPLDomainObjects/KPLPEFEffortsCollection.h"

namespace {

KPLPEFEffortsCollection Diary(std::int64_t readings) {
  KPLPEFEffortsCollection diary;
  const double start = KPLDateTimeValue::FromParts(2000, 1, 1, 7, 0, 0).DayNumber();
  for (std::int64_t i = 0; i < readings; ++i) {
    KPLPEFEffort effort;
    effort.effortTime = KPLDateTimeValue(start + static_cast<double>(i) / 4.0);
    effort.selected = 1;
    effort.SetVariable(KPLPEFEffort::kPEFVariable, 300.0 + static_cast<double>((i * 37) % 300));
    diary.Append(effort);
  }
  return diary;
}

void DiaryStatistics(benchmark::State& state) {
  KPLPEFEffortsCollection diary = Diary(state.range(0));
  constexpr double kFromReadings = 1.7976931348623157e308;
  for (auto _ : state) {
    benchmark::DoNotOptimize(diary.GetPEFAMPMCount());
    benchmark::DoNotOptimize(diary.GetTotalDayCount());
    benchmark::DoNotOptimize(diary.CalculateDiurnalVariabilities(kFromReadings));
    benchmark::DoNotOptimize(diary.CalculateDayToDayVariability(kFromReadings));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(DiaryStatistics)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
