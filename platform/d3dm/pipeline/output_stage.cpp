/*
 * Turns a batch of shaded fragments into pixels of the colour target and, if asked, the depth
 * buffer. The Select functions map render state to template instances, so the layout, comparison
 * and blend factors are fixed at compile time and not tested per pixel. A blended batch goes
 * through the destination read, the two factor passes, BlendPass and a write pass in that order,
 * handing values on in the batch's dest, srcFactor and destFactor arrays and in ctx.fragment,
 * which BlendPass overwrites. For some blend pairs on a 5-6-5 target, one merged pass replaces
 * that whole chain. The alpha test clears live flags, and the writes honour them; reading and
 * blending in the separate passes ignore them.
 */
#include "platform/d3dm/pipeline/output_stage.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/texture_combiner.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Declared without a body, so a TargetLayout that lacks a specialisation fails to compile instead
// of being packed wrongly. Each specialisation supplies the stored Pixel type and the conversions
// from and to 0xAARRGGBB.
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
  // For example 0xFF8040C0 packs to 0x8218, that is red 16, green 16, blue 24, and unpacks to
  // 0xFF8441C6: red 16 becomes 128 | 4 = 132, green 16 becomes 64 | 1 = 65, blue 24 becomes 192 |
  // 6 = 198. Packing that again gives 0x8218. Alpha has no bits here and reads back as opaque.
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63u, b = p & 31u;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
};

// Shared by both 1-5-5-5 layouts, which differ only in the top bit. With ALPHA it holds the top
// bit of the fragment's alpha, so 128 and above is stored as opaque and anything lower as
// transparent. Without ALPHA it is written as 1 and ignored on reading.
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
  // Moves each nibble to the low half of its own byte, then copies it into the high half, which
  // multiplies it by 17. For example 0x1234 spreads to 0x01020304 and becomes 0x11223344.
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
  // The unused byte is forced to 0xFF in both directions, so destination alpha factors see an
  // opaque target whatever the memory held.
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

// Where a 5-6-5 row's groups of four end: at the row's end when its last, partial group
// still has room in the target row (and the depth row, when depth is written), else
// at its last whole group. A partial group leaves the pixels past the row as they were.
template <bool DEPTH_WRITE>
inline int32_t GroupEnd565(const PixelContext& ctx, const BatchRow& row) {
  // Pixels from the row's start to the end of the pitch. Both the 5-6-5 target and the depth
  // buffer use two bytes per pixel, so the pitches are halved and the smaller remainder wins.
  int32_t room = static_cast<int32_t>(ctx.colorPitch / 2) - row.x;
  if (DEPTH_WRITE && static_cast<int32_t>(ctx.depthPitch / 2) - row.x < room) {
    room = static_cast<int32_t>(ctx.depthPitch / 2) - row.x;
  }
  // A partial group of one pixel reaches three past the row, hence the + 3. With count 6 and room
  // 9 the result is 6, and the group at 4 runs with two lanes masked off; with room 8 the result
  // is 4, and pixels 4 and 5 are left to the scalar loop. Callers step by four while i is below
  // this value, so i may finish beyond row.count.
  return row.count + 3 <= room ? row.count : row.count & ~3;
}

// The fragment's alpha is the left operand: Less passes when a < ref. C is a template constant, so
// the switch reduces to a single comparison in each instance.
template <DepthCompare C>
inline bool AlphaPasses(uint32_t a, uint32_t ref) {
  switch (C) {
    case DepthCompare::Never:
      return false;
    case DepthCompare::Less:
      return a < ref;
    case DepthCompare::Equal:
      return a == ref;
    case DepthCompare::LessEqual:
      return a <= ref;
    case DepthCompare::Greater:
      return a > ref;
    case DepthCompare::NotEqual:
      return a != ref;
    case DepthCompare::GreaterEqual:
      return a >= ref;
    case DepthCompare::Always:
      return true;
  }
  return true;
}

// Can only take pixels out of the batch: one that is already dead stays dead whatever its alpha.
// Returns false when no pixel is left alive, which includes an empty batch; the other passes here
// return true in all cases.
template <DepthCompare C>
bool AlphaTest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t alive = 0;
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    const uint8_t keep = (b.live[i] && AlphaPasses<C>(ctx.fragment[i] >> 24, ctx.alphaRef)) ? 1 : 0;
    b.live[i] = keep;
    alive |= keep;
  }
  return alive != 0;
}

