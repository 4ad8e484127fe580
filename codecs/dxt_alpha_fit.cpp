// The alpha fits of the fast and high levels.
#include "codecs/dxt_alpha_fit.h"

#include <cmath>
#include <cstring>

#include "codecs/dxt_alpha_indices.h"

namespace dxt {
namespace {

struct AlphaFit {
  int a0 = 0, a1 = 0;
  int error = 1 << 30;
  uint8_t index[16] = {};  // the best index of each pixel
};

typedef int16_t S8 __attribute__((vector_size(16)));
typedef uint16_t U8 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef uint8_t B8 __attribute__((vector_size(8)));

// The block's alphas, eight to a vector.
struct Alphas {
  S8 v8[2];  // eight times each alpha
  int a[16];
};

// Squared error of an endpoint pair in stored order and, unless index is null, the
// best index per pixel. The nearest entry by absolute difference is the nearest by
// square. Alphas and table entries are held eight times over, so a difference keeps
// its low three bits free for the entry's index: one minimum then finds both the
// smallest difference and, among equal ones, the first entry. Differences of at most
// 8 * 255 with the index fit 16 bits; their squares, once the index is shifted out,
// too.
int Evaluate(const Alphas& alpha, int a0, int a1, uint8_t* index) {
  uint32_t table[8];
  DecodeAlphaTable(static_cast<uint32_t>(a0), static_cast<uint32_t>(a1), table);
  S8 entry[8];
  for (int k = 0; k < 8; ++k) entry[k] = S8{} + static_cast<int16_t>(8 * table[k]);
  int total = 0;
  for (int h = 0; h < 2; ++h) {
    const S8 a = alpha.v8[h];
    S8 best = S8{} + 0x7FFF;
    for (int k = 0; k < 8; ++k) {
      const S8 t = entry[k];
      const S8 ad = ((a > t ? a : t) - (a < t ? a : t)) | static_cast<int16_t>(k);
      best = ad < best ? ad : best;
    }
    const U8 diff = reinterpret_cast<U8>(best) >> 3;
    const U8 square = diff * diff;
    const U4 pairs =
        (reinterpret_cast<U4>(square) & 0xFFFFu) + (reinterpret_cast<U4>(square) >> 16);
    total += static_cast<int>((pairs[0] + pairs[1]) + (pairs[2] + pairs[3]));
    if (index != nullptr) {
      const B8 packed = __builtin_convertvector(best & 7, B8);
      std::memcpy(index + 8 * h, &packed, sizeof packed);
    }
  }
  return total;
}

void Try(const Alphas& alpha, int a0, int a1, AlphaFit& best) {
  AlphaFit f;
  f.a0 = a0;
  f.a1 = a1;
  f.error = Evaluate(alpha, a0, a1, f.index);
  if (f.error < best.error) best = f;
}

// The nearest byte, halves rounded up.
inline int ClampByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
  return static_cast<int>(v + 0.5f);
}

// Least-squares endpoints for the fit's indices, kept in the fit's palette order.
void Refine(const Alphas& alpha, AlphaFit& fit) {
  const bool eight = fit.a0 > fit.a1;
  const uint8_t* index = fit.index;
  // Share of endpoint 0 in each index; the six-value palette's fixed 0 and 255 (-1)
  // stay out of the sums.
  static constexpr float kEight[8] = {1.0f,        0.0f,        6.0f / 7.0f, 5.0f / 7.0f,
                                      4.0f / 7.0f, 3.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f};
  static constexpr float kSix[8] = {1.0f, 0.0f, 0.8f, 0.6f, 0.4f, 0.2f, -1.0f, -1.0f};
  const float* share = eight ? kEight : kSix;
  float A = 0, B = 0, C = 0, X = 0, Y = 0;
  for (int i = 0; i < 16; ++i) {
    const float s = share[index[i]];
    if (s < 0.0f) continue;
    const float t = 1.0f - s, a = static_cast<float>(alpha.a[i]);
    A += s * s;
    B += s * t;
    C += t * t;
    X += s * a;
    Y += t * a;
  }
  const float det = A * C - B * B;
  if (!(std::fabs(det) > 1e-6f)) return;
  int a0 = ClampByte((X * C - Y * B) / det), a1 = ClampByte((Y * A - X * B) / det);
  if (eight ? a0 < a1 : a0 > a1) {
    const int t = a0;
    a0 = a1;
    a1 = t;
  }
  if (eight && a0 == a1) return;
  Try(alpha, a0, a1, fit);
}

// Single steps of either endpoint that keep the palette's order.
void Step(const Alphas& alpha, AlphaFit& fit, int passes) {
  const bool eight = fit.a0 > fit.a1;
  for (int pass = 0; pass < passes && fit.error > 0; ++pass) {
    const int before = fit.error;
    const AlphaFit start = fit;
    for (int e = 0; e < 2; ++e) {
      for (int d = -1; d <= 1; d += 2) {
        int a0 = start.a0 + (e == 0 ? d : 0), a1 = start.a1 + (e == 1 ? d : 0);
        if (a0 < 0 || a0 > 255 || a1 < 0 || a1 > 255) continue;
        if (eight ? a0 <= a1 : a0 > a1) continue;
        Try(alpha, a0, a1, fit);
      }
    }
    if (fit.error >= before) break;
  }
}

}  // namespace

void FitInterpolatedAlpha(const BlockPixels& pixels, uint8_t* block, bool thorough) {
  const int refinements = thorough ? 2 : 1, passes = thorough ? 1 : 0;
  Alphas alpha;
  int16_t lanes[16];
  int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = static_cast<int>(pixels.pixels[i] >> 24);
    alpha.a[i] = a;
    lanes[i] = static_cast<int16_t>(8 * a);
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
    if (a != 0 && a != 255) {
      innerLo = a < innerLo ? a : innerLo;
      innerHi = a > innerHi ? a : innerHi;
    }
  }
  std::memcpy(alpha.v8, lanes, sizeof lanes);
  AlphaFit best;
  if (lo == hi) {
    Try(alpha, lo, hi, best);
  } else {
    // Eight values spanning lo .. hi.
    AlphaFit eight;
    Try(alpha, hi, lo, eight);
    for (int r = 0; r < refinements; ++r) Refine(alpha, eight);
    Step(alpha, eight, passes);
    // Six values spanning the alphas other than 0 and 255, which are exact. Tried only
    // when 0 or 255 occurs: elsewhere eight values over the same span all but always
    // come closer, and the second palette would cost as much as the first.
    best = eight;
    if (lo == 0 || hi == 255) {
      AlphaFit six;
      if (innerLo > innerHi) innerLo = innerHi = lo == 0 ? 0 : 255;
      Try(alpha, innerLo, innerHi, six);
      for (int r = 0; r < refinements; ++r) Refine(alpha, six);
      Step(alpha, six, passes);
      if (six.error < eight.error) best = six;
    }
  }
  const uint8_t* index = best.index;
  block[0] = static_cast<uint8_t>(best.a0);
  block[1] = static_cast<uint8_t>(best.a1);
  dxt::WriteAlphaIndices(index, block);
}

void FitExplicitAlpha(const BlockPixels& pixels, uint8_t* block) {
  for (int r = 0; r < 4; ++r) {
    uint32_t row = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t a = pixels.pixels[4 * r + c] >> 24;
      row |= ((a + 8) / 17) << (4 * c);
    }
    block[2 * r] = static_cast<uint8_t>(row);
    block[2 * r + 1] = static_cast<uint8_t>(row >> 8);
  }
}

}  // namespace dxt
