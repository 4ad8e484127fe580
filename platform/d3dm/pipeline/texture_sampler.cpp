#include "platform/d3dm/pipeline/texture_sampler.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Blends two packed colours by f/256, two channels per multiply.
inline uint32_t LerpPacked(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256u - f;
  const uint32_t rb = (((a & 0xFF00FFu) * g + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  const uint32_t ag = ((((a >> 8) & 0xFF00FFu) * g + ((b >> 8) & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  return rb | (ag << 8);
}

// Texel index and 8-bit weight of the left/top tap of a bilinear footprint, with
// wrap addressing of both taps. Texel centres sit at (i + 0.5) / size.
struct Taps {
  uint32_t i0, i1, f;
};

inline Taps BilinearTaps(uint32_t frac24, uint32_t size) {
  // The position in 1/256 texels. On a power-of-two level the product is exact; on
  // other sizes a texel centre's coordinate is a hair short in 0.24, so the position
  // is rounded to land on the centre rather than 1/256 before it.
  const uint64_t rounding = (size & (size - 1)) != 0 ? 0x8000u : 0u;
  const int32_t t =
      static_cast<int32_t>((static_cast<uint64_t>(frac24) * size + rounding) >> 16) - 128;
  int32_t i0 = t >> 8;
  if (i0 < 0) i0 += static_cast<int32_t>(size);
  uint32_t i1 = static_cast<uint32_t>(i0) + 1u;
  if (i1 == size) i1 = 0;
  return {static_cast<uint32_t>(i0), i1, static_cast<uint32_t>(t) & 255u};
}

inline uint32_t Point(const SampledTexture::Level& l, uint32_t u, uint32_t v) {
  const uint32_t x = static_cast<uint32_t>((static_cast<uint64_t>(u) * l.width) >> 24);
  const uint32_t y = static_cast<uint32_t>((static_cast<uint64_t>(v) * l.height) >> 24);
  return l.texels[static_cast<size_t>(y) * l.width + x];
}

inline uint32_t Bilinear(const SampledTexture::Level& l, uint32_t u, uint32_t v) {
  const Taps tx = BilinearTaps(u, l.width);
  const Taps ty = BilinearTaps(v, l.height);
  const uint32_t* r0 = l.texels + static_cast<size_t>(ty.i0) * l.width;
  const uint32_t* r1 = l.texels + static_cast<size_t>(ty.i1) * l.width;
  const uint32_t top = LerpPacked(r0[tx.i0], r0[tx.i1], tx.f);
  const uint32_t bottom = LerpPacked(r1[tx.i0], r1[tx.i1], tx.f);
  return LerpPacked(top, bottom, ty.f);
}

template <bool LINEAR>
inline uint32_t Filter(const SampledTexture::Level& l, uint32_t u, uint32_t v) {
  return LINEAR ? Bilinear(l, u, v) : Point(l, u, v);
}

// Where a filter reads in a level: texel offsets of its taps and their weights. Both
// textures of a texture-stage pair share one footprint, since they share coordinates and sizes.
struct Footprint {
  uint32_t o00, o01, o10, o11;  // offsets of the (up to) four taps
  uint32_t fx, fy;
};

template <bool LINEAR>
inline Footprint FootprintOf(const SampledTexture::Level& l, uint32_t u, uint32_t v) {
  Footprint f;
  if (LINEAR) {
    const Taps tx = BilinearTaps(u, l.width);
    const Taps ty = BilinearTaps(v, l.height);
    const uint32_t r0 = ty.i0 * l.width, r1 = ty.i1 * l.width;
    f.o00 = r0 + tx.i0, f.o01 = r0 + tx.i1, f.o10 = r1 + tx.i0, f.o11 = r1 + tx.i1;
    f.fx = tx.f, f.fy = ty.f;
  } else {
    const uint32_t x = static_cast<uint32_t>((static_cast<uint64_t>(u) * l.width) >> 24);
    const uint32_t y = static_cast<uint32_t>((static_cast<uint64_t>(v) * l.height) >> 24);
    f.o00 = y * l.width + x;
    f.o01 = f.o10 = f.o11 = f.o00;
    f.fx = f.fy = 0;
  }
  return f;
}

template <bool LINEAR>
inline uint32_t Fetch(const uint32_t* t, const Footprint& f) {
  if (!LINEAR) return t[f.o00];
  return LerpPacked(LerpPacked(t[f.o00], t[f.o01], f.fx), LerpPacked(t[f.o10], t[f.o11], f.fx),
                    f.fy);
}

// Level and filter of one pixel from its level of detail.
template <bool MAG_LINEAR, bool MIN_LINEAR, TexFilter MIP>
inline int32_t PickLevel(int32_t lod, int32_t last, bool* linear, uint32_t* blend) {
  *blend = 0;
  if (lod <= 0) {
    *linear = MAG_LINEAR;
    return 0;
  }
  *linear = MIN_LINEAR;
  if (MIP == TexFilter::None) return 0;
  if (MIP == TexFilter::Point) {
    const int32_t level = (lod + 128) >> 8;
    return level > last ? last : level;
  }
  const int32_t level = lod >> 8;
  if (level >= last) return last;
  *blend = static_cast<uint32_t>(lod) & 255u;
  return level;
}

// The level of detail the per-pixel loops use: the triangle's own when its corners
// agree (the interpolation pass then leaves the per-pixel values unwritten).
struct LodSource {
  const int32_t* perPixel;
  bool uniform;
  int32_t value;
  int32_t At(int32_t i) const { return uniform ? value : perPixel[i]; }
};

inline LodSource LodSourceOf(const PixelContext& ctx, int32_t slot, bool blendsLevels) {
  const int32_t level = ctx.uniformLevel[slot];
  if (blendsLevels || level < 0) return {ctx.batch->lod[slot], false, 0};
  // Magnified: 0; minified at level 0: just above 0; else exactly the level.
  const int32_t value = ctx.uniformMagnified[slot] ? 0 : (level == 0 ? 1 : level * 256);
  return {ctx.batch->lod[slot], true, value};
}

// The one ladder from a draw's filters to a pass: Passes::kPass<MAG, MIN, MIP> with
// MAG and MIN true for a linear magnification and minification filter.
template <class Passes, bool MAG, bool MIN>
PixelPass PassForMip(TexFilter mip) {
  switch (mip) {
    case TexFilter::Point:
      return Passes::template kPass<MAG, MIN, TexFilter::Point>;
    case TexFilter::Linear:
      return Passes::template kPass<MAG, MIN, TexFilter::Linear>;
    default:
      return Passes::template kPass<MAG, MIN, TexFilter::None>;
  }
}

template <class Passes>
PixelPass PassForFilters(TexFilter mag, TexFilter min, TexFilter mip) {
  const bool magLinear = mag == TexFilter::Linear;
  const bool minLinear = min == TexFilter::Linear;
  if (magLinear) {
    return minLinear ? PassForMip<Passes, true, true>(mip) : PassForMip<Passes, true, false>(mip);
  }
  return minLinear ? PassForMip<Passes, false, true>(mip) : PassForMip<Passes, false, false>(mip);
}

// Two texture stages that read the same coordinates from textures of the same shape with the
// same filters: one footprint per pixel, fetched from both.
template <bool MAG_LINEAR, bool MIN_LINEAR, TexFilter MIP, bool USE_LOD>
bool SamplePair(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TextureStageSetup& s0 = ctx.textureStages[0];
  const SampledTexture::Level* la = s0.texture->levels;
  const SampledTexture::Level* lb = ctx.textureStages[1].texture->levels;
  const int32_t last = s0.levelCount - 1;
  const uint32_t* u = b.u[s0.texSet];
  const uint32_t* v = b.v[s0.texSet];
  const LodSource lod = LodSourceOf(ctx, s0.lodSlot, MIP == TexFilter::Linear);
  uint32_t* outA = b.texel[0];
  uint32_t* outB = b.texel[1];
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    bool linear = MAG_LINEAR;
    uint32_t blend = 0;
    const int32_t level =
        USE_LOD ? PickLevel<MAG_LINEAR, MIN_LINEAR, MIP>(lod.At(i), last, &linear, &blend) : 0;
    const SampledTexture::Level& l = la[level];
    if (linear) {
      const Footprint f = FootprintOf<true>(l, u[i], v[i]);
      outA[i] = Fetch<true>(l.texels, f);
      outB[i] = Fetch<true>(lb[level].texels, f);
    } else {
      const Footprint f = FootprintOf<false>(l, u[i], v[i]);
      outA[i] = Fetch<false>(l.texels, f);
      outB[i] = Fetch<false>(lb[level].texels, f);
    }
    if (MIP == TexFilter::Linear && blend != 0) {
      const SampledTexture::Level& n = la[level + 1];
      const Footprint f =
          linear ? FootprintOf<true>(n, u[i], v[i]) : FootprintOf<false>(n, u[i], v[i]);
      const uint32_t na = linear ? Fetch<true>(n.texels, f) : Fetch<false>(n.texels, f);
      const uint32_t nb =
          linear ? Fetch<true>(lb[level + 1].texels, f) : Fetch<false>(lb[level + 1].texels, f);
      outA[i] = LerpPacked(outA[i], na, blend);
      outB[i] = LerpPacked(outB[i], nb, blend);
    }
  }
  return true;
}

#if defined(GRAVELUX_SSE2)

// Power-of-two levels: taps from shifts and masks, no multiply and no compare.
// Footprint of a pixel on a power-of-two level of width 2^lw and height 2^lh.
inline Footprint FootprintPow2(bool linear, uint32_t lw, uint32_t lh, uint32_t u, uint32_t v) {
  Footprint f;
  const uint32_t mx = (1u << lw) - 1u, my = (1u << lh) - 1u;
  if (linear) {
    const int32_t tx = static_cast<int32_t>(u >> (16 - lw)) - 128;
    const int32_t ty = static_cast<int32_t>(v >> (16 - lh)) - 128;
    const uint32_t x0 = static_cast<uint32_t>(tx >> 8) & mx, x1 = (x0 + 1u) & mx;
    const uint32_t y0 = static_cast<uint32_t>(ty >> 8) & my, y1 = (y0 + 1u) & my;
    f.o00 = (y0 << lw) + x0, f.o01 = (y0 << lw) + x1, f.o10 = (y1 << lw) + x0;
    f.o11 = (y1 << lw) + x1;
    f.fx = static_cast<uint32_t>(tx) & 255u, f.fy = static_cast<uint32_t>(ty) & 255u;
  } else {
    f.o00 = ((v >> (24 - lh)) << lw) + (u >> (24 - lw));
    f.o01 = f.o10 = f.o11 = f.o00;
    f.fx = f.fy = 0;
  }
  return f;
}

inline __m128i Splat16(uint32_t w) {
  return _mm_set1_epi16(static_cast<int16_t>(w));
}

// Both textures through one footprint: their texels side by side in 16-bit lanes,
// blended across then down with 8-bit weights, exactly as LerpPacked does. Returns a
// in the low and b in the high 32 bits.
__attribute__((always_inline)) inline __m128i FetchBoth(const uint32_t* a, const uint32_t* b,
                                                        const Footprint& f) {
  const __m128i zero = _mm_setzero_si128();
  auto pair = [&](uint32_t o) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(a[o])),
                                                _mm_cvtsi32_si128(static_cast<int32_t>(b[o]))),
                             zero);
  };
  const __m128i fx = Splat16(f.fx), gx = Splat16(256u - f.fx);
  const __m128i top = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(pair(f.o00), gx), _mm_mullo_epi16(pair(f.o01), fx)), 8);
  const __m128i bottom = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(pair(f.o10), gx), _mm_mullo_epi16(pair(f.o11), fx)), 8);
  const __m128i both = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, Splat16(256u - f.fy)),
                                                    _mm_mullo_epi16(bottom, Splat16(f.fy))),
                                      8);
  return _mm_packus_epi16(both, zero);
}

