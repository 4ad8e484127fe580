// Perspective-correct interpolation: per pixel 1/q from the affine q plane, then the
// diffuse colour, the texture coordinates of the sets in use (wrapped to 0.24
// fractions) and, where a texture stage needs it, the level of detail from the exact
// screen-space derivatives of its coordinates.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

// setMask: bit s set when coordinate set s is read; lodCount: ctx.lodJobs in use. Eight
// pixels at a time where WideLanes() holds.
PixelPass SelectInterpolatePass(uint32_t setMask, int32_t lodCount);

// Decides, once per triangle, whether each lod job's level is the same at all three
// corners (ctx.uniformLevel); pixels of such a triangle then skip the per-pixel level.
void UpdateTriangleLod(PixelContext& ctx);

// Wraps a texture coordinate to its fraction of the texture in 0.24 fixed point
// (wrap addressing: 1.25 and -0.75 both give 0.25).
inline uint32_t WrapFraction24(float u) {
  float s = u * 16777216.0f;
  if (!(s > -4.0e18f)) s = -4.0e18f;  // NaN lands here too
  if (s > 4.0e18f) s = 4.0e18f;
  return static_cast<uint32_t>(static_cast<int64_t>(s)) & 0xFFFFFFu;
}

// log2 of a positive value in 8.8 fixed point, to about 1/200: exponent exact, the
// mantissa's logarithm from a quadratic fit. Zero and negatives give the smallest value.
inline int32_t Log2Fixed8(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (bits == 0 || (bits >> 31) != 0) return -32768;
  const int32_t e = static_cast<int32_t>(bits >> 23) - 127;
  const float m = static_cast<float>(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
  const float l = m + 0.346607f * m * (1.0f - m);
  return e * 256 + static_cast<int32_t>(l * 256.0f);
}

}  // namespace pipeline
