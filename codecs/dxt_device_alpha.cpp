// The alpha halves of the device level's encoder: sixteen explicit 4-bit alphas
// (DXT2, DXT3), or two end points and sixteen 3-bit indices chosen by rounding each
// alpha to its nearest step (DXT4, DXT5), four pixels at a time.
#include "codecs/dxt_device_alpha.h"

#include <cstring>

#include "codecs/dxt_alpha_indices.h"
#include "codecs/lanes.h"

namespace dxt {
namespace {

inline uint32_t Alpha(uint32_t p) {
  return p >> 24;
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline int32_t LaneMin(I4 v) {
  const int32_t a = v[0] < v[1] ? v[0] : v[1], b = v[2] < v[3] ? v[2] : v[3];
  return a < b ? a : b;
}

inline int32_t LaneMax(I4 v) {
  const int32_t a = v[0] > v[1] ? v[0] : v[1], b = v[2] > v[3] ? v[2] : v[3];
  return a > b ? a : b;
}

}  // namespace

void EncodeExplicitAlphaHalf(const BlockPixels& pixels, uint8_t* block) {
  for (int r = 0; r < 4; ++r) {
    uint32_t row = 0;
    for (int c = 0; c < 4; ++c) row += (Alpha(pixels.pixels[4 * r + c]) >> 4) << (4 * c);
    Store16(block + 2 * r, row);
  }
}

void EncodeInterpolatedAlphaHalf(const BlockPixels& pixels, uint8_t* block) {
  // The alphas, four pixels per vector.
  I4 alpha[4];
  for (int j = 0; j < 4; ++j) {
    U4 p;
    std::memcpy(&p, pixels.pixels + 4 * j, sizeof p);
    alpha[j] = reinterpret_cast<I4>(p >> 24);
  }
  const I4 zero = SplatI(0), full = SplatI(255);
  I4 lo4 = alpha[0], hi4 = alpha[0], s4 = full, l4 = zero;
  for (int j = 0; j < 4; ++j) {
    const I4 a = alpha[j];
    lo4 = a < lo4 ? a : lo4;
    hi4 = a > hi4 ? a : hi4;
    // Smallest alpha other than 0 and largest other than 255.
    const I4 nonZero = a == zero ? full : a;
    const I4 nonFull = a == full ? zero : a;
    s4 = nonZero < s4 ? nonZero : s4;
    l4 = nonFull > l4 ? nonFull : l4;
  }
  const int32_t lo = LaneMin(lo4), hi = LaneMax(hi4);

  // Six-value mode keeps 0 and 255 exact and spends its six steps on the values in
  // between; it is chosen only when both extremes occur and something lies between.
  bool sixValue = false;
  int32_t alpha0 = hi, alpha1 = lo;
  if (hi == 255 && lo == 0) {
    const int32_t s = LaneMin(s4), l = LaneMax(l4);
    if (s < l) {
      sixValue = true;
      alpha0 = s;
      alpha1 = l;
    } else {
      alpha0 = 255;
      alpha1 = 0;
    }
  }
  block[0] = static_cast<uint8_t>(alpha0);
  block[1] = static_cast<uint8_t>(alpha1);
  if (alpha0 == alpha1) {
    std::memset(block + 2, 0, 6);
    return;
  }

  const int32_t steps = sixValue ? 5 : 7;
  const int32_t span = alpha0 - alpha1;  // negative in six-value mode
  const int32_t half = span >> 1;        // arithmetic shift, rounding toward minus infinity
  // q = ((alpha0 - a) * steps + half) / span, truncating toward zero. Numerator and
  // span are small integers (below 2100 and 256 in magnitude), so the single-precision
  // quotient is exact when the true one is an integer and otherwise stays further than
  // 1/256 from any integer: truncating it gives the integer quotient.
  const F4 top = Splat(static_cast<float>(alpha0 * steps + half));
  const F4 st = Splat(static_cast<float>(steps)), sp = Splat(static_cast<float>(span));
  const I4 stepsV = SplatI(steps), one = SplatI(1);
  alignas(16) int32_t index[16];
  for (int j = 0; j < 4; ++j) {
    const I4 q =
        __builtin_convertvector((top - __builtin_convertvector(alpha[j], F4) * st) / sp, I4);
    // Index 1 at or past alpha1, q + 1 in between, 0 at alpha0.
    I4 k = q >= stepsV ? one : (q > zero ? q + one : zero);
    if (sixValue) {
      k = alpha[j] == zero ? SplatI(6) : k;
      k = alpha[j] == full ? SplatI(7) : k;
    }
    std::memcpy(index + 4 * j, &k, sizeof k);
  }
  dxt::WriteAlphaIndices(index, block);
}

}  // namespace dxt