inline __m128i FetchBothPoint(const uint32_t* a, const uint32_t* b, const Footprint& f) {
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(a[f.o00])),
                            _mm_cvtsi32_si128(static_cast<int32_t>(b[f.o00])));
}

// Blends two fetched pairs by t/256.
inline __m128i LerpBoth(__m128i x, __m128i y, uint32_t t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i xs = _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), Splat16(256u - t));
  const __m128i ys = _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), Splat16(t));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(xs, ys), 8), zero);
}

// Pixels 4i.. of one level for a whole batch: footprints four at a time (the level,
// hence every shift, is the same for all), texels gathered, blended across then down.
__attribute__((always_inline)) inline __m128i Gather4(const uint32_t* t, const uint32_t* o) {
  return _mm_set_epi32(static_cast<int32_t>(t[o[3]]), static_cast<int32_t>(t[o[2]]),
                       static_cast<int32_t>(t[o[1]]), static_cast<int32_t>(t[o[0]]));
}

// Per-pixel 8-bit weights of four pixels spread over the 16-bit lanes of their
// channels: pixels 0 and 1 in lo, 2 and 3 in hi.
inline void SpreadWeights(__m128i w, __m128i* lo, __m128i* hi) {
  const __m128i w16 = _mm_packs_epi32(w, w);
  const __m128i twice = _mm_unpacklo_epi16(w16, w16);
  *lo = _mm_unpacklo_epi32(twice, twice);
  *hi = _mm_unpackhi_epi32(twice, twice);
}

