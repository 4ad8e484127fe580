/*
 * Turns a texture stage's colour and alpha operations into one function that combines a whole
 * batch of pixels. SelectCombinerPass goes through ForColor and ForAlpha to a CombinePass instance
 * with stage, operations and lane width fixed at compile time, so the pixel loops never test them.
 * The pass reads the stage's four argument arrays from the context and writes packed colours to
 * its result array. The one-, four- and eight-pixel forms must agree bit for bit, so a change to
 * one form's arithmetic belongs in the others too.
 */
#include "platform/d3dm/pipeline/texture_combiner.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Takes and returns a single channel in 0..255; Combine shifts the results together without
// masking, so a larger value would spill into the channel above.
template <CombineOp OP>
inline uint32_t Channel(uint32_t a, uint32_t b) {
  switch (OP) {
    case CombineOp::SelectArg1:
      return a;
    case CombineOp::SelectArg2:
      return b;
    case CombineOp::Modulate:
      // 255 leaves the other factor unchanged: 128 * 255 + 128 is 32768, adding its high part 128
      // gives 32896, and the shift returns 128.
      return MulDiv255(a, b);
    case CombineOp::Add: {
      const uint32_t s = a + b;
      return s > 255u ? 255u : s;
    }
    case CombineOp::DotProduct3:
      return a;  // not an alpha operation; handled per pixel
  }
  return a;
}

template <CombineOp CO, CombineOp AO>
inline uint32_t Combine(uint32_t c1, uint32_t c2, uint32_t a1, uint32_t a2) {
  // The multiply copies the byte into all four channels, 0x41 becoming 0x41414141. This is an
  // ordinary if, so the code below is compiled for DotProduct3 as well and Channel needs a case
  // for it.
  if (CO == CombineOp::DotProduct3) return Dot3(c1, c2) * 0x01010101u;
  const uint32_t r = Channel<CO>((c1 >> 16) & 255u, (c2 >> 16) & 255u);
  const uint32_t g = Channel<CO>((c1 >> 8) & 255u, (c2 >> 8) & 255u);
  const uint32_t b = Channel<CO>(c1 & 255u, c2 & 255u);
  // Alpha comes from its own pair of arguments; the top bytes of c1 and c2 are ignored, as are the
  // colour bytes of a1 and a2.
  const uint32_t a = Channel<AO>(a1 >> 24, a2 >> 24);
  return a << 24 | r << 16 | g << 8 | b;
}

#if defined(GRAVELUX_SSE2)

// Four pixels at a time, every channel at once; the results match the one-pixel forms.
template <CombineOp OP>
inline __m128i Channels4(__m128i a, __m128i b) {
  switch (OP) {
    case CombineOp::SelectArg1:
      return a;
    case CombineOp::SelectArg2:
      return b;
    case CombineOp::Add:
      return _mm_adds_epu8(a, b);
    case CombineOp::Modulate:
      return MulDiv255Bytes(a, b);
    // CombinePass sends a colour dot product to Dot3x4 and ForAlpha replaces an alpha one, so this
    // case only has to compile.
    case CombineOp::DotProduct3:
      break;
  }
  return a;
}

// Per pixel sum over r, g, b of (2a - 255)(2b - 255), as 32-bit lanes.
inline __m128i Dot3Sums(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  // Zero in the two lanes where alpha lands. Clearing one factor is enough to make alpha's product
  // 0; otherwise it would be added to red's.
  const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i k255 = _mm_set1_epi16(255);
  // Bytes become odd values in -255..255, which fit the signed 16-bit lanes the multiply-add
  // expects.
  auto expand = [&](__m128i x) { return _mm_sub_epi16(_mm_slli_epi16(x, 1), k255); };
  const __m128i lo = _mm_madd_epi16(_mm_and_si128(expand(_mm_unpacklo_epi8(a, zero)), rgb),
                                    expand(_mm_unpacklo_epi8(b, zero)));
  const __m128i hi = _mm_madd_epi16(_mm_and_si128(expand(_mm_unpackhi_epi8(a, zero)), rgb),
                                    expand(_mm_unpackhi_epi8(b, zero)));
  // The multiply-add leaves two sums per pixel, blue plus green and then red alone. The shuffles
  // gather the first kind and the second kind in pixel order, so one addition finishes all four;
  // the float casts only reinterpret bits.
  const __m128 even = _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), 0x88);
  const __m128 odd = _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), 0xDD);
  return _mm_add_epi32(_mm_castps_si128(even), _mm_castps_si128(odd));
}