#if defined(GRAVELUX_SSE2)
// Four 5-6-5 pixels widened to 0xAARRGGBB as Layout<R5G6B5>::Unpack does.
inline __m128i Unpack565x4(const void* t) {
  // Interleaving with zero widens the four 16-bit pixels to 32-bit lanes without sign extension,
  // so a pixel with its top red bit set does not smear ones into the upper half.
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

template <TargetLayout L>
bool ReadDest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const typename Layout<L>::Pixel* t = TargetRow<L>(ctx, row);
    uint32_t* d = b.dest + row.first;
    int32_t i = 0;
#if defined(GRAVELUX_SSE2)
    if (L == TargetLayout::R5G6B5) {
      // Four pixels at a time, widened as Unpack does; whole groups inside the row.
      for (; i + 4 <= row.count; i += 4) Store4(d + i, Unpack565x4(t + i));
    }
#endif
    // Handles the whole row for the other layouts and the last one to three pixels for 5-6-5, so
    // nothing past the row's end is read from the target.
    for (; i < row.count; ++i) d[i] = Layout<L>::Unpack(t[i]);
  }
  return true;
}

// Flipping the bits gives 255 - x in each of the four bytes at once, with no borrow between them.
inline uint32_t Invert(uint32_t c) {
  return ~c;
}
// Copies alpha into all four bytes, so one factor word scales every channel: alpha 0x80 gives
// 0x80808080.
inline uint32_t AlphaOf(uint32_t c) {
  return (c >> 24) * 0x01010101u;
}

// Gives a blend factor as four bytes on a scale where 255 means one. Colour factors include the
// alpha byte, so alpha is weighed by alpha while red is weighed by red.
template <BlendFactor F>
inline uint32_t Factor(uint32_t src, uint32_t dst) {
  switch (F) {
    case BlendFactor::Zero:
      return 0u;
    case BlendFactor::One:
      return 0xFFFFFFFFu;
    case BlendFactor::SrcColor:
      return src;
    case BlendFactor::InvSrcColor:
      return Invert(src);
    case BlendFactor::SrcAlpha:
      return AlphaOf(src);
    case BlendFactor::InvSrcAlpha:
      return Invert(AlphaOf(src));
    case BlendFactor::DestAlpha:
      return AlphaOf(dst);
    case BlendFactor::InvDestAlpha:
      return Invert(AlphaOf(dst));
    case BlendFactor::DestColor:
      return dst;
    case BlendFactor::InvDestColor:
      return Invert(dst);
    case BlendFactor::SrcAlphaSat: {
      // min(source alpha, 1 - destination alpha) on colour, 1 on alpha.
      const uint32_t sa = src >> 24, ida = 255u - (dst >> 24);
      // With source alpha 200 and destination alpha 100 the smaller of 200 and 155 is taken,
      // giving 0xFF9B9B9B.
      return 0xFF000000u | (sa < ida ? sa : ida) * 0x010101u;
    }
  }
  return 0xFFFFFFFFu;
}

// SOURCE chooses which factor array is filled; the two instances do not depend on each other's
// result. Both must run before BlendPass replaces ctx.fragment, and factors that use the
// destination need b.dest filled first.
template <BlendFactor F, bool SOURCE>
bool FactorPass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t* out = SOURCE ? b.srcFactor : b.destFactor;
  for (int32_t i = 0; i < b.pixelCount; ++i) out[i] = Factor<F>(ctx.fragment[i], b.dest[i]);
  return true;
}

// Turns the run-time factor into a template instance. A value outside the enumeration falls back
// to One.
template <bool SOURCE>
PixelPass ForFactor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return &FactorPass<BlendFactor::Zero, SOURCE>;
    case BlendFactor::One:
      return &FactorPass<BlendFactor::One, SOURCE>;
    case BlendFactor::SrcColor:
      return &FactorPass<BlendFactor::SrcColor, SOURCE>;
    case BlendFactor::InvSrcColor:
      return &FactorPass<BlendFactor::InvSrcColor, SOURCE>;
    case BlendFactor::SrcAlpha:
      return &FactorPass<BlendFactor::SrcAlpha, SOURCE>;
    case BlendFactor::InvSrcAlpha:
      return &FactorPass<BlendFactor::InvSrcAlpha, SOURCE>;
    case BlendFactor::DestAlpha:
      return &FactorPass<BlendFactor::DestAlpha, SOURCE>;
    case BlendFactor::InvDestAlpha:
      return &FactorPass<BlendFactor::InvDestAlpha, SOURCE>;
    case BlendFactor::DestColor:
      return &FactorPass<BlendFactor::DestColor, SOURCE>;
    case BlendFactor::InvDestColor:
      return &FactorPass<BlendFactor::InvDestColor, SOURCE>;
    case BlendFactor::SrcAlphaSat:
      return &FactorPass<BlendFactor::SrcAlphaSat, SOURCE>;
  }
  return &FactorPass<BlendFactor::One, SOURCE>;
}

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
  // The packed values go up to 0xFFFF, so the narrowing has to treat them as unsigned: a signed
  // saturating pack would clamp everything above 0x7FFF.
  return NarrowU16(_mm_or_si128(_mm_or_si128(r, g), b));
}
#endif

