// The version-information block of a program file, and the queries of its
// values.
//
// The build stores the block in the ELF section ".kpl_version" of the program:
// the marker "KPLVERSION" and then pairs of a value path (such as
// "\StringFileInfo\040904b0\ProductName") and its text, each ended by a NUL
// byte. Reading parses the file's ELF headers with bounds checks; a missing,
// damaged or oversized block reads as nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kpl::platform {

inline constexpr char kVersionSectionName[] = ".kpl_version";
inline constexpr char kVersionBlockMarker[] = "KPLVERSION";
// The running program's own file.
inline constexpr char kOwnProgramFile[] = "/proc/self/exe";

// The version block of `file`, checked for its form; nothing when the file
// cannot be read, is not ELF, or has no sound block.
[[nodiscard]] std::optional<std::vector<char>> ReadVersionBlock(const std::string& file);

// Whether `block` has the form above.
[[nodiscard]] bool IsVersionBlock(std::span<const char> block);

// The text stored under `path` in a block; nothing when it has no such value.
[[nodiscard]] std::optional<std::string> QueryVersionValue(std::span<const char> block, std::string_view path);

}  // namespace kpl::platform
