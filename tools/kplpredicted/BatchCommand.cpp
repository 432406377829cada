// kplpredicted batch INPUT: the predicted values of many visits, streamed.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRun.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLPlatform/TerminalDialog.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {

using kpljobs::BatchReader;
using kpljobs::BatchRun;
using kpl::platform::SameFile;
namespace {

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

// A progress line on a terminal, a few times per second.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown), start_(Clock::now()), last_(start_) {}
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

// Rows to the output file, messages to standard error.
class FileSink final : public kpljobs::BatchSink {
 public:
  FileSink(std::FILE* out, ProgressLine& progress) : out_(out), progress_(progress) {}
  void Rows(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), out_); }
  void Messages(std::string_view lines) override {
    progress_.Clear();
    std::fwrite(lines.data(), 1, lines.size(), stderr);
  }
  void Note(const std::string& text) override { std::fprintf(stderr, "kplpredicted: %s\n", text.c_str()); }
  void Progress(std::uint64_t records, std::uint64_t bytesRead, std::uint64_t totalBytes) override {
    progress_.Update(records, bytesRead, totalBytes);
  }

 private:
  std::FILE* out_;
  ProgressLine& progress_;
};

int Batch(const BatchOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  KPLRegistry settings;
  if (!LoadSettingsForCalculation(o.settings, settings)) return 1;

  const std::string storePath = kpljobs::ChosenStore(o.store, &settings);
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

  KPLContentStore store;
  if (!kpljobs::OpenStore(store, storePath, &settings)) {
    Say(store.Error());
    return 1;
  }
  kpljobs::BatchRequest request;
  request.pf = o.type != "gx";
  request.gx = o.type != "pf";
  request.format = o.format == "jsonl" ? kpljobs::BatchFormat::kJsonLines : kpljobs::BatchFormat::kCsv;
  request.variables = o.variables;
  request.measuredOnly = o.measuredOnly;
  request.jobs = o.jobs;
  request.inputName = o.input == "-" ? "standard input" : o.input;
  BatchRun run;
  std::string refused;
  switch (run.Prepare(store, storePath, request, refused)) {
    case BatchRun::Refusal::kNone:
      break;
    case BatchRun::Refusal::kStore:
      Say(refused);
      return 1;
    case BatchRun::Refusal::kVariables:
      Say("--variables: " + refused + "; nothing was computed");
      return 1;
  }

  BatchReader reader(o.input, o.inputFormat, run.PfNames(), run.Checks());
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

  ProgressLine progress(kpl::platform::ErrorOutputIsTerminal());
  FileSink sink(out, progress);
  const kpljobs::BatchSummary summary = run.Run(reader, settings, sink);
  progress.Clear();

  bool writeFailed = std::fflush(out) != 0 || std::ferror(out) != 0;
  const int writeErrno = errno;
  if (outFile) writeFailed = std::fclose(outFile.release()) != 0 || writeFailed;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool readFailed = !summary.readError.empty();
  if (readFailed) Say(summary.readError + "; the records after it were not read");
  std::fprintf(stderr, "kplpredicted: %llu records: %zu computed, %zu incomplete, %zu refused in %.2f s (%.0f records/s)\n",
               static_cast<unsigned long long>(summary.records), summary.computed, summary.incomplete,
               summary.refused, seconds, seconds > 0 ? static_cast<double>(summary.records) / seconds : 0.0);
  if (writeFailed) {
    std::fprintf(stderr, "kplpredicted: cannot write %s: %s\n", o.output.empty() ? "the output" : o.output.c_str(),
                 std::strerror(writeErrno));
    return 1;
  }
  return (summary.refused != 0 || summary.incomplete != 0 || readFailed) ? 1 : 0;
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
  batch->add_option("--store", o->store, StoreOptionHelp());
  batch->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  batch->callback([o] { SetExitStatus(Batch(*o)); });
  SetExample(*batch, "kplpredicted batch data/examples/cohort.csv --variables FVC,FEV1,FEV1/FVC -o predicted.csv");
}

}  // namespace kplcli
