/*
 * Checks that ReadVersionBlock finds this program's own .kpl_version section and that
 * QueryVersionValue looks up values by key. It then damages copies of the program file in the ELF
 * header, the section headers and the block itself. Each damaged copy, and a missing file, must
 * read as no block, while an undamaged copy still reads.
 */
#include "KPLPlatform/VersionInfo.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/TempDir.h"

namespace {

// This test program carries a block of its own.
[[gnu::used, gnu::section(".kpl_version")]] constexpr char kOwnBlock[] =
    "KPLVERSION\0"
    "\\StringFileInfo\\040904b0\\ProductName\0" "Test Product\0"
    "\\StringFileInfo\\040904b0\\Comments\0" "";

}  // namespace

namespace kpl::platform {
namespace {

using kpl::testing::TempDir;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VersionInfo, ReadsTheBlockOfTheRunningProgram) {
  const auto block = ReadVersionBlock(kOwnProgramFile);
  ASSERT_TRUE(block);
  // The block is the whole array, its final null included.
  EXPECT_EQ(block->size(), sizeof kOwnBlock);
  EXPECT_EQ(QueryVersionValue(*block, "\\StringFileInfo\\040904b0\\ProductName"), "Test Product");
  EXPECT_EQ(QueryVersionValue(*block, "\\StringFileInfo\\040904b0\\Comments"), "");
  EXPECT_EQ(QueryVersionValue(*block, "\\StringFileInfo\\040904b0\\CompanyName"), std::nullopt);
  // A value text matches no key, so lookups match keys only.
  EXPECT_EQ(QueryVersionValue(*block, "Test Product"), std::nullopt) << "values are not paths";
}

// Damages a copy of this program; the reader must answer nothing, not crash.
TEST(VersionInfo, DamagedFilesReadAsNoBlock) {
  const std::vector<char> original = ReadAll(kOwnProgramFile);
  ASSERT_GE(original.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, original.data(), sizeof header);
  // The damage offsets below come from the Elf64 structs, so only 64-bit little-endian files are
  // handled.
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64) << "the cases below are written for 64-bit ELF";
  ASSERT_EQ(header.e_ident[EI_DATA], ELFDATA2LSB);

  // The section header of the block, found with the system's ELF types.
  auto sectionAt = [&](std::size_t i) {
    // Copies the i-th section header out of the file image at e_shoff.
    Elf64_Shdr section;
    std::memcpy(&section, original.data() + header.e_shoff + i * sizeof section, sizeof section);
    return section;
  };
  // The section-name string table, whose offsets sh_name indexes.
  const Elf64_Shdr names = sectionAt(header.e_shstrndx);
  std::size_t blockIndex = 0;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    if (std::strcmp(original.data() + names.sh_offset + sectionAt(i).sh_name, ".kpl_version") == 0) blockIndex = i;
  }
  // Index 0 is the null section, so 0 means .kpl_version was not found.
  ASSERT_NE(blockIndex, 0u);
  // The file offset of the block's own section header, which the damage cases patch field by
  // field.
  const std::size_t blockHeader = header.e_shoff + blockIndex * sizeof(Elf64_Shdr);
  const Elf64_Shdr block = sectionAt(blockIndex);

  using Bytes = std::vector<char>;
  // Overwrites sizeof value bytes at the given offset with the raw bytes of value.
  auto put = [](Bytes& bytes, std::size_t at, auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
  // Each case damages one field or byte of a fresh copy. "block size wraps" sets the size to all
  // ones, so offset plus size overflows. "block too large" sets it to 1 << 20 (1048576) bytes.
  // "last value not ended" overwrites the block's final null.
  const struct {
    const char* label;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }},
      {"not ELF", [](Bytes& b) { b[1] = 'X'; }},
      {"unknown class", [](Bytes& b) { b[EI_CLASS] = 7; }},
      {"cut inside the section headers", [&](Bytes& b) { b.resize(header.e_shoff + 10); }},
      {"section headers past the end", [&](Bytes& b) { put(b, offsetof(Elf64_Ehdr, e_shoff), Elf64_Off(b.size() - 8)); }},
      {"section headers at a huge offset", [&](Bytes& b) { put(b, offsetof(Elf64_Ehdr, e_shoff), ~Elf64_Off(0) - 4); }},
      {"short section header entries", [&](Bytes& b) { put(b, offsetof(Elf64_Ehdr, e_shentsize), Elf64_Half(12)); }},
      {"no sections", [&](Bytes& b) { put(b, offsetof(Elf64_Ehdr, e_shnum), Elf64_Half(0)); }},
      {"name table out of range", [&](Bytes& b) { put(b, offsetof(Elf64_Ehdr, e_shstrndx), header.e_shnum); }},
      {"block name out of range", [&](Bytes& b) { put(b, blockHeader + offsetof(Elf64_Shdr, sh_name), Elf64_Word(~0u)); }},
      {"block past the end", [&](Bytes& b) { put(b, blockHeader + offsetof(Elf64_Shdr, sh_offset), Elf64_Off(b.size() - 4)); }},
      {"block size wraps", [&](Bytes& b) { put(b, blockHeader + offsetof(Elf64_Shdr, sh_size), ~Elf64_Xword(0)); }},
      {"block too large", [&](Bytes& b) { put(b, blockHeader + offsetof(Elf64_Shdr, sh_size), Elf64_Xword(1) << 20); }},
      {"block without content", [&](Bytes& b) { put(b, blockHeader + offsetof(Elf64_Shdr, sh_type), Elf64_Word(SHT_NOBITS)); }},
      {"block marker changed", [&](Bytes& b) { b[block.sh_offset] = 'k'; }},
      {"last value not ended", [&](Bytes& b) { b[block.sh_offset + block.sh_size - 1] = 'x'; }},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Bytes damaged = original;
    c.damage(damaged);
    // Every case reuses one path, and the write truncates it, so no earlier damage carries over.
    const std::string path = dir.File("damaged");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
    EXPECT_FALSE(ReadVersionBlock(path)) << c.label;
  }
  EXPECT_FALSE(ReadVersionBlock(dir.File("missing")));
  const std::string copy = dir.File("copy");
  std::ofstream(copy, std::ios::binary).write(original.data(), static_cast<std::streamsize>(original.size()));
  // The undamaged copy reads, so the failures above come from the damage and not from reading a
  // copy.
  EXPECT_TRUE(ReadVersionBlock(copy)) << "an undamaged copy reads";
}

}  // namespace
}  // namespace kpl::platform
