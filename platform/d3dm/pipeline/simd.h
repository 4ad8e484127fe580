// Small SSE2 helpers shared by the pixel passes. Each has a one-pixel counterpart in
// plain code that it matches exactly.
//
// GRAVELUX_SSE2 chooses the SSE2 halves of the passes. It is off where the processor
// has no SSE2 and in the plain build (GRAVELUX_PLAIN_PATHS, the plain preset), which
// compiles and tests the plain halves.
#pragma once

#if defined(__SSE2__) && !defined(GRAVELUX_PLAIN_PATHS)
#define GRAVELUX_SSE2 1
#endif

#if defined(GRAVELUX_SSE2)
#include <emmintrin.h>

#include <cstdint>

namespace pipeline {

inline __m128i Load4(const uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// a * b / 255 rounded, on 16-bit lanes holding bytes (as MulDiv255).
inline __m128i MulDiv255x8(__m128i a, __m128i b) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Per byte a * b / 255 rounded, four pixels at once.
inline __m128i MulDiv255Bytes(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = MulDiv255x8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i hi = MulDiv255x8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_packus_epi16(lo, hi);
}

// Four 32-bit lanes holding 0..65535 narrowed to four 16-bit values in the low half.
inline __m128i NarrowU16(__m128i v) {
  const __m128i bias = _mm_set1_epi32(32768);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_setzero_si128()),
                       _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

// Four live bytes (0 or 1) widened to four all-ones or all-zeros 16-bit lanes.
inline __m128i LiveMask16(const uint8_t* live) {
  int32_t bytes;
  __builtin_memcpy(&bytes, live, 4);
  const __m128i b = _mm_cvtsi32_si128(bytes);
  return _mm_cmpgt_epi16(_mm_unpacklo_epi8(b, _mm_setzero_si128()), _mm_setzero_si128());
}

}  // namespace pipeline

#endif  // GRAVELUX_SSE2
