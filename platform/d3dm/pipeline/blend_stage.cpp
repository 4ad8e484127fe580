// Alpha blending: the target read under the batch, the source and destination
// factors, their weighed sum, and the one-pass blend and write into 5-6-5 targets for
// the factor pairs that have it (the overlay's among them).
#include "platform/d3dm/pipeline/output_stage.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/target_layout.h"
#include "platform/d3dm/pipeline/texture_combiner.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Widens the target pixels under each row into b.dest, at the same offsets as the fragments. Dead
// pixels are read as well, and the result is true because this pass never removes any.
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
    // Finishes what the groups left, or does the whole row for other layouts: of 10 pixels in
    // 5-6-5, two groups take 8 and this loop takes 2.
    for (; i < row.count; ++i) d[i] = Layout<L>::Unpack(t[i]);
  }
  return true;
}

// For a byte x, the complement equals 255 - x, so one operation gives one minus the factor in all
// four channels.
inline uint32_t Invert(uint32_t c) {
  return ~c;
}
// Copies alpha into every byte, 0x80 becoming 0x80808080. Each partial product is at most 255, so
// no byte carries into the next.
inline uint32_t AlphaOf(uint32_t c) {
  return (c >> 24) * 0x01010101u;
}

// A factor is a packed colour with one weight per channel, where 255 stands for one.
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
      // With source alpha 200 and destination alpha 100, the smaller of 200 and 155 is used,
      // giving 0xFF9B9B9B.
      return 0xFF000000u | (sa < ida ? sa : ida) * 0x010101u;
    }
  }
  return 0xFFFFFFFFu;
}

// Must run after ReadDest when the factor involves the destination, and before BlendPass in any
// case, because that pass overwrites the fragments read here.
template <BlendFactor F, bool SOURCE>
bool FactorPass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t* out = SOURCE ? b.srcFactor : b.destFactor;
  for (int32_t i = 0; i < b.pixelCount; ++i) out[i] = Factor<F>(ctx.fragment[i], b.dest[i]);
  return true;
}

// Turns the run-time factor into a pass compiled for it, so the choice is made once and not per
// pixel.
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
  // A value outside the enumeration weighs by one, as Factor does.
  return &FactorPass<BlendFactor::One, SOURCE>;
}

#if defined(GRAVELUX_SSE2)
// Four fragments' factor of kind F, as Factor<F> gives it lane by lane.
template <BlendFactor F>
inline __m128i Factor4(__m128i src) {
  // No destination is passed in, because the kinds handled here depend on the source alone.
  const __m128i ones = _mm_set1_epi32(-1);
  if (F == BlendFactor::One) return ones;
  if (F == BlendFactor::InvSrcColor) return _mm_xor_si128(src, ones);
  __m128i a = _mm_srli_epi32(src, 24);  // SrcAlpha, InvSrcAlpha: alpha in every byte
  a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  // Everything that is not One, InvSrcColor or SrcAlpha ends up as InvSrcAlpha. A new kind of
  // factor needs its own branch before it can be used in a fused pass.
  return F == BlendFactor::SrcAlpha ? a : _mm_xor_si128(a, ones);
}

// Lanes (as 16-bit masks in the low half) whose fragment leaves a 5-6-5 pixel as it
// is under the factor pair: a black source added to the target (its factor one or the
// source's complement keeps the target's bytes, since x * 255 / 255 rounds back to x),
// or a source of alpha 0 weighed by its alpha.
template <BlendFactor SRC, BlendFactor DST>
inline __m128i LeavesTarget4(__m128i src) {
  // The bits that must all be zero: alpha when the source is weighed by it, colour otherwise. In
  // the second case the source's alpha does not matter, since a 5-6-5 target stores none.
  const __m128i kept = SRC == BlendFactor::SrcAlpha
                           ? _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))
                           : _mm_set1_epi32(0x00FFFFFF);
  const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(src, kept), _mm_setzero_si128());
  // Signed narrowing keeps an all-ones lane all ones, so each 32-bit mask becomes a 16-bit one.
  return _mm_packs_epi32(none, none);
}

// The one-pixel form of LeavesTarget4. Both must use the same test, or the end of a row would be
// treated differently from its groups.
template <BlendFactor SRC, BlendFactor DST>
inline bool LeavesTarget(uint32_t src) {
  return (src & (SRC == BlendFactor::SrcAlpha ? 0xFF000000u : 0x00FFFFFFu)) == 0;
}

