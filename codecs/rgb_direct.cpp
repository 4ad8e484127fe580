// Direct conversion between the 8-bit-per-channel and the 16-bit RGB formats.
//
// The codecs read a channel as v x (1 / full scale) and write trunc(c x F + d),
// clamped to [0, F], in single precision, with d = j / 32 (j odd for the 4x4 ordered
// dither, 16 for rounding). For an 8-bit source channel b that is floor(b F / 255 +
// j / 32): the exact value is never closer to an integer than 1 / 8160, far more than
// the float error, so the float result is the exact one. In integers,
//   floor((32 b F + 255 j) / 8160) = floor((b F + floor(255 j / 32)) / 255),
// never above F (floor(255 j / 32) is below 255, so the clamp never acts), and
// floor(x / 255) = (y + (y >> 8)) >> 8 with y = x + 1 for x below 65535, so 16-bit
// lanes carry the whole computation: the narrowing direction runs on vectors of 16
// pixels. The
// widening direction (few source values) takes tables built per job from the codecs'
// own arithmetic. The tests hold both to the float path for every byte value and
// dither position.
#include "codecs/rgb_direct.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "codecs/channel_quantize.h"
#include "codecs/lanes.h"
#include "codecs/rgb_layouts.h"
#include "render/d3dm.h"

#if defined(__GNUC__)
// The vector helpers below are internal and inlined; the ABI of passing 32-byte
// vectors without AVX that gcc and clang warn about never reaches a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using namespace rgb_layout;

// The per-row constants of the narrowing formula: floor(255 j / 32) + 1 for the
// dither entries of pixels x = 0..3 (mod 4) of a row.
struct RowTerms {
  uint16_t c[4];
};

RowTerms TermsOf(const float* entries) {
  RowTerms t{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t j = static_cast<uint32_t>(entries[i] * 32.0f);  // exact: entries are j / 32
    t.c[i] = static_cast<uint16_t>(((255u * j) >> 5) + 1);
  }
  return t;
}

// The dither entries of row y of slice z, as the writers index them (entry x & 3).
const float* RowEntries(const PixelCodec& dest, uint32_t y, uint32_t z) {
  return dest.ditherTable + (y & 3) * 8 + (z & 3);
}

// One narrowed channel: floor((v F + c - 1) / 255) moved to its place. Works on
// scalars and on vectors of 16-bit lanes alike.
template <class D, class T>
inline T NarrowField(T v, T c) {
  if constexpr (D::kBits == 0) {
    return T{};
  } else {
    constexpr uint16_t kF = static_cast<uint16_t>(D::kMask);
    const T x = v * kF + c;
    return ((x + (x >> 8)) >> 8) << D::kShift;
  }
}

// An 8-bit source channel, or 255 (reads as 1.0) where the source has none.
template <class F>
inline uint32_t SourceByte(uint32_t w) {
  if constexpr (F::kBits == 0) {
    return 255u;
  } else {
    return (w >> F::kShift) & 255u;
  }
}

template <class S, class D>
inline uint32_t NarrowPixel(uint32_t w, uint32_t c) {
  return NarrowField<typename D::Red>(SourceByte<typename S::Red>(w), c) |
         NarrowField<typename D::Green>(SourceByte<typename S::Green>(w), c) |
         NarrowField<typename D::Blue>(SourceByte<typename S::Blue>(w), c) |
         NarrowField<typename D::Alpha>(SourceByte<typename S::Alpha>(w), c);
}

// Pixels x to width - 1 of a row, one at a time.
template <class S, class D>
inline void NarrowTail(const uint8_t* s, uint8_t* d, uint32_t x, uint32_t width,
                       const RowTerms& terms) {
  for (; x < width; ++x, s += S::kBytes, d += 2) {
    const uint32_t w = S::kBytes == 3 ? LoadPixel<3>(s) : LoadPixel<4>(s);
    StorePixel<2>(d, NarrowPixel<S, D>(w, terms.c[x & 3]));
  }
}

#if GRAVELUX_LANES
#define GRAVELUX_ALWAYS_INLINE inline __attribute__((always_inline))
// Sixteen pixels side by side in the compiler's portable vector types.
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint32_t U32x16 __attribute__((vector_size(64)));

// Bytes C, C + 3, ..., C + 45 of 48 consecutive bytes (one channel of 16 R8G8B8
// pixels): two shuffles of the first 32 bytes and the last 16.
template <int C, int... I>
GRAVELUX_ALWAYS_INLINE U8x16 PickEveryThird(U8x16 s0, U8x16 s1, U8x16 s2,
                                            std::integer_sequence<int, I...>) {
  const U8x16 first = __builtin_shufflevector(s0, s1, (3 * I + C < 32 ? 3 * I + C : 0)...);
  return __builtin_shufflevector(first, s2, (3 * I + C < 32 ? I : 3 * I + C - 16)...);
}

