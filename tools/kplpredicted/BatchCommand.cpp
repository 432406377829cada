// kplpredicted batch INPUT: the predicted values of many visits, streamed.
//
// The main thread reads records in chunks and hands each chunk to the worker
// pool; it writes the chunks in input order as they complete, keeping at most
// a few chunks per worker in flight, so memory stays flat whatever the input's
// size and the output's order does not depend on --jobs.
#include <cmath>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPlatform/TerminalDialog.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "KPLSqliteStore/VariableNames.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRows.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "KPLJobs/MeasuredChecks.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/ReportCollector.h"
#include "KPLJobs/WorkerPool.h"

namespace kplcli {

using kpljobs::AppendBatchRow;
using kpljobs::BatchCsvHeader;
using kpljobs::BatchFormat;
using kpljobs::BatchReader;
using kpljobs::BatchRecord;
using kpljobs::BatchRowId;
using kpljobs::BatchRowKey;
using kpljobs::MeasuredChecks;
using kpljobs::WorkerPool;
namespace {

constexpr std::size_t kChunkRecords = 64;
constexpr std::size_t kChunksPerWorker = 4;

struct BatchOptions {
  std::string input;
  std::string output;
  std::string format = "csv";
  std::string inputFormat;
  unsigned jobs = 0;
  std::string type = "pf";
  std::string store;
  std::string settings;
  std::string variables;  // the rows to write: names or numbers, comma-separated; empty: all
  bool measuredOnly = false;
};

// Each distinct message once on standard error, from any thread.
class OnceToStderr {
 public:
  void Say(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (said_.insert(text).second) std::fprintf(stderr, "kplpredicted: %s\n", text.c_str());
  }

 private:
  std::mutex mutex_;
  std::set<std::string> said_;
};

class OncePrompt final : public kpl::platform::Prompt {
 public:
  explicit OncePrompt(OnceToStderr& out) : out_(out) {}
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override {
    out_.Say(request.text);
    return request.defaultAnswer;
  }

 private:
  OnceToStderr& out_;
};

// What the workers share, read-only but for the sets' asked variables, which
// are learnt once per set name.
struct BatchContext {
  KPLSqliteStore* store = nullptr;
  const KPLLoadedContent* content = nullptr;  // the sets and tables, loaded once
  KPLRegistry* registry = nullptr;
  bool pf = true;
  bool gx = false;
  BatchFormat format = BatchFormat::kCsv;
  std::string inputName;
  const KPLVariablesCollection* pfVariables = nullptr;
  // The fixed fields of each PF variable's and GX quantity's rows, in the
  // order of pfVariables and of the GX grid.
  std::vector<std::string> pfRowKeys;
  std::vector<std::string> gxRowKeys;
  // By pfVariables' order: a predicted value must lie above 0.
  std::vector<bool> pfPositiveOnly;
  // The rows asked for, by pfVariables' and the GX grid's order; PF rows
  // only with a measured value when measuredOnly.
  std::vector<bool> pfChosen;
  std::vector<bool> gxChosen;
  bool measuredOnly = false;
  // The stored sets, for the message of an unknown one.
  std::vector<std::string> pfSets;
  std::vector<std::string> gxSets;

  // The variables the set names an author for; null when it cannot be read.
  std::shared_ptr<const std::set<std::int32_t>> AskedFor(const std::string& setName) const {
    std::lock_guard lock(askedMutex);
    auto found = asked.find(setName);
    if (found != asked.end()) return found->second;
    const auto answer = content->Pf(setName);
    if (answer.load.result != KPLDataStore::DS_LOAD_OK) return nullptr;
    auto numbers = std::make_shared<std::set<std::int32_t>>();
    for (const auto& choice : answer.content->set.authorChoices.Items()) {
      for (const auto& guid : choice.authorGuids)
        if (!guid.empty()) numbers->insert(choice.variableNumber);
    }
    asked.emplace(setName, numbers);
    return numbers;
  }