// Blending into a 5-6-5 target in one pass: the target read, both factors, the blend
// and the write of ReadDest, the factor passes, BlendPass and Write, with the same
// arithmetic, pixel for pixel the same result. Groups of four whose fragments all
// leave the target as it is (the overlay's black glyph background) are not blended.
// One row of BlendWrite565 from pixel i on: groups of four, then one pixel at a time.
template <BlendFactor SRC, BlendFactor DST, bool DEPTH_WRITE>
__attribute__((always_inline)) inline void BlendWriteRowFrom(int32_t i, const PixelContext& ctx,
                                                             const PixelBatch& b,
                                                             const BatchRow& row) {
  using L = Layout<TargetLayout::R5G6B5>;
  uint16_t* t = TargetRow<TargetLayout::R5G6B5>(ctx, row);
  const uint32_t* c = ctx.fragment + row.first;
  const uint8_t* live = b.live + row.first;
  // Null without depth writing; every use of it is under the same compile-time condition.
  uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
  const uint16_t* d = b.depth + row.first;
  // The groups may run past the row's last pixel; the mask built below keeps the extra lanes from
  // being changed.
  const int32_t vectorEnd = GroupEnd565<DEPTH_WRITE>(ctx, row);
  for (; i < vectorEnd; i += 4) {
    // With 2 pixels left, only lanes 0 and 1 are below the limit. The upper four lanes hold 4 and
    // the limit never exceeds 4, so they stay off.
    const __m128i inRow =
        _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(row.count - i < 4 ? row.count - i : 4)),
                        _mm_setr_epi16(0, 1, 2, 3, 4, 4, 4, 4));
    const __m128i mask = _mm_and_si128(LiveMask16(live + i), inRow);
    // Depth is stored before the skip below, because a live pixel whose colour stays the same
    // still has to record its depth.
    if (DEPTH_WRITE) {
      StoreMasked4(z + i, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), mask);
    }
    const __m128i s = Load4(c + i);
    const __m128i changed = _mm_andnot_si128(LeavesTarget4<SRC, DST>(s), mask);
    // Four 16-bit lanes are the low eight bytes, hence the 0xFF. A group with no live pixel is
    // skipped here as well.
    if ((_mm_movemask_epi8(changed) & 0xFF) == 0) continue;
    const __m128i dest = Unpack565x4(t + i);
    // The add saturates per byte, so 200 + 100 gives 255 and does not wrap into a dark value.
    const __m128i blended =
        _mm_adds_epu8(MulDiv255Bytes(s, Factor4<SRC>(s)), MulDiv255Bytes(dest, Factor4<DST>(s)));
    // The whole live mask is used, not just the changed lanes: a lane that leaves the target
    // blends back to the pixel it already held.
    StoreMasked4(t + i, Pack565x4(blended), mask);
  }
  // Takes over where the groups ended. If they already covered the row, i is at or past the count
  // and nothing runs.
  for (; i < row.count; ++i) {
    if (!live[i]) continue;
    // Before the colour skip, for the same reason as in the groups.
    if (DEPTH_WRITE) z[i] = d[i];
    const uint32_t s = c[i];
    if (LeavesTarget<SRC, DST>(s)) continue;
    const uint32_t dest = L::Unpack(t[i]);
    const uint32_t fs = Factor<SRC>(s, dest), fd = Factor<DST>(s, dest);
    uint32_t out = 0;
    // One channel at a time. For SrcAlpha with InvSrcAlpha, a source red of 255 at alpha 128 over
    // a target red of 0 gives 128 + 0 = 128.
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t v = MulDiv255((s >> shift) & 255u, (fs >> shift) & 255u) +
                   MulDiv255((dest >> shift) & 255u, (fd >> shift) & 255u);
      if (v > 255u) v = 255u;
      out |= v << shift;
    }
    t[i] = L::Pack(out);
  }
}

// Handles each row from its first pixel. No pixel is removed, so the result is true.
template <BlendFactor SRC, BlendFactor DST, bool DEPTH_WRITE>
bool BlendWrite565(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    BlendWriteRowFrom<SRC, DST, DEPTH_WRITE>(0, ctx, b, b.rows[r]);
  }
  return true;
}