typedef uint8_t U8x32 __attribute__((vector_size(32)));

// Sixteen bytes zero-extended to 16-bit lanes, as an interleave with zeros: compilers
// make one widening instruction of it where the plain conversion takes four.
template <int... I>
GRAVELUX_ALWAYS_INLINE U16x16 WidenBytes(U8x16 b, std::integer_sequence<int, I...>) {
  const U8x32 pairs = __builtin_shufflevector(b, U8x16{}, (I % 2 == 0 ? I / 2 : 16 + I / 2)...);
  U16x16 w;
  std::memcpy(&w, &pairs, 32);
  return w;
}

template <class F>
GRAVELUX_ALWAYS_INLINE U16x16 SourceBytes16(const U32x16& w) {
  if constexpr (F::kBits == 0) {
    return U16x16{} + 255;
  } else {
    return __builtin_convertvector((w >> F::kShift) & 255u, U16x16);
  }
}

// The 16 source pixels at p as four channel vectors of 16-bit lanes.
struct Wide16 {
  U16x16 r, g, b, a;
};

template <class S>
GRAVELUX_ALWAYS_INLINE Wide16 LoadWide16(const uint8_t* p) {
  if constexpr (S::kBytes == 3) {
    U8x16 s0, s1, s2;
    std::memcpy(&s0, p, 16);
    std::memcpy(&s1, p + 16, 16);
    std::memcpy(&s2, p + 32, 16);
    const auto lanes = std::make_integer_sequence<int, 16>{};
    const auto bytes = std::make_integer_sequence<int, 32>{};
    // R8G8B8 bytes are blue, green, red.
    return Wide16{WidenBytes(PickEveryThird<2>(s0, s1, s2, lanes), bytes),
                  WidenBytes(PickEveryThird<1>(s0, s1, s2, lanes), bytes),
                  WidenBytes(PickEveryThird<0>(s0, s1, s2, lanes), bytes), U16x16{} + 255};
  } else {
    U32x16 w;
    std::memcpy(&w, p, 64);
    return Wide16{SourceBytes16<typename S::Red>(w), SourceBytes16<typename S::Green>(w),
                  SourceBytes16<typename S::Blue>(w), SourceBytes16<typename S::Alpha>(w)};
  }
}

template <class S, class D>
GRAVELUX_ALWAYS_INLINE void NarrowRowBody(const uint8_t* s, uint8_t* d, uint32_t width,
                                          const RowTerms& terms) {
  uint32_t x = 0;
  U16x16 c;
  for (int i = 0; i < 16; ++i) c[i] = terms.c[i & 3];
  for (; x + 16 <= width; x += 16, s += 16 * S::kBytes, d += 32) {
    const Wide16 v = LoadWide16<S>(s);
    const U16x16 out =
        NarrowField<typename D::Red>(v.r, c) | NarrowField<typename D::Green>(v.g, c) |
        NarrowField<typename D::Blue>(v.b, c) | NarrowField<typename D::Alpha>(v.a, c);
    std::memcpy(d, &out, 32);
  }
  NarrowTail<S, D>(s, d, x, width, terms);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for AVX2, taken when the processor has it.
#define GRAVELUX_NARROW_AVX2 1
template <class S, class D>
__attribute__((target("avx2"))) void NarrowRowAvx2(const uint8_t* s, uint8_t* d, uint32_t width,
                                                   const RowTerms& terms) {
  NarrowRowBody<S, D>(s, d, width, terms);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif
#endif

template <class S, class D>
void NarrowRow(const uint8_t* s, uint8_t* d, uint32_t width, const RowTerms& terms) {
#if defined(GRAVELUX_NARROW_AVX2)
  if (HasAvx2()) {
    NarrowRowAvx2<S, D>(s, d, width, terms);
    return;
  }
#endif
#if GRAVELUX_LANES
  NarrowRowBody<S, D>(s, d, width, terms);
#else
  NarrowTail<S, D>(s, d, 0, width, terms);
#endif
}

template <class S, class D>
void Narrow(const PixelCodec& src, const PixelCodec& dst) {
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      const size_t s =
          static_cast<size_t>(y) * src.rowPitch + static_cast<size_t>(z) * src.slicePitch;
      const size_t d =
          static_cast<size_t>(y) * dst.rowPitch + static_cast<size_t>(z) * dst.slicePitch;
      NarrowRow<S, D>(src.bits + s, dst.bits + d, dst.width, TermsOf(RowEntries(dst, y, z)));
    }
  }
}

// ---- Widening: 16-bit source channels to bytes ----