inline __m128i Dot3x4(__m128i a, __m128i b) {
  // sum / 255 rounded, saturated to 0..255: exact in single precision for these sums.
  const __m128 d = _mm_add_ps(
      _mm_mul_ps(_mm_cvtepi32_ps(Dot3Sums(a, b)), _mm_set1_ps(1.0f / 255.0f)), _mm_set1_ps(0.5f));
  // Clamping comes before the conversion: truncation rounds correctly only for non-negative
  // values, and the copying below needs a result that fits one byte.
  const __m128i v =
      _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(d, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
  const __m128i v2 = _mm_or_si128(v, _mm_slli_epi32(v, 8));
  return _mm_or_si128(v2, _mm_slli_epi32(v2, 16));
}

#if defined(GRAVELUX_WIDE_LANES)
// The combiner eight pixels at a time: every lane does the four-wide operations. The
// 256-bit unpacks, multiply-adds and shuffles work within 128-bit halves, which hold
// pixels 0-3 and 4-7 as the four-wide form would. Returns the pixels done: all of them,
// the last group's extra lanes in the batch's spare storage past the pixels.
// 2x - 255 on 16-bit lanes.
GRAVELUX_WIDE inline __m256i Expand16(__m256i x) {
  return _mm256_sub_epi16(_mm256_slli_epi16(x, 1), _mm256_set1_epi16(255));
}

GRAVELUX_WIDE inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <CombineOp OP>
GRAVELUX_WIDE inline __m256i Channels8(__m256i a, __m256i b) {
  switch (OP) {
    case CombineOp::SelectArg1:
      return a;
    case CombineOp::SelectArg2:
      return b;
    case CombineOp::Add:
      return _mm256_adds_epu8(a, b);
    case CombineOp::Modulate:
      return MulDiv255Bytes8(a, b);
    case CombineOp::DotProduct3:
      break;
  }
  return a;
}

GRAVELUX_WIDE inline __m256i Dot3x8(__m256i a, __m256i b) {
  // Each pixel's sum in its own lane: blue and red (the even bytes) multiplied and added
  // by one multiply-add, green (the odd bytes with alpha's product masked off) by
  // another. Whole-number sums, so the grouping does not change them.
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m256i green = _mm256_set1_epi32(0x0000FFFF);
  // In each pixel's 32-bit lane the low half holds blue and the high half red, so their products
  // are added without any shuffle.
  const __m256i blueRed =
      _mm256_madd_epi16(Expand16(_mm256_and_si256(a, even)), Expand16(_mm256_and_si256(b, even)));
  // The shift brings green to the low half and alpha to the high half, which the mask clears after
  // the expansion; clearing it before would leave -255 there.
  const __m256i greens =
      _mm256_madd_epi16(_mm256_and_si256(Expand16(_mm256_srli_epi16(a, 8)), green),
                        Expand16(_mm256_srli_epi16(b, 8)));
  const __m256i sums = _mm256_add_epi32(blueRed, greens);
  const __m256 d = _mm256_add_ps(
      _mm256_mul_ps(_mm256_cvtepi32_ps(sums), _mm256_set1_ps(1.0f / 255.0f)), _mm256_set1_ps(0.5f));
  const __m256i v = _mm256_cvttps_epi32(
      _mm256_min_ps(_mm256_max_ps(d, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
  const __m256i v2 = _mm256_or_si256(v, _mm256_slli_epi32(v, 8));
  return _mm256_or_si256(v2, _mm256_slli_epi32(v2, 16));
}

// Runs only from passes built with WIDE set, which SelectCombinerPass hands out when WideLanes()
// is true.
template <CombineOp CO, CombineOp AO>
GRAVELUX_WIDE int32_t CombineWide(const TextureStageSetup& st, int32_t n) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = 0;
  // Every group is processed whole: 13 pixels take two groups, touch 16 entries of each array and
  // return 16.
  for (; i < n; i += 8) {
    __m256i r;
    if (CO == CombineOp::DotProduct3) {
      r = Dot3x8(Load8(st.colorArg1 + i), Load8(st.colorArg2 + i));
    } else {
      const __m256i c = Channels8<CO>(Load8(st.colorArg1 + i), Load8(st.colorArg2 + i));
      const __m256i a = Channels8<AO>(Load8(st.alphaArg1 + i), Load8(st.alphaArg2 + i));
      // Both operations ran on all four bytes; the mask keeps colour from one result and alpha
      // from the other.
      r = _mm256_or_si256(_mm256_andnot_si256(alphaMask, c), _mm256_and_si256(alphaMask, a));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(st.result + i), r);
  }
  return i;
}
#endif  // GRAVELUX_WIDE_LANES

template <int STAGE, CombineOp CO, CombineOp AO, bool WIDE>
bool CombinePass(PixelContext& ctx) {
  const TextureStageSetup& st = ctx.textureStages[STAGE];
  const int32_t n = ctx.batch->pixelCount;
  auto load = [](const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = 0;
#if defined(GRAVELUX_WIDE_LANES)
  // The returned index is at least n, so the four-wide loop below then has nothing left to do.
  if (WIDE) i = CombineWide<CO, AO>(st, n);
#endif
  // Five pixels write eight entries, so the arrays need room up to the next multiple of four.
  // Arguments are loaded before the store, which lets the result array be the same as an argument
  // array.
  for (; i < n; i += 4) {
    __m128i r;
    if (CO == CombineOp::DotProduct3) {
      r = Dot3x4(load(st.colorArg1 + i), load(st.colorArg2 + i));
    } else {
      const __m128i c = Channels4<CO>(load(st.colorArg1 + i), load(st.colorArg2 + i));
      const __m128i a = Channels4<AO>(load(st.alphaArg1 + i), load(st.alphaArg2 + i));
      r = _mm_or_si128(_mm_andnot_si128(alphaMask, c), _mm_and_si128(alphaMask, a));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(st.result + i), r);
  }
  return true;
}

#else

template <int STAGE, CombineOp CO, CombineOp AO, bool WIDE>
bool CombinePass(PixelContext& ctx) {
  const TextureStageSetup& st = ctx.textureStages[STAGE];
  const int32_t n = ctx.batch->pixelCount;
  const uint32_t* c1 = st.colorArg1;
  const uint32_t* c2 = st.colorArg2;
  const uint32_t* a1 = st.alphaArg1;
  const uint32_t* a2 = st.alphaArg2;
  uint32_t* out = st.result;
  for (int32_t i = 0; i < n; ++i) out[i] = Combine<CO, AO>(c1[i], c2[i], a1[i], a2[i]);
  return true;
}

#endif  // GRAVELUX_SSE2

template <int STAGE, CombineOp CO, bool WIDE>
PixelPass ForAlpha(CombineOp alphaOp) {
  switch (alphaOp) {
    case CombineOp::SelectArg1:
      return &CombinePass<STAGE, CO, CombineOp::SelectArg1, WIDE>;
    case CombineOp::SelectArg2:
      return &CombinePass<STAGE, CO, CombineOp::SelectArg2, WIDE>;
    case CombineOp::Modulate:
      return &CombinePass<STAGE, CO, CombineOp::Modulate, WIDE>;
    case CombineOp::Add:
      return &CombinePass<STAGE, CO, CombineOp::Add, WIDE>;
    case CombineOp::DotProduct3:
      // Matches what Channel and Channels4 yield for DotProduct3, the first argument, without
      // building another instance.
      return &CombinePass<STAGE, CO, CombineOp::SelectArg1, WIDE>;
  }
  return &CombinePass<STAGE, CO, CombineOp::SelectArg1, WIDE>;
}

// Yields 17 distinct passes per stage and width: four colour operations times four alpha
// operations, plus the dot product.
template <int STAGE, bool WIDE>
PixelPass ForColor(CombineOp colorOp, CombineOp alphaOp) {
  switch (colorOp) {
    case CombineOp::SelectArg1:
      return ForAlpha<STAGE, CombineOp::SelectArg1, WIDE>(alphaOp);
    case CombineOp::SelectArg2:
      return ForAlpha<STAGE, CombineOp::SelectArg2, WIDE>(alphaOp);
    case CombineOp::Modulate:
      return ForAlpha<STAGE, CombineOp::Modulate, WIDE>(alphaOp);
    case CombineOp::Add:
      return ForAlpha<STAGE, CombineOp::Add, WIDE>(alphaOp);
    case CombineOp::DotProduct3:
      // The dot product fills alpha too; the alpha operation plays no part.
      return &CombinePass<STAGE, CombineOp::DotProduct3, CombineOp::SelectArg1, WIDE>;
  }
  return ForAlpha<STAGE, CombineOp::SelectArg1, WIDE>(alphaOp);
}

}  // namespace

// The stage number is compiled into the pass, and any value other than 0 selects the pass for
// stage 1.
PixelPass SelectCombinerPass(int32_t stage, CombineOp colorOp, CombineOp alphaOp) {
  if (WideLanes()) {
    return stage == 0 ? ForColor<0, true>(colorOp, alphaOp) : ForColor<1, true>(colorOp, alphaOp);
  }
  return stage == 0 ? ForColor<0, false>(colorOp, alphaOp) : ForColor<1, false>(colorOp, alphaOp);
}

// When this returns false, *out keeps its previous value, so check the result before using it.
bool CombineOpFromState(uint32_t op, CombineOp* out) {
  switch (op) {
    case D3DMTOP_SELECTARG1:
      *out = CombineOp::SelectArg1;
      return true;
    case D3DMTOP_SELECTARG2:
      *out = CombineOp::SelectArg2;
      return true;
    case D3DMTOP_MODULATE:
      *out = CombineOp::Modulate;
      return true;
    case D3DMTOP_ADD:
      *out = CombineOp::Add;
      return true;
    case D3DMTOP_DOTPRODUCT3:
      *out = CombineOp::DotProduct3;
      return true;
    default:
      return false;
  }
}

}  // namespace pipeline