  mutable std::mutex askedMutex;
  mutable std::map<std::string, std::shared_ptr<const std::set<std::int32_t>>> asked;
};

struct Chunk {
  std::vector<BatchRecord> records;
  std::string output;
  std::string messages;
  std::size_t computed = 0;
  std::size_t incomplete = 0;
  std::size_t refused = 0;
  bool done = false;  // guarded by the completion mutex
};

std::string Where(const BatchContext& c, const BatchRecord& r) {
  return "kplpredicted: " + c.inputName + " line " + std::to_string(r.line) + " (id " + r.id + "): ";
}

void Compute(const BatchContext& c, BatchRecord& record, Chunk& chunk) {
  if (!record.visit) {
    for (const auto& e : record.errors) chunk.messages += Where(c, record) + e + "\n";
    ++chunk.refused;
    return;
  }
  KPLVisit& visit = record.visit->visit;
  const std::string setName = visit.predSetName.empty() ? "Default" : visit.predSetName;
  const std::string gxSetName = visit.gxPredSetName.empty() ? "Default" : visit.gxPredSetName;
  CKPLPredictedDll entry(c.content);
  const auto refuse = [&](CKPLPredictedDll::PRED_RESULT result, const char* field, const std::string& name) {
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      const bool gx = field[0] == 'g';
      chunk.messages += Where(c, record) + field + ": \"" + name + "\" is not a predicted set of the store. " +
                        SetChoices(name, gx ? c.gxSets : c.pfSets, gx) + "\n";
    } else {
      chunk.messages += Where(c, record) + "nothing was calculated: the store could not be read\n";
    }
    ++chunk.refused;
  };
  KPLCalculationNotes notes;
  if (c.pf) {
    const auto result = entry.Calculate(c.store, c.registry, &visit, CKPLPredictedDll::PRED_PF, &notes);
    if (result != CKPLPredictedDll::PRED_COMPUTED) return refuse(result, "predSetName", setName);
  }
  if (c.gx) {
    const auto result = entry.Calculate(c.store, c.registry, &visit, CKPLPredictedDll::PRED_GX, &notes);
    if (result != CKPLPredictedDll::PRED_COMPUTED) return refuse(result, "gxPredSetName", gxSetName);
  }
  std::string missing;
  const std::string rowId = BatchRowId(c.format, record.id);
  if (c.pf) {
    const auto asked = c.AskedFor(setName);
    if (!asked) {
      chunk.messages += Where(c, record) + "nothing was calculated: the store could not be read\n";
      ++chunk.refused;
      return;
    }
    const auto variables = c.pfVariables->Items();
    KPLResultValues::VisitEfforts efforts(visit);
    for (std::size_t i = 0; i < variables.size(); ++i) {
      if (!c.pfChosen[i]) continue;
      const KPLVariable& v = variables[i];
      const auto found =
          KPLResultValues::OfPfVariable(efforts, v, asked->count(v.variableNumber) != 0, notes, c.pfPositiveOnly[i]);
      if (!found) continue;
      const KPLResultValues& values = *found;
      if (!values.Listed() || (c.measuredOnly && !values.measured)) continue;
      if (!values.reason.empty()) missing += (missing.empty() ? "" : ", ") + v.name + " (" + values.reason + ")";
      AppendBatchRow(chunk.output, c.format, rowId, c.pfRowKeys[i], values);
    }
  }
  if (c.gx) {
    for (std::size_t i = 0; i < CKPLGXPredDlg::kGridRows.size(); ++i) {
      if (!c.gxChosen[i]) continue;
      const auto& grid = CKPLGXPredDlg::kGridRows[i];
      const KPLResultValues values = KPLResultValues::OfGxQuantity(visit, grid.k, notes);
      if (values.reason.rfind("no value", 0) == 0) {
        missing += (missing.empty() ? "" : ", ") + std::string(grid.label) + " (" + values.reason + ")";
      }
      AppendBatchRow(chunk.output, c.format, rowId, c.gxRowKeys[i], values);
    }
  }
  if (!missing.empty()) {
    chunk.messages += Where(c, record) + "no predicted value for " + missing + "\n";
    ++chunk.incomplete;
  } else {
    ++chunk.computed;
  }
}

// A progress line on a terminal, a few times per second.
class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown), start_(Clock::now()), last_(start_) {}
  void Update(std::uint64_t records, std::uint64_t bytes, std::uint64_t total) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0.0;
    if (total > 0 && bytes > 0) {
      const double fraction = static_cast<double>(bytes) / static_cast<double>(total);
      const double left = fraction > 0 ? seconds / fraction - seconds : 0.0;
      std::fprintf(stderr, "\r%llu records, %.0f records/s, %.0f %%, %.0f s left\x1b[K",
                   static_cast<unsigned long long>(records), rate, fraction * 100.0, left);
    } else {
      std::fprintf(stderr, "\r%llu records, %.0f records/s\x1b[K", static_cast<unsigned long long>(records), rate);
    }
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    if (drawn_) std::fprintf(stderr, "\r\x1b[K");
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_;
  bool drawn_ = false;
};

