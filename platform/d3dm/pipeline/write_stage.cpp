// The write: the live pixels' fragments converted to the render target's layout, and
// their depth when depth is written; the layouts of the device's target formats.
#include "platform/d3dm/pipeline/output_stage.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/target_layout.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// One row's write from pixel i on: 5-6-5 groups of four (the last, partial group
// touches the target past the row's end only where both buffer rows still have room,
// and leaves those pixels as they were), then one pixel at a time.
template <TargetLayout L, bool DEPTH_WRITE>
__attribute__((always_inline)) inline void WriteRowFrom(int32_t i, const PixelContext& ctx,
                                                        const PixelBatch& b, const BatchRow& row) {
  // The fragments, live flags and batch depths are packed row after row from row.first, while the
  // target and depth buffer have rows of their own. Once these pointers are set, i counts pixels
  // from the row's start in all of them.
  typename Layout<L>::Pixel* t = TargetRow<L>(ctx, row);
  const uint32_t* c = ctx.fragment + row.first;
  const uint8_t* live = b.live + row.first;
  uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
  const uint16_t* d = b.depth + row.first;
#if defined(GRAVELUX_SSE2)
  // An ordinary if, so the body is compiled for every layout, including those with wider pixels;
  // that is why t is cast below. Other layouts leave i alone and go wholly through the scalar
  // loop.
  if (L == TargetLayout::R5G6B5) {
    const int32_t vectorEnd = GroupEnd565<DEPTH_WRITE>(ctx, row);
    for (; i < vectorEnd; i += 4) {
      // With 2 pixels left, 2 > 0, 1, 2, 3 sets lanes 0 and 1 only. Clamping to 4 keeps the unused
      // upper four lanes clear, as 4 > 4 is false.
      const __m128i inRow = _mm_cmpgt_epi16(
          _mm_set1_epi16(static_cast<int16_t>(row.count - i < 4 ? row.count - i : 4)),
          _mm_setr_epi16(0, 1, 2, 3, 4, 4, 4, 4));
      const __m128i mask = _mm_and_si128(LiveMask16(live + i), inRow);
      StoreMasked4(reinterpret_cast<uint16_t*>(t) + i, Pack565x4(Load4(c + i)), mask);
      if (DEPTH_WRITE) {
        // Depth goes through the same mask as colour, so a pixel gets both or neither.
        StoreMasked4(z + i, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)), mask);
      }
    }
  }
#endif
  // Takes over where the groups stopped. If they covered the partial end too, i is already at or
  // past row.count and nothing is left to do.
  for (; i < row.count; ++i) {
    if (live[i]) {
      t[i] = Layout<L>::Pack(c[i]);
      if (DEPTH_WRITE) z[i] = d[i];
    }
  }
}

template <TargetLayout L, bool DEPTH_WRITE>
bool Write(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) WriteRowFrom<L, DEPTH_WRITE>(0, ctx, b, b.rows[r]);
  return true;
}