inline __m128i Lerp16(__m128i a, __m128i b, __m128i g, __m128i f) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), 8);
}

struct Weights4 {
  __m128i fxLo, fxHi, gxLo, gxHi, fyLo, fyHi, gyLo, gyHi;
};

// Left and right taps of four pixels on one row, when no footprint wraps across the
// level's right edge: each pixel's two taps are neighbours, read as one 64-bit load.
__attribute__((always_inline)) inline void GatherAdjacent4(const uint32_t* t, const uint32_t* o,
                                                           __m128i* left, __m128i* right) {
  auto two = [&](uint32_t a, uint32_t b) {
    const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + a)));
    return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(t + b)));
  };
  const __m128 p01 = two(o[0], o[1]), p23 = two(o[2], o[3]);
  *left = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
}

template <bool ADJACENT>
__attribute__((always_inline)) inline __m128i Bilinear4(const uint32_t* t, const uint32_t (*o)[4],
                                                        const Weights4& w) {
  const __m128i zero = _mm_setzero_si128();
  __m128i t00, t01, t10, t11;
  if (ADJACENT) {
    GatherAdjacent4(t, o[0], &t00, &t01);
    GatherAdjacent4(t, o[2], &t10, &t11);
  } else {
    t00 = Gather4(t, o[0]), t01 = Gather4(t, o[1]);
    t10 = Gather4(t, o[2]), t11 = Gather4(t, o[3]);
  }
  const __m128i topLo =
      Lerp16(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t01, zero), w.gxLo, w.fxLo);
  const __m128i topHi =
      Lerp16(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t01, zero), w.gxHi, w.fxHi);
  const __m128i botLo =
      Lerp16(_mm_unpacklo_epi8(t10, zero), _mm_unpacklo_epi8(t11, zero), w.gxLo, w.fxLo);
  const __m128i botHi =
      Lerp16(_mm_unpackhi_epi8(t10, zero), _mm_unpackhi_epi8(t11, zero), w.gxHi, w.fxHi);
  return _mm_packus_epi16(Lerp16(topLo, botLo, w.gyLo, w.fyLo),
                          Lerp16(topHi, botHi, w.gyHi, w.fyHi));
}

