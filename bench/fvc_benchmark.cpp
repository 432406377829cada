// One FVC effort through Calculate and CalculateFlows: a 15 s forced
// expiration sampled at 1 kHz followed by a 5 s inspiration. Items are
// efforts; the target is 20,000 efforts per second on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

void Add(KPLSourceData& data, double t, double v, double f) {
  std::vector<double> point(static_cast<std::size_t>(data.GetChannelCount()), 0.0);
  point[static_cast<std::size_t>(data.FindChannelIndex(kChannelTime))] = t;
  point[static_cast<std::size_t>(data.FindChannelIndex(kChannelVolume))] = v;
  point[static_cast<std::size_t>(data.FindChannelIndex(kChannelFlow))] = f;
  data.AddTracePoint(point);
}

// 4.5 L exhaled with a 30 ms rise and a 0.6 s decay, 4.4 L inspired.
KPLFVCEffort Effort() {
  KPLFVCEffort effort;
  constexpr double kFvc = 4.5, kTau = 0.6, kRise = 0.03, kStep = 0.001;
  const double c = kFvc / (kTau - kRise);
  for (int i = 0; i <= 15000; ++i) {
    const double t = i * kStep;
    const double f = c * (std::exp(-t / kTau) - std::exp(-t / kRise));
    const double v = c * (kTau * (1 - std::exp(-t / kTau)) - kRise * (1 - std::exp(-t / kRise)));
    Add(effort.expiratoryCurve, t, v, f);
  }
  constexpr double kFivc = 4.4, kPi = 3.14159265358979323846;
  for (int i = 0; i <= 5000; ++i) {
    const double s = i * kStep;
    Add(effort.inspiratoryCurve, 15.0 + s, kFvc - kFivc * (1 - std::cos(kPi * s / 5.0)) / 2,
        -kFivc * kPi / 10.0 * std::sin(kPi * s / 5.0));
  }
  return effort;
}

void BM_FVCEffortCalculate(benchmark::State& state) {
  KPLFVCEffort effort = Effort();
  KPLVisit visit;
  visit.age = 40.0f;
  for (auto _ : state) {
    effort.Calculate(&visit);
    effort.CalculateFlows(1, &visit);
    benchmark::DoNotOptimize(effort.GetVariable(KPLFVCEffort::kFEV1));
  }
  state.SetItemsProcessed(state.iterations());
  if (effort.GetVariable(KPLFVCEffort::kFVC) < 4.4 || !effort.FilteredCodes().empty()) {
    state.SkipWithError("the effort was not computed as expected");
  }
}
BENCHMARK(BM_FVCEffortCalculate);

}  // namespace

BENCHMARK_MAIN();
