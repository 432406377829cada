// kplpredicted batch end to end, file in, file out: 100,000 generated
// patients (ages 5-90, heights 100-200 cm, both sexes, races 1-7, measured
// FEV1, FVC and FEV1/FVC) for one predicted set, or the three shipped sets
// in turn ("mixed", as a lab's cohort mixes them), with 1 and 2 workers.
// Patients per second is items_per_second; --benchmark_repetitions=3 gives
// the median of three runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPatients = 100000;

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("kpl-batch-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return folder;
}

// The cohort of one set (or of the three in turn), written once per run.
std::string Cohort(const std::string& set) {
  std::string name = set;
  for (char& c : name) c = c == ' ' ? '-' : c;
  const std::string path = Folder() + name + ".csv";
  if (std::filesystem::exists(path)) return path;
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::ofstream out(path);
  out << "id,sex,race,age,height,weight,predSetName,2,4,9\n";
  char line[256];
  const char* const mixed[] = {"Default", "GLI 2012", "GLI Global"};
  for (int i = 0; i < kPatients; ++i) {
    const char* setName = set == "mixed" ? mixed[i % 3] : set.c_str();
    const double age = 5 + 85 * unit(random);
    const double height = 100 + 100 * unit(random);
    const double weight = height * height / 10000 * (16 + 16 * unit(random));
    const double fvc = 0.8 + 5 * unit(random);
    const double ratio = 0.5 + 0.45 * unit(random);
    std::snprintf(line, sizeof line, "p%d,%d,%d,%.1f,%.1f,%.1f,%s,%.2f,%.2f,%.1f\n", i, 1 + i % 2, 1 + (i / 2) % 7,
                  age, height, weight, setName, fvc, fvc * ratio, ratio * 100);
    out << line;
  }
  return path;
}

void BM_Batch(benchmark::State& state, const char* set) {
  const std::string input = Cohort(set);
  const std::string output = Folder() + "out.csv";
  const std::string command = std::string("'") + KPL_CLI + "' batch '" + input + "' -o '" + output + "' --jobs " +
                              std::to_string(state.range(0)) + " --store '" + KPL_DEFAULT_STORE + "' --settings '" +
                              Folder() + "settings.db' 2>" + Folder() + "err.txt";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // 1: some visits were refused or incomplete (children outside the default
    // set's tables), which the run still computed and counted.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) state.SkipWithError("batch failed");
  }
  state.SetItemsProcessed(state.iterations() * kPatients);
}
BENCHMARK_CAPTURE(BM_Batch, gli2012, "GLI 2012")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Batch, gli_global, "GLI Global")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Batch, default_set, "Default")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Batch, mixed_sets, "mixed")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