#if defined(GRAVELUX_WIDE_LANES)
// The 5-6-5 write's groups eight at a time, whole groups inside the row only; returns
// the pixels done. The pack and the masked stores are the four-wide ones lane by lane.
template <bool DEPTH_WRITE>
GRAVELUX_WIDE int32_t Write565Wide(uint16_t* t, const uint32_t* c, const uint8_t* live, uint16_t* z,
                                   const uint16_t* d, int32_t count) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i argb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(argb, 8), _mm256_set1_epi32(0xF800));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(argb, 5), _mm256_set1_epi32(0x07E0));
    const __m256i bl = _mm256_and_si256(_mm256_srli_epi32(argb, 3), _mm256_set1_epi32(0x001F));
    const __m256i packed = _mm256_or_si256(_mm256_or_si256(r, g), bl);
    // Packs work within 128-bit halves: pixels 0-3 come out of the low one, 4-7 the high.
    const __m128i pixels =
        _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(packed, packed), 0x08));
    // The live bytes are zero-extended before the signed comparison, so any non-zero flag, even
    // 0x80 or more, selects its lane.
    const __m128i mask = _mm_cmpgt_epi16(
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(live + i))),
        _mm_setzero_si128());
    auto* target = reinterpret_cast<__m128i*>(t + i);
    _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(mask, pixels),
                                          _mm_andnot_si128(mask, _mm_loadu_si128(target))));
    if (DEPTH_WRITE) {
      auto* depth = reinterpret_cast<__m128i*>(z + i);
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      _mm_storeu_si128(depth, _mm_or_si128(_mm_and_si128(mask, values),
                                           _mm_andnot_si128(mask, _mm_loadu_si128(depth))));
    }
  }
  // A multiple of eight, possibly 0. The caller's four-wide and scalar loops carry on from here
  // with the remaining pixels, at most seven.
  return i;
}
#endif

// Stores the live fragments and, with DEPTH_WRITE, their depths from b.depth. Dead pixels keep
// both their colour and their depth. The order of the loops matters: eight-wide, then four-wide,
// then single pixels, all sharing i.
template <TargetLayout L, bool DEPTH_WRITE>
bool Write(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
#if defined(GRAVELUX_WIDE_LANES)
  const bool wide = L == TargetLayout::R5G6B5 && WideLanes();
#endif
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    typename Layout<L>::Pixel* t = TargetRow<L>(ctx, row);
    const uint32_t* c = ctx.fragment + row.first;
    const uint8_t* live = b.live + row.first;
    // Stays null when depth is not written; each use below is behind the same DEPTH_WRITE test.
    uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
    const uint16_t* d = b.depth + row.first;
    int32_t i = 0;
#if defined(GRAVELUX_SSE2)
    // Groups of four. The last, partial group touches the target past the row's end
    // only where both buffer rows still have room, and leaves those pixels as they were.
    if (L == TargetLayout::R5G6B5) {
#if defined(GRAVELUX_WIDE_LANES)
      if (wide) {
        i = Write565Wide<DEPTH_WRITE>(reinterpret_cast<uint16_t*>(t), c, live, z, d, row.count);
      }
#endif
      const int32_t vectorEnd = GroupEnd565<DEPTH_WRITE>(ctx, row);
      for (; i < vectorEnd; i += 4) {
        // Compares the pixels left, capped at four, with the lane numbers. With two left, lanes 0
        // and 1 are set and lanes 2 and 3 clear. The four upper lanes hold 4 and so are never set.
        // This also hides the live flags of whatever follows the row in the batch arrays.
        const __m128i inRow = _mm_cmpgt_epi16(
            _mm_set1_epi16(static_cast<int16_t>(row.count - i < 4 ? row.count - i : 4)),
            _mm_setr_epi16(0, 1, 2, 3, 4, 4, 4, 4));
        const __m128i mask = _mm_and_si128(LiveMask16(live + i), inRow);
        StoreMasked4(reinterpret_cast<uint16_t*>(t) + i, Pack565x4(Load4(c + i)), mask);
        if (DEPTH_WRITE) {
          StoreMasked4(z + i, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), mask);
        }
      }
    }