template <bool PAIR, bool LINEAR>
void SampleUniform(const uint32_t* ta, const uint32_t* tb, uint32_t lw, uint32_t lh,
                   const uint32_t* u, const uint32_t* v, int32_t n, uint32_t* outA,
                   uint32_t* outB) {
  const __m128i mx = _mm_set1_epi32(static_cast<int32_t>((1u << lw) - 1u));
  const __m128i my = _mm_set1_epi32(static_cast<int32_t>((1u << lh) - 1u));
  const __m128i rowShift = _mm_cvtsi32_si128(static_cast<int32_t>(lw));
  const __m128i half = _mm_set1_epi32(128), one = _mm_set1_epi32(1), k255 = _mm_set1_epi32(255);
  const __m128i k256 = _mm_set1_epi32(256);
  alignas(16) uint32_t o[4][4];
  for (int32_t i = 0; i < n; i += 4) {
    const __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    if (!LINEAR) {
      const __m128i x = _mm_srl_epi32(uu, _mm_cvtsi32_si128(static_cast<int32_t>(24 - lw)));
      const __m128i y = _mm_srl_epi32(vv, _mm_cvtsi32_si128(static_cast<int32_t>(24 - lh)));
      _mm_store_si128(reinterpret_cast<__m128i*>(o[0]),
                      _mm_add_epi32(_mm_sll_epi32(y, rowShift), x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + i), Gather4(ta, o[0]));
      if (PAIR) _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), Gather4(tb, o[0]));
      continue;
    }
    const __m128i tx =
        _mm_sub_epi32(_mm_srl_epi32(uu, _mm_cvtsi32_si128(static_cast<int32_t>(16 - lw))), half);
    const __m128i ty =
        _mm_sub_epi32(_mm_srl_epi32(vv, _mm_cvtsi32_si128(static_cast<int32_t>(16 - lh))), half);
    const __m128i x0 = _mm_and_si128(_mm_srai_epi32(tx, 8), mx);
    const __m128i x1 = _mm_and_si128(_mm_add_epi32(x0, one), mx);
    const __m128i y0 = _mm_and_si128(_mm_srai_epi32(ty, 8), my);
    const __m128i y1 = _mm_and_si128(_mm_add_epi32(y0, one), my);
    const __m128i r0 = _mm_sll_epi32(y0, rowShift), r1 = _mm_sll_epi32(y1, rowShift);
    _mm_store_si128(reinterpret_cast<__m128i*>(o[0]), _mm_add_epi32(r0, x0));
    _mm_store_si128(reinterpret_cast<__m128i*>(o[1]), _mm_add_epi32(r0, x1));
    _mm_store_si128(reinterpret_cast<__m128i*>(o[2]), _mm_add_epi32(r1, x0));
    _mm_store_si128(reinterpret_cast<__m128i*>(o[3]), _mm_add_epi32(r1, x1));
    const __m128i fx = _mm_and_si128(tx, k255), fy = _mm_and_si128(ty, k255);
    Weights4 w;
    SpreadWeights(fx, &w.fxLo, &w.fxHi);
    SpreadWeights(_mm_sub_epi32(k256, fx), &w.gxLo, &w.gxHi);
    SpreadWeights(fy, &w.fyLo, &w.fyHi);
    SpreadWeights(_mm_sub_epi32(k256, fy), &w.gyLo, &w.gyHi);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(x0, mx)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + i), Bilinear4<true>(ta, o, w));
      if (PAIR) _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), Bilinear4<true>(tb, o, w));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + i), Bilinear4<false>(ta, o, w));
      if (PAIR) _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), Bilinear4<false>(tb, o, w));
    }
  }
}

#if defined(GRAVELUX_WIDE_LANES)
// SampleUniform's bilinear form eight pixels at a time: the same integer operations
// lane by lane. The 256-bit unpacks and packs work within 128-bit halves, so the
// low half holds pixels 0-3 and the high half 4-7, each as the four-wide form has them.
// It does every pixel: the last group's extra lanes read and write the batch's spare
// storage past the pixels (the pixels that follow, written afterwards, or nothing).
GRAVELUX_WIDE __attribute__((always_inline)) inline __m256i Gather8(const uint32_t* t,
                                                                    const uint32_t* o) {
  return _mm256_setr_epi32(static_cast<int32_t>(t[o[0]]), static_cast<int32_t>(t[o[1]]),
                           static_cast<int32_t>(t[o[2]]), static_cast<int32_t>(t[o[3]]),
                           static_cast<int32_t>(t[o[4]]), static_cast<int32_t>(t[o[5]]),
                           static_cast<int32_t>(t[o[6]]), static_cast<int32_t>(t[o[7]]));
}

