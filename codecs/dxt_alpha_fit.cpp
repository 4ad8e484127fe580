// The alpha fits of the fast and high levels.
#include "codecs/dxt_alpha_fit.h"

#include <cmath>

namespace dxt {
namespace {

struct AlphaFit {
  int a0 = 0, a1 = 0;
  uint8_t index[16] = {};
  int error = 1 << 30;
};

// Squared error of an endpoint pair in stored order, and the best index per pixel.
int Evaluate(const int alpha[16], int a0, int a1, uint8_t index[16]) {
  uint32_t table[8];
  DecodeAlphaTable(static_cast<uint32_t>(a0), static_cast<uint32_t>(a1), table);
  int total = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 1 << 20, bestIndex = 0;
    for (int k = 0; k < 8; ++k) {
      const int d = alpha[i] - static_cast<int>(table[k]);
      if (d * d < best) best = d * d, bestIndex = k;
    }
    total += best;
    index[i] = static_cast<uint8_t>(bestIndex);
  }
  return total;
}

void Try(const int alpha[16], int a0, int a1, AlphaFit& best) {
  AlphaFit f;
  f.a0 = a0;
  f.a1 = a1;
  f.error = Evaluate(alpha, a0, a1, f.index);
  if (f.error < best.error) best = f;
}

inline int ClampByte(float v) {
  const int x = static_cast<int>(std::lround(v));
  return x < 0 ? 0 : (x > 255 ? 255 : x);
}

// Least-squares endpoints for the fit's indices, kept in the fit's palette order.
void Refine(const int alpha[16], AlphaFit& fit) {
  const bool eight = fit.a0 > fit.a1;
  const float steps = eight ? 7.0f : 5.0f;
  float A = 0, B = 0, C = 0, X = 0, Y = 0;
  for (int i = 0; i < 16; ++i) {
    const int k = fit.index[i];
    if (!eight && k >= 6) continue;  // the fixed 0 and 255
    const float j = k == 0 ? 0.0f : (k == 1 ? steps : static_cast<float>(k - 1));
    const float s = (steps - j) / steps, t = 1.0f - s;
    A += s * s;
    B += s * t;
    C += t * t;
    X += s * static_cast<float>(alpha[i]);
    Y += t * static_cast<float>(alpha[i]);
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
void Step(const int alpha[16], AlphaFit& fit, int passes) {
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

void FitInterpolatedAlpha(const BlockPixels& pixels, uint8_t* block, int passes) {
  int alpha[16];
  int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = static_cast<int>(pixels.pixels[i] >> 24);
    alpha[i] = a;
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
    if (a != 0 && a != 255) {
      innerLo = a < innerLo ? a : innerLo;
      innerHi = a > innerHi ? a : innerHi;
    }
  }
  AlphaFit best;
  if (lo == hi) {
    Try(alpha, lo, hi, best);
  } else {
    // Eight values spanning lo .. hi.
    AlphaFit eight;
    Try(alpha, hi, lo, eight);
    for (int r = 0; r < 2; ++r) Refine(alpha, eight);
    Step(alpha, eight, passes);
    // Six values spanning the alphas other than 0 and 255, which are exact.
    AlphaFit six;
    if (innerLo > innerHi) innerLo = innerHi = lo == 0 ? 0 : 255;
    Try(alpha, innerLo, innerHi, six);
    for (int r = 0; r < 2; ++r) Refine(alpha, six);
    Step(alpha, six, passes);
    best = six.error < eight.error ? six : eight;
  }
  block[0] = static_cast<uint8_t>(best.a0);
  block[1] = static_cast<uint8_t>(best.a1);
  for (int g = 0; g < 2; ++g) {
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint32_t>(best.index[8 * g + i]) << (3 * i);
    block[2 + 3 * g] = static_cast<uint8_t>(bits);
    block[3 + 3 * g] = static_cast<uint8_t>(bits >> 8);
    block[4 + 3 * g] = static_cast<uint8_t>(bits >> 16);
  }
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
