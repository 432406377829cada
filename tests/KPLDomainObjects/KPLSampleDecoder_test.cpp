// Sample decoder: every kernel gives exactly what a division gives (bit for
// bit, signed zeros included): all 16-bit samples over a table of divisors,
// random and extreme 32-bit samples, tails and unaligned bytes.
#include "KPLDomainObjects/KPLSampleDecoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Kernel = KPLSampleDecoder::Kernel;

constexpr std::int16_t kDivisors[] = {0,    1,     -1,   2,    -2,    3,     7,     10,    -10,   200,
                                      1000, -1000, 4096, 9999, 12345, 32767, -32767, -32768, 16385};

// Little-endian bytes of `values`, after `offset` leading bytes.
template <typename Int>
std::vector<std::uint8_t> Bytes(const std::vector<Int>& values, std::size_t offset) {
  std::vector<std::uint8_t> bytes(offset);
  for (const Int value : values) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    for (std::size_t k = 0; k < sizeof(Int); ++k) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  return bytes;
}

template <typename Int>
void ExpectDivided(const std::vector<Int>& values, std::int16_t divisor, Kernel kernel, std::size_t offset) {
  const std::vector<std::uint8_t> bytes = Bytes(values, offset);
  std::vector<double> out(values.size() + 1, 99.0);
  KPLSampleDecoder::Decode(bytes.data() + offset, values.size(), sizeof(Int) == 2 ? 0 : 1, divisor, out.data(), kernel);
  int wrong = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    const double expected = divisor == 0 ? x : x / divisor;
    if (std::bit_cast<std::uint64_t>(out[i]) != std::bit_cast<std::uint64_t>(expected) && ++wrong <= 3) {
      ADD_FAILURE() << values[i] << " / " << divisor << ": " << out[i] << ", not " << expected;
    }
  }
  EXPECT_EQ(out.back(), 99.0) << "written past the end";
}

TEST(SampleDecoder, EverySixteenBitSampleDividesExactly) {
  std::vector<std::int16_t> all;
  for (int x = std::numeric_limits<std::int16_t>::min(); x <= std::numeric_limits<std::int16_t>::max(); ++x) {
    all.push_back(static_cast<std::int16_t>(x));
  }
  for (const Kernel kernel : {Kernel::kPortable, Kernel::kBest}) {
    for (const std::int16_t divisor : kDivisors) {
      SCOPED_TRACE(static_cast<int>(kernel));
      ExpectDivided(all, divisor, kernel, 0);
    }
  }
}

TEST(SampleDecoder, ThirtyTwoBitSamplesTailsAndUnalignedBytes) {
  std::mt19937_64 rng(42);
  std::vector<std::int32_t> values = {0, 1, -1, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
  for (int i = 0; i < 4000; ++i) values.push_back(static_cast<std::int32_t>(rng()));
  for (const Kernel kernel : {Kernel::kPortable, Kernel::kBest}) {
    SCOPED_TRACE(static_cast<int>(kernel));
    for (const std::int16_t divisor : kDivisors) {
      // Near multiples of the divisor: quotients close to integers.
      std::vector<std::int32_t> near = values;
      for (int k = -2000; k < 2000; ++k) near.push_back(static_cast<std::int32_t>(std::int64_t{k} * 30 * divisor + k % 3));
      ExpectDivided(near, divisor, kernel, 0);
    }
    for (std::size_t count = 0; count < 11; ++count) {
      for (const std::size_t offset : {0, 1, 3}) {
        ExpectDivided(std::vector<std::int32_t>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count)),
                      -7, kernel, offset);
        ExpectDivided(std::vector<std::int16_t>(count, -12345), 1000, kernel, offset);
        ExpectDivided(std::vector<std::int16_t>(count, 0), -3, kernel, offset);
      }
    }
  }
}

}  // namespace