#if defined(GRAVELUX_WIDE_LANES)
// The 5-6-5 write's groups eight at a time: the pack and the masked stores are the
// four-wide ones lane by lane. A row's last, partial group is done so too where both
// buffer rows have room for all eight (it leaves the pixels past the row as they were),
// else the four-wide form finishes the row.
template <bool DEPTH_WRITE>
GRAVELUX_WIDE bool Write565Wide(PixelContext& ctx) {
  constexpr TargetLayout L = TargetLayout::R5G6B5;
  PixelBatch& b = *ctx.batch;
  // Each lane's own index, compared below with the number of pixels left in the row.
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    uint16_t* t = TargetRow<L>(ctx, row);
    const uint32_t* c = ctx.fragment + row.first;
    const uint8_t* live = b.live + row.first;
    uint16_t* z = DEPTH_WRITE ? DepthRow(ctx, row) : nullptr;
    const uint16_t* d = b.depth + row.first;
    const int32_t count = row.count;
    // The last group may start as late as count - 1 and then touches pixels up to count + 6, hence
    // the 7. For 13 pixels with room for 20, end is 13 and the second group covers 8 to 15 with
    // five lanes in the row. With less room end is 8 and the last five pixels are left to
    // WriteRowFrom.
    const int32_t end = count + 7 <= RoomFrom565<DEPTH_WRITE>(ctx, row) ? count : count & ~7;
    int32_t i = 0;
    for (; i < end; i += 8) {
      // A partial group also loads entries past the row from the fragment, live and batch depth
      // arrays, so these must be readable there; the mask discards what was loaded.
      const __m256i argb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
      // Each shift brings a channel's top bits straight to their place in the 16-bit pixel and the
      // mask drops the rest, without rounding. 0xFFFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
      const __m256i red = _mm256_and_si256(_mm256_srli_epi32(argb, 8), _mm256_set1_epi32(0xF800));
      const __m256i g = _mm256_and_si256(_mm256_srli_epi32(argb, 5), _mm256_set1_epi32(0x07E0));
      const __m256i bl = _mm256_and_si256(_mm256_srli_epi32(argb, 3), _mm256_set1_epi32(0x001F));
      const __m256i packed = _mm256_or_si256(_mm256_or_si256(red, g), bl);
      // The unsigned narrowing is needed: no lane exceeds 0xFFFF, so nothing saturates, whereas
      // the signed one would clamp any pixel with red's top bit set to 0x7FFF.
      const __m128i pixels = NarrowU16x8(packed);
      const __m128i inRow = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count - i)), lanes);
      // Widened live bytes are never negative, so the signed comparison with zero turns any
      // nonzero flag into a full 16-bit mask.
      const __m128i mask = _mm_and_si128(
          inRow, _mm_cmpgt_epi16(
                     _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(live + i))),
                     _mm_setzero_si128()));
      auto* target = reinterpret_cast<__m128i*>(t + i);
      // All eight pixels are stored; masked-out ones get back the value just read. Nothing else
      // may write those neighbours between the load and the store.
      _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(mask, pixels),
                                            _mm_andnot_si128(mask, _mm_loadu_si128(target))));
      if (DEPTH_WRITE) {
        auto* depth = reinterpret_cast<__m128i*>(z + i);
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(depth, _mm_or_si128(_mm_and_si128(mask, values),
                                             _mm_andnot_si128(mask, _mm_loadu_si128(depth))));
      }
    }
    // Reached only when end was rounded down, with one to seven pixels left.
    if (i < count) WriteRowFrom<L, DEPTH_WRITE>(i, ctx, b, row);
  }
  return true;
}
#endif

template <bool DEPTH_WRITE>
PixelPass ForLayout(TargetLayout layout) {
  switch (layout) {
    case TargetLayout::R5G6B5:
#if defined(GRAVELUX_WIDE_LANES)
      // Asked when the pass is selected, not when it runs, so a pass already selected is
      // unaffected by a later UseWideLanes.
      if (WideLanes()) return &Write565Wide<DEPTH_WRITE>;
#endif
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
  // Only a value outside the enumerators gets here; it is written as 5-6-5.
  return &Write<TargetLayout::R5G6B5, DEPTH_WRITE>;
}

}  // namespace

// An unsupported format returns false and leaves *layout untouched.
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

// Turns the run-time flag into a template argument, so the pixel loops carry no depth-write test.
PixelPass SelectWritePass(TargetLayout layout, bool depthWrite) {
  return depthWrite ? ForLayout<true>(layout) : ForLayout<false>(layout);
}

// For the 16-bit layouts the pixel is in the low half of the result. A value outside the
// enumerators gives 0.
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

uint32_t UnpackPixel(TargetLayout layout, uint32_t pixel) {
  // The 16-bit layouts read only the low half, so whatever the upper half of pixel holds is
  // ignored.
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

}  // namespace pipeline
