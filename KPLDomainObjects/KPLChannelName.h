// ChannelName: the display name of a recorded channel id.
#pragma once

#include <cstdint>
#include <string>

// Raw input channels (bit 0x4000) are "InChanNN"; ids 1 to 242 have fixed
// names; any other id is "Chan<id>".
[[nodiscard]] std::string ChannelName(std::int32_t id);

// Channel ids the source-data kinds use.
inline constexpr std::int32_t kChannelTime = 1;
inline constexpr std::int32_t kChannelVolume = 2;
inline constexpr std::int32_t kChannelFlow = 3;