#if defined(GRAVELUX_WIDE_LANES)
// BlendWrite565 eight pixels at a time: every lane does the four-wide operations (the
// 256-bit unpacks and packs work within 128-bit halves, pixels 0-3 and 4-7). A group
// whose fragments all leave the target is not blended; a row's last, partial group is
// done so too where both buffer rows have room for all eight, else the four-wide form
// finishes the row.
template <BlendFactor F>
GRAVELUX_WIDE inline __m256i Factor8(__m256i src) {
  // Same rule as Factor4: only the four source-based factors are told apart, and anything else
  // falls through to InvSrcAlpha.
  const __m256i ones = _mm256_set1_epi32(-1);
  if (F == BlendFactor::One) return ones;
  if (F == BlendFactor::InvSrcColor) return _mm256_xor_si256(src, ones);
  __m256i a = _mm256_srli_epi32(src, 24);
  a = _mm256_or_si256(a, _mm256_slli_epi32(a, 8));
  a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  return F == BlendFactor::SrcAlpha ? a : _mm256_xor_si256(a, ones);
}

template <BlendFactor SRC, BlendFactor DST, bool DEPTH_WRITE>
GRAVELUX_WIDE bool BlendWrite565Wide(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  // The bits LeavesTarget4 tests, built once because they do not vary between rows.
  const __m256i kept = SRC == BlendFactor::SrcAlpha
                           ? _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u))
                           : _mm256_set1_epi32(0x00FFFFFF);
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    uint16_t* t = TargetRow<TargetLayout::R5G6B5>(ctx, row);
    const uint32_t* c = ctx.fragment + row.first;
    const uint8_t* live = b.live + row.first;
    uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
    const uint16_t* d = b.depth + row.first;
    const int32_t count = row.count;
    // The last group starts at count - 1 at the latest and so reaches at most pixel count + 6,
    // which needs room for count + 7. Without that room the end is rounded down: 13 pixels give 8
    // here and leave 5 for the four-wide form.
    const int32_t end = count + 7 <= RoomFrom565<DEPTH_WRITE>(ctx, row) ? count : count & ~7;
    int32_t i = 0;
    for (; i < end; i += 8) {
      // With 13 pixels and i at 8, the limit is 5 and lanes 0 to 4 are on. The remaining count
      // must fit a signed 16-bit lane for the compare to hold.
      const __m128i inRow = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count - i)), lanes);
      const __m128i mask = _mm_and_si128(
          inRow, _mm_cmpgt_epi16(
                     _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(live + i))),
                     _mm_setzero_si128()));
      // Depth comes before the colour skip here too. Lanes outside the mask are written back with
      // the value just read, which is why the buffer row needs room for all eight.
      if (DEPTH_WRITE) {
        auto* depth = reinterpret_cast<__m128i*>(z + i);
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(depth, _mm_or_si128(_mm_and_si128(mask, values),
                                             _mm_andnot_si128(mask, _mm_loadu_si128(depth))));
      }
      // A partial group also loads batch entries beyond the row, as do the live and depth loads
      // above, so those arrays must be readable up to seven entries further.
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
      const __m256i leaves = _mm256_cmpeq_epi32(_mm256_and_si256(s, kept), _mm256_setzero_si256());
      // Compare results are all ones or all zeros, and signed narrowing keeps them so in 16 bits.
      // What remains are live pixels that the blend would alter.
      const __m128i changed = _mm_andnot_si128(NarrowS16x8(leaves), mask);
      if (_mm_movemask_epi8(changed) == 0) continue;
      // The target's pixels widened as Unpack565x4 does.
      const __m256i p =
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
      const __m256i r5 = _mm256_srli_epi32(p, 11);
      const __m256i g6 = _mm256_and_si256(_mm256_srli_epi32(p, 5), _mm256_set1_epi32(63));
      const __m256i b5 = _mm256_and_si256(p, _mm256_set1_epi32(31));
      // The top bits are repeated at the bottom so that the ends map exactly: 31 becomes 248 + 7 =
      // 255 and 0 stays 0. A red of 16 becomes 132.
      const __m256i red = _mm256_or_si256(_mm256_slli_epi32(r5, 3), _mm256_srli_epi32(r5, 2));
      const __m256i green = _mm256_or_si256(_mm256_slli_epi32(g6, 2), _mm256_srli_epi32(g6, 4));
      const __m256i blue = _mm256_or_si256(_mm256_slli_epi32(b5, 3), _mm256_srli_epi32(b5, 2));
      // The target has no alpha, so it counts as opaque.
      const __m256i dest =
          _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)),
                                          _mm256_slli_epi32(red, 16)),
                          _mm256_or_si256(_mm256_slli_epi32(green, 8), blue));
      // Both factors are taken from the source, and the sum saturates per byte.
      const __m256i blended = _mm256_adds_epu8(MulDiv255Bytes8(s, Factor8<SRC>(s)),
                                               MulDiv255Bytes8(dest, Factor8<DST>(s)));
      // Packed to 5-6-5 as Pack565x4 does.
      const __m256i pr = _mm256_and_si256(_mm256_srli_epi32(blended, 8), _mm256_set1_epi32(0xF800));
      const __m256i pg = _mm256_and_si256(_mm256_srli_epi32(blended, 5), _mm256_set1_epi32(0x07E0));
      const __m256i pb = _mm256_and_si256(_mm256_srli_epi32(blended, 3), _mm256_set1_epi32(0x001F));
      // The narrowing must be unsigned: a red of 16 or more sets bit 15, and signed saturation
      // would turn such a pixel into 0x7FFF.
      const __m128i pixels = NarrowU16x8(_mm256_or_si256(_mm256_or_si256(pr, pg), pb));
      auto* target = reinterpret_cast<__m128i*>(t + i);
      _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(mask, pixels),
                                            _mm_andnot_si128(mask, _mm_loadu_si128(target))));
    }
    // Needed when the end was rounded down. The index carries on from the last whole group, so no
    // pixel is blended twice, which would show with these factors.
    if (i < count) BlendWriteRowFrom<SRC, DST, DEPTH_WRITE>(i, ctx, b, row);
  }
  return true;
}
#endif

