// Eight-wide forms of the busiest pixel passes, for x86-64 processors with 256-bit
// integer and float lanes. They are chosen at run time, per draw, and give exactly
// the bits of the four-wide forms (every lane does the same operations in the same
// order), so a frame does not depend on the processor it was drawn on.
#pragma once

#include "platform/d3dm/pipeline/simd.h"

#if defined(GRAVELUX_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#define GRAVELUX_WIDE_LANES 1
#define GRAVELUX_WIDE __attribute__((target("avx2")))
#endif

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>

namespace pipeline {

// Eight 32-bit lanes narrowed to eight 16-bit ones in pixel order, saturating as
// unsigned or as signed: the two halves packed together, not a 256-bit pack (which
// works within halves) and a cross-lane permute, slow on some processors.
GRAVELUX_WIDE inline __m128i NarrowU16x8(__m256i v) {
  return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
GRAVELUX_WIDE inline __m128i NarrowS16x8(__m256i v) {
  return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// a * b / 255 rounded on 16-bit lanes holding bytes, as MulDiv255x8.
GRAVELUX_WIDE inline __m256i MulDiv255x16(__m256i x, __m256i y) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Per byte a * b / 255 rounded: the even and the odd bytes each in 16-bit lanes of
// their own, no shuffles.
GRAVELUX_WIDE inline __m256i MulDiv255Bytes8(__m256i a, __m256i b) {
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m256i e = MulDiv255x16(_mm256_and_si256(a, even), _mm256_and_si256(b, even));
  const __m256i o = MulDiv255x16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
  return _mm256_or_si256(e, _mm256_slli_epi16(o, 8));
}

}  // namespace pipeline
#endif

namespace pipeline {

// True when draws planned now take the eight-wide forms: the processor has them and
// they have not been turned off.
bool WideLanes();

// Turns the eight-wide forms off (false) or back on where the processor has them, for
// tests that compare the two; returns WideLanes().
bool UseWideLanes(bool wide);

}  // namespace pipeline
