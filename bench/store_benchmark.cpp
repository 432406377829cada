// The two store backends side by side: one visit through the PF calculator
// on the SQLite file and on a PostgreSQL server (over its Unix socket when
// the connection string names a socket folder), and kplpredicted batch of
// 100,000 generated patients on each. The server is named by KPL_BENCH_PG
// (a connection string; its store is made afresh with store init --force);
// without it the server's rows are skipped with a message.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPgStore/KPLPgStore.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/SettingsHive.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLSqliteStore/KPLSqliteStore.h"

namespace {

constexpr int kPatients = 100000;

std::string Server() {
  const char* pg = std::getenv("KPL_BENCH_PG");
  return pg ? pg : "";
}

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("kpl-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return folder;
}

// The server's store, made once per run with the default content.
bool ServerReady() {
  static const bool ready = [] {
    if (Server().empty()) return false;
    const std::string init = std::string("'") + KPL_CLI + "' store init --force --store '" + Server() + "' >/dev/null";
    return std::system(init.c_str()) == 0;
  }();
  return ready;
}

KPLRegistry& Settings() {
  static KPLRegistry settings = [] {
    kpl::platform::Installed<kpl::platform::SettingsHive>::Install(std::make_shared<kpl::platform::MemoryHive>());
    KPLRegistry r;
    r.Open();
    r.Load();
    r.strExecutablePath = KPL_DATA_DIR;
    r.bIgnoreAssertErrors = 1;
    return r;
  }();
  return settings;
}

void BM_OneVisit(benchmark::State& state, bool server) {
  std::unique_ptr<KPLContentStore> store;
  if (server) {
    if (!ServerReady()) return state.SkipWithError("no PostgreSQL server: set KPL_BENCH_PG to a connection string");
    auto pg = std::make_unique<KPLPgStore>();
    if (!pg->Open(Server())) return state.SkipWithError(pg->Error().c_str());
    store = std::move(pg);
  } else {
    auto file = std::make_unique<KPLSqliteStore>();
    if (!file->Open(KPL_DEFAULT_STORE)) return state.SkipWithError(file->Error().c_str());
    store = std::move(file);
  }
  KPLPatient patient;
  patient.sex = 1;
  patient.race = 1;
  double fvc = 0;
  for (auto _ : state) {
    KPLVisit visit;
    visit.patient = &patient;
    visit.predSetName = "GLI 2012";
    visit.age = 45.5f;
    visit.height = 175.0f;
    visit.weight = 80.0f;
    visit.barometricPressure = 760;
    CKPLPredictedDll().Calculate(store.get(), &Settings(), &visit, CKPLPredictedDll::PRED_PF);
    const KPLPFEffort* pred = visit.fvcEfforts.FindPredEffort();
    fvc = pred ? pred->GetVariable(2) : 0.0;
    benchmark::DoNotOptimize(fvc);
  }
  // The work was done: a Caucasian man of 45.5 y and 175 cm has an FVC near 5 L.
  if (!(fvc > 4.5 && fvc < 5.5)) state.SkipWithError("wrong FVC");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_OneVisit, sqlite, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneVisit, postgresql, true)->Unit(benchmark::kMicrosecond);

// 100,000 patients of the three shipped sets in turn.
std::string Cohort() {
  const std::string path = Folder() + "cohort.csv";
  if (std::filesystem::exists(path)) return path;
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::ofstream out(path);
  out << "id,sex,race,age,height,weight,predSetName,2,4,9\n";
  const char* const sets[] = {"Default", "GLI 2012", "GLI Global"};
  char line[256];
  for (int i = 0; i < kPatients; ++i) {
    const double age = 5 + 85 * unit(random);
    const double height = 100 + 100 * unit(random);
    const double weight = height * height / 10000 * (16 + 16 * unit(random));
    const double fvc = 0.8 + 5 * unit(random);
    const double ratio = 0.5 + 0.45 * unit(random);
    std::snprintf(line, sizeof line, "p%d,%d,%d,%.1f,%.1f,%.1f,%s,%.2f,%.2f,%.1f\n", i, 1 + i % 2, 1 + (i / 2) % 7,
                  age, height, weight, sets[i % 3], fvc, fvc * ratio, ratio * 100);
    out << line;
  }
  return path;
}

void BM_Batch(benchmark::State& state, bool server) {
  if (server && !ServerReady()) return state.SkipWithError("no PostgreSQL server: set KPL_BENCH_PG to a connection string");
  const std::string store = server ? Server() : KPL_DEFAULT_STORE;
  const std::string output = Folder() + (server ? "server.csv" : "file.csv");
  const std::string command = std::string("'") + KPL_CLI + "' batch '" + Cohort() + "' -o '" + output + "' --jobs " +
                              std::to_string(state.range(0)) + " --store '" + store + "' --settings '" + Folder() +
                              "settings.db' 2>" + Folder() + "err.txt";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // 1: some visits were refused or incomplete, which the run still counted.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) state.SkipWithError("batch failed");
  }
  state.SetItemsProcessed(state.iterations() * kPatients);
}
BENCHMARK_CAPTURE(BM_Batch, sqlite, false)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Batch, postgresql, true)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
