#include "KPLDomainObjects/KPLSourceData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLSampleDecoder.h"
#include "KPLDomainObjects/KPLSigTesterTable.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLSourceData";

// Little-endian reads, byte by byte: no alignment or host byte order assumed.
std::int16_t ReadInt16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t ReadInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// Where a channel's samples lie in the blob and how to read them.
struct BlobChannel {
  std::int64_t offset = 0;  // first sample
  std::int16_t divisor = 0;
  std::uint8_t width = 0;   // 0: int16, 1: int32
};

long AsLong(std::int64_t value) { return static_cast<long>(value); }

// Where a blob's parts lie, read from its header and channel descriptors.
struct BlobLayout {
  std::int16_t points = 0;
  std::int16_t selectedPoints = 0;
  std::int32_t testDataLength = 0;
  std::vector<BlobChannel> blocks;
  std::int64_t selectedStart = 0;
  std::int64_t testDataStart = 0;
};

// The layout of a blob of `size` bytes; the report's message when its
// header, a channel block or the test-specific data does not fit.
std::string ReadLayout(const std::uint8_t* bytes, std::int64_t size, std::int16_t storedChannelCount,
                       BlobLayout& layout) {
  const std::int64_t highest = size - 1;
  if (size >= 4 && ReadInt32(bytes) != KPLSourceData::kBlobVersion) {
    return KplFormat("Invalid blob version: %d.", ReadInt32(bytes));
  }
  if (size >= 8 && ReadInt32(bytes + 4) != size) {
    return KplFormat("Header blob size: %d not equal to blob data size: %ld.", ReadInt32(bytes + 4), AsLong(size));
  }
  if (size < static_cast<std::int64_t>(KPLSourceData::kBlobHeaderSize)) {
    return KplFormat("Incomplete blob header: %ld bytes.", AsLong(size));
  }

  const std::int16_t blobChannels = ReadInt16(bytes + 8);
  layout.points = ReadInt16(bytes + 10);
  layout.selectedPoints = ReadInt16(bytes + 12);
  layout.testDataLength = ReadInt32(bytes + 16);
  if (blobChannels < 0 || blobChannels > storedChannelCount || layout.points < 0 || layout.selectedPoints < 0 ||
      layout.selectedPoints > layout.points) {
    return KplFormat(
        "Invalid data source.\nnStoredChannelCount: %d\nm_nStoreChannelCount: %d\nTracePointCount: "
        "%d\nMaxTracePoints: %d\nSelectedPointCount: %d",
        blobChannels, storedChannelCount, layout.points, KPLSourceData::kMaxTracePoints, layout.selectedPoints);
  }

  // Channel blocks: each descriptor and its samples must lie inside the blob.
  layout.blocks.resize(static_cast<std::size_t>(blobChannels));
  std::int64_t offset = KPLSourceData::kBlobHeaderSize;
  for (BlobChannel& block : layout.blocks) {
    if (offset + static_cast<std::int64_t>(KPLSourceData::kChannelDescriptorSize) > size) {
      return KplFormat("Invalid channel point.\nchannelPtr: %ld\nhighestValidAddress: %ld", AsLong(offset),
                       AsLong(highest));
    }
    block.divisor = ReadInt16(bytes + offset + 2);
    block.width = bytes[offset + 4];
    if (block.width > 1) return KplFormat("Invalid channel data width: %d.", block.width);
    block.offset = offset + static_cast<std::int64_t>(KPLSourceData::kChannelDescriptorSize);
    const std::int64_t end = block.offset + (block.width == 0 ? 2 : 4) * static_cast<std::int64_t>(layout.points);
    if (end > size) {
      return KplFormat("Invalid channel point.\nchannelPtr: %ld\nhighestValidAddress: %ld", AsLong(end),
                       AsLong(highest));
    }
    offset = end;
  }

  layout.selectedStart = offset;
  layout.testDataStart = layout.selectedStart + 2 * static_cast<std::int64_t>(layout.selectedPoints);
  if (layout.testDataLength > 0 && layout.testDataStart + layout.testDataLength - 1 > highest) {
    return KplFormat(
        "Invalid test specific data.\npTestSpecificData: %ld\nTestspecificDataLength: "
        "%ld\nHighestValidAddress: %ld",
        AsLong(layout.testDataStart), static_cast<long>(layout.testDataLength), AsLong(highest));
  }
  return {};
}