// Left and right taps of eight pixels on one row when no footprint wraps: each pixel's
// two taps are neighbours, one 64-bit load.
GRAVELUX_WIDE __attribute__((always_inline)) inline void GatherAdjacent8(const uint32_t* t,
                                                                         const uint32_t* o,
                                                                         __m256i* left,
                                                                         __m256i* right) {
  auto two = [&](uint32_t a, uint32_t b) {
    const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + a)));
    return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(t + b)));
  };
  // Halves: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, so that an in-half shuffle lines them up.
  const __m256 p01 =
      _mm256_insertf128_ps(_mm256_castps128_ps256(two(o[0], o[1])), two(o[4], o[5]), 1);
  const __m256 p23 =
      _mm256_insertf128_ps(_mm256_castps128_ps256(two(o[2], o[3])), two(o[6], o[7]), 1);
  *left = _mm256_castps_si256(_mm256_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm256_castps_si256(_mm256_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Per-pixel weights in both 16-bit halves of each pixel's 32-bit lane.
struct Weights8 {
  __m256i fx, gx, fy, gy;
};

GRAVELUX_WIDE inline __m256i Lerp16x16(__m256i a, __m256i b, __m256i g, __m256i f) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, g), _mm256_mullo_epi16(b, f)), 8);
}

// Blended across then down with the four-wide form's 16-bit arithmetic on each
// channel. The lanes hold pixels in order; each channel gets a 16-bit lane of its own
// without shuffles: blue and red in one vector (the even bytes), green and alpha in
// another (the odd bytes), put back together at the end.
template <bool ADJACENT>
GRAVELUX_WIDE __attribute__((always_inline)) inline __m256i Bilinear8(const uint32_t* t,
                                                                      const uint32_t (*o)[8],
                                                                      const Weights8& w) {
  __m256i t00, t01, t10, t11;
  if (ADJACENT) {
    GatherAdjacent8(t, o[0], &t00, &t01);
    GatherAdjacent8(t, o[2], &t10, &t11);
  } else {
    t00 = Gather8(t, o[0]), t01 = Gather8(t, o[1]);
    t10 = Gather8(t, o[2]), t11 = Gather8(t, o[3]);
  }
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m256i topEven =
      Lerp16x16(_mm256_and_si256(t00, even), _mm256_and_si256(t01, even), w.gx, w.fx);
  const __m256i topOdd =
      Lerp16x16(_mm256_srli_epi16(t00, 8), _mm256_srli_epi16(t01, 8), w.gx, w.fx);
  const __m256i botEven =
      Lerp16x16(_mm256_and_si256(t10, even), _mm256_and_si256(t11, even), w.gx, w.fx);
  const __m256i botOdd =
      Lerp16x16(_mm256_srli_epi16(t10, 8), _mm256_srli_epi16(t11, 8), w.gx, w.fx);
  return _mm256_or_si256(Lerp16x16(topEven, botEven, w.gy, w.fy),
                         _mm256_slli_epi16(Lerp16x16(topOdd, botOdd, w.gy, w.fy), 8));
}

template <bool PAIR>
GRAVELUX_WIDE int32_t SampleBilinearWide(const uint32_t* ta, const uint32_t* tb, uint32_t lw,
                                         uint32_t lh, const uint32_t* u, const uint32_t* v,
                                         int32_t n, uint32_t* outA, uint32_t* outB) {
  const __m256i mx = _mm256_set1_epi32(static_cast<int32_t>((1u << lw) - 1u));
  const __m256i my = _mm256_set1_epi32(static_cast<int32_t>((1u << lh) - 1u));
  const __m128i rowShift = _mm_cvtsi32_si128(static_cast<int32_t>(lw));
  const __m128i uShift = _mm_cvtsi32_si128(static_cast<int32_t>(16 - lw));
  const __m128i vShift = _mm_cvtsi32_si128(static_cast<int32_t>(16 - lh));
  const __m256i half = _mm256_set1_epi32(128), one = _mm256_set1_epi32(1);
  const __m256i k255 = _mm256_set1_epi32(255), k256x16 = _mm256_set1_epi16(256);
  alignas(32) uint32_t o[4][8];
  int32_t i = 0;
  for (; i < n; i += 8) {
    const __m256i uu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
    const __m256i vv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    const __m256i tx = _mm256_sub_epi32(_mm256_srl_epi32(uu, uShift), half);
    const __m256i ty = _mm256_sub_epi32(_mm256_srl_epi32(vv, vShift), half);
    const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(tx, 8), mx);
    const __m256i x1 = _mm256_and_si256(_mm256_add_epi32(x0, one), mx);
    const __m256i y0 = _mm256_and_si256(_mm256_srai_epi32(ty, 8), my);
    const __m256i y1 = _mm256_and_si256(_mm256_add_epi32(y0, one), my);
    const __m256i r0 = _mm256_sll_epi32(y0, rowShift), r1 = _mm256_sll_epi32(y1, rowShift);
    _mm256_store_si256(reinterpret_cast<__m256i*>(o[0]), _mm256_add_epi32(r0, x0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o[1]), _mm256_add_epi32(r0, x1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o[2]), _mm256_add_epi32(r1, x0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o[3]), _mm256_add_epi32(r1, x1));
    const __m256i fx = _mm256_and_si256(tx, k255), fy = _mm256_and_si256(ty, k255);
    Weights8 w;
    // Each weight (at most 256) in both halves of its pixel's lane; the complements on the
    // 16-bit lanes.
    w.fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    w.fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    w.gx = _mm256_sub_epi16(k256x16, w.fx), w.gy = _mm256_sub_epi16(k256x16, w.fy);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, mx)) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Bilinear8<true>(ta, o, w));
      if (PAIR)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Bilinear8<true>(tb, o, w));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Bilinear8<false>(ta, o, w));
      if (PAIR)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Bilinear8<false>(tb, o, w));
    }
  }
  return i;
}

