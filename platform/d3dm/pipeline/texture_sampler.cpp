#include "platform/d3dm/pipeline/texture_sampler.h"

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
                            int32_t levelCount) {
  return stage == 0 ? ForStage<0>(mag, min, mip, levelCount)
                    : ForStage<1>(mag, min, mip, levelCount);
}

uint32_t SamplePoint(const SampledTexture::Level& level, uint32_t u, uint32_t v) {
  return Point(level, u, v);
}

uint32_t SampleBilinear(const SampledTexture::Level& level, uint32_t u, uint32_t v) {
  return Bilinear(level, u, v);
}

}  // namespace pipeline