// Appends `count` samples of `block` to `samples`, which holds `first`.
// Reserved once, then decoded a block at a time into a buffer that stays in
// the first-level cache and appended from there: zero-filling the channel
// first would write every sample twice. (Every sample lies inside the blob:
// ReadLayout checked it.)
void AppendSamples(const std::uint8_t* bytes, const BlobChannel& block, std::size_t first, std::size_t count,
                   std::vector<double>& samples) {
  samples.resize(first);
  samples.reserve(first + count);
  constexpr std::size_t kBlock = 1024;
  double decoded[kBlock];
  const std::uint8_t* from = bytes + block.offset;
  const std::size_t size = block.width == 0 ? 2 : 4;
  for (std::size_t done = 0; done < count; done += kBlock) {
    const std::size_t n = std::min(kBlock, count - done);
    KPLSampleDecoder::Decode(from + done * size, n, block.width, block.divisor, decoded);
    samples.insert(samples.end(), decoded, decoded + n);
  }
}

}  // namespace

void KPLSourceData::Clear() {
  status = kEmpty;
  tracePointCount = 0;
  channelCount = 0;
  storedChannelCount = 0;
  selectedCount = 0;
  version = kBlobVersion;
  selected.clear();
  channels.clear();
  channels.reserve(3);  // the curves' channels, added next
  KPLDomainObject::Clear();
}

std::int16_t KPLSourceData::AddChannel(std::int32_t id, std::int16_t resolution, bool stored, std::int32_t extra) {
  if (channelCount >= INT16_MAX) {
    KPL_REPORT(kModule, KplFormat("More than %d channels.", INT16_MAX));
    return -1;
  }
  KPLSourceChannel channel;
  channel.id = id;
  channel.resolution = resolution;
  channel.stored = stored;
  channel.extra = extra;
  channel.samples.assign(static_cast<std::size_t>(tracePointCount), 0.0);
  channels.push_back(std::move(channel));
  if (stored) ++storedChannelCount;
  return channelCount++;
}

const KPLSourceChannel* KPLSourceData::FindChannel(std::int32_t id) const {
  const auto it = std::find_if(channels.begin(), channels.end(), [id](const auto& c) { return c.id == id; });
  return it == channels.end() ? nullptr : &*it;
}

const std::vector<double>* KPLSourceData::FindChannelSamples(std::int32_t id) const {
  const KPLSourceChannel* channel = FindChannel(id);
  return channel == nullptr ? nullptr : &channel->samples;
}

std::int16_t KPLSourceData::FindChannelIndex(std::int32_t id) const {
  const KPLSourceChannel* channel = FindChannel(id);
  return channel == nullptr ? std::int16_t{-1} : static_cast<std::int16_t>(channel - channels.data());
}

void KPLSourceData::ClearSelectedPoints() {
  selectedCount = 0;
  selected.clear();
}

void KPLSourceData::PrepareTracePoint(std::vector<double>& /*point*/) {}

std::int16_t KPLSourceData::AddTracePoint(const std::vector<double>& point) {
  if (tracePointCount >= kMaxTracePoints) {
    KPL_REPORT(kModule, KplFormat("More than %d trace points.", kMaxTracePoints));
    return -2;
  }
  if (point.size() != static_cast<std::size_t>(channelCount)) {
    KPL_REPORT(kModule, KplFormat("Invalid point count.\nPoints Size: %d\nTotal channel count: %d",
                                  static_cast<int>(point.size()), channelCount));
    return -1;
  }
  std::vector<double> values = point;
  PrepareTracePoint(values);
  for (std::size_t c = 0; c < channels.size(); ++c) channels[c].samples.push_back(values[c]);
  SetModified(true);
  return tracePointCount++;
}

