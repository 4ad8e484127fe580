// The colour fits of the fast and high levels. Every candidate endpoint pair is
// judged by the decoder's own palette (codecs/dxt_palette.h), so what is chosen is
// what is seen.
#include "codecs/dxt_color_fit.h"

#include <cmath>
#include <cstring>

#include "codecs/dxt_cluster_fit.h"
#include "codecs/dxt_lanes.h"
#include "codecs/dxt_palette.h"
#include "codecs/lanes.h"

namespace dxt {
namespace {

typedef uint8_t C4 __attribute__((vector_size(4)));

inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline float Clamp255(float v) {
  return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
}

inline uint32_t Pack565(uint32_t r5, uint32_t g6, uint32_t b5) {
  return r5 << 11 | g6 << 5 | b5;
}

// The nearest 5:6:5 colour of a colour of 0 .. 255 channels.
inline uint32_t Round565(const float c[3]) {
  const auto q = [](float v, float steps) {
    return static_cast<uint32_t>(Clamp255(v) * (steps / 255.0f) + 0.5f);
  };
  return Pack565(q(c[0], 31.0f), q(c[1], 63.0f), q(c[2], 31.0f));
}

inline bool FourColor(const ColorFit& fit) {
  return fit.color0 > fit.color1;
}

// Keeps the pair (in the order its palette needs) when it beats `best`.
void TryPair(const ColorSet& set, uint32_t a, uint32_t b, bool four, ColorFit& best) {
  ColorFit f;
  f.color0 = four ? (a > b ? a : b) : (a < b ? a : b);
  f.color1 = four ? (a > b ? b : a) : (a < b ? b : a);
  f.error = EvaluateEndpoints(set, f.color0, f.color1, f.index);
  if (f.error < best.error) best = f;
}

// ---- Blocks of one colour ----

// For every 8-bit value, the endpoint pair of 5 (or 6) bits whose interpolated colour
// (index 2 of the four-colour palette, or the three-colour midpoint) is nearest.
struct SolidTables {
  uint8_t third5[256][2], third6[256][2], half5[256][2], half6[256][2];
};

void FillSolidTable(int bits, bool half, uint8_t out[256][2]) {
  const int top = (1 << bits) - 1;
  const auto expand = [bits](int x) { return bits == 5 ? (x << 3 | x >> 2) : (x << 2 | x >> 4); };
  for (int v = 0; v < 256; ++v) {
    int bestError = 1 << 30;
    for (int hi = 0; hi <= top; ++hi) {
      for (int lo = 0; lo <= top; ++lo) {
        const int e0 = expand(hi), e1 = expand(lo);
        const int shown = half ? (e0 + e1) / 2 : (2 * e0 + e1 + 1) / 3;
        // Ties go to the closer pair of endpoints, which strays least on the grid.
        const int error = 1024 * std::abs(shown - v) + std::abs(e0 - e1);
        if (error < bestError) {
          bestError = error;
          out[v][0] = static_cast<uint8_t>(hi);
          out[v][1] = static_cast<uint8_t>(lo);
        }
      }
    }
  }
}

const SolidTables& Solid() {
  static const SolidTables tables = [] {
    SolidTables t;
    FillSolidTable(5, false, t.third5);
    FillSolidTable(6, false, t.third6);
    FillSolidTable(5, true, t.half5);
    FillSolidTable(6, true, t.half6);
    return t;
  }();
  return tables;
}

// The colour (channels 0 .. 255) through the tables, kept in `best` when it serves the
// set better.
void TryOneColor(const ColorSet& set, ColorModes modes, const float c[3], ColorFit& best) {
  const SolidTables& t = Solid();
  const int r = static_cast<int>(Clamp255(c[0]) + 0.5f),
            g = static_cast<int>(Clamp255(c[1]) + 0.5f),
            b = static_cast<int>(Clamp255(c[2]) + 0.5f);
  const uint32_t nearest = Round565(c);
  TryPair(set, nearest, nearest, false, best);
  if (modes != ColorModes::ThreeOnly) {
    TryPair(set, Pack565(t.third5[r][0], t.third6[g][0], t.third5[b][0]),
            Pack565(t.third5[r][1], t.third6[g][1], t.third5[b][1]), true, best);
  }
  if (modes != ColorModes::FourOnly) {
    TryPair(set, Pack565(t.half5[r][0], t.half6[g][0], t.half5[b][0]),
            Pack565(t.half5[r][1], t.half6[g][1], t.half5[b][1]), false, best);
  }
}

ColorFit FitOneColor(const ColorSet& set, ColorModes modes) {
  ColorFit best;
  const float c[3] = {set.r[0], set.g[0], set.b[0]};
  TryOneColor(set, modes, c, best);
  return best;
}

// ---- Least squares for fixed indices ----

// Share of endpoint 0 in each stored index.
constexpr float kFourShare[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
constexpr float kThreeShare[4] = {1.0f, 0.0f, 0.5f, 0.0f};

// The endpoints that best explain the colours for the fit's indices, snapped to the
// grid and tried in the fit's mode. False when the indices do not pin them down.
bool RefineForIndices(const ColorSet& set, ColorFit& fit) {
  if (fit.color0 == fit.color1) return false;
  const float* share = FourColor(fit) ? kFourShare : kThreeShare;
  F4 a = Splat(0.0f), b = Splat(0.0f), c = Splat(0.0f);
  F4 x[3] = {Splat(0.0f), Splat(0.0f), Splat(0.0f)}, y[3] = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
  for (int g = 0; 4 * g < set.count; ++g) {
    C4 packed;
    std::memcpy(&packed, fit.index + 4 * g, sizeof packed);
    const I4 k = __builtin_convertvector(packed, I4);
    const F4 s = k == 0   ? Splat(share[0])
                 : k == 1 ? Splat(share[1])
                 : k == 2 ? Splat(share[2])
                          : Splat(share[3]);
    const F4 t = Splat(1.0f) - s, w = Load4(set.weight + 4 * g);
    const F4 ws = w * s, wt = w * t;
    a += ws * s;
    b += ws * t;
    c += wt * t;
    const F4 v[3] = {Load4(set.r + 4 * g), Load4(set.g + 4 * g), Load4(set.b + 4 * g)};
    for (int k = 0; k < 3; ++k) {
      x[k] += ws * v[k];
      y[k] += wt * v[k];
    }
  }
  const auto sum = [](F4 v) { return (v[0] + v[1]) + (v[2] + v[3]); };
  const float A = sum(a), B = sum(b), C = sum(c);
  const float X[3] = {sum(x[0]), sum(x[1]), sum(x[2])}, Y[3] = {sum(y[0]), sum(y[1]), sum(y[2])};
  const float det = A * C - B * B;
  if (!(std::fabs(det) > 1e-6f)) return false;
  const float inv = 1.0f / det;
  float e0[3], e1[3];
  for (int c = 0; c < 3; ++c) {
    e0[c] = (X[c] * C - Y[c] * B) * inv;
    e1[c] = (Y[c] * A - X[c] * B) * inv;
  }
  const float before = fit.error;
  TryPair(set, Round565(e0), Round565(e1), FourColor(fit), fit);
  return fit.error < before;
}

// Least-squares refinements of a fit while they help.
void Refine(const ColorSet& set, ColorFit& fit, int rounds) {
  for (int r = 0; r < rounds && fit.error > 0.0f; ++r) {
    if (!RefineForIndices(set, fit)) break;
  }
}

}  // namespace

void OneColorPairs(int r, int g, int b, uint32_t third[2], uint32_t half[2]) {
  const SolidTables& t = Solid();
  for (int e = 0; e < 2; ++e) {
    third[e] = Pack565(t.third5[r][e], t.third6[g][e], t.third5[b][e]);
    half[e] = Pack565(t.half5[r][e], t.half6[g][e], t.half5[b][e]);
  }
}

namespace {

// The nearest palette entry of every colour of the set and the weighted sum of the
// squared distances, W colours at a time. Distances and sums are whole numbers below
// 2^24, exact in single precision, so every width gives the same sum.
template <int W>
DXT_ALWAYS_INLINE float Nearest(const ColorSet& set, const float palette[3][4], int size,
                                uint8_t* index) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  typedef typename Lanes<W>::C C;
  F total = F{};
  for (int g = 0; W * g < set.count; ++g) {
    F r, gr, b, w;
    std::memcpy(&r, set.r + W * g, sizeof r);
    std::memcpy(&gr, set.g + W * g, sizeof gr);
    std::memcpy(&b, set.b + W * g, sizeof b);
    std::memcpy(&w, set.weight + W * g, sizeof w);
    F best = F{} + 3.4e38f;
    I bestIndex = I{};
    for (int c = 0; c < size; ++c) {
      const F dr = r - palette[0][c], dg = gr - palette[1][c], db = b - palette[2][c];
      const F d = dr * dr + dg * dg + db * db;
      bestIndex = d < best ? I{} + c : bestIndex;
      best = d < best ? d : best;
    }
    total += best * w;
    if (index != nullptr) {
      const C packed = LowBytes<W>(bestIndex);
      std::memcpy(index + W * g, &packed, sizeof packed);
    }
  }
  float sum = 0.0f;
  for (int l = 0; l < W; ++l) sum += total[l];
  return sum;
}

float Nearest4(const ColorSet& set, const float palette[3][4], int size, uint8_t* index) {
  return Nearest<4>(set, palette, size, index);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) float Nearest8(const ColorSet& set, const float palette[3][4],
                                               int size, uint8_t* index) {
  return Nearest<8>(set, palette, size, index);
}
#endif

typedef float (*NearestFunction)(const ColorSet&, const float[3][4], int, uint8_t*);

NearestFunction WidestNearest() {
#if defined(__x86_64__) || defined(__i386__)
  if (EightLanes()) return Nearest8;
#endif
  return Nearest4;
}

}  // namespace

namespace {

// The decoder's palette arithmetic per channel, for every pair of 5- or 6-bit values:
// the widened value, (2a + b + 1) / 3 and (a + b) / 2 of the widened values, as floats.
struct PaletteTables {
  float wide5[32], wide6[64];
  float third5[32][32], third6[64][64], half5[32][32], half6[64][64];
};

const PaletteTables& Tables() {
  static const PaletteTables* const tables = [] {
    auto* t = new PaletteTables;
    for (int a = 0; a < 64; ++a) {
      const int a5 = a << 3 | a >> 2, a6 = a << 2 | a >> 4;
      if (a < 32) t->wide5[a] = static_cast<float>(a5);
      t->wide6[a] = static_cast<float>(a6);
      for (int b = 0; b < 64; ++b) {
        const int b5 = b << 3 | b >> 2, b6 = b << 2 | b >> 4;
        if (a < 32 && b < 32) {
          t->third5[a][b] = static_cast<float>((2 * a5 + b5 + 1) / 3);
          t->half5[a][b] = static_cast<float>((a5 + b5) / 2);
        }
        t->third6[a][b] = static_cast<float>((2 * a6 + b6 + 1) / 3);
        t->half6[a][b] = static_cast<float>((a6 + b6) / 2);
      }
    }
    return t;
  }();
  return *tables;
}

}  // namespace

float EvaluateEndpoints(const ColorSet& set, uint32_t color0, uint32_t color1, uint8_t index[16]) {
  const NearestFunction nearest = WidestNearest();
  const PaletteTables& t = Tables();
  // The same colours as dxt::ReadColorPalette, channel by channel.
  const uint32_t r0 = color0 >> 11, g0 = (color0 >> 5) & 63, b0 = color0 & 31;
  const uint32_t r1 = color1 >> 11, g1 = (color1 >> 5) & 63, b1 = color1 & 31;
  float palette[3][4] = {{t.wide5[r0], t.wide5[r1], 0, 0},
                         {t.wide6[g0], t.wide6[g1], 0, 0},
                         {t.wide5[b0], t.wide5[b1], 0, 0}};
  int size = 4;
  if (color0 > color1) {
    palette[0][2] = t.third5[r0][r1], palette[0][3] = t.third5[r1][r0];
    palette[1][2] = t.third6[g0][g1], palette[1][3] = t.third6[g1][g0];
    palette[2][2] = t.third5[b0][b1], palette[2][3] = t.third5[b1][b0];
  } else {
    palette[0][2] = t.half5[r0][r1];
    palette[1][2] = t.half6[g0][g1];
    palette[2][2] = t.half5[b0][b1];
    size = 3;
  }
  return nearest(set, palette, size, index);
}

namespace {

// The squared error of each of eight steps of channel c, the other channels' palette
// values as in `palette`, channel c's as in steps[m] for step m: the same sums as
// EvaluateEndpoints makes of each step's endpoints (whole numbers, exact in any order),
// with the distances in the other two channels found once for all the steps. A
// three-colour palette repeats its third entry as the fourth, which leaves every
// nearest distance as it is.
template <int W>
DXT_ALWAYS_INLINE void StepErrors(const ColorSet& set, const float palette[3][4], int c,
                                  const float steps[8][4], float out[8]) {
  typedef typename Lanes<W>::F F;
  F total[8] = {F{}, F{}, F{}, F{}, F{}, F{}, F{}, F{}};
  const int o1 = c == 0 ? 1 : 0, o2 = c == 2 ? 1 : 2;
  const float* channel[3] = {set.r, set.g, set.b};
  for (int g = 0; W * g < set.count; ++g) {
    F v, a, b, w;
    LoadLanes<W>(channel[c] + W * g, v);
    LoadLanes<W>(channel[o1] + W * g, a);
    LoadLanes<W>(channel[o2] + W * g, b);
    LoadLanes<W>(set.weight + W * g, w);
    F other[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const F da = a - palette[o1][k], db = b - palette[o2][k];
      other[k] = da * da + db * db;
    }
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
      F best = F{} + 3.4e38f;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const F d = v - steps[m][k];
        const F e = other[k] + d * d;
        best = e < best ? e : best;
      }
      total[m] += best * w;
    }
  }
  for (int m = 0; m < 8; ++m) {
    float sum = 0.0f;
    for (int l = 0; l < W; ++l) sum += total[m][l];
    out[m] = sum;
  }
}