// SampleUniform's nearest-texel form eight pixels at a time, every pixel of the batch
// (the last group's extra lanes in its spare storage, as above).
template <bool PAIR>
GRAVELUX_WIDE void SamplePointWide(const uint32_t* ta, const uint32_t* tb, uint32_t lw, uint32_t lh,
                                   const uint32_t* u, const uint32_t* v, int32_t n, uint32_t* outA,
                                   uint32_t* outB) {
  const __m128i rowShift = _mm_cvtsi32_si128(static_cast<int32_t>(lw));
  const __m128i uShift = _mm_cvtsi32_si128(static_cast<int32_t>(24 - lw));
  const __m128i vShift = _mm_cvtsi32_si128(static_cast<int32_t>(24 - lh));
  alignas(32) uint32_t o[8];
  for (int32_t i = 0; i < n; i += 8) {
    const __m256i x =
        _mm256_srl_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i)), uShift);
    const __m256i y =
        _mm256_srl_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i)), vShift);
    _mm256_store_si256(reinterpret_cast<__m256i*>(o),
                       _mm256_add_epi32(_mm256_sll_epi32(y, rowShift), x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Gather8(ta, o));
    if (PAIR) _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Gather8(tb, o));
  }
}
#endif  // GRAVELUX_WIDE_LANES

// SampleUniform with the nearest texel: eight pixels at a time where WideLanes().
template <bool PAIR>
void SampleUniformPoint(const uint32_t* ta, const uint32_t* tb, uint32_t lw, uint32_t lh,
                        const uint32_t* u, const uint32_t* v, int32_t n, uint32_t* outA,
                        uint32_t* outB) {
#if defined(GRAVELUX_WIDE_LANES)
  if (WideLanes()) {
    SamplePointWide<PAIR>(ta, tb, lw, lh, u, v, n, outA, outB);
    return;
  }
#endif
  SampleUniform<PAIR, false>(ta, tb, lw, lh, u, v, n, outA, outB);
}

// SampleUniform with the bilinear filter: eight pixels at a time where WideLanes().
template <bool PAIR>
void SampleUniformBilinear(const uint32_t* ta, const uint32_t* tb, uint32_t lw, uint32_t lh,
                           const uint32_t* u, const uint32_t* v, int32_t n, uint32_t* outA,
                           uint32_t* outB) {
  int32_t done = 0;
#if defined(GRAVELUX_WIDE_LANES)
  if (WideLanes()) done = SampleBilinearWide<PAIR>(ta, tb, lw, lh, u, v, n, outA, outB);
#endif
  if (done < n) {
    SampleUniform<PAIR, true>(ta, tb, lw, lh, u + done, v + done, n - done, outA + done,
                              outB + done);
  }
}

