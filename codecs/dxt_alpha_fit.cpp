// The alpha fits of the fast and high levels.
#include "codecs/dxt_alpha_fit.h"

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
inline int ClampByte(double v) {
  v = v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
  return static_cast<int>(v + 0.5);
}

inline int SumLanes(S8 v) {
  int sum = 0;
  for (int l = 0; l < 8; ++l) sum += v[l];
  return sum;
}

// Least-squares endpoints for the fit's indices, kept in the fit's palette order.
// Each index's share of endpoint 0 is w / K (K = 7 for eight values, 5 for six), so
// the normal equations are sums of whole numbers: w^2, w (K - w) and w a at most
// 7 * 255 a pixel, whose two halves still fit 16 bits per lane.
void Refine(const Alphas& alpha, AlphaFit& fit) {
  const bool eight = fit.a0 > fit.a1;
  const int16_t K = eight ? 7 : 5;
  S8 ww = S8{}, wu = S8{}, uu = S8{}, wa = S8{}, ua = S8{};
  for (int h = 0; h < 2; ++h) {
    B8 packed;
    std::memcpy(&packed, fit.index + 8 * h, sizeof packed);
    const S8 k = __builtin_convertvector(packed, S8);
    // Indices 0 and 1 are the endpoints, 2 .. K the values between them from endpoint
    // 0 on; the six-value palette's fixed 0 and 255 (6 and 7) stay out of the sums.
    const S8 in = k <= K;
    const S8 w = (k == 0 ? S8{} + K : (k == 1 ? S8{} : static_cast<int16_t>(K + 1) - k)) & in;
    const S8 u = (K - w) & in;
    const S8 a = alpha.v8[h] >> 3;
    ww += w * w;
    wu += w * u;
    uu += u * u;
    wa += w * a;
    ua += u * a;
  }
  const int64_t A = SumLanes(ww), B = SumLanes(wu), C = SumLanes(uu), X = SumLanes(wa),
                Y = SumLanes(ua);
  const int64_t det = A * C - B * B;
  if (det <= 0) return;
  const double scale = static_cast<double>(K) / static_cast<double>(det);
  int a0 = ClampByte(static_cast<double>(X * C - Y * B) * scale),
      a1 = ClampByte(static_cast<double>(Y * A - X * B) * scale);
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
    for (int r = 0; r < refinements && eight.error > 0; ++r) Refine(alpha, eight);
    Step(alpha, eight, passes);
    // Six values spanning the alphas other than 0 and 255, which are exact. Tried only
    // when 0 or 255 occurs: elsewhere eight values over the same span all but always
    // come closer, and the second palette would cost as much as the first.
    best = eight;
    if ((lo == 0 || hi == 255) && eight.error > 0) {
      AlphaFit six;
      if (innerLo > innerHi) innerLo = innerHi = lo == 0 ? 0 : 255;
      Try(alpha, innerLo, innerHi, six);
      for (int r = 0; r < refinements && six.error > 0; ++r) Refine(alpha, six);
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
