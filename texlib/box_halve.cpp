#include "texlib/box_halve.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "codecs/lanes.h"
#include "codecs/pixel_codec.h"
#include "render/d3dm.h"

#if defined(__GNUC__)
// The vector helpers below are internal and inlined; the ABI of passing 32-byte
// vectors without AVX that gcc and clang warn about never reaches a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

template <uint32_t Bytes>
inline uint32_t Load(const uint8_t* p) {
  uint32_t v = p[0];
  if constexpr (Bytes > 1) v |= static_cast<uint32_t>(p[1]) << 8;
  if constexpr (Bytes > 2) {
    v |= static_cast<uint32_t>(p[2]) << 16;
    v |= static_cast<uint32_t>(p[3]) << 24;
  }
  return v;
}

template <uint32_t Bytes>
inline void Store(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  if constexpr (Bytes > 1) p[1] = static_cast<uint8_t>(v >> 8);
  if constexpr (Bytes > 2) {
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}

// The rounding constant of a mask of channel fields: 2 at the lowest bit of each field.
constexpr uint32_t RoundingFor(uint32_t mask) {
  uint32_t r = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    const bool starts = ((mask >> bit) & 1u) != 0 && (bit == 0 || ((mask >> (bit - 1)) & 1u) == 0);
    if (starts) r += 2u << bit;
  }
  return r;
}

// Channels are summed in parallel inside one 32-bit word: each mask holds fields that
// lie far enough apart for every sum of four to keep guard bits above it.
template <uint32_t M1, uint32_t M2>
struct TwoMaskAverage {
  static uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t s1 = (a & M1) + (b & M1) + (c & M1) + (d & M1);
    const uint32_t s2 = (a & M2) + (b & M2) + (c & M2) + (d & M2);
    return (((s1 + RoundingFor(M1)) >> 2) & M1) | (((s2 + RoundingFor(M2)) >> 2) & M2);
  }
};

// 8-8-8-8: red and blue in one word, alpha and green (shifted down) in another.
template <uint32_t Keep>
struct Average8888 {
  static uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t kMask = 0x00FF00FFu;
    const uint32_t rb = (a & kMask) + (b & kMask) + (c & kMask) + (d & kMask);
    const uint32_t ag =
        ((a >> 8) & kMask) + ((b >> 8) & kMask) + ((c >> 8) & kMask) + ((d >> 8) & kMask);
    const uint32_t out =
        (((rb + 0x00020002u) >> 2) & kMask) | ((((ag + 0x00020002u) >> 2) & kMask) << 8);
    return out & Keep;
  }
};

struct Average8 {
  static uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a + b + c + d + 2u) >> 2;
  }
};

// Output pixels x to width - 1 of a row, one at a time.
template <uint32_t Bytes, class Policy>
inline void HalveTail(const uint8_t* r0, const uint8_t* r1, uint8_t* out, uint32_t x,
                      uint32_t width) {
  r0 += 2 * Bytes * x;
  r1 += 2 * Bytes * x;
  out += Bytes * x;
  for (; x < width; ++x, r0 += 2 * Bytes, r1 += 2 * Bytes, out += Bytes) {
    Store<Bytes>(out, Policy::Average(Load<Bytes>(r0), Load<Bytes>(r0 + Bytes), Load<Bytes>(r1),
                                      Load<Bytes>(r1 + Bytes)));
  }
}

template <class Policy>
struct IsAverage8888 : std::false_type {};
template <uint32_t Keep>
struct IsAverage8888<Average8888<Keep>> : std::true_type {
  static constexpr uint32_t kKeep = Keep;
};

#if GRAVELUX_LANES
#define GRAVELUX_HALVE_VECTORS 1
// Sixteen 8-8-8-8 source pixels of each row per step, eight output pixels: the same
// sums of two-channel words as Average8888, lane by lane.
typedef uint32_t U32x16 __attribute__((vector_size(64)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));

template <uint32_t Keep>
inline __attribute__((always_inline)) uint32_t HalveRow8888Body(const uint8_t* r0,
                                                                const uint8_t* r1, uint8_t* out,
                                                                uint32_t width) {
  constexpr uint32_t kMask = 0x00FF00FFu;
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8, r0 += 64, r1 += 64, out += 32) {
    U32x16 a, b;
    std::memcpy(&a, r0, 64);
    std::memcpy(&b, r1, 64);
    const U32x16 rb = (a & kMask) + (b & kMask);
    const U32x16 ag = ((a >> 8) & kMask) + ((b >> 8) & kMask);
    const U32x8 rb2 = __builtin_shufflevector(rb, rb, 0, 2, 4, 6, 8, 10, 12, 14) +
                      __builtin_shufflevector(rb, rb, 1, 3, 5, 7, 9, 11, 13, 15);
    const U32x8 ag2 = __builtin_shufflevector(ag, ag, 0, 2, 4, 6, 8, 10, 12, 14) +
                      __builtin_shufflevector(ag, ag, 1, 3, 5, 7, 9, 11, 13, 15);
    const U32x8 result =
        ((((rb2 + 0x00020002u) >> 2) & kMask) | ((((ag2 + 0x00020002u) >> 2) & kMask) << 8)) & Keep;
    std::memcpy(out, &result, 32);
  }
  return x;
}