// STAGE's texture, or with PAIR both texture stages' textures through texture stage 0's footprints.
template <int STAGE, bool PAIR, bool MAG_LINEAR, bool MIN_LINEAR, TexFilter MIP, bool USE_LOD>
bool SamplePow2(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TextureStageSetup& s0 = ctx.textureStages[STAGE];
  const SampledTexture::Level* la = s0.texture->levels;
  const SampledTexture::Level* lb = PAIR ? ctx.textureStages[1].texture->levels : la;
  const int32_t last = s0.levelCount - 1;
  const uint8_t* lw = s0.log2Width;
  const uint8_t* lh = s0.log2Height;
  const uint32_t* u = b.u[s0.texSet];
  const uint32_t* v = b.v[s0.texSet];
  const int32_t* lod = b.lod[s0.lodSlot];
  uint32_t* outA = b.texel[STAGE];
  uint32_t* outB = b.texel[1];
  // One level for the whole triangle: four pixels at a time.
  const int32_t uniform = USE_LOD ? ctx.uniformLevel[s0.lodSlot] : 0;
  if (MIP != TexFilter::Linear && uniform >= 0) {
    const bool magnified = !USE_LOD || ctx.uniformMagnified[s0.lodSlot];
    const int32_t level =
        magnified || MIP == TexFilter::None ? 0 : (uniform > last ? last : uniform);
    const uint32_t* ta = la[level].texels;
    const uint32_t* tb = lb[level].texels;
    if (magnified ? MAG_LINEAR : MIN_LINEAR) {
      SampleUniformBilinear<PAIR>(ta, tb, lw[level], lh[level], u, v, b.pixelCount, outA, outB);
    } else {
      SampleUniformPoint<PAIR>(ta, tb, lw[level], lh[level], u, v, b.pixelCount, outA, outB);
    }
    return true;
  }
  if (MIP != TexFilter::Linear) {
    // Levels change along few lines of a triangle: runs of pixels that agree on the
    // level and the filter take the vector paths, as a triangle of one level does; short
    // runs go pixel by pixel. A vector path's last group spills into the pixels that
    // follow, which are written after it.
    const int32_t n = b.pixelCount;
    auto pick = [&](int32_t at, bool* linear) {
      uint32_t blend = 0;
      *linear = MAG_LINEAR;
      return USE_LOD ? PickLevel<MAG_LINEAR, MIN_LINEAR, MIP>(lod[at], last, linear, &blend) : 0;
    };
    bool linear = MAG_LINEAR;
    int32_t l = pick(0, &linear);
    for (int32_t i = 0; i < n;) {
      int32_t end = i + 1;
      bool nextLinear = MAG_LINEAR;
      int32_t next = 0;
      for (; end < n; ++end) {
        next = pick(end, &nextLinear);
        if (next != l || nextLinear != linear) break;
      }
      if (end - i >= 4) {
        if (linear) {
          SampleUniformBilinear<PAIR>(la[l].texels, lb[l].texels, lw[l], lh[l], u + i, v + i,
                                      end - i, outA + i, outB + i);
        } else {
          SampleUniformPoint<PAIR>(la[l].texels, lb[l].texels, lw[l], lh[l], u + i, v + i, end - i,
                                   outA + i, outB + i);
        }
      } else {
        for (int32_t at = i; at < end; ++at) {
          const Footprint f = FootprintPow2(linear, lw[l], lh[l], u[at], v[at]);
          const __m128i both = linear ? FetchBoth(la[l].texels, lb[l].texels, f)
                                      : FetchBothPoint(la[l].texels, lb[l].texels, f);
          outA[at] = static_cast<uint32_t>(_mm_cvtsi128_si32(both));
          if (PAIR) outB[at] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(both, 4)));
        }
      }
      i = end;
      l = next;
      linear = nextLinear;
    }
    return true;
  }
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    bool linear = MAG_LINEAR;
    uint32_t blend = 0;
    const int32_t level =
        USE_LOD ? PickLevel<MAG_LINEAR, MIN_LINEAR, MIP>(lod[i], last, &linear, &blend) : 0;
    const Footprint f = FootprintPow2(linear, lw[level], lh[level], u[i], v[i]);
    __m128i both = linear ? FetchBoth(la[level].texels, lb[level].texels, f)
                          : FetchBothPoint(la[level].texels, lb[level].texels, f);
    if (MIP == TexFilter::Linear && blend != 0) {
      const int32_t n = level + 1;
      const Footprint g = FootprintPow2(linear, lw[n], lh[n], u[i], v[i]);
      const __m128i next = linear ? FetchBoth(la[n].texels, lb[n].texels, g)
                                  : FetchBothPoint(la[n].texels, lb[n].texels, g);
      both = LerpBoth(both, next, blend);
    }
    outA[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(both));
    if (PAIR) outB[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(both, 4)));
  }
  return true;
}

// SamplePow2 by its filter arguments, for PassForFilters.
template <int STAGE, bool PAIR, bool USE_LOD>
struct Pow2Passes {
  template <bool MAG, bool MIN, TexFilter MIP>
  static constexpr PixelPass kPass = &SamplePow2<STAGE, PAIR, MAG, MIN, MIP, USE_LOD>;
};

// The power-of-two pass for a texture stage (or the pair), with the filters settled.
template <int STAGE, bool PAIR>
PixelPass Pow2Pass(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  const bool useLod = SamplerNeedsLod(mag, min, mip, levelCount);
  if (!useLod) min = mag, mip = TexFilter::None;
  if (levelCount <= 1) mip = TexFilter::None;
  return useLod ? PassForFilters<Pow2Passes<STAGE, PAIR, true>>(mag, min, mip)
                : PassForFilters<Pow2Passes<STAGE, PAIR, false>>(mag, min, mip);
}

#endif  // GRAVELUX_SSE2

// SamplePair by its filter arguments, for PassForFilters.
template <bool USE_LOD>
struct PairPasses {
  template <bool MAG, bool MIN, TexFilter MIP>
  static constexpr PixelPass kPass = &SamplePair<MAG, MIN, MIP, USE_LOD>;
};

// One filter on level 0 for every pixel: no level of detail needed.
template <int STAGE, bool LINEAR>
bool SampleLevel0(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TextureStageSetup& st = ctx.textureStages[STAGE];
  const SampledTexture::Level& l = st.texture->levels[0];
  const uint32_t* u = b.u[st.texSet];
  const uint32_t* v = b.v[st.texSet];
  uint32_t* out = b.texel[STAGE];
  for (int32_t i = 0; i < b.pixelCount; ++i) out[i] = Filter<LINEAR>(l, u[i], v[i]);
  return true;
}