// The variables of a --variables list, by number: each item a PF name or
// number (with `pf`), else a GX quantity's name (with `gx`; its number when
// there is no PF). A name holding a comma ("Xrs, frequency point 1") is
// found from its pieces. False with `refused` saying which item and why.
bool ChooseVariables(const std::string& list, const KPLVariableNames* pf, const KPLVariableNames* gx,
                     std::set<std::int32_t>& pfChosen, std::set<std::int32_t>& gxChosen, std::string& refused) {
  std::vector<std::string> items;
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    items.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  constexpr std::size_t kMostPieces = 3;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].find_first_not_of(" \t") == std::string::npos) continue;
    bool found = false;
    std::string text;
    for (std::size_t n = 0; n < kMostPieces && i + n < items.size() && !found; ++n) {
      text += (n ? "," : "") + items[i + n];
      const bool number = text.find_first_not_of(" 0123456789") == std::string::npos;
      if (pf) {
        if (const auto lookup = pf->Find(text); lookup.ok()) {
          pfChosen.insert(lookup.variable->variableNumber);
          found = true;
        } else if (lookup.match == KPLVariableNames::Match::kAmbiguous) {
          refused = pf->Refusal(text, lookup);
          return false;
        }
      }
      if (!found && gx && (!pf || !number)) {
        if (const auto lookup = gx->Find(text); lookup.ok()) {
          gxChosen.insert(lookup.variable->variableNumber);
          found = true;
        }
      }
      if (found) i += n;
    }
    if (!found) {
      const KPLVariableNames& names = pf ? *pf : *gx;
      refused = names.Refusal(items[i], names.Find(items[i]));
      return false;
    }
  }
  if (pfChosen.empty() && gxChosen.empty()) {
    refused = "the list names no variable";
    return false;
  }
  return true;
}