#endif
    // Covers the other layouts and any 5-6-5 pixels the groups could not take. After a partial
    // group i is already past row.count and the loop does not run.
    for (; i < row.count; ++i) {
      if (live[i]) {
        t[i] = Layout<L>::Pack(c[i]);
        if (DEPTH_WRITE) z[i] = d[i];
      }
    }
  }
  return true;
}

// Fixes the layout and the depth flag in one instance. A value outside the enumeration is written
// as 5-6-5.
template <bool DEPTH_WRITE>
PixelPass ForLayout(TargetLayout layout) {
  switch (layout) {
    case TargetLayout::R5G6B5:
      return &Write<TargetLayout::R5G6B5, DEPTH_WRITE>;
    case TargetLayout::X1R5G5B5:
      return &Write<TargetLayout::X1R5G5B5, DEPTH_WRITE>;
    case TargetLayout::A1R5G5B5:
      return &Write<TargetLayout::A1R5G5B5, DEPTH_WRITE>;
    case TargetLayout::A4R4G4B4:
      return &Write<TargetLayout::A4R4G4B4, DEPTH_WRITE>;
    case TargetLayout::X8R8G8B8:
      return &Write<TargetLayout::X8R8G8B8, DEPTH_WRITE>;
    case TargetLayout::A8R8G8B8:
      return &Write<TargetLayout::A8R8G8B8, DEPTH_WRITE>;
  }
  return &Write<TargetLayout::R5G6B5, DEPTH_WRITE>;
}

#if defined(GRAVELUX_SSE2)
// Four fragments' factor of kind F, as Factor<F> gives it lane by lane.
template <BlendFactor F>
inline __m128i Factor4(__m128i src) {
  const __m128i ones = _mm_set1_epi32(-1);
  if (F == BlendFactor::One) return ones;
  if (F == BlendFactor::InvSrcColor) return _mm_xor_si128(src, ones);
  __m128i a = _mm_srli_epi32(src, 24);  // SrcAlpha, InvSrcAlpha: alpha in every byte
  a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  return F == BlendFactor::SrcAlpha ? a : _mm_xor_si128(a, ones);
}

// Lanes (as 16-bit masks in the low half) whose fragment leaves a 5-6-5 pixel as it
// is under the factor pair: a black source added to the target (its factor one or the
// source's complement keeps the target's bytes, since x * 255 / 255 rounds back to x),
// or a source of alpha 0 weighed by its alpha.
template <BlendFactor SRC, BlendFactor DST>
inline __m128i LeavesTarget4(__m128i src) {
  // Selects the bits that must be zero: alpha when the source is weighed by it, otherwise the
  // three colour bytes. A black source with non-zero alpha still counts as leaving the target,
  // because 5-6-5 stores no alpha.
  const __m128i kept = SRC == BlendFactor::SrcAlpha
                           ? _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))
                           : _mm_set1_epi32(0x00FFFFFF);
  const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(src, kept), _mm_setzero_si128());
  // The saturating pack keeps all-ones and all-zeros lanes intact, turning the 32-bit masks into
  // the 16-bit lanes that the live mask and StoreMasked4 use.
  return _mm_packs_epi32(none, none);
}

// The same test for a single pixel, used where a row's remaining pixels are done one at a time. It
// must agree with LeavesTarget4.
template <BlendFactor SRC, BlendFactor DST>
inline bool LeavesTarget(uint32_t src) {
  return (src & (SRC == BlendFactor::SrcAlpha ? 0xFF000000u : 0x00FFFFFFu)) == 0;
}

