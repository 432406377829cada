// KPLSourceBlobWriter: writes a source-data object as a version-10 blob, the
// format KPLSourceData::ParseBlob reads, so that blobs round-trip.
#pragma once

#include <cstdint>
#include <vector>

#include "KPLDomainObjects/KPLSourceData.h"

class KPLSourceBlobWriter {
 public:
  // How one channel is stored: its id byte, the divisor the reader divides
  // by (0: none) and the sample width (0: int16, 1: int32).
  struct ChannelFormat {
    std::uint8_t id = 0;
    std::int16_t divisor = 0;
    std::uint8_t width = 0;
  };

  // The formats of the stored channels of `data`, in order: divisor = the
  // channel's resolution, and the narrowest width that holds every sample.
  [[nodiscard]] static std::vector<ChannelFormat> DefaultFormats(const KPLSourceData& data);

  // The blob: for each format the channel with its id (samples × divisor,
  // rounded to the nearest integer), the selected points and the
  // test-specific bytes. Empty (reported) when a sample does not fit its
  // width, no channel has a format's id or there are more formats than
  // channels.
  [[nodiscard]] static std::vector<std::uint8_t> Write(const KPLSourceData& data,
                                                       const std::vector<ChannelFormat>& formats,
                                                       const std::vector<std::uint8_t>& testSpecificData = {});
  // Write with DefaultFormats.
  [[nodiscard]] static std::vector<std::uint8_t> Write(const KPLSourceData& data);

  // Little-endian stores into a byte buffer (for building blobs by hand).
  static void PutInt16(std::vector<std::uint8_t>& out, std::size_t offset, std::int16_t value);
  static void PutInt32(std::vector<std::uint8_t>& out, std::size_t offset, std::int32_t value);
};