int Batch(const BatchOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  KPLRegistry settings;
  if (!LoadSettingsForCalculation(o.settings, settings)) return 1;

  const std::string storePath = o.store.empty() ? DefaultStorePath() : o.store;
  // An output that names a file the run reads would empty it before it is read.
  if (!o.output.empty() && o.output != "-") {
    const std::pair<const char*, std::string> inputs[] = {
        {"the input", o.input == "-" ? std::string("/dev/stdin") : o.input},
        {"the store", storePath},
        {"the settings file", o.settings.empty() ? DefaultSettingsPath() : o.settings}};
    for (const auto& [what, path] : inputs) {
      if (SameFile(path, o.output)) {
        std::fprintf(stderr, "kplpredicted: the output %s is %s; nothing was written\n", o.output.c_str(), what);
        return 1;
      }
    }
  }

  KPLSqliteStore store;
  if (!store.Open(storePath)) {
    std::fprintf(stderr, "kplpredicted: %s\n", store.Error().c_str());
    return 1;
  }
  KPLVariablesCollection pfVariables;
  KPLVariablesCollection gxVariables;
  MeasuredChecks measuredChecks;
  {
    const KPLDataStore::ReadSnapshot snapshot(store);
    pfVariables.variableSet = KPLVariablesCollection::kPFVariables;
    gxVariables.variableSet = KPLVariablesCollection::kGXVariables;
    KPLDataStore::DS_LOAD_RETURN r = snapshot.Result();
    if (r == KPLDataStore::DS_LOAD_OK) r = store.Load(&pfVariables, 1);
    if (r == KPLDataStore::DS_LOAD_OK) r = store.Load(&gxVariables, 1);
    if (r == KPLDataStore::DS_LOAD_OK) r = measuredChecks.Load(store);
    if (r != KPLDataStore::DS_LOAD_OK) {
      std::fprintf(stderr, "kplpredicted: cannot read the variables from the store %s: %s\n", storePath.c_str(),
                   store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error().c_str());
      return 1;
    }
  }
  KPLVariableNames pfNames, gxNames;
  {
    KPLDataStore::DS_LOAD_RETURN r = kplstore::LoadVariableNames(store, KPLVariablesCollection::kPFVariables, pfNames);
    if (r == KPLDataStore::DS_LOAD_OK) r = kplstore::LoadVariableNames(store, KPLVariablesCollection::kGXVariables, gxNames);
    if (r != KPLDataStore::DS_LOAD_OK) {
      Say("cannot read the variables from the store " + storePath + ": " +
          (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error()));
      return 1;
    }
  }
  const bool pf = o.type != "gx";
  const bool gx = o.type != "pf";
  std::set<std::int32_t> pfChosen, gxChosen;
  if (!o.variables.empty()) {
    std::string refused;
    if (!ChooseVariables(o.variables, pf ? &pfNames : nullptr, gx ? &gxNames : nullptr, pfChosen, gxChosen, refused)) {
      Say("--variables: " + refused + "; nothing was computed");
      return 1;
    }
  }

  BatchReader reader(o.input, o.inputFormat, pfNames, measuredChecks);
  if (!reader.Open()) {
    Say(reader.Error() + "; nothing was computed");
    return 1;
  }

  // Made only now: a run refused before its work leaves no file behind.
  std::FILE* out = stdout;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> outFile(nullptr, &std::fclose);
  if (!o.output.empty() && o.output != "-") {
    outFile.reset(std::fopen(o.output.c_str(), "wb"));
    if (!outFile) {
      Say("cannot write " + o.output + ": " + std::strerror(errno));
      return 1;
    }
    out = outFile.get();
  }

  // The library's messages (a missing table, a failed load) once each.
  OnceToStderr once;
  const kpl::platform::ScopedInstall<kpl::platform::Prompt> prompt(std::make_shared<OncePrompt>(once));
  struct Interception {
    explicit Interception(OnceToStderr& o)
        : previous(SetAssertionInterceptor([&o](const KplAssertionReport& report) {
            o.Say(report.message);
            return true;
          })) {}
    ~Interception() { SetAssertionInterceptor(std::move(previous)); }
    KplAssertionInterceptor previous;
  } interception(once);

  const KPLLoadedContent content(store);
  BatchContext context;
  context.store = &store;
  context.content = &content;
  context.registry = &settings;
  context.pf = pf;
  context.gx = gx;
  context.measuredOnly = o.measuredOnly;
  if (store.LoadSetNames(&context.pfSets, false) != KPLDataStore::DS_LOAD_OK) context.pfSets.clear();
  if (store.LoadSetNames(&context.gxSets, true) != KPLDataStore::DS_LOAD_OK) context.gxSets.clear();
  context.format = o.format == "jsonl" ? BatchFormat::kJsonLines : BatchFormat::kCsv;
  context.inputName = o.input == "-" ? "standard input" : o.input;
  context.pfVariables = &pfVariables;
  for (const auto& v : pfVariables.Items()) {
    const char* test = CKPLPredDlg::TestLabel(v.testType);
    context.pfRowKeys.push_back(
        BatchRowKey(context.format, v.testType, test != nullptr ? test : "", v.variableNumber, v.name, v.text2));
    context.pfPositiveOnly.push_back(KPLPlausibility::PositiveOnly(measuredChecks.Ranges(), v.variableNumber));
    context.pfChosen.push_back(o.variables.empty() || pfChosen.count(v.variableNumber) != 0);
  }
  for (const auto& grid : CKPLGXPredDlg::kGridRows) {
    std::int32_t testType = 0;
    std::string unit;
    for (const auto& v : gxVariables.Items()) {
      if (v.variableNumber != grid.k) continue;
      testType = v.testType;
      unit = v.text2;
    }
    context.gxRowKeys.push_back(BatchRowKey(context.format, testType, "GX", grid.k, grid.label, unit));
    context.gxChosen.push_back(o.variables.empty() || gxChosen.count(grid.k) != 0);
  }

  if (context.format == BatchFormat::kCsv) {
    const std::string header = BatchCsvHeader();
    std::fwrite(header.data(), 1, header.size(), out);
  }

  const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::deque<std::shared_ptr<Chunk>> inFlight;
  // Written chunks' output buffers, for the next chunks: a buffer this large
  // given back to the system costs its pages again when the next one grows.
  std::vector<std::string> spareOutputs;
  std::size_t computed = 0, incomplete = 0, refused = 0;
  std::uint64_t records = 0;
  bool readFailed = false;
  Progress progress(kpl::platform::ErrorOutputIsTerminal());
  {
    WorkerPool pool(jobs, jobs * kChunksPerWorker);
    const auto writeOldest = [&] {
      std::shared_ptr<Chunk> chunk = inFlight.front();
      {
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return chunk->done; });
      }
      inFlight.pop_front();
      if (!chunk->output.empty()) std::fwrite(chunk->output.data(), 1, chunk->output.size(), out);
      chunk->output.clear();
      spareOutputs.push_back(std::move(chunk->output));
      if (!chunk->messages.empty()) {
        progress.Clear();
        std::fputs(chunk->messages.c_str(), stderr);
      }
      computed += chunk->computed;
      incomplete += chunk->incomplete;
      refused += chunk->refused;
      records += chunk->records.size();
      progress.Update(records, reader.BytesRead(), reader.TotalBytes());
    };
    for (bool end = false; !end;) {
      auto chunk = std::make_shared<Chunk>();
      chunk->records.reserve(kChunkRecords);
      if (!spareOutputs.empty()) {
        chunk->output = std::move(spareOutputs.back());
        spareOutputs.pop_back();
      }
      while (chunk->records.size() < kChunkRecords) {
        BatchRecord record;
        if (!reader.Next(record)) {
          end = true;
          readFailed = !reader.Error().empty();
          break;
        }
        chunk->records.push_back(std::move(record));
      }
      if (!chunk->records.empty()) {
        pool.Submit([&, chunk] {
          for (auto& record : chunk->records) {
            Compute(context, record, *chunk);
            record.visit.reset();  // the visit is no longer needed
          }
          {
            std::lock_guard lock(doneMutex);
            chunk->done = true;
          }
          doneSignal.notify_all();
        });
        inFlight.push_back(std::move(chunk));
      }
      while (!inFlight.empty() && (end || inFlight.size() >= jobs * kChunksPerWorker)) writeOldest();
    }
  }
  progress.Clear();

  bool writeFailed = std::fflush(out) != 0 || std::ferror(out) != 0;
  const int writeErrno = errno;
  if (outFile) writeFailed = std::fclose(outFile.release()) != 0 || writeFailed;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (readFailed) std::fprintf(stderr, "kplpredicted: %s; the records after it were not read\n", reader.Error().c_str());
  std::fprintf(stderr, "kplpredicted: %llu records: %zu computed, %zu incomplete, %zu refused in %.2f s (%.0f records/s)\n",
               static_cast<unsigned long long>(records), computed, incomplete, refused, seconds,
               seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
  if (writeFailed) {
    std::fprintf(stderr, "kplpredicted: cannot write %s: %s\n", o.output.empty() ? "the output" : o.output.c_str(),
                 std::strerror(writeErrno));
    return 1;
  }
  return (refused != 0 || incomplete != 0 || readFailed) ? 1 : 0;
}

}  // namespace