// Blending into a 5-6-5 target in one pass: the target read, both factors, the blend
// and the write of ReadDest, the factor passes, BlendPass and Write, with the same
// arithmetic, pixel for pixel the same result. Groups of four whose fragments all
// leave the target as it is (the overlay's black glyph background) are not blended.
template <BlendFactor SRC, BlendFactor DST, bool DEPTH_WRITE>
bool BlendWrite565(PixelContext& ctx) {
  using L = Layout<TargetLayout::R5G6B5>;
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    uint16_t* t = TargetRow<TargetLayout::R5G6B5>(ctx, row);
    const uint32_t* c = ctx.fragment + row.first;
    const uint8_t* live = b.live + row.first;
    uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
    const uint16_t* d = b.depth + row.first;
    const int32_t vectorEnd = GroupEnd565<DEPTH_WRITE>(ctx, row);
    int32_t i = 0;
    for (; i < vectorEnd; i += 4) {
      const __m128i inRow = _mm_cmpgt_epi16(
          _mm_set1_epi16(static_cast<int16_t>(row.count - i < 4 ? row.count - i : 4)),
          _mm_setr_epi16(0, 1, 2, 3, 4, 4, 4, 4));
      const __m128i mask = _mm_and_si128(LiveMask16(live + i), inRow);
      // Depth is stored before the test that skips unchanged groups: a live fragment that adds no
      // colour still has to update the depth buffer.
      if (DEPTH_WRITE) {
        StoreMasked4(z + i, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), mask);
      }
      const __m128i s = Load4(c + i);
      // Lanes that are live, inside the row and would alter the target. Only the low eight bits of
      // the byte mask below matter, two for each of the four pixels.
      const __m128i changed = _mm_andnot_si128(LeavesTarget4<SRC, DST>(s), mask);
      if ((_mm_movemask_epi8(changed) & 0xFF) == 0) continue;
      const __m128i dest = Unpack565x4(t + i);
      const __m128i blended =
          _mm_adds_epu8(MulDiv255Bytes(s, Factor4<SRC>(s)), MulDiv255Bytes(dest, Factor4<DST>(s)));
      // Stores with the live mask, not with changed: a live lane that leaves its target is blended
      // along with its neighbours and comes out as the value it already had.
      StoreMasked4(t + i, Pack565x4(blended), mask);
    }
    // Repeats the group's steps per pixel, in the same order: depth first, then the early exit,
    // then the blend with each channel clamped to 255.
    for (; i < row.count; ++i) {
      if (!live[i]) continue;
      if (DEPTH_WRITE) z[i] = d[i];
      const uint32_t s = c[i];
      if (LeavesTarget<SRC, DST>(s)) continue;
      const uint32_t dest = L::Unpack(t[i]);
      const uint32_t fs = Factor<SRC>(s, dest), fd = Factor<DST>(s, dest);
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = MulDiv255((s >> shift) & 255u, (fs >> shift) & 255u) +
                     MulDiv255((dest >> shift) & 255u, (fd >> shift) & 255u);
        if (v > 255u) v = 255u;
        out |= v << shift;
      }
      t[i] = L::Pack(out);
    }
  }
  return true;
}

// Returns null for pairs without a merged pass, which then need the separate passes. A new pair
// needs support in Factor4 and must also satisfy the skip test: a source that LeavesTarget accepts
// has to give a target factor of one. One with Zero would break this, since a black source must
// clear the target there.
template <bool DEPTH_WRITE>
PixelPass ForBlendPair(BlendFactor src, BlendFactor dst) {
  if (src == BlendFactor::One && dst == BlendFactor::InvSrcColor) {
    return &BlendWrite565<BlendFactor::One, BlendFactor::InvSrcColor, DEPTH_WRITE>;
  }
  if (src == BlendFactor::One && dst == BlendFactor::One) {
    return &BlendWrite565<BlendFactor::One, BlendFactor::One, DEPTH_WRITE>;
  }
  if (src == BlendFactor::SrcAlpha && dst == BlendFactor::InvSrcAlpha) {
    return &BlendWrite565<BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, DEPTH_WRITE>;
  }
  return nullptr;
}
#endif

}  // namespace

// On an unsupported format it returns false and leaves *layout as it was, so the caller must check
// the result before using it.
bool TargetLayoutForFormat(int32_t format, TargetLayout* layout) {
  switch (format) {
    case D3DMFMT_R5G6B5:
      *layout = TargetLayout::R5G6B5;
      return true;
    case D3DMFMT_X1R5G5B5:
      *layout = TargetLayout::X1R5G5B5;
      return true;
    case D3DMFMT_A1R5G5B5:
      *layout = TargetLayout::A1R5G5B5;
      return true;
    case D3DMFMT_A4R4G4B4:
      *layout = TargetLayout::A4R4G4B4;
      return true;
    case D3DMFMT_X8R8G8B8:
      *layout = TargetLayout::X8R8G8B8;
      return true;
    case D3DMFMT_A8R8G8B8:
      *layout = TargetLayout::A8R8G8B8;
      return true;
    default:
      return false;
  }
}

