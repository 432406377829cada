// Recorded-curve blobs: the source-data kinds a blob may be read into (each
// by its channel ids), a blob read into one, and a volume-time-flow blob
// written from CSV rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLSourceData.h"

namespace kpljobs {

struct SourceKind {
  const char* name;
  std::vector<std::int32_t> channelIds;  // of its stored channels, in order
  std::function<std::unique_ptr<KPLSourceData>()> make;
};

// volume-time, volume-flow, volume-time-flow, indexed-volume-time-flow.
[[nodiscard]] const std::vector<SourceKind>& SourceKinds();

// The kind named `name` (in any case); without a name, the kind whose
// channels the descriptors of `bytes` (the blob `blobName`) list. Null with
// `error` when there is none.
[[nodiscard]] const SourceKind* FindSourceKind(const std::string& name, const std::string& bytes,
                                               const std::string& blobName, std::string& error);

// `bytes` read into a source data of `kind`; null when it cannot be, with the
// library's reports and then the failure in `errors`.
[[nodiscard]] std::unique_ptr<KPLSourceData> ReadBlob(const SourceKind& kind, const std::string& bytes,
                                                      const std::string& blobName, std::vector<std::string>& errors);

// The volume-time-flow blob of the CSV rows of time [s], volume [L] and flow
// [L/s] at `csvPath` (a header line may come first); empty with `errors`.
[[nodiscard]] std::vector<std::uint8_t> BlobFromCsv(const std::string& csvPath, std::vector<std::string>& errors);

}  // namespace kpljobs
