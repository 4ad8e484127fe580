// The render target as the output passes see it: each layout's pixel with its pack
// from and unpack to 0xAARRGGBB, the target and depth rows under a batch row, where a
// 5-6-5 row's groups of four end, and the four-pixel 5-6-5 loads and stores the blend
// and write stages share. Internal to the output stage's files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dm/pipeline/output_stage.h"
#include "platform/d3dm/pipeline/simd.h"

namespace pipeline {

template <TargetLayout L>
struct Layout;

// Narrowing truncates; widening replicates the top bits so that 0 and full scale map
// to 0 and 255 and a narrow value survives a round trip unchanged.
template <>
struct Layout<TargetLayout::R5G6B5> {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    return static_cast<Pixel>((c >> 8 & 0xF800u) | (c >> 5 & 0x07E0u) | (c >> 3 & 0x001Fu));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63u, b = p & 31u;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
};

template <bool ALPHA>
struct Layout555 {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    const uint32_t a = ALPHA ? (c >> 16 & 0x8000u) : 0x8000u;
    return static_cast<Pixel>(a | (c >> 9 & 0x7C00u) | (c >> 6 & 0x03E0u) | (c >> 3 & 0x001Fu));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = (p >> 10) & 31u, g = (p >> 5) & 31u, b = p & 31u;
    const uint32_t a = ALPHA ? ((p & 0x8000u) ? 0xFF000000u : 0u) : 0xFF000000u;
    return a | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
  }
};
template <>
struct Layout<TargetLayout::X1R5G5B5> : Layout555<false> {};
template <>
struct Layout<TargetLayout::A1R5G5B5> : Layout555<true> {};

template <>
struct Layout<TargetLayout::A4R4G4B4> {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    return static_cast<Pixel>((c >> 16 & 0xF000u) | (c >> 12 & 0x0F00u) | (c >> 8 & 0x00F0u) |
                              (c >> 4 & 0x000Fu));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t c = static_cast<uint32_t>(p);
    const uint32_t spread =
        (c & 0xF000u) << 12 | (c & 0x0F00u) << 8 | (c & 0x00F0u) << 4 | (c & 0xFu);
    return spread | spread << 4;
  }
};

template <>
struct Layout<TargetLayout::X8R8G8B8> {
  using Pixel = uint32_t;
  static Pixel Pack(uint32_t c) { return c | 0xFF000000u; }
  static uint32_t Unpack(Pixel p) { return p | 0xFF000000u; }
};
template <>
struct Layout<TargetLayout::A8R8G8B8> {
  using Pixel = uint32_t;
  static Pixel Pack(uint32_t c) { return c; }
  static uint32_t Unpack(Pixel p) { return p; }
};

template <TargetLayout L>
typename Layout<L>::Pixel* TargetRow(const PixelContext& ctx, const BatchRow& row) {
  return reinterpret_cast<typename Layout<L>::Pixel*>(ctx.color +
                                                      static_cast<size_t>(row.y) * ctx.colorPitch) +
         row.x;
}

// The depth buffer's row under a batch row, from its first pixel.
inline uint16_t* DepthRow(const PixelContext& ctx, const BatchRow& row) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(ctx.depth) +
                                     static_cast<size_t>(row.y) * ctx.depthPitch) +
         row.x;
}

// Pixels from a 5-6-5 row's first to the end of its target row (or of its depth row,
// when depth is written and that ends sooner).
template <bool DEPTH_WRITE>
inline int32_t RoomFrom565(const PixelContext& ctx, const BatchRow& row) {
  int32_t room = static_cast<int32_t>(ctx.colorPitch / 2) - row.x;
  if (DEPTH_WRITE && static_cast<int32_t>(ctx.depthPitch / 2) - row.x < room) {
    room = static_cast<int32_t>(ctx.depthPitch / 2) - row.x;
  }
  return room;
}

// Where a 5-6-5 row's groups of four end: at the row's end when its last, partial group
// still has room in the target row (and the depth row, when depth is written), else
// at its last whole group. A partial group leaves the pixels past the row as they were.
template <bool DEPTH_WRITE>
inline int32_t GroupEnd565(const PixelContext& ctx, const BatchRow& row) {
  const int32_t room = RoomFrom565<DEPTH_WRITE>(ctx, row);
  return row.count + 3 <= room ? row.count : row.count & ~3;
}

#if defined(GRAVELUX_SSE2)
// Four 5-6-5 pixels widened to 0xAARRGGBB as Layout<R5G6B5>::Unpack does.
inline __m128i Unpack565x4(const void* t) {
  const __m128i p =
      _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)), _mm_setzero_si128());
  const __m128i r5 = _mm_srli_epi32(p, 11);
  const __m128i g6 = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(63));
  const __m128i b5 = _mm_and_si128(p, _mm_set1_epi32(31));
  const __m128i r = _mm_or_si128(_mm_slli_epi32(r5, 3), _mm_srli_epi32(r5, 2));
  const __m128i g = _mm_or_si128(_mm_slli_epi32(g6, 2), _mm_srli_epi32(g6, 4));
  const __m128i bl = _mm_or_si128(_mm_slli_epi32(b5, 3), _mm_srli_epi32(b5, 2));
  return _mm_or_si128(
      _mm_or_si128(_mm_set1_epi32(static_cast<int32_t>(0xFF000000u)), _mm_slli_epi32(r, 16)),
      _mm_or_si128(_mm_slli_epi32(g, 8), bl));
}
#endif

#if defined(GRAVELUX_SSE2)
// Four 16-bit values stored where the mask lanes are set.
inline void StoreMasked4(uint16_t* dst, __m128i values, __m128i mask) {
  const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst),
                   _mm_or_si128(_mm_and_si128(mask, values), _mm_andnot_si128(mask, old)));
}

// Four colours packed to 5-6-5 in the low 64 bits.
inline __m128i Pack565x4(__m128i c) {
  const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0));
  const __m128i b = _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F));
  return NarrowU16(_mm_or_si128(_mm_or_si128(r, g), b));
}
#endif

}  // namespace pipeline