// The fused pass for a factor pair: eight at a time where WideLanes().
template <BlendFactor SRC, BlendFactor DST, bool DEPTH_WRITE>
PixelPass BlendWrite565For() {
#if defined(GRAVELUX_WIDE_LANES)
  // Asked when the pass is selected, not per batch. Both forms give the same pixels, so the choice
  // affects speed only.
  if (WideLanes()) return &BlendWrite565Wide<SRC, DST, DEPTH_WRITE>;
#endif
  return &BlendWrite565<SRC, DST, DEPTH_WRITE>;
}

// Null says that the pair has no fused form. The order within a pair matters: InvSrcColor with One
// does not match the first test. A pair can be added only if both factors depend on the source
// alone and the skip test in LeavesTarget holds for it.
template <bool DEPTH_WRITE>
PixelPass ForBlendPair(BlendFactor src, BlendFactor dst) {
  if (src == BlendFactor::One && dst == BlendFactor::InvSrcColor) {
    return BlendWrite565For<BlendFactor::One, BlendFactor::InvSrcColor, DEPTH_WRITE>();
  }
  if (src == BlendFactor::One && dst == BlendFactor::One) {
    return BlendWrite565For<BlendFactor::One, BlendFactor::One, DEPTH_WRITE>();
  }
  if (src == BlendFactor::SrcAlpha && dst == BlendFactor::InvSrcAlpha) {
    return BlendWrite565For<BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, DEPTH_WRITE>();
  }
  return nullptr;
}
#endif

}  // namespace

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
  // For a value outside the enumeration only.
  return &ReadDest<TargetLayout::R5G6B5>;
}

// The true argument directs the result to b.srcFactor; the destination counterpart passes false
// and fills b.destFactor.
PixelPass SelectSrcFactorPass(BlendFactor factor) {
  return ForFactor<true>(factor);
}
PixelPass SelectDestFactorPass(BlendFactor factor) {
  return ForFactor<false>(factor);
}

// Expects ReadDest and both factor passes to have filled the batch, and replaces the fragments
// with the weighted sum. Live flags are neither read nor changed, so dead pixels are blended along
// with the others.
bool BlendPass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
#if defined(GRAVELUX_SSE2)
  // Whole groups only: 10 pixels are handled as 12. The batch arrays need room up to the next
  // multiple of four, and what lands past the count has no meaning.
  for (int32_t i = 0; i < b.pixelCount; i += 4) {
    const __m128i s = MulDiv255Bytes(Load4(ctx.fragment + i), Load4(b.srcFactor + i));
    const __m128i d = MulDiv255Bytes(Load4(b.dest + i), Load4(b.destFactor + i));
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
      // Clamps as the saturating add of the vector form does, so both builds agree.
      if (c > 255u) c = 255u;
      out |= c << shift;
    }
    ctx.fragment[i] = out;
  }
#endif
  return true;
}

// Null tells the caller to use the separate read, factor, blend and write passes. A fused pass
// exists only for 5-6-5 targets in builds with the vector code, and it computes a plain sum, since
// the blend operation is not among the arguments.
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

// Translates the interface's number into the pipeline's enumeration. A number not listed gives the
// fallback, which lets the caller choose a different default for source and destination.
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
