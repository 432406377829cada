// kplpredicted blob dump FILE.blob [--kind KIND] [-o FILE.txt]: the channels
// of a recorded-curve blob as a text table.
// kplpredicted blob from-csv CSV -o FILE.blob: time, volume and flow columns
// to a blob.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KPLClassLibrary/KplNearest.h"
#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "KPLJobs/CsvTable.h"
#include "tools/kplpredicted/ReportCollector.h"

namespace kplcli {

using kpljobs::CsvRow;
using kpljobs::ParseFiniteNumber;
using kpljobs::ReadCsv;
namespace {

struct Kind {
  const char* name;
  std::vector<std::int32_t> channelIds;
  std::function<std::unique_ptr<KPLSourceData>()> make;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"volume-time", {2, 1}, [] { return std::make_unique<KPLVolumeTimeSourceData>(); }},
      {"volume-flow", {2, 3}, [] { return std::make_unique<KPLVolumeFlowSourceData>(); }},
      {"volume-time-flow", {2, 1, 3}, [] { return std::make_unique<KPLVolumeTimeFlowSourceData>(); }},
      {"indexed-volume-time-flow", {2, 1, 3}, [] { return std::make_unique<KPLIndexedVolumeTimeFlowSourceData>(); }},
  };
  return kinds;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kplpredicted: %s\n", message.c_str());
  SetExitStatus(1);
  return 1;
}

std::int32_t ReadLe(const std::string& b, std::size_t offset, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[offset + static_cast<std::size_t>(i)]);
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

// The channel ids of the blob's descriptors, when its header and blocks can be walked.
std::optional<std::vector<std::int32_t>> BlobChannelIds(const std::string& b) {
  if (b.size() < KPLSourceData::kBlobHeaderSize) return std::nullopt;
  const std::int32_t channels = ReadLe(b, 8, 2);
  const std::int32_t points = ReadLe(b, 10, 2);
  if (channels < 0 || points < 0) return std::nullopt;
  std::vector<std::int32_t> ids;
  std::size_t offset = KPLSourceData::kBlobHeaderSize;
  for (std::int32_t c = 0; c < channels; ++c) {
    if (offset + KPLSourceData::kChannelDescriptorSize > b.size()) return std::nullopt;
    ids.push_back(static_cast<std::uint8_t>(b[offset]));
    const auto width = static_cast<std::uint8_t>(b[offset + 4]);
    if (width > 1) return std::nullopt;
    offset += KPLSourceData::kChannelDescriptorSize + (width == 0 ? 2u : 4u) * static_cast<std::size_t>(points);
  }
  return ids;
}

std::string IdList(const std::vector<std::int32_t>& ids) {
  std::string text;
  for (std::int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

struct DumpOptions {
  std::string blob;
  std::string kind;
  std::string output;
};

int Dump(const DumpOptions& o) {
  std::string bytes;
  if (!ReadFileBytes(o.blob, bytes)) return Fail("cannot read " + o.blob);
  const Kind* kind = nullptr;
  if (!o.kind.empty()) {
    for (const Kind& k : Kinds()) {
      if (KplEditDistance(o.kind, k.name) == 0) kind = &k;  // the same letters in any case
    }
    if (kind == nullptr) {
      std::vector<std::string> names;
      for (const Kind& k : Kinds()) names.emplace_back(k.name);
      return Fail("unknown source-data kind: " + o.kind + DidYouMean(o.kind, names));
    }
  } else {
    const auto ids = BlobChannelIds(bytes);
    if (!ids) return Fail(o.blob + " is not a source-data blob (its header or channel blocks are incomplete)");
    for (const Kind& k : Kinds()) {
      if (k.channelIds == *ids) {
        kind = &k;
        break;
      }
    }
    if (kind == nullptr) {
      return Fail("no source-data kind has the blob's channels (ids " + IdList(*ids) + "); give --kind");
    }
  }

  ReportCollector reports;
  std::unique_ptr<KPLSourceData> data = kind->make();
  data->ParseBlob(KPLBlobData(bytes.data(), bytes.size()));
  if (data->GetStatus() != KPLSourceData::kParsed) {
    reports.PrintAll();
    return Fail(data->GetStatus() == KPLSourceData::kEmpty ? o.blob + " is empty" : "cannot read " + o.blob);
  }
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
  std::string error;
  const std::vector<CsvRow> rows = ReadCsv(o.csv, error);
  if (!error.empty()) return Fail(error);
  KPLVolumeTimeFlowSourceData data;
  ReportCollector reports;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    std::vector<double> values;
    for (const std::string& f : row.fields) {
      if (auto v = ParseFiniteNumber(f)) values.push_back(*v);
    }
    if (i == 0 && values.empty()) continue;  // a header line
    if (row.fields.size() != 3 || values.size() != 3) {
      return Fail(o.csv + ":" + std::to_string(row.line) + ": expected three numbers (time, volume, flow)");
    }
    if (data.GetTracePointCount() >= KPLSourceData::kMaxTracePoints) {
      return Fail(o.csv + ": more than " + std::to_string(KPLSourceData::kMaxTracePoints) + " rows");
    }
    data.AddTracePoint({values[1], values[0], values[2]});  // Volume, Time, Flow
  }
  if (data.GetTracePointCount() == 0) return Fail(o.csv + " has no rows");
  const std::vector<std::uint8_t> blob = KPLSourceBlobWriter::Write(data);
  if (blob.empty()) {
    reports.PrintAll();
    return Fail("cannot write the blob");
  }
  if (!WriteFileBytes(o.output, std::string(blob.begin(), blob.end()))) return Fail("cannot write " + o.output);
  return 0;
}

}  // namespace

void AddBlobCommands(CLI::App& app) {
  auto* blob = app.add_subcommand("blob", "Recorded-curve blobs");
  blob->require_subcommand(1);

  auto dump = std::make_shared<DumpOptions>();
  std::string kinds;
  for (const Kind& k : Kinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(k.name);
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