void KPLSourceData::RemoveTracePoints(std::int32_t start, std::int32_t count) {
  if (start < 0 || start >= tracePointCount) {
    KPL_REPORT(kModule, KplFormat("Invalid start index: %d and/or trace point count: %d.", start, tracePointCount));
    return;
  }
  if (count < 1 || count > tracePointCount - start) {
    KPL_REPORT(kModule, KplFormat("Invalid start index: %d and/or remove count: %d and/or trace point count: %d.",
                                  start, count, tracePointCount));
    return;
  }
  for (KPLSourceChannel& channel : channels) {
    const auto first = channel.samples.begin() + start;
    channel.samples.erase(first, first + count);
  }
  tracePointCount = static_cast<std::int16_t>(tracePointCount - count);
  std::vector<std::int16_t> kept;
  for (std::int16_t i = 0; i < selectedCount; ++i) {
    const std::int16_t index = selected[static_cast<std::size_t>(i)];
    if (index < start) {
      kept.push_back(index);
    } else if (index >= start + count) {
      kept.push_back(static_cast<std::int16_t>(index - count));
    }
  }
  selected = std::move(kept);
  selectedCount = static_cast<std::int16_t>(selected.size());
  SetModified(true);
}

bool KPLSourceData::SelectTracePoint(bool select, std::int32_t index) {
  if (index < 0 || index >= tracePointCount) {
    KPL_REPORT(kModule, KplFormat("Invalid trace point index: %d.", index));
    return false;
  }
  selected.resize(static_cast<std::size_t>(selectedCount));
  const auto it = std::lower_bound(selected.begin(), selected.end(), index);
  const bool present = it != selected.end() && *it == index;
  if (select) {
    if (present) return false;
    selected.insert(it, static_cast<std::int16_t>(index));
    ++selectedCount;
  } else if (present) {
    selected.erase(it);
    --selectedCount;
  }
  SetModified(true);
  return true;
}

bool KPLSourceData::ParseTestSpecificData(const std::uint8_t* /*bytes*/, std::int32_t /*length*/) { return true; }

void KPLSourceData::ParseBlob(const KPLBlobData& blob) {
  const std::int64_t size = blob.GetSize();
  const std::uint8_t* bytes = blob.Lock();
  if (size <= 0 || bytes == nullptr) {
    status = kEmpty;
    return;
  }
  const std::int64_t highest = size - 1;  // offset of the last byte
  auto fail = [this](const std::string& message) {
    KPL_REPORT(kModule, message);
    status = kParseError;
  };

  BlobLayout layout;
  if (const std::string refused = ReadLayout(bytes, size, storedChannelCount, layout); !refused.empty()) {
    fail(refused);
    return;
  }
  if (layout.testDataLength > 0 && !ParseTestSpecificData(bytes + layout.testDataStart, layout.testDataLength)) {
    fail("Invalid parse test specific data.");
    return;
  }

  // Trace points, channel by channel; channels without blob samples get 0.
  const std::int32_t room = kMaxTracePoints - tracePointCount;
  const std::int32_t added = std::min<std::int32_t>(layout.points, room);
  const auto first = static_cast<std::size_t>(tracePointCount);
  const auto count = static_cast<std::size_t>(added);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    std::vector<double>& samples = channels[c].samples;
    if (c >= layout.blocks.size() || static_cast<std::int64_t>(c) >= storedChannelCount) {
      samples.resize(first);
      samples.resize(first + count, 0.0);
    } else {
      AppendSamples(bytes, layout.blocks[c], first, count, samples);
    }
  }
  tracePointCount = static_cast<std::int16_t>(tracePointCount + added);
  if (added > 0) SetModified(true);
  if (added < layout.points) {
    fail(KplFormat("More than %d trace points.", kMaxTracePoints));
    return;
  }

  for (std::int64_t i = 0; i < layout.selectedPoints; ++i) {
    const std::int64_t address = layout.selectedStart + 2 * i;
    if (address + 1 > highest) {
      fail(KplFormat("Invalid selected points.\npSelectedPoints: %ld\nhighestValidAddress: %d", AsLong(address),
                     static_cast<int>(highest)));
      return;
    }
    const std::int16_t index = ReadInt16(bytes + address);
    if (index >= 0 && index < tracePointCount) SelectTracePoint(true, index);
  }

  const std::int64_t end = layout.testDataStart + std::max<std::int64_t>(layout.testDataLength, 0);
  if (layout.testDataStart + layout.testDataLength != highest + 1) {
    fail(KplFormat("Invalid channel point.\nchannelPtr: %ld\nhighestValidAddress: %ld", AsLong(end),
                   AsLong(highest)));
    return;
  }
  status = kParsed;
  SetModified(false);
}