// The codecs' read of a field: v x (1 / full scale); 1.0 for a missing field.
template <class F>
float ReadField(uint32_t v) {
  if constexpr (F::kBits == 0) {
    return 1.0f;
  } else {
    constexpr float kReciprocal = 1.0f / static_cast<float>(F::kMask);
    return static_cast<float>(v) * kReciprocal;
  }
}

template <class F>
uint32_t FieldOf(uint32_t w) {
  return (w >> F::kShift) & F::kMask;
}

// For one dither entry: every value of each source field to its destination bits.
struct WidenTables {
  uint32_t r[64], g[64], b[64], a[64];
};

template <class From, class To>
void FillTable(uint32_t* table, float d) {
  for (uint32_t v = 0; v <= From::kMask; ++v) {
    table[v] = To::kBits == 0
                   ? 0
                   : QuantizeChannel(ReadField<From>(v), static_cast<float>(To::kMask), d)
                         << To::kShift;
  }
}

template <class S, class D>
void Widen(const PixelCodec& src, const PixelCodec& dst) {
  // The 16 entries of the 4x4 matrix: entry (row phase, column) at [4 * row + column];
  // row phase y & 3 of slice z starts (z & 3) further along its doubled row.
  WidenTables tables[16];
  for (uint32_t i = 0; i < 16; ++i) {
    const float d = dst.ditherTable[(i / 4) * 8 + (i % 4)];
    FillTable<typename S::Red, typename D::Red>(tables[i].r, d);
    FillTable<typename S::Green, typename D::Green>(tables[i].g, d);
    FillTable<typename S::Blue, typename D::Blue>(tables[i].b, d);
    FillTable<typename S::Alpha, typename D::Alpha>(tables[i].a, d);
  }
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      const uint8_t* s = src.bits + static_cast<size_t>(y) * src.rowPitch +
                         static_cast<size_t>(z) * src.slicePitch;
      uint8_t* d = dst.bits + static_cast<size_t>(y) * dst.rowPitch +
                   static_cast<size_t>(z) * dst.slicePitch;
      const WidenTables* row[4];
      for (uint32_t i = 0; i < 4; ++i) row[i] = &tables[4 * (y & 3) + ((z & 3) + i) % 4];
      for (uint32_t x = 0; x < dst.width; ++x, s += 2, d += D::kBytes) {
        const uint32_t w = LoadPixel<2>(s);
        const WidenTables& t = *row[x & 3];
        const uint32_t out = t.r[FieldOf<typename S::Red>(w)] | t.g[FieldOf<typename S::Green>(w)] |
                             t.b[FieldOf<typename S::Blue>(w)] | t.a[FieldOf<typename S::Alpha>(w)];
        if constexpr (D::kBytes == 3) {
          StorePixel<3>(d, out);
        } else {
          StorePixel<4>(d, out);
        }
      }
    }
  }
}

using Routine = void (*)(const PixelCodec&, const PixelCodec&);

template <class W>
Routine Pick(uint32_t narrowFormat, bool narrowing) {
  switch (narrowFormat) {
    case D3DMFMT_R5G6B5:
      return narrowing ? Narrow<W, R5G6B5> : Widen<R5G6B5, W>;
    case D3DMFMT_X1R5G5B5:
      return narrowing ? Narrow<W, X1R5G5B5> : Widen<X1R5G5B5, W>;
    case D3DMFMT_A1R5G5B5:
      return narrowing ? Narrow<W, A1R5G5B5> : Widen<A1R5G5B5, W>;
    case D3DMFMT_A4R4G4B4:
      return narrowing ? Narrow<W, A4R4G4B4> : Widen<A4R4G4B4, W>;
    default:
      return nullptr;
  }
}

Routine Find(uint32_t wideFormat, uint32_t narrowFormat, bool narrowing) {
  switch (wideFormat) {
    case D3DMFMT_R8G8B8:
      return Pick<R8G8B8>(narrowFormat, narrowing);
    case D3DMFMT_A8R8G8B8:
      return Pick<A8R8G8B8>(narrowFormat, narrowing);
    case D3DMFMT_X8R8G8B8:
      return Pick<X8R8G8B8>(narrowFormat, narrowing);
    default:
      return nullptr;
  }
}

}  // namespace

bool ConvertRgbDirect(const PixelCodec& source, const PixelCodec& dest) {
  if (source.hasColorKey || !source.rebased || !dest.rebased) return false;
  if (dest.ditherTable != kDitherTable && dest.ditherTable != kRoundingTable) return false;
  if (source.width != dest.width || source.height != dest.height || source.depth != dest.depth) {
    return false;
  }
  Routine routine = Find(source.format, dest.format, true);
  if (routine == nullptr) routine = Find(dest.format, source.format, false);
  if (routine == nullptr) return false;
  routine(source, dest);
  return true;
}
