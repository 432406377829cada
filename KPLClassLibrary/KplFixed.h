// printf's "%.Nf" of a finite number, exactly and without printf: the text
// passes through the calculators' grid and spline tables, and its rounding is
// part of their results.
#pragma once

#include <cstdint>
#include <optional>

// The digits of |value| to `decimals` decimals, rounded as printf rounds the
// exact binary value (half to even): |value| * 10^decimals as an integer.
// None where they pass 2^53, `value` is not finite or `decimals` is not 0 to 15.
[[nodiscard]] std::optional<std::uint64_t> KplFixedDigits(double value, int decimals);

// 10^decimals, for `decimals` 0 to 15.
[[nodiscard]] std::uint64_t KplPowerOf10(int decimals);

// What printf writes for "%.*f" with `decimals`, into `out` (room for 40
// characters); answers the end of the text. Null, and nothing written, where
// KplFixedDigits gives no digits.
[[nodiscard]] char* KplWriteFixed(char* out, double value, int decimals);
