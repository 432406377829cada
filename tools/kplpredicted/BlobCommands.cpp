// kplpredicted blob dump FILE.blob [--kind KIND] [-o FILE.txt]: the channels
// of a recorded-curve blob as a text table.
// kplpredicted blob from-csv CSV -o FILE.blob: time, volume and flow columns
// to a blob.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KPLJobs/BlobJobs.h"
#include "KPLPlatform/FileSystem.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

using kpljobs::SourceKind;

int Fail(const std::string& message) {
  Say(message);
  SetExitStatus(1);
  return 1;
}

int Fail(const std::vector<std::string>& messages) {
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) Say(messages[i]);
  return Fail(messages.back());
}

struct DumpOptions {
  std::string blob;
  std::string kind;
  std::string output;
};

int Dump(const DumpOptions& o) {
  std::string bytes;
  if (!kpl::platform::ReadFileBytes(o.blob, bytes)) return Fail("cannot read " + o.blob);
  std::string error;
  const SourceKind* kind = kpljobs::FindSourceKind(o.kind, bytes, o.blob, error);
  if (kind == nullptr) return Fail(error);
  std::vector<std::string> errors;
  const std::unique_ptr<KPLSourceData> data = kpljobs::ReadBlob(*kind, bytes, o.blob, errors);
  if (!data) return Fail(errors);
  if (o.output.empty()) {
    const std::string text = data->DumpToText();
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (!data->DumpToFile(o.output)) {
    return Fail("cannot write " + o.output);
  }
  return 0;
}

struct FromCsvOptions {
  std::string csv;
  std::string output;
};

int FromCsv(const FromCsvOptions& o) {
  std::vector<std::string> errors;
  const std::vector<std::uint8_t> blob = kpljobs::BlobFromCsv(o.csv, errors);
  if (blob.empty()) return Fail(errors);
  if (!kpl::platform::WriteFileBytes(o.output, std::string(blob.begin(), blob.end()))) {
    return Fail("cannot write " + o.output);
  }
  return 0;
}

}  // namespace

void AddBlobCommands(CLI::App& app) {
  auto* blob = app.add_subcommand("blob", "Recorded-curve blobs");
  blob->require_subcommand(1);

  auto dump = std::make_shared<DumpOptions>();
  std::string kinds;
  for (const SourceKind& k : kpljobs::SourceKinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(k.name);
  auto* dumpCommand = blob->add_subcommand("dump", "Print the channels of a blob as a SigTester table");
  dumpCommand->add_option("FILE", dump->blob, "the blob")->required();
  dumpCommand->add_option("--kind", dump->kind,
                          "the source-data kind to read it into (" + kinds +
                              "); without it, the kind whose channels match the blob's");
  dumpCommand->add_option("-o,--output", dump->output, "write the table to this file instead of standard output");
  dumpCommand->callback([dump] { Dump(*dump); });
  SetExample(*blob, "kplpredicted blob dump data/examples/curves/forced-expiration.blob");
  SetExample(*dumpCommand, "kplpredicted blob dump data/examples/curves/forced-expiration.blob");

  auto csv = std::make_shared<FromCsvOptions>();
  auto* csvCommand = blob->add_subcommand(
      "from-csv",
      "Write a volume-time-flow blob from CSV rows of time [s], volume [L] and flow [L/s] (an optional header "
      "line first); stored in steps of 5 ms, 1 mL and 1 mL/s");
  csvCommand->add_option("CSV", csv->csv, "the CSV file")->required();
  csvCommand->add_option("-o,--output", csv->output, "the blob to write")->required();
  csvCommand->callback([csv] { FromCsv(*csv); });
  SetExample(*csvCommand, "kplpredicted blob from-csv data/examples/curves/forced-expiration.csv -o effort.blob");
}

}  // namespace kplcli
