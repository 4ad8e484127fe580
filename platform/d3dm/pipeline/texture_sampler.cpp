#include "platform/d3dm/pipeline/texture_sampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
  const int32_t t =
      static_cast<int32_t>((static_cast<uint64_t>(frac24) * size) >> 16) - 128;  // 8-bit subtexel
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
// textures of a stage pair share one footprint, since they share coordinates and sizes.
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
template <bool MAG_LINEAR, bool MIN_LINEAR, int MIP>
inline int32_t PickLevel(int32_t lod, int32_t last, bool* linear, uint32_t* blend) {
  *blend = 0;
  if (lod <= 0) {
    *linear = MAG_LINEAR;
    return 0;
  }
  *linear = MIN_LINEAR;
  if (MIP == 0) return 0;
  if (MIP == 1) {
    const int32_t level = (lod + 128) >> 8;
    return level > last ? last : level;
  }
  const int32_t level = lod >> 8;
  if (level >= last) return last;
  *blend = static_cast<uint32_t>(lod) & 255u;
  return level;
}

// Two stages that read the same coordinates from textures of the same shape with the
// same filters: one footprint per pixel, fetched from both.
template <bool MAG_LINEAR, bool MIN_LINEAR, int MIP, bool USE_LOD>
bool SamplePair(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const StageSetup& s0 = ctx.stages[0];
  const SampledTexture::Level* la = s0.texture->levels;
  const SampledTexture::Level* lb = ctx.stages[1].texture->levels;
  const int32_t last = s0.levelCount - 1;
  const uint32_t* u = b.u[s0.texSet];
  const uint32_t* v = b.v[s0.texSet];
  const int32_t* lod = b.lod[s0.lodSlot];
  uint32_t* outA = b.texel[0];
  uint32_t* outB = b.texel[1];
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    bool linear = MAG_LINEAR;
    uint32_t blend = 0;
    const int32_t level =
        USE_LOD ? PickLevel<MAG_LINEAR, MIN_LINEAR, MIP>(lod[i], last, &linear, &blend) : 0;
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
    if (MIP == 2 && blend != 0) {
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

#if defined(__SSE2__)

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

// Both textures through one footprint: their texels side by side in 16-bit lanes, the
// four taps weighted (weights summing to 256) in one pass. Returns a in the low and b
// in the high 32 bits.
__attribute__((always_inline)) inline __m128i FetchBoth(const uint32_t* a, const uint32_t* b,
                                                        const Footprint& f) {
  const __m128i zero = _mm_setzero_si128();
  auto pair = [&](uint32_t o) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(a[o])),
                                                _mm_cvtsi32_si128(static_cast<int32_t>(b[o]))),
                             zero);
  };
  const uint32_t gx = 256u - f.fx, gy = 256u - f.fy;
  const uint32_t w00 = (gx * gy + 128u) >> 8, w01 = (f.fx * gy + 128u) >> 8;
  const uint32_t w10 = (gx * f.fy + 128u) >> 8, w11 = 256u - w00 - w01 - w10;
  __m128i sum = _mm_mullo_epi16(pair(f.o00), Splat16(w00));
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(pair(f.o01), Splat16(w01)));
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(pair(f.o10), Splat16(w10)));
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(pair(f.o11), Splat16(w11)));
  return _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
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