// MIP: None, Point (the nearest level) or Linear (a blend of the two nearest levels).
template <int STAGE, bool MAG_LINEAR, bool MIN_LINEAR, TexFilter MIP>
bool SampleWithLod(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TextureStageSetup& st = ctx.textureStages[STAGE];
  const SampledTexture::Level* levels = st.texture->levels;
  const int32_t last = st.levelCount - 1;
  const uint32_t* u = b.u[st.texSet];
  const uint32_t* v = b.v[st.texSet];
  const LodSource lod = LodSourceOf(ctx, st.lodSlot, MIP == TexFilter::Linear);
  uint32_t* out = b.texel[STAGE];
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    const int32_t d = lod.At(i);
    if (d <= 0) {
      out[i] = Filter<MAG_LINEAR>(levels[0], u[i], v[i]);
    } else if (MIP == TexFilter::None) {
      out[i] = Filter<MIN_LINEAR>(levels[0], u[i], v[i]);
    } else if (MIP == TexFilter::Point) {
      int32_t level = (d + 128) >> 8;
      if (level > last) level = last;
      out[i] = Filter<MIN_LINEAR>(levels[level], u[i], v[i]);
    } else {
      const int32_t level = d >> 8;
      if (level >= last) {
        out[i] = Filter<MIN_LINEAR>(levels[last], u[i], v[i]);
      } else {
        const uint32_t a = Filter<MIN_LINEAR>(levels[level], u[i], v[i]);
        const uint32_t c = Filter<MIN_LINEAR>(levels[level + 1], u[i], v[i]);
        out[i] = LerpPacked(a, c, static_cast<uint32_t>(d) & 255u);
      }
    }
  }
  return true;
}

// SampleWithLod by its filter arguments, for PassForFilters.
template <int STAGE>
struct StagePasses {
  template <bool MAG, bool MIN, TexFilter MIP>
  static constexpr PixelPass kPass = &SampleWithLod<STAGE, MAG, MIN, MIP>;
};

template <int STAGE>
PixelPass ForStage(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  if (!SamplerNeedsLod(mag, min, mip, levelCount)) {
    return mag == TexFilter::Linear ? &SampleLevel0<STAGE, true> : &SampleLevel0<STAGE, false>;
  }
  if (levelCount <= 1) mip = TexFilter::None;
  return PassForFilters<StagePasses<STAGE>>(mag, min, mip);
}

}  // namespace

bool SamplerNeedsLod(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  const bool sameFilter = (mag == TexFilter::Linear) == (min == TexFilter::Linear);
  const bool mipped = mip != TexFilter::None && levelCount > 1;
  return mipped || !sameFilter;
}

PixelPass SelectSamplerPass(int32_t stage, TexFilter mag, TexFilter min, TexFilter mip,
                            int32_t levelCount, bool pow2) {
#if defined(GRAVELUX_SSE2)
  if (pow2) {
    return stage == 0 ? Pow2Pass<0, false>(mag, min, mip, levelCount)
                      : Pow2Pass<1, false>(mag, min, mip, levelCount);
  }
#else
  (void)pow2;
#endif
  return stage == 0 ? ForStage<0>(mag, min, mip, levelCount)
                    : ForStage<1>(mag, min, mip, levelCount);
}

PixelPass SelectPairedSamplerPass(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount,
                                  bool pow2) {
  const bool useLod = SamplerNeedsLod(mag, min, mip, levelCount);
  if (!useLod) min = mag, mip = TexFilter::None;
  if (levelCount <= 1) mip = TexFilter::None;
#if defined(GRAVELUX_SSE2)
  if (pow2) return Pow2Pass<0, true>(mag, min, mip, levelCount);
#else
  (void)pow2;
#endif
  return useLod ? PassForFilters<PairPasses<true>>(mag, min, mip)
                : PassForFilters<PairPasses<false>>(mag, min, mip);
}

bool LevelsArePow2(const SampledTexture& t, int32_t levelCount) {
  for (int32_t l = 0; l < levelCount; ++l) {
    const uint32_t w = t.levels[l].width, h = t.levels[l].height;
    if ((w & (w - 1)) != 0 || (h & (h - 1)) != 0 || w > 65536 || h > 65536) return false;
  }
  return true;
}

uint32_t SamplePoint(const SampledTexture::Level& level, uint32_t u, uint32_t v) {
  return Point(level, u, v);
}

uint32_t SampleBilinear(const SampledTexture::Level& level, uint32_t u, uint32_t v) {
  return Bilinear(level, u, v);
}

TexFilter TexFilterFromState(uint32_t f) {
  switch (f) {
    case D3DMTEXF_NONE:
      return TexFilter::None;
    case D3DMTEXF_LINEAR:
      return TexFilter::Linear;
    default:
      return TexFilter::Point;
  }
}

}  // namespace pipeline
