// KPLSampleDecoder: the stored samples of one blob channel (little-endian
// int16 or int32) to doubles, each divided by the channel's divisor with the
// result of an exact division (the quotient rounded once), so that values
// searched for by equality are found.
#pragma once

#include <cstddef>
#include <cstdint>

class KPLSampleDecoder {
 public:
  enum class Kernel {
    kPortable,  // plain code, a division per sample where one is needed
    kBest,      // the vector kernel when the processor has one, else kPortable
  };

  // Writes `count` values to `out` from the samples at `bytes` (width 0:
  // int16, 1: int32), divided by `divisor` unless it is 0.
  static void Decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t width, std::int16_t divisor,
                     double* out, Kernel kernel = Kernel::kBest);
  // Whether kBest runs the vector kernel on this processor.
  [[nodiscard]] static bool HasVectorKernel();
};