// A value outside the enumeration behaves as Always. Even that instance rewrites the live flags as
// 0 or 1 and still returns false for a batch with no live pixel.
PixelPass SelectAlphaTestPass(DepthCompare compare) {
  switch (compare) {
    case DepthCompare::Never:
      return &AlphaTest<DepthCompare::Never>;
    case DepthCompare::Less:
      return &AlphaTest<DepthCompare::Less>;
    case DepthCompare::Equal:
      return &AlphaTest<DepthCompare::Equal>;
    case DepthCompare::LessEqual:
      return &AlphaTest<DepthCompare::LessEqual>;
    case DepthCompare::Greater:
      return &AlphaTest<DepthCompare::Greater>;
    case DepthCompare::NotEqual:
      return &AlphaTest<DepthCompare::NotEqual>;
    case DepthCompare::GreaterEqual:
      return &AlphaTest<DepthCompare::GreaterEqual>;
    case DepthCompare::Always:
      return &AlphaTest<DepthCompare::Always>;
  }
  return &AlphaTest<DepthCompare::Always>;
}

// The fallback for an unknown value is 5-6-5, the same as in the write selection, so both ends of
// a blend treat the target alike.
PixelPass SelectReadDestPass(TargetLayout layout) {
  switch (layout) {
    case TargetLayout::R5G6B5:
      return &ReadDest<TargetLayout::R5G6B5>;
    case TargetLayout::X1R5G5B5:
      return &ReadDest<TargetLayout::X1R5G5B5>;
    case TargetLayout::A1R5G5B5:
      return &ReadDest<TargetLayout::A1R5G5B5>;
    case TargetLayout::A4R4G4B4:
      return &ReadDest<TargetLayout::A4R4G4B4>;
    case TargetLayout::X8R8G8B8:
      return &ReadDest<TargetLayout::X8R8G8B8>;
    case TargetLayout::A8R8G8B8:
      return &ReadDest<TargetLayout::A8R8G8B8>;
  }
  return &ReadDest<TargetLayout::R5G6B5>;
}

PixelPass SelectSrcFactorPass(BlendFactor factor) {
  return ForFactor<true>(factor);
}
PixelPass SelectDestFactorPass(BlendFactor factor) {
  return ForFactor<false>(factor);
}

// Computes fragment * srcFactor + dest * destFactor for each byte, alpha included, and leaves the
// result in ctx.fragment for the write pass. With source 200 at factor 51 and destination 100 at
// factor 204 the channel becomes 40 + 80 = 120.
bool BlendPass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
#if defined(GRAVELUX_SSE2)
  // Always steps in whole groups, so up to three entries past pixelCount are read and written; the
  // fragment array and the three batch arrays need room up to the next multiple of four.
  for (int32_t i = 0; i < b.pixelCount; i += 4) {
    const __m128i s = MulDiv255Bytes(Load4(ctx.fragment + i), Load4(b.srcFactor + i));
    const __m128i d = MulDiv255Bytes(Load4(b.dest + i), Load4(b.destFactor + i));
    // The saturating byte add stops a channel at 255 without carrying into its neighbour, so 200 +
    // 100 gives 255. The scalar version below clamps by hand for the same result.
    Store4(ctx.fragment + i, _mm_adds_epu8(s, d));
  }
#else
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    const uint32_t s = ctx.fragment[i], d = b.dest[i];
    const uint32_t fs = b.srcFactor[i], fd = b.destFactor[i];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t c = MulDiv255((s >> shift) & 255u, (fs >> shift) & 255u) +
                   MulDiv255((d >> shift) & 255u, (fd >> shift) & 255u);
      if (c > 255u) c = 255u;
      out |= c << shift;
    }
    ctx.fragment[i] = out;
  }
#endif
  return true;
}

