// The one-page report: a visit of spirometry, lung volumes and transfer
// factor (18 values) with a 15 s forced expiration sampled at 1 kHz and its
// inspiration, rendered to PDF and to SVG in memory. Target: a PDF in 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "KPLReport/ReportDocument.h"

namespace {

kplreport::ReportContent Visit() {
  kplreport::ReportContent c;
  c.visit = "Visit 2026-03-01 10:30";
  c.patient = {{"Name", "Jane Example"}, {"ID", "P-00042"}, {"Born", "1980-09-01"}, {"Sex", "Female"},
               {"Age", "45.5 years"},    {"Race", "Caucasian"}, {"Height", "165.0 cm"}, {"Weight", "62.0 kg"}};
  c.predictedSet = "GLI 2012";
  c.references = {"GLI 2012: FVC, FEV1, FEV1/FVC, FEF25-75, FEF75", "ECCS 1993: TLC, RV, FRC, RV/TLC"};
  const char* tests[] = {"Spirometry", "Lung volumes (body plethysmography)", "Transfer factor (single breath)"};
  for (int t = 0; t < 3; ++t) {
    c.tests.push_back({tests[t], {}, {"FEF75: no predicted value: outside the age range"}});
    for (int i = 0; i < 6; ++i) {
      const double z = -4.0 + 1.3 * i - 0.4 * t;
      c.tests.back().values.push_back({"Value " + std::to_string(i), "L", 2, 3.0 + 0.1 * i, 3.4, 2.7, 4.1, z,
                                       88.0 + i, i == 2});
    }
  }
  kplreport::ReportCurves curves;
  for (int k = 0; k < 15000; ++k) {
    const double t = k / 1000.0;
    curves.time.push_back(t);
    curves.volume.push_back(4.0 * (1.0 - std::exp(-t / 0.9)));
    curves.flow.push_back(4.0 / 0.9 * std::exp(-t / 0.9));
  }
  for (int k = 0; k < 5000; ++k) {
    const double share = k / 5000.0;
    curves.inspiredVolume.push_back(4.0 * (1.0 - share));
    curves.inspiredFlow.push_back(-4.0 * std::sin(M_PI * share));
  }
  curves.label = "Effort 2: largest FVC + FEV1 of 3 acceptable";
  c.curves = curves;
  c.quality = {"FEV1 grade A, FVC grade A"};
  c.interpretation = {"Spirometry within normal limits."};
  c.footer = "kplpredicted";
  return c;
}

void Render(benchmark::State& state, kplreport::ReportFormat format) {
  const kplreport::ReportDocument document(Visit());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = document.Render(format);
    if (file.empty()) std::abort();  // a failed drawing must not pass for a fast one
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ReportPdf(benchmark::State& state) { Render(state, kplreport::ReportFormat::kPdf); }
void BM_ReportSvg(benchmark::State& state) { Render(state, kplreport::ReportFormat::kSvg); }
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportSvg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
