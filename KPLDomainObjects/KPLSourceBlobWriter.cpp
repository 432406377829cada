#include "KPLDomainObjects/KPLSourceBlobWriter.h"

#include <cmath>
#include <limits>
#include <optional>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLSourceBlobWriter";

// The stored integer of a sample, when it fits the width.
std::optional<std::int64_t> StoredValue(double sample, std::int16_t divisor, std::uint8_t width) {
  const double scaled = std::round(divisor != 0 ? sample * divisor : sample);
  const double low = width == 0 ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int32_t>::min();
  const double high = width == 0 ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int32_t>::max();
  if (!(scaled >= low && scaled <= high)) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

// The channel a format stores: the first stored one with its id, else the
// first unstored one; null when none has it.
const KPLSourceChannel* ChannelOf(const std::vector<KPLSourceChannel>& channels, std::uint8_t id) {
  const KPLSourceChannel* unstored = nullptr;
  for (const KPLSourceChannel& channel : channels) {
    if ((channel.id & 0xFF) != id) continue;
    if (channel.stored) return &channel;
    if (unstored == nullptr) unstored = &channel;
  }
  return unstored;
}

}  // namespace

void KPLSourceBlobWriter::PutInt16(std::vector<std::uint8_t>& out, std::size_t offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  out.at(offset) = static_cast<std::uint8_t>(u & 0xFF);
  out.at(offset + 1) = static_cast<std::uint8_t>(u >> 8);
}

void KPLSourceBlobWriter::PutInt32(std::vector<std::uint8_t>& out, std::size_t offset, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) out.at(offset + i) = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

std::vector<KPLSourceBlobWriter::ChannelFormat> KPLSourceBlobWriter::DefaultFormats(const KPLSourceData& data) {
  std::vector<ChannelFormat> formats;
  for (const KPLSourceChannel& channel : data.GetChannels()) {
    if (!channel.stored) continue;
    ChannelFormat format;
    format.id = static_cast<std::uint8_t>(channel.id & 0xFF);
    format.divisor = channel.resolution;
    for (double sample : channel.samples) {
      if (!StoredValue(sample, format.divisor, 0)) format.width = 1;
    }
    formats.push_back(format);
  }
  return formats;
}

std::vector<std::uint8_t> KPLSourceBlobWriter::Write(const KPLSourceData& data) {
  return Write(data, DefaultFormats(data));
}

std::vector<std::uint8_t> KPLSourceBlobWriter::Write(const KPLSourceData& data,
                                                     const std::vector<ChannelFormat>& formats,
                                                     const std::vector<std::uint8_t>& testSpecificData) {
  const auto& channels = data.GetChannels();
  if (formats.size() > channels.size()) {
    KPL_REPORT(kModule, KplFormat("More channel formats (%zu) than channels (%zu).", formats.size(), channels.size()));
    return {};
  }
  std::vector<const KPLSourceChannel*> sources;
  for (const ChannelFormat& format : formats) {
    sources.push_back(ChannelOf(channels, format.id));
    if (sources.back() == nullptr) {
      KPL_REPORT(kModule, KplFormat("No channel with id %d.", format.id));
      return {};
    }
  }
  const auto points = static_cast<std::size_t>(data.GetTracePointCount());
  const auto selectedCount = static_cast<std::size_t>(data.GetSelectedCount());
  std::size_t size = KPLSourceData::kBlobHeaderSize;
  for (const ChannelFormat& format : formats) {
    size += KPLSourceData::kChannelDescriptorSize + (format.width == 0 ? 2 : 4) * points;
  }
  size += 2 * selectedCount + testSpecificData.size();
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    KPL_REPORT(kModule, KplFormat("Blob too large: %zu bytes.", size));
    return {};
  }

  std::vector<std::uint8_t> out(size, 0);
  PutInt32(out, 0, KPLSourceData::kBlobVersion);
  PutInt32(out, 4, static_cast<std::int32_t>(size));
  PutInt16(out, 8, static_cast<std::int16_t>(formats.size()));
  PutInt16(out, 10, data.GetTracePointCount());
  PutInt16(out, 12, data.GetSelectedCount());
  PutInt32(out, 16, static_cast<std::int32_t>(testSpecificData.size()));
  std::size_t offset = KPLSourceData::kBlobHeaderSize;
  for (std::size_t c = 0; c < formats.size(); ++c) {
    const ChannelFormat& format = formats[c];
    out[offset] = format.id;
    PutInt16(out, offset + 2, format.divisor);
    out[offset + 4] = format.width;
    offset += KPLSourceData::kChannelDescriptorSize;
    const std::vector<double>& samples = sources[c]->samples;
    for (std::size_t t = 0; t < points; ++t) {
      const double sample = t < samples.size() ? samples[t] : 0.0;
      const auto value = StoredValue(sample, format.divisor, format.width);
      if (!value) {
        KPL_REPORT(kModule, KplFormat("Sample %g of channel %d does not fit %d bits.", sample, sources[c]->id,
                                      format.width == 0 ? 16 : 32));
        return {};
      }
      if (format.width == 0) {
        PutInt16(out, offset, static_cast<std::int16_t>(*value));
        offset += 2;
      } else {
        PutInt32(out, offset, static_cast<std::int32_t>(*value));
        offset += 4;
      }
    }
  }
  for (std::size_t i = 0; i < selectedCount; ++i) {
    PutInt16(out, offset, data.GetSelected()[i]);
    offset += 2;
  }
  std::copy(testSpecificData.begin(), testSpecificData.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}