#if defined(__x86_64__) || defined(__i386__)
template <uint32_t Keep>
__attribute__((target("avx2"))) uint32_t HalveRow8888Avx2(const uint8_t* r0, const uint8_t* r1,
                                                          uint8_t* out, uint32_t width) {
  return HalveRow8888Body<Keep>(r0, r1, out, width);
}
#endif

// The output pixels the vector loop did (from the left; the rest are left to the tail).
template <uint32_t Keep>
uint32_t HalveRow8888(const uint8_t* r0, const uint8_t* r1, uint8_t* out, uint32_t width) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return HalveRow8888Avx2<Keep>(r0, r1, out, width);
#endif
  return HalveRow8888Body<Keep>(r0, r1, out, width);
}
#endif

template <uint32_t Bytes, class Policy>
int32_t Halve(BlitJob& job) {
  const PixelCodec& src = *job.source;
  const PixelCodec& dst = *job.dest;
  // Locals, so the stores below can not be taken to change the sizes.
  const uint32_t width = dst.width, height = dst.height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* r0 = src.bits + static_cast<size_t>(2 * y) * src.rowPitch;
    const uint8_t* r1 = r0 + src.rowPitch;
    uint8_t* out = dst.bits + static_cast<size_t>(y) * dst.rowPitch;
    uint32_t x = 0;
#if defined(GRAVELUX_HALVE_VECTORS)
    if constexpr (IsAverage8888<Policy>::value) {
      x = HalveRow8888<IsAverage8888<Policy>::kKeep>(r0, r1, out, width);
    }
#endif
    HalveTail<Bytes, Policy>(r0, r1, out, x, width);
  }
  return 0;
}

}  // namespace

int32_t BoxHalveA8R8G8B8(BlitJob& job) {
  return Halve<4, Average8888<0xFFFFFFFFu>>(job);
}
int32_t BoxHalveX8R8G8B8(BlitJob& job) {
  return Halve<4, Average8888<0x00FFFFFFu>>(job);
}
// Red with blue, green alone.
int32_t BoxHalveR5G6B5(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0xF81F, 0x07E0>>(job);
}
int32_t BoxHalveX1R5G5B5(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0x7C1F, 0x03E0>>(job);
}
// Alpha with green, red with blue.
int32_t BoxHalveA1R5G5B5(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0x7C1F, 0x83E0>>(job);
}
int32_t BoxHalveA4R4G4B4(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0xF0F0, 0x0F0F>>(job);
}
int32_t BoxHalveR3G3B2(BlitJob& job) {
  return Halve<1, TwoMaskAverage<0xE3, 0x1C>>(job);
}
int32_t BoxHalveA8R3G3B2(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0xFF1C, 0x00E3>>(job);
}
int32_t BoxHalveX4R4G4B4(BlitJob& job) {
  return Halve<2, TwoMaskAverage<0x00F0, 0x0F0F>>(job);
}
int32_t BoxHalveA8(BlitJob& job) {
  return Halve<1, Average8>(job);
}

BoxHalveRoutine FindBoxHalveRoutine(uint32_t format) {
  switch (format) {
    case D3DMFMT_A8R8G8B8:
      return BoxHalveA8R8G8B8;
    case D3DMFMT_X8R8G8B8:
      return BoxHalveX8R8G8B8;
    case D3DMFMT_R5G6B5:
      return BoxHalveR5G6B5;
    case D3DMFMT_X1R5G5B5:
      return BoxHalveX1R5G5B5;
    case D3DMFMT_A1R5G5B5:
      return BoxHalveA1R5G5B5;
    case D3DMFMT_A4R4G4B4:
      return BoxHalveA4R4G4B4;
    case D3DMFMT_R3G3B2:
      return BoxHalveR3G3B2;
    case D3DMFMT_A8R3G3B2:
      return BoxHalveA8R3G3B2;
    case D3DMFMT_X4R4G4B4:
      return BoxHalveX4R4G4B4;
    case D3DMFMT_A8:
      return BoxHalveA8;
    default:
      return nullptr;
  }
}