std::int16_t KPLSourceData::FindInRange(std::int32_t start, std::int32_t end, std::int32_t id, double value,
                                        std::int32_t option) const {
  if (option < kFindEqual || option > kFindLastAtOrAbove) {
    KPL_REPORT(kModule, KplFormat("Invalid find option: %d.", option));
    return -1;
  }
  const KPLSourceChannel* channel = FindChannel(id);
  if (channel == nullptr) return -1;
  const std::vector<double>& s = channel->samples;
  // Only trace points that exist are searched.
  start = std::max(start, 0);
  end = std::min(end, static_cast<std::int32_t>(s.size()) - 1);
  if (start > end) return option == kFindMinimum || option == kFindMaximum ? 0 : -1;

  auto at = [&s](std::int32_t i) { return s[static_cast<std::size_t>(i)]; };
  auto forward = [&](auto match) -> std::int16_t {
    for (std::int32_t i = start; i <= end; ++i) {
      if (match(at(i))) return static_cast<std::int16_t>(i);
    }
    return -1;
  };
  auto backward = [&](auto match) -> std::int16_t {
    for (std::int32_t i = end; i >= start; --i) {
      if (match(at(i))) return static_cast<std::int16_t>(i);
    }
    return -1;
  };

  switch (option) {
    case kFindEqual:
      return forward([value](double v) { return v == value; });
    case kFindNearest: {
      double best = FLT_MAX;
      std::int16_t result = -1;
      for (std::int32_t i = start; i <= end; ++i) {
        const double distance = std::fabs(at(i) - value);
        if (distance < best) {
          best = distance;
          result = static_cast<std::int16_t>(i);
        }
      }
      return result;
    }
    case kFindMinimum:
    case kFindMaximum: {
      std::int32_t result = start;
      for (std::int32_t i = start + 1; i <= end; ++i) {
        if (option == kFindMinimum ? at(i) < at(result) : at(i) > at(result)) result = i;
      }
      return static_cast<std::int16_t>(result);
    }
    case kFindBelow:
      return forward([value](double v) { return v < value; });
    case kFindAtOrBelow:
      return forward([value](double v) { return v <= value; });
    case kFindAbove:
      return forward([value](double v) { return v > value; });
    case kFindAtOrAbove:
      return forward([value](double v) { return v >= value; });
    case kFindLastBelow:
      return backward([value](double v) { return v < value; });
    case kFindLastAtOrBelow:
      return backward([value](double v) { return v <= value; });
    case kFindLastAbove:
      return backward([value](double v) { return v > value; });
    default:
      return backward([value](double v) { return v >= value; });
  }
}

std::int16_t KPLSourceData::Find(std::int32_t id, double value, std::int32_t option) const {
  return FindInRange(0, tracePointCount - 1, id, value, option);
}

