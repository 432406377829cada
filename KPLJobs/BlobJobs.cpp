/*
 * Maps recorded-curve blobs to source-data kinds and back. FindSourceKind picks a kind by name.
 * Without a name it walks the blob's header and channel descriptors with ReadLe and
 * BlobChannelIds, then matches the id sequence against SourceKinds. ReadBlob then parses the bytes
 * into that kind's object. BlobFromCsv goes the other way: it collects CSV rows into a
 * volume-time-flow object and writes that as a blob. Each function reports failure through its
 * error out-parameter and a null or empty result.
 */
#include "KPLJobs/BlobJobs.h"

#include <optional>

#include "KPLClassLibrary/KplNearest.h"
#include "KPLClassLibrary/KplReportCollector.h"
#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"
#include "KPLJobs/CsvTable.h"
#include "KPLJobs/SetChoices.h"

namespace kpljobs {
namespace {

// Reads a little-endian signed integer of 2 or 4 bytes at offset. The bytes are folded in from the
// highest address down, and a 2-byte value is sign-extended through int16, so FF FF gives -1. The
// caller must keep offset + bytes within b.
std::int32_t ReadLe(const std::string& b, std::size_t offset, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[offset + static_cast<std::size_t>(i)]);
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

// The channel ids of the blob's descriptors, when its header and blocks can be walked.
std::optional<std::vector<std::int32_t>> BlobChannelIds(const std::string& b) {
  // The header must be complete before the channel and point counts are read from it.
  if (b.size() < KPLSourceData::kBlobHeaderSize) return std::nullopt;
  const std::int32_t channels = ReadLe(b, 8, 2);
  const std::int32_t points = ReadLe(b, 10, 2);
  if (channels < 0 || points < 0) return std::nullopt;
  std::vector<std::int32_t> ids;
  std::size_t offset = KPLSourceData::kBlobHeaderSize;
  for (std::int32_t c = 0; c < channels; ++c) {
    // Each descriptor is bounds-checked before its first byte (the id) and its fifth byte (the
    // width flag) are read.
    if (offset + KPLSourceData::kChannelDescriptorSize > b.size()) return std::nullopt;
    ids.push_back(static_cast<std::uint8_t>(b[offset]));
    const auto width = static_cast<std::uint8_t>(b[offset + 4]);
    // Width 0 means 2-byte samples and 1 means 4-byte samples; any other width leaves the layout
    // unknown, so the walk stops. For example, 100 points of width 0 move the offset past the
    // descriptor and 200 sample bytes to the next descriptor.
    if (width > 1) return std::nullopt;
    offset += KPLSourceData::kChannelDescriptorSize + (width == 0 ? 2u : 4u) * static_cast<std::size_t>(points);
  }
  return ids;
}

std::string IdList(const std::vector<std::int32_t>& ids) {
  std::string text;
  // Joins the ids as "2, 1, 3"; an empty list gives an empty string.
  for (std::int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

}  // namespace

const std::vector<SourceKind>& SourceKinds() {
  // Built once on the first call. FindSourceKind hands out pointers into this vector, and they
  // stay valid because the vector is static.
  static const std::vector<SourceKind> kinds = {
      {"volume-time", {2, 1}, [] { return std::make_unique<KPLVolumeTimeSourceData>(); }},
      {"volume-flow", {2, 3}, [] { return std::make_unique<KPLVolumeFlowSourceData>(); }},
      {"volume-time-flow", {2, 1, 3}, [] { return std::make_unique<KPLVolumeTimeFlowSourceData>(); }},
      {"indexed-volume-time-flow", {2, 1, 3}, [] { return std::make_unique<KPLIndexedVolumeTimeFlowSourceData>(); }},
  };
  return kinds;
}

const SourceKind* FindSourceKind(const std::string& name, const std::string& bytes, const std::string& blobName,
                                 std::string& error) {
  if (!name.empty()) {
    for (const SourceKind& k : SourceKinds()) {
      if (KplEditDistance(name, k.name) == 0) return &k;  // the same letters in any case
    }
    std::vector<std::string> names;
    for (const SourceKind& k : SourceKinds()) names.emplace_back(k.name);
    error = "unknown source-data kind: " + name + DidYouMean(name, names);
    return nullptr;
  }
  // Without a name the blob itself decides; with a name, the bytes are never looked at.
  const auto ids = BlobChannelIds(bytes);
  if (!ids) {
    error = blobName + " is not a source-data blob (its header or channel blocks are incomplete)";
    return nullptr;
  }
  for (const SourceKind& k : SourceKinds()) {
    // The id sequence must match exactly and in order. Volume-time-flow and
    // indexed-volume-time-flow list the same ids, so a blob with those channels always resolves to
    // volume-time-flow, the earlier entry.
    if (k.channelIds == *ids) return &k;
  }
  error = "no source-data kind has the blob's channels (ids " + IdList(*ids) + "); give --kind";
  return nullptr;
}

std::unique_ptr<KPLSourceData> ReadBlob(const SourceKind& kind, const std::string& bytes, const std::string& blobName,
                                        std::vector<std::string>& errors) {
  // Created before ParseBlob runs, so its messages cover the reports raised while parsing.
  const KplReportCollector reports;
  std::unique_ptr<KPLSourceData> data = kind.make();
  data->ParseBlob(KPLBlobData(bytes.data(), bytes.size()));
  if (data->GetStatus() == KPLSourceData::kParsed) return data;
  // Replaces whatever errors held and then appends the failure itself: "is empty" for the empty
  // status, otherwise "cannot read".
  errors = reports.Messages();
  errors.push_back(data->GetStatus() == KPLSourceData::kEmpty ? blobName + " is empty" : "cannot read " + blobName);
  return nullptr;
}

std::vector<std::uint8_t> BlobFromCsv(const std::string& csvPath, std::vector<std::string>& errors) {
  std::string error;
  const std::vector<CsvRow> rows = ReadCsv(csvPath, error);
  if (!error.empty()) {
    errors.push_back(error);
    return {};
  }
  KPLVolumeTimeFlowSourceData data;
  const KplReportCollector reports;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    std::vector<double> values;
    for (const std::string& f : row.fields) {
      if (auto v = ParseFiniteNumber(f)) values.push_back(*v);
    }
    // Only the first row can be a header, and only when none of its fields parses as a number. A
    // text row further down fails the three-number check instead.
    if (i == 0 && values.empty()) continue;  // a header line
    if (row.fields.size() != 3 || values.size() != 3) {
      errors.push_back(csvPath + ":" + std::to_string(row.line) + ": expected three numbers (time, volume, flow)");
      return {};
    }
    // Checked before adding, so at most kMaxTracePoints rows are accepted and the next one is
    // refused.
    if (data.GetTracePointCount() >= KPLSourceData::kMaxTracePoints) {
      errors.push_back(csvPath + ": more than " + std::to_string(KPLSourceData::kMaxTracePoints) + " rows");
      return {};
    }
    data.AddTracePoint({values[1], values[0], values[2]});  // Volume, Time, Flow
  }
  if (data.GetTracePointCount() == 0) {
    errors.push_back(csvPath + " has no rows");
    return {};
  }
  std::vector<std::uint8_t> blob = KPLSourceBlobWriter::Write(data);
  // When the write fails, errors is replaced by the collected reports and the empty blob is
  // returned.
  if (blob.empty()) {
    errors = reports.Messages();
    errors.push_back("cannot write the blob");
  }
  return blob;
}

}  // namespace kpljobs
