// Recorded data: parsing a blob of 3 channels x 15,000 samples with 16-bit and
// 32-bit samples, against a plain memcpy of the same bytes measured in the
// same run ("vs_memcpy" is the parse speed divided by the memcpy speed, both
// in CPU time of the thread), and
// reading a graph text of 10,000 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KplGraph.h"

namespace {

constexpr int kSamples = 15000;

std::vector<std::uint8_t> MakeBlob(std::uint8_t width) {
  KPLVolumeTimeFlowSourceData data;
  for (int i = 0; i < kSamples; ++i) {
    data.AddTracePoint({0.0003 * i, 0.005 * i, 12.0 - 0.0008 * i});
  }
  return KPLSourceBlobWriter::Write(data, {{2, 1000, width}, {1, 200, width}, {3, 1000, width}});
}

// CPU seconds of this thread: on a shared machine wall time would also count
// the turns of other programs.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Bytes per second of memcpy over `bytes`, timed here.
double MemcpyRate(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> target(bytes.size());
  constexpr int kRounds = 2000;
  const double start = CpuSeconds();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  const double elapsed = CpuSeconds() - start;
  benchmark::DoNotOptimize(target.data());
  return static_cast<double>(bytes.size()) * kRounds / elapsed;
}

// range(0): sample width (0: 16-bit, 1: 32-bit); range(1): 1 to parse into
// an object that keeps its sample arrays from the previous round (decoding
// only), 0 to parse into a cleared object (allocating the arrays as a fresh
// object would).
void BM_ParseBlob(benchmark::State& state) {
  const auto width = static_cast<std::uint8_t>(state.range(0));
  const bool reuse = state.range(1) != 0;
  const KPLBlobData blob(MakeBlob(width));
  const double memcpyRate = MemcpyRate(blob.Bytes());
  KPLVolumeTimeFlowSourceData data;
  const double start = CpuSeconds();
  for (auto _ : state) {
    if (reuse && data.GetTracePointCount() > 0) {
      data.RemoveTracePoints(0, data.GetTracePointCount());
    } else {
      data.Clear();
    }
    data.ParseBlob(blob);
    benchmark::DoNotOptimize(data.GetChannels().data());
  }
  const double elapsed = CpuSeconds() - start;
  // The result must be the curve that was written.
  if (data.GetStatus() != KPLSourceData::kParsed || data.GetTracePointCount() != kSamples ||
      std::fabs(data.GetValue(1, kSamples - 1) - 0.005 * (kSamples - 1)) > 1e-9) {
    state.SkipWithError("the blob did not parse back");
    return;
  }
  const double bytes = static_cast<double>(blob.GetSize()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["memcpy_MBps"] = memcpyRate / 1e6;
  state.counters["vs_memcpy"] = bytes / elapsed / memcpyRate;
}
BENCHMARK(BM_ParseBlob)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"width32", "reuse"});

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = MakeBlob(static_cast<std::uint8_t>(state.range(0)));
  std::vector<std::uint8_t> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->ArgName("width32");

void BM_ReadGraphText(benchmark::State& state) {
  constexpr int kPoints = 10000;
  std::string text = "V 0 0 10 10\r\nM 0 0\r\n";
  for (int i = 1; i < kPoints; ++i) text += "L " + std::to_string(i * 0.001) + " " + std::to_string(i % 97 * 0.1) + "\r\n";
  text += "P\r\n";
  const KPLBlobData blob(text);
  std::vector<double> x, y;
  for (auto _ : state) {
    KPLGraph graph(blob);
    x.clear();
    y.clear();
    (void)graph.ReadScale();
    graph.ReadPlotData(&x, &y);
    benchmark::DoNotOptimize(x.data());
  }
  if (x.size() != kPoints + 1) state.SkipWithError("not every point was read");  // with the hole point
  state.SetItemsProcessed(static_cast<std::int64_t>(kPoints) * state.iterations());
}
BENCHMARK(BM_ReadGraphText);

}  // namespace

BENCHMARK_MAIN();
