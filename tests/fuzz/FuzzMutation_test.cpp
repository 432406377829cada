// Every fuzz entry point on thousands of deterministic mutations of valid
// inputs: the parsers must neither crash nor trip a sanitizer, whatever the
// bytes. The fuzz programs (KPL_FUZZ=ON) search further; this keeps CI honest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"
#include "fuzz/FuzzTargets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Entry = std::function<int(const std::uint8_t*, std::size_t)>;

// KPL_FUZZ_MUTATIONS=N runs a longer sequence (the first 4000 are the same).
int Mutations() {
  const char* text = std::getenv("KPL_FUZZ_MUTATIONS");
  const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 ? static_cast<int>(std::min<long>(n, 1L << 30)) : 4000;
}

Bytes ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KPL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A small deterministic generator (the same sequence on every platform).
class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : state(seed) {}

  std::uint32_t Next(std::uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return bound == 0 ? 0 : static_cast<std::uint32_t>((state >> 33) % bound);
  }

  Bytes Mutate(const Bytes& seed) {
    Bytes b = seed;
    static const std::uint8_t kBytes[] = {0, 0xFF, 0x7F, 0x80, '\r', '\n', ' ', '-', '9', '"', '{', '}', ',', 0xFE};
    static const std::int32_t kInts[] = {0, -1, 1, 10, 24, 32767, -32768, 32768, 65535, 0x7FFFFFFF, -2147483647 - 1};
    const std::uint32_t edits = 1 + Next(4);
    for (std::uint32_t e = 0; e < edits; ++e) {
      const auto size = static_cast<std::uint32_t>(b.size());
      const std::uint32_t at = Next(size + 1);
      switch (Next(8)) {
        case 0:
          if (at < size) b[at] ^= static_cast<std::uint8_t>(1u << Next(8));
          break;
        case 1:
          if (at < size) b[at] = static_cast<std::uint8_t>(Next(256));
          break;
        case 2:
          if (at < size) b[at] = kBytes[Next(sizeof kBytes)];
          break;
        case 3:
          b.insert(b.begin() + at, static_cast<std::uint8_t>(Next(256)));
          break;
        case 4:
          if (at < size) b.erase(b.begin() + at, b.begin() + at + 1 + Next(std::min<std::uint32_t>(16, size - at)));
          break;
        case 5:  // repeat a stretch
          if (at < size) {
            const std::uint32_t n = 1 + Next(std::min<std::uint32_t>(32, size - at));
            const Bytes piece(b.begin() + at, b.begin() + at + n);
            b.insert(b.begin() + Next(size + 1), piece.begin(), piece.end());
          }
          break;
        case 6:
          b.resize(at);
          break;
        default: {  // a little-endian integer of 2 or 4 bytes
          const std::int32_t v = kInts[Next(sizeof kInts / sizeof kInts[0])];
          const std::uint32_t width = Next(2) == 0 ? 2 : 4;
          for (std::uint32_t i = 0; i < width && at + i < size; ++i) {
            b[at + i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
          }
        }
      }
    }
    return b;
  }

 private:
  std::uint64_t state;
};

void Drive(const Entry& entry, const std::vector<Bytes>& seeds, std::uint64_t seed) {
  ASSERT_FALSE(seeds.empty());
  for (const Bytes& s : seeds) {
    ASSERT_FALSE(s.empty());
    entry(s.data(), s.size());
  }
  Mutator mutator(seed);
  const int mutations = Mutations();
  for (int i = 0; i < mutations; ++i) {
    const Bytes input = mutator.Mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
    entry(input.data(), input.size());
  }
}

std::vector<Bytes> BlobSeeds() {
  KPLVolumeTimeFlowSourceData data;
  for (int i = 0; i < 40; ++i) data.AddTracePoint({0.1 * i, 0.01 * i, 8.0 - 0.2 * i});
  data.SelectTracePoint(true, 5);
  data.SelectTracePoint(true, 30);
  KPLVolumeTimeSourceData two;
  for (int i = 0; i < 12; ++i) two.AddTracePoint({-0.5 * i, 200.0 * i});
  return {KPLSourceBlobWriter::Write(data, KPLSourceBlobWriter::DefaultFormats(data), {1, 2, 3, 4}),
          KPLSourceBlobWriter::Write(two), ReadSource("data/examples/curves/forced-expiration.blob")};
}

TEST(FuzzMutation, Blob) { Drive(kplfuzz::FuzzBlob, BlobSeeds(), 1); }

TEST(FuzzMutation, GraphText) {
  // With ranges that overflow a difference and that the spacing of doubles resolves in one step.
  Drive(kplfuzz::FuzzGraphText,
        {ReadSource("data/examples/graphs/normal-range.txt"), ReadSource("data/examples/graphs/flow-volume.txt"),
         FromText("M -9e307 0\r\nL 9e307 1\r\nP\r\n"), FromText("M 0.3 0\r\nL 0.30000000000000004 1\r\nP\r\n")},
        2);
}

TEST(FuzzMutation, SplineTable) {
  // The first rows of the GLI 2012 table, behind the byte that picks age, sex and kind.
  const Bytes table = ReadSource("data/Cfg/GLI2012.cfg");
  std::size_t end = 0;
  for (int lines = 0; lines < 40 && end < table.size(); ++end) {
    if (table[end] == '\n') ++lines;
  }
  Bytes young = {0x01};
  young.insert(young.end(), table.begin(), table.begin() + static_cast<std::ptrdiff_t>(end));
  Bytes female = young;
  female[0] = 0x22;
  Drive(kplfuzz::FuzzSplineTable, {young, female}, 3);
}

TEST(FuzzMutation, Formula) {
  Drive(kplfuzz::FuzzFormula,
        {FromText("((0.0443*170.000000-0.026*45.000000-2.89) *1.00) *1.0"),
         FromText("=EXP(-10.3+2.2*LN(170)+0.2*LN(45))*(1+0.1)^2"), FromText("IF(3>2,SQRT(ABS(-4)),1/0)")},
        4);
}

TEST(FuzzMutation, VisitJson) {
  Drive(kplfuzz::FuzzVisitJson,
        {ReadSource("data/examples/adult-male.json"), ReadSource("data/examples/dlco-pleth.json")}, 5);
}

TEST(FuzzMutation, StoreJson) {
  Drive(kplfuzz::FuzzStoreJson, {ReadSource("data/store/variables-gx.json")}, 6);
}

}  // namespace