// Null means that no merged pass exists for this combination, which is the case for every layout
// other than 5-6-5 and for all layouts in a build without SSE2. The caller must then run the
// separate read, factor, blend and write passes.
PixelPass SelectBlendWritePass(TargetLayout layout, BlendFactor src, BlendFactor dst,
                               bool depthWrite) {
#if defined(GRAVELUX_SSE2)
  if (layout == TargetLayout::R5G6B5) {
    return depthWrite ? ForBlendPair<true>(src, dst) : ForBlendPair<false>(src, dst);
  }
#else
  (void)layout, (void)src, (void)dst, (void)depthWrite;
#endif
  return nullptr;
}

// Makes depth writing part of the instance, so colour-only drawing neither computes a depth row
// address nor touches that buffer.
PixelPass SelectWritePass(TargetLayout layout, bool depthWrite) {
  return depthWrite ? ForLayout<true>(layout) : ForLayout<false>(layout);
}

// Converts one colour with the same Pack that the write passes use, so the value matches what
// drawing would store. Sixteen-bit results sit in the low half: opaque red 0xFFFF0000 gives 0xF800
// in 5-6-5, 0xFC00 in X1R5G5B5 and 0xFF00 in A4R4G4B4. An unknown layout gives 0.
uint32_t PackPixel(TargetLayout layout, uint32_t argb) {
  switch (layout) {
    case TargetLayout::R5G6B5:
      return Layout<TargetLayout::R5G6B5>::Pack(argb);
    case TargetLayout::X1R5G5B5:
      return Layout<TargetLayout::X1R5G5B5>::Pack(argb);
    case TargetLayout::A1R5G5B5:
      return Layout<TargetLayout::A1R5G5B5>::Pack(argb);
    case TargetLayout::A4R4G4B4:
      return Layout<TargetLayout::A4R4G4B4>::Pack(argb);
    case TargetLayout::X8R8G8B8:
      return Layout<TargetLayout::X8R8G8B8>::Pack(argb);
    case TargetLayout::A8R8G8B8:
      return Layout<TargetLayout::A8R8G8B8>::Pack(argb);
  }
  return 0;
}

// The counterpart of PackPixel. For the 16-bit layouts only the low half of pixel counts and the
// upper half is ignored. An unknown layout gives 0, which is transparent black.
uint32_t UnpackPixel(TargetLayout layout, uint32_t pixel) {
  const uint16_t p16 = static_cast<uint16_t>(pixel);
  switch (layout) {
    case TargetLayout::R5G6B5:
      return Layout<TargetLayout::R5G6B5>::Unpack(p16);
    case TargetLayout::X1R5G5B5:
      return Layout<TargetLayout::X1R5G5B5>::Unpack(p16);
    case TargetLayout::A1R5G5B5:
      return Layout<TargetLayout::A1R5G5B5>::Unpack(p16);
    case TargetLayout::A4R4G4B4:
      return Layout<TargetLayout::A4R4G4B4>::Unpack(p16);
    case TargetLayout::X8R8G8B8:
      return Layout<TargetLayout::X8R8G8B8>::Unpack(pixel);
    case TargetLayout::A8R8G8B8:
      return Layout<TargetLayout::A8R8G8B8>::Unpack(pixel);
  }
  return 0;
}

// Translates a Direct3D Mobile blend state value into the enumeration used for pass selection. Any
// value not listed returns the fallback, so the caller can choose a different default for the
// source and the destination factor.
BlendFactor BlendFactorFromState(uint32_t f, BlendFactor fallback) {
  switch (f) {
    case D3DMBLEND_ZERO:
      return BlendFactor::Zero;
    case D3DMBLEND_ONE:
      return BlendFactor::One;
    case D3DMBLEND_SRCCOLOR:
      return BlendFactor::SrcColor;
    case D3DMBLEND_INVSRCCOLOR:
      return BlendFactor::InvSrcColor;
    case D3DMBLEND_SRCALPHA:
      return BlendFactor::SrcAlpha;
    case D3DMBLEND_INVSRCALPHA:
      return BlendFactor::InvSrcAlpha;
    case D3DMBLEND_DESTALPHA:
      return BlendFactor::DestAlpha;
    case D3DMBLEND_INVDESTALPHA:
      return BlendFactor::InvDestAlpha;
    case D3DMBLEND_DESTCOLOR:
      return BlendFactor::DestColor;
    case D3DMBLEND_INVDESTCOLOR:
      return BlendFactor::InvDestColor;
    case D3DMBLEND_SRCALPHASAT:
      return BlendFactor::SrcAlphaSat;
    default:
      return fallback;
  }
}

}  // namespace pipeline
