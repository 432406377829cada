#include "KPLPlatform/VersionInfo.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace kpl::platform {
namespace {

constexpr std::uint64_t kMaxBlockSize = 64 * 1024;
constexpr std::uint64_t kMaxSectionNames = 1024 * 1024;

// A file read at offsets; every read checks that the range lies inside it.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : in_(path, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    if (end > 0) size_ = static_cast<std::uint64_t>(end);
  }
  [[nodiscard]] bool Read(std::uint64_t offset, std::uint64_t length, std::vector<unsigned char>& out) {
    if (!in_ || offset > size_ || length > size_ - offset) return false;
    out.resize(length);
    in_.seekg(static_cast<std::streamoff>(offset));
    if (length == 0) return true;
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length)));
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Fields of an ELF structure held in `bytes`, in the file's byte order.
class Fields {
 public:
  Fields(const std::vector<unsigned char>& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}
  // An unsigned field of `width` bytes at `offset`; callers keep offset + width in range.
  [[nodiscard]] std::uint64_t At(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t index = bigEndian_ ? offset + i : offset + width - 1 - i;
      value = (value << 8) | bytes_[index];
    }
    return value;
  }

 private:
  const std::vector<unsigned char>& bytes_;
  bool bigEndian_;
};

struct Section {
  std::uint64_t name = 0;
  std::uint64_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

constexpr std::uint64_t kNoBits = 8;  // a section without file content

}  // namespace

std::optional<std::vector<char>> ReadVersionBlock(const std::string& file) {
  FileReader reader(file);
  std::vector<unsigned char> header;
  if (!reader.Read(0, 64, header) && !reader.Read(0, 52, header)) return std::nullopt;
  if (std::memcmp(header.data(), "\x7F" "ELF", 4) != 0) return std::nullopt;
  const bool wide = header[4] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return std::nullopt;
  if (wide && header.size() < 64) return std::nullopt;
  const Fields elf(header, header[5] == 2);

  // Where the section headers are, and which one holds the section names.
  const std::uint64_t tableOffset = wide ? elf.At(0x28, 8) : elf.At(0x20, 4);
  const std::uint64_t entrySize = wide ? elf.At(0x3A, 2) : elf.At(0x2E, 2);
  const std::uint64_t count = wide ? elf.At(0x3C, 2) : elf.At(0x30, 2);
  const std::uint64_t namesIndex = wide ? elf.At(0x3E, 2) : elf.At(0x32, 2);
  const std::uint64_t minimumEntry = wide ? 64 : 40;
  if (count == 0 || entrySize < minimumEntry || namesIndex >= count) return std::nullopt;

  std::vector<unsigned char> table;
  if (!reader.Read(tableOffset, count * entrySize, table)) return std::nullopt;
  const Fields fields(table, header[5] == 2);
  auto sectionAt = [&](std::uint64_t index) {
    const std::size_t base = static_cast<std::size_t>(index * entrySize);
    Section s;
    s.name = fields.At(base, 4);
    s.type = fields.At(base + 4, 4);
    s.offset = wide ? fields.At(base + 0x18, 8) : fields.At(base + 0x10, 4);
    s.size = wide ? fields.At(base + 0x20, 8) : fields.At(base + 0x14, 4);
    return s;
  };

  const Section namesSection = sectionAt(namesIndex);
  if (namesSection.type == kNoBits || namesSection.size > kMaxSectionNames) return std::nullopt;
  std::vector<unsigned char> names;
  if (!reader.Read(namesSection.offset, namesSection.size, names)) return std::nullopt;
  const std::string_view wanted(kVersionSectionName, sizeof kVersionSectionName);  // with its NUL

  for (std::uint64_t i = 0; i < count; ++i) {
    const Section section = sectionAt(i);
    if (section.name >= names.size() || names.size() - section.name < wanted.size()) continue;
    if (std::memcmp(names.data() + section.name, wanted.data(), wanted.size()) != 0) continue;
    if (section.type == kNoBits || section.size > kMaxBlockSize) return std::nullopt;
    std::vector<unsigned char> bytes;
    if (!reader.Read(section.offset, section.size, bytes)) return std::nullopt;
    std::vector<char> block(bytes.begin(), bytes.end());
    if (!IsVersionBlock(block)) return std::nullopt;
    return block;
  }
  return std::nullopt;
}

bool IsVersionBlock(std::span<const char> block) {
  const std::string_view marker(kVersionBlockMarker, sizeof kVersionBlockMarker);  // with its NUL
  if (block.size() < marker.size() || std::string_view(block.data(), marker.size()) != marker) return false;
  // Then whole NUL-ended strings, in pairs.
  std::size_t strings = 0;
  std::size_t start = marker.size();
  for (std::size_t i = start; i < block.size(); ++i) {
    if (block[i] == '\0') ++strings, start = i + 1;
  }
  return start == block.size() && strings % 2 == 0;
}

std::optional<std::string> QueryVersionValue(std::span<const char> block, std::string_view path) {
  if (!IsVersionBlock(block)) return std::nullopt;
  std::size_t at = sizeof kVersionBlockMarker;
  while (at < block.size()) {
    const std::string_view key(block.data() + at);
    const std::size_t valueAt = at + key.size() + 1;
    const std::string_view value(block.data() + valueAt);
    if (key == path) return std::string(value);
    at = valueAt + value.size() + 1;
  }
  return std::nullopt;
}

}  // namespace kpl::platform
