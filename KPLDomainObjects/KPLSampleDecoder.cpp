#include "KPLDomainObjects/KPLSampleDecoder.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KPL_DECODER_X86 1
#include <immintrin.h>
#endif

namespace {

template <typename Int>
Int ReadLe(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    Int value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    std::uint32_t u = 0;
    for (std::size_t k = 0; k < sizeof(Int); ++k) u |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    return static_cast<Int>(u);
  }
}

// Dividing by ±1 or by a power of two is a product with an exact reciprocal.
bool ExactReciprocal(std::int16_t divisor) {
  const int magnitude = divisor < 0 ? -divisor : divisor;
  return magnitude != 0 && (magnitude & (magnitude - 1)) == 0;
}

template <typename Int>
void DecodePortable(const std::uint8_t* bytes, std::size_t count, std::int16_t divisor, double* out) {
  const auto at = [bytes](std::size_t i) { return static_cast<double>(ReadLe<Int>(bytes + i * sizeof(Int))); };
  if (divisor == 0) {
    for (std::size_t i = 0; i < count; ++i) out[i] = at(i);
  } else if (ExactReciprocal(divisor)) {
    const double reciprocal = 1.0 / divisor;
    for (std::size_t i = 0; i < count; ++i) out[i] = at(i) * reciprocal;
  } else {
    const double d = divisor;
    for (std::size_t i = 0; i < count; ++i) out[i] = at(i) / d;
  }
}

#ifdef KPL_DECODER_X86
// Four samples at a time: q = x · (1/d) is within two units in the last
// place of x / d, the residual x − q·d is exact in a fused multiply-add (it
// needs fewer than 20 bits), and q + residual · (1/d), rounded once, is the
// rounded quotient: an integer over a divisor of at most 2^15 lies more than
// 2^−17 units in the last place from any halfway point, far beyond the
// error of that sum. A zero keeps the sign the division gives it.
template <typename Int>
__attribute__((target("avx2,fma"))) void DecodeVector(const std::uint8_t* bytes, std::size_t count,
                                                       std::int16_t divisor, double* out) {
  const double d = divisor == 0 ? 1.0 : static_cast<double>(divisor);
  const __m256d vd = _mm256_set1_pd(d);
  const __m256d vy = _mm256_set1_pd(1.0 / d);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i raw;
    if constexpr (sizeof(Int) == 2) {
      std::int64_t four;
      std::memcpy(&four, bytes + 2 * i, sizeof four);
      raw = _mm_cvtepi16_epi32(_mm_cvtsi64_si128(four));
    } else {
      std::memcpy(&raw, bytes + 4 * i, sizeof raw);
    }
    const __m256d x = _mm256_cvtepi32_pd(raw);
    const __m256d q = _mm256_mul_pd(x, vy);
    const __m256d residual = _mm256_fnmadd_pd(q, vd, x);
    _mm256_storeu_pd(out + i, _mm256_fmadd_pd(residual, vy, q));
  }
  for (; i < count; ++i) out[i] = static_cast<double>(ReadLe<Int>(bytes + i * sizeof(Int))) / d;
}
#endif

}  // namespace

bool KPLSampleDecoder::HasVectorKernel() {
#ifdef KPL_DECODER_X86
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
#else
  return false;
#endif
}

void KPLSampleDecoder::Decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t width,
                              std::int16_t divisor, double* out, Kernel kernel) {
#ifdef KPL_DECODER_X86
  if (kernel == Kernel::kBest && HasVectorKernel()) {
    if (width == 0) {
      DecodeVector<std::int16_t>(bytes, count, divisor, out);
    } else {
      DecodeVector<std::int32_t>(bytes, count, divisor, out);
    }
    return;
  }
#else
  (void)kernel;
#endif
  if (width == 0) {
    DecodePortable<std::int16_t>(bytes, count, divisor, out);
  } else {
    DecodePortable<std::int32_t>(bytes, count, divisor, out);
  }
}