double KPLSourceData::GetValue(std::int32_t id, std::int32_t index) const {
  const KPLSourceChannel* channel = FindChannel(id);
  if (channel == nullptr) return 0.0;
  if (index < 0 || static_cast<std::size_t>(index) >= channel->samples.size()) {
    KPL_REPORT(kModule, KplFormat("Invalid trace point index: %d.", index));
    return 0.0;
  }
  return channel->samples[static_cast<std::size_t>(index)];
}

double KPLSourceData::GetExtreme(std::int32_t id, std::int32_t option, std::int16_t& outIndex) const {
  outIndex = Find(id, 0.0, option);
  const KPLSourceChannel* channel = FindChannel(id);
  if (channel == nullptr || outIndex < 0 || static_cast<std::size_t>(outIndex) >= channel->samples.size()) {
    return 0.0;
  }
  return channel->samples[static_cast<std::size_t>(outIndex)];
}

std::int16_t KPLSourceData::FindLocalExtreme(std::int32_t id, std::int32_t start, double tolerance, bool forward,
                                             bool maximum) const {
  const KPLSourceChannel* channel = FindChannel(id);
  if (channel == nullptr || start < 0 || start >= tracePointCount ||
      static_cast<std::size_t>(start) >= channel->samples.size()) {
    return -1;
  }
  const std::vector<double>& s = channel->samples;
  // Work on the negated curve for a maximum, so one walk serves both.
  const double sign = maximum ? -1.0 : 1.0;
  double extreme = sign * s[static_cast<std::size_t>(start)];
  std::int32_t result = start;
  const std::int32_t step = forward ? 1 : -1;
  const auto last = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = start + step; i >= 0 && i < last; i += step) {
    const double v = sign * s[static_cast<std::size_t>(i)];
    if (v < extreme || (!forward && v == extreme)) {
      extreme = v;
      result = i;
    } else if (v - extreme > tolerance) {
      break;
    }
  }
  return static_cast<std::int16_t>(result);
}

std::int16_t KPLSourceData::FindLocalMinimum(std::int32_t id, std::int32_t start, double tolerance,
                                             bool forward) const {
  return FindLocalExtreme(id, start, tolerance, forward, false);
}

std::int16_t KPLSourceData::FindLocalMaximum(std::int32_t id, std::int32_t start, double tolerance,
                                             bool forward) const {
  return FindLocalExtreme(id, start, tolerance, forward, true);
}

double KPLSourceData::ZeroChannel(std::int32_t id) {
  const auto it = std::find_if(channels.begin(), channels.end(), [id](const auto& c) { return c.id == id; });
  if (it == channels.end() || !it->stored || it->samples.empty()) return 0.0;
  double minimum = FLT_MAX;
  for (double v : it->samples) minimum = std::min(minimum, v);
  const double offset = -minimum;
  for (double& v : it->samples) v += offset;
  SetModified(true);
  return offset;
}

std::string KPLSourceData::DumpToText() const {
  KPLSigTesterTable table("SourceData", channelCount);
  for (std::int16_t i = 0; i < selectedCount; ++i) table.MarkRow(selected[static_cast<std::size_t>(i)]);
  for (int j = 0; j < table.ColumnCount(); ++j) {
    const KPLSourceChannel& channel = channels[static_cast<std::size_t>(j)];
    KPLSigTesterTable::Column& column = table.GetColumn(j);
    int digits = 0;
    for (int r = channel.resolution; r > 9; r /= 10) ++digits;
    column.id = j;
    column.width = 12;
    column.precision = digits;
    column.format = channel.id == kChannelTime ? 't' : 'f';
    column.name = ChannelName(channel.id);
    column.values = channel.samples;
  }
  return table.Format();
}

bool KPLSourceData::DumpToFile(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const std::string text = DumpToText();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // A full disk shows only when the buffer is flushed on closing.
  return std::fclose(file) == 0 && written;
}
