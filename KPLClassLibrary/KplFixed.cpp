/*
 * Prints a finite double as printf's "%.Nf" would. KplFixedDigits splits the double into an
 * integer significand m and a binary exponent e. It multiplies m by 10^decimals in 128-bit
 * arithmetic, shifts by e, and rounds the dropped bits half to even, giving one integer that holds
 * every digit. KplWriteFixed prints that integer's whole part and its zero-padded fraction. Both
 * index kPowersOf10, which has 16 entries, so decimals stays within 0 to 15.
 */
#include "KPLClassLibrary/KplFixed.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace {

constexpr std::uint64_t kPowersOf10[] = {1,           10,           100,           1000,
                                         10000,       100000,       1000000,       10000000,
                                         100000000,   1000000000,   10000000000,   100000000000,
                                         1000000000000, 10000000000000, 100000000000000,
                                         1000000000000000};

}  // namespace

// Does no range check of its own, so callers keep decimals within 0 to 15.
std::uint64_t KplPowerOf10(int decimals) { return kPowersOf10[static_cast<std::size_t>(decimals)]; }

std::optional<std::uint64_t> KplFixedDigits(double value, int decimals) {
  __extension__ using Wide = unsigned __int128;
  // Results above this bound are refused at the end, even when the 128-bit value holds them
  // exactly.
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  if (!std::isfinite(value) || decimals < 0 || decimals > 15) return std::nullopt;
  // |value| = m * 2^e exactly; the decimal digits are m * 10^decimals * 2^e.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // Splits the bits into exponent and fraction. Example: 2.5 has biased exponent 1024, so m =
  // 5·2^50 with the implicit bit and e = -51, and m·2^-51 = 2.5.
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) m |= std::uint64_t{1} << 52;
  // Subnormals (biased 0) have no implicit bit and use the exponent of biased 1.
  const int e = (biased != 0 ? biased : 1) - 1075;
  Wide digits = static_cast<Wide>(m) * kPowersOf10[static_cast<std::size_t>(decimals)];
  if (e >= 0) {
    // Shifts of more than 64 are refused outright. Otherwise a shift back that loses bits shows
    // the 128-bit product overflowed.
    if (e > 64 || (digits << e) >> e != digits) return std::nullopt;
    digits <<= e;
  } else if (-e >= 127) {
    digits = 0;  // below half a unit of the last decimal: m * 10^15 < 2^103
  } else {
    const int shift = -e;
    const Wide kept = digits >> shift;
    const Wide rest = digits - (kept << shift);
    const Wide half = Wide{1} << (shift - 1);
    // Rounds half to even. Example: 2.5 with 0 decimals gives kept 2 and rest equal to half, and 2
    // is even, so the result is 2. For 1.5 kept is 1, which is odd, so the result is 2.
    digits = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
  }
  if (digits > kExact) return std::nullopt;
  return static_cast<std::uint64_t>(digits);
}

char* KplWriteFixed(char* out, double value, int decimals) {
  const std::optional<std::uint64_t> digits = KplFixedDigits(value, decimals);
  if (!digits) return nullptr;
  // The sign of the value (also of one that rounds to 0), the whole part,
  // the decimals.
  if (std::signbit(value)) *out++ = '-';
  const std::uint64_t scale = kPowersOf10[static_cast<std::size_t>(decimals)];
  // The whole part is at most 2^53, so it fits well within 20 characters.
  out = std::to_chars(out, out + 20, *digits / scale).ptr;
  if (decimals > 0) {
    *out++ = '.';
    std::uint64_t fraction = *digits % scale;
    // The fraction is filled from its last digit backwards, so leading zeros are kept. Example:
    // digits 1005 with 3 decimals gives "1", then ".", then "005".
    for (int i = decimals - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    out += decimals;
  }
  return out;
}