void AddBatchCommand(CLI::App& app) {
  auto o = std::make_shared<BatchOptions>();
  auto* batch = app.add_subcommand("batch", "Compute the predicted values of many visits (JSON Lines or CSV)");
  batch->add_option("INPUT", o->input, "Visits: JSON Lines or CSV with a header; - reads standard input")->required();
  batch->add_option("-o,--output", o->output, "Output file (default: standard output)");
  batch->add_option("--format", o->format, "csv (default) or jsonl")->transform(Choices({"csv", "jsonl"}));
  batch->add_option("--input-format", o->inputFormat, "csv or jsonl (default: by the extension, .csv or JSON Lines)")
      ->transform(Choices({"csv", "jsonl"}));
  batch->add_option("--jobs", o->jobs, "Worker threads (default: every core)")->check(CLI::Range(1u, 256u));
  batch->add_option("--type", o->type, "pf (default), gx or both")->transform(Choices({"pf", "gx", "both"}));
  batch->add_option("--variables", o->variables,
                    "Only these rows: variable names or numbers, comma-separated (FVC,FEV1,FEV1/FVC or 2,4,9); "
                    "GX quantities by name");
  batch->add_flag("--measured-only", o->measuredOnly, "Only the PF rows of values the visit measured");
  batch->add_option("--store", o->store, "Store file (default: " + DefaultStorePath() + ")");
  batch->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  batch->callback([o] { SetExitStatus(Batch(*o)); });
  SetExample(*batch, "kplpredicted batch data/examples/cohort.csv --variables FVC,FEV1,FEV1/FVC -o predicted.csv");
}

}  // namespace kplcli