// STAGE's texture, or with PAIR both stages' textures through stage 0's footprints.
template <int STAGE, bool PAIR, bool MAG_LINEAR, bool MIN_LINEAR, int MIP, bool USE_LOD>
bool SamplePow2(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const StageSetup& s0 = ctx.stages[STAGE];
  const SampledTexture::Level* la = s0.texture->levels;
  const SampledTexture::Level* lb = PAIR ? ctx.stages[1].texture->levels : la;
  const int32_t last = s0.levelCount - 1;
  const uint8_t* lw = s0.log2Width;
  const uint8_t* lh = s0.log2Height;
  const uint32_t* u = b.u[s0.texSet];
  const uint32_t* v = b.v[s0.texSet];
  const int32_t* lod = b.lod[s0.lodSlot];
  uint32_t* outA = b.texel[STAGE];
  uint32_t* outB = b.texel[1];
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    bool linear = MAG_LINEAR;
    uint32_t blend = 0;
    const int32_t level =
        USE_LOD ? PickLevel<MAG_LINEAR, MIN_LINEAR, MIP>(lod[i], last, &linear, &blend) : 0;
    const Footprint f = FootprintPow2(linear, lw[level], lh[level], u[i], v[i]);
    __m128i both = linear ? FetchBoth(la[level].texels, lb[level].texels, f)
                          : FetchBothPoint(la[level].texels, lb[level].texels, f);
    if (MIP == 2 && blend != 0) {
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

template <int STAGE, bool PAIR, bool MAG, bool MIN, bool USE_LOD>
PixelPass Pow2ForMip(TexFilter mip) {
  switch (mip) {
    case TexFilter::Point:
      return &SamplePow2<STAGE, PAIR, MAG, MIN, 1, USE_LOD>;
    case TexFilter::Linear:
      return &SamplePow2<STAGE, PAIR, MAG, MIN, 2, USE_LOD>;
    default:
      return &SamplePow2<STAGE, PAIR, MAG, MIN, 0, USE_LOD>;
  }
}

template <int STAGE, bool PAIR, bool USE_LOD>
PixelPass Pow2For(TexFilter mag, TexFilter min, TexFilter mip) {
  const bool magLinear = mag == TexFilter::Linear;
  const bool minLinear = min == TexFilter::Linear;
  if (magLinear) {
    return minLinear ? Pow2ForMip<STAGE, PAIR, true, true, USE_LOD>(mip)
                     : Pow2ForMip<STAGE, PAIR, true, false, USE_LOD>(mip);
  }
  return minLinear ? Pow2ForMip<STAGE, PAIR, false, true, USE_LOD>(mip)
                   : Pow2ForMip<STAGE, PAIR, false, false, USE_LOD>(mip);
}

// The power-of-two pass for a stage (or the pair), with the filters settled.
template <int STAGE, bool PAIR>
PixelPass Pow2Pass(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  const bool useLod = SamplerNeedsLod(mag, min, mip, levelCount);
  if (!useLod) min = mag, mip = TexFilter::None;
  if (levelCount <= 1) mip = TexFilter::None;
  return useLod ? Pow2For<STAGE, PAIR, true>(mag, min, mip)
                : Pow2For<STAGE, PAIR, false>(mag, min, mip);
}

#endif  // __SSE2__

template <bool MAG, bool MIN, bool USE_LOD>
PixelPass PairForMip(TexFilter mip) {
  switch (mip) {
    case TexFilter::Point:
      return &SamplePair<MAG, MIN, 1, USE_LOD>;
    case TexFilter::Linear:
      return &SamplePair<MAG, MIN, 2, USE_LOD>;
    default:
      return &SamplePair<MAG, MIN, 0, USE_LOD>;
  }
}

template <bool USE_LOD>
PixelPass PairFor(TexFilter mag, TexFilter min, TexFilter mip) {
  const bool magLinear = mag == TexFilter::Linear;
  const bool minLinear = min == TexFilter::Linear;
  if (magLinear) {
    return minLinear ? PairForMip<true, true, USE_LOD>(mip) : PairForMip<true, false, USE_LOD>(mip);
  }
  return minLinear ? PairForMip<false, true, USE_LOD>(mip) : PairForMip<false, false, USE_LOD>(mip);
}

// One filter on level 0 for every pixel: no level of detail needed.
template <int STAGE, bool LINEAR>
bool SampleLevel0(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const StageSetup& st = ctx.stages[STAGE];
  const SampledTexture::Level& l = st.texture->levels[0];
  const uint32_t* u = b.u[st.texSet];
  const uint32_t* v = b.v[st.texSet];
  uint32_t* out = b.texel[STAGE];
  for (int32_t i = 0; i < b.pixelCount; ++i) out[i] = Filter<LINEAR>(l, u[i], v[i]);
  return true;
}

// MIP: 0 none, 1 nearest level, 2 blend of the two nearest levels.
template <int STAGE, bool MAG_LINEAR, bool MIN_LINEAR, int MIP>
bool SampleWithLod(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const StageSetup& st = ctx.stages[STAGE];
  const SampledTexture::Level* levels = st.texture->levels;
  const int32_t last = st.levelCount - 1;
  const uint32_t* u = b.u[st.texSet];
  const uint32_t* v = b.v[st.texSet];
  const int32_t* lod = b.lod[st.lodSlot];
  uint32_t* out = b.texel[STAGE];
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    const int32_t d = lod[i];
    if (d <= 0) {
      out[i] = Filter<MAG_LINEAR>(levels[0], u[i], v[i]);
    } else if (MIP == 0) {
      out[i] = Filter<MIN_LINEAR>(levels[0], u[i], v[i]);
    } else if (MIP == 1) {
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

template <int STAGE, bool MAG, bool MIN>
PixelPass ForMip(TexFilter mip) {
  switch (mip) {
    case TexFilter::None:
      return &SampleWithLod<STAGE, MAG, MIN, 0>;
    case TexFilter::Point:
      return &SampleWithLod<STAGE, MAG, MIN, 1>;
    case TexFilter::Linear:
      return &SampleWithLod<STAGE, MAG, MIN, 2>;
  }
  return &SampleWithLod<STAGE, MAG, MIN, 0>;
}

template <int STAGE>
PixelPass ForStage(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  const bool magLinear = mag == TexFilter::Linear;
  const bool minLinear = min == TexFilter::Linear;
  if (!SamplerNeedsLod(mag, min, mip, levelCount)) {
    return magLinear ? &SampleLevel0<STAGE, true> : &SampleLevel0<STAGE, false>;
  }
  if (levelCount <= 1) mip = TexFilter::None;
  if (magLinear) {
    return minLinear ? ForMip<STAGE, true, true>(mip) : ForMip<STAGE, true, false>(mip);
  }
  return minLinear ? ForMip<STAGE, false, true>(mip) : ForMip<STAGE, false, false>(mip);
}

}  // namespace

bool SamplerNeedsLod(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount) {
  const bool sameFilter = (mag == TexFilter::Linear) == (min == TexFilter::Linear);
  const bool mipped = mip != TexFilter::None && levelCount > 1;
  return mipped || !sameFilter;
}

PixelPass SelectSamplerPass(int32_t stage, TexFilter mag, TexFilter min, TexFilter mip,
                            int32_t levelCount, bool pow2) {
#if defined(__SSE2__)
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
#if defined(__SSE2__)
  if (pow2) return Pow2Pass<0, true>(mag, min, mip, levelCount);
#else
  (void)pow2;
#endif
  return useLod ? PairFor<true>(mag, min, mip) : PairFor<false>(mag, min, mip);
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

}  // namespace pipeline