void StepErrors4(const ColorSet& set, const float palette[3][4], int c, const float steps[8][4],
                 float out[8]) {
  StepErrors<4>(set, palette, c, steps, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void StepErrors8(const ColorSet& set, const float palette[3][4],
                                                 int c, const float steps[8][4], float out[8]) {
  StepErrors<8>(set, palette, c, steps, out);
}
#endif

typedef void (*StepErrorsFunction)(const ColorSet&, const float[3][4], int, const float[8][4],
                                   float[8]);

StepErrorsFunction WidestStepErrors() {
#if defined(__x86_64__) || defined(__i386__)
  if (EightLanes()) return StepErrors8;
#endif
  return StepErrors4;
}

// One channel's palette values for endpoint values v0, v1 (5 bits, or 6 for green) in
// the four- or three-colour palette (its third entry twice); the set of colours does
// not depend on which endpoint is stored first.
inline void ChannelPalette(int c, int v0, int v1, bool four, float p[4]) {
  const PaletteTables& t = Tables();
  const bool six = c == 1;
  p[0] = six ? t.wide6[v0] : t.wide5[v0];
  p[1] = six ? t.wide6[v1] : t.wide5[v1];
  if (four) {
    p[2] = six ? t.third6[v0][v1] : t.third5[v0][v1];
    p[3] = six ? t.third6[v1][v0] : t.third5[v1][v0];
  } else {
    p[2] = p[3] = six ? t.half6[v0][v1] : t.half5[v0][v1];
  }
}

// Single steps on the grid of one channel of one endpoint or of both, kept while they
// lower the error; the fit stays in the given palette mode. The steps of a channel
// are judged together, and the best of them (the first of equals) is kept when it
// beats the fit.
void StepInGrid(const ColorSet& set, ColorFit& fit, bool four) {
  const StepErrorsFunction stepErrors = WidestStepErrors();
  constexpr int kShift[3] = {11, 5, 0};
  constexpr int kTop[3] = {31, 63, 31};
  // One endpoint, then both (in the same or opposite directions).
  constexpr int kStep[8][2] = {{-1, 0},  {0, -1}, {0, 1},  {1, 0},
                               {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int pass = 0; pass < 6 && fit.error > 0.0f; ++pass) {
    const float before = fit.error;
    for (int c = 0; c < 3; ++c) {
      const uint32_t mask = ~(static_cast<uint32_t>(kTop[c]) << kShift[c]);
      const uint32_t ends[2] = {fit.color0, fit.color1};
      int v[2][3];
      for (int e = 0; e < 2; ++e) {
        for (int k = 0; k < 3; ++k) v[e][k] = static_cast<int>((ends[e] >> kShift[k]) & kTop[k]);
      }
      float palette[3][4];
      for (int k = 0; k < 3; ++k) ChannelPalette(k, v[0][k], v[1][k], four, palette[k]);
      // Steps off the grid repeat the fit's own values and are never picked.
      float steps[8][4];
      int n0[8], n1[8];
      bool on[8];
      for (int m = 0; m < 8; ++m) {
        const int a = v[0][c] + kStep[m][0], b = v[1][c] + kStep[m][1];
        on[m] = a >= 0 && a <= kTop[c] && b >= 0 && b <= kTop[c];
        n0[m] = on[m] ? a : v[0][c];
        n1[m] = on[m] ? b : v[1][c];
        ChannelPalette(c, n0[m], n1[m], four, steps[m]);
      }
      float error[8];
      stepErrors(set, palette, c, steps, error);
      int pick = -1;
      float least = fit.error;
      for (int m = 0; m < 8; ++m) {
        if (on[m] && error[m] < least) least = error[m], pick = m;
      }
      if (pick < 0) continue;
      TryPair(set, (ends[0] & mask) | static_cast<uint32_t>(n0[pick]) << kShift[c],
              (ends[1] & mask) | static_cast<uint32_t>(n1[pick]) << kShift[c], four, fit);
    }
    if (!(fit.error < before)) break;
  }
}

}  // namespace

namespace {

// The fast fit along a given axis through the mean.
ColorFit FitAlong(const ColorSet& set, ColorModes modes, const float mean[3], const float axis[3]) {
  // The first colour of least and of greatest position along the axis, four at a time.
  F4 tlo = Splat(3.4e38f), thi = Splat(-3.4e38f);
  I4 klo = I4{0, 1, 2, 3}, khi = klo;
  for (int g = 0; 4 * g < set.count; ++g) {
    const F4 t = Load4(set.r + 4 * g) * axis[0] + Load4(set.g + 4 * g) * axis[1] +
                 Load4(set.b + 4 * g) * axis[2];
    const I4 k = I4{0, 1, 2, 3} + 4 * g;
    const I4 valid = k < set.count;
    const I4 below = valid & (t < tlo), above = valid & (t > thi);
    tlo = below ? t : tlo;
    klo = below ? k : klo;
    thi = above ? t : thi;
    khi = above ? k : khi;
  }
  int lo = klo[0], hi = khi[0];
  for (int l = 1; l < 4; ++l) {
    if (tlo[l] < tlo[0] || (tlo[l] == tlo[0] && klo[l] < lo)) tlo[0] = tlo[l], lo = klo[l];
    if (thi[l] > thi[0] || (thi[l] == thi[0] && khi[l] < hi)) thi[0] = thi[l], hi = khi[l];
  }
  const float a[3] = {set.r[hi], set.g[hi], set.b[hi]};
  const float b[3] = {set.r[lo], set.g[lo], set.b[lo]};
  const uint32_t qa = Round565(a), qb = Round565(b);
  ColorFit best;
  // Opaque blocks keep to four colours here; the three-colour palette is the high
  // level's to weigh.
  if (modes != ColorModes::ThreeOnly) TryPair(set, qa, qb, true, best);
  if (modes == ColorModes::ThreeOnly) TryPair(set, qa, qb, false, best);
  Refine(set, best, 1);
  // Colours that all round to one 5:6:5 colour: their mean through the tables of
  // interpolated colours usually comes closer.
  if (best.color0 == best.color1 && best.error > 0.0f) TryOneColor(set, modes, mean, best);
  return best;
}

}  // namespace

ColorFit FitColorsFast(const ColorSet& set, ColorModes modes) {
  if (set.oneColor) return FitOneColor(set, modes);
  float mean[3], axis[3];
  PrincipalAxis(set, 1, mean, axis);
  return FitAlong(set, modes, mean, axis);
}

// Squared error (summed over the pixels and their three channels) below which the
// fast fit is kept for the high level: there the cluster fit gains next to nothing
// and would cost most of the time.
constexpr float kClusterFitFrom = 175.0f;

ColorFit FitColorsHigh(const ColorSet& set, ColorModes modes) {
  if (set.oneColor) return FitOneColor(set, modes);
  // Blocks the fast fit already serves closely skip the cluster fit; the steps on the
  // grid below still polish them.
  float mean[3], axis[3];
  PrincipalAxis(set, 8, mean, axis);
  ColorFit best = FitAlong(set, modes, mean, axis);
  if (best.error > kClusterFitFrom) {
    const OrderedSums sums = SumsAlong(set, axis);
    // Four colours by the cluster fit; three colours too, by a cluster fit of their own
    // where they are all the block may use, and otherwise from the four-colour result's
    // endpoints, which the three-colour palette seldom beats by much.
    for (int mode = 0; mode < 2; ++mode) {
      const bool four = mode == 0;
      if (four ? modes == ColorModes::ThreeOnly : modes == ColorModes::FourOnly) continue;
      ColorFit fit;
      float e0[3], e1[3];
      if (four || modes == ColorModes::ThreeOnly) {
        if (!ClusterFit(sums, four, best.error, e0, e1)) continue;
        TryPair(set, Round565(e0), Round565(e1), four, fit);
      } else {
        TryPair(set, best.color0, best.color1, false, fit);
      }
      Refine(set, fit, 2);
      if (fit.error < best.error) best = fit;
    }
  }
  // One colour (equal endpoints) may spread into either palette the block allows.
  StepInGrid(set, best,
             best.color0 != best.color1 ? FourColor(best) : modes != ColorModes::ThreeOnly);
  return best;
}

void StoreColorFit(const ColorSet& set, const ColorFit& fit, uint8_t* block) {
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t slot = set.slot[i];
    const uint32_t index = slot == 0xFF ? 3u : fit.index[slot];
    indices |= index << (2 * i);
  }
  block[0] = static_cast<uint8_t>(fit.color0);
  block[1] = static_cast<uint8_t>(fit.color0 >> 8);
  block[2] = static_cast<uint8_t>(fit.color1);
  block[3] = static_cast<uint8_t>(fit.color1 >> 8);
  for (int k = 0; k < 4; ++k) block[4 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

}  // namespace dxt
