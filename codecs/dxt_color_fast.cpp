// The fast level's colour half for blocks whose every pixel takes part, from the
// pixels themselves: no colour set is gathered. The steps are those of FitColorsFast
// (with a second least-squares round where the block is still far off): the principal
// axis of the colours (one round of power iteration), the colours of least and greatest
// position along it as endpoints, least-squares endpoints for the indices they give,
// and the one-colour tables where both endpoints round to one 5:6:5 colour.
//
// Every figure that decides a choice is a whole number held exactly in single
// precision, summed in any order to the same value: the channel sums and products for
// the axis, each pixel's squared distance from each palette colour, and the
// least-squares sums with the palette's shares scaled by 3. So the 4- and 8-lane forms,
// compiled from one template, store the same bytes.
#include <cmath>
#include <cstring>

#include "codecs/dxt_color_fit.h"
#include "codecs/dxt_lanes.h"
#include "codecs/dxt_palette.h"
#include "codecs/lanes.h"

namespace dxt {
namespace {

// The sixteen pixels' channels, W to a vector, and the sum of their squares.
template <int W>
struct Channels {
  typedef typename Lanes<W>::F F;
  static constexpr int kGroups = 16 / W;
  F c[3][kGroups];  // red, green, blue
  int squares = 0;
};

// An endpoint pair with its error and every pixel's index, W to a vector.
template <int W>
struct Fit {
  uint32_t color0 = 0, color1 = 0;
  int error = 1 << 30;  // sum of squared RGB differences
  typename Lanes<W>::I index[16 / W];
};

DXT_ALWAYS_INLINE float Clamp255(float v) {
  return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
}

// The nearest 5:6:5 colour of a colour of 0 .. 255 channels, as FitColorsFast rounds:
// each channel clamped, scaled to its steps and rounded, the three in one vector.
DXT_ALWAYS_INLINE uint32_t Round565(const float c[3]) {
  F4 v = F4{c[0], c[1], c[2], 0.0f};
  v = v < 0.0f ? F4{} : v;
  v = v > 255.0f ? F4{} + 255.0f : v;
  const I4 q = __builtin_convertvector(
      v * F4{31.0f / 255.0f, 63.0f / 255.0f, 31.0f / 255.0f, 0.0f} + 0.5f, I4);
  return static_cast<uint32_t>(q[0] << 11 | q[1] << 5 | q[2]);
}

// The decoder's palette of a stored pair, 0x00RRGGBB. Three-colour order repeats the
// midpoint as the fourth colour: its index is higher, so it never wins a tie and index
// 3 is never chosen.
DXT_ALWAYS_INLINE void PaletteOf(uint32_t color0, uint32_t color1, uint32_t palette[4]) {
  const uint32_t e0 = Widen565(color0), e1 = Widen565(color1);
  palette[0] = e0;
  palette[1] = e1;
  if (color0 > color1) {
    palette[2] = OneThird(e0, e1);
    palette[3] = OneThird(e1, e0);
  } else {
    palette[2] = palette[3] = Midpoint(e0, e1);
  }
}

// Four lanes of W, by adding (or taking the least of) the halves.
template <int W>
DXT_ALWAYS_INLINE F4 SumToFour(const typename Lanes<W>::F& v) {
  if constexpr (W == 4) {
    return v;
  } else {
    F4 a, b;
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&v) + sizeof a, sizeof b);
    return a + b;
  }
}

template <int W>
DXT_ALWAYS_INLINE F4 MinToFour(const typename Lanes<W>::F& v) {
  if constexpr (W == 4) {
    return v;
  } else {
    F4 a, b;
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&v) + sizeof a, sizeof b);
    return a < b ? a : b;
  }
}

// The sums of four vectors' lanes, one per lane.
DXT_ALWAYS_INLINE F4 Sums(F4 a, F4 b, F4 c, F4 d) {
  const F4 in[4] = {a, b, c, d};
  F4 t[4];
  Transpose4x4(in, t);
  return (t[0] + t[1]) + (t[2] + t[3]);
}

DXT_ALWAYS_INLINE float LeastLane(F4 v) {
  v = v < GRAVELUX_SHUFFLE4(v, v, 2, 3, 0, 1) ? v : GRAVELUX_SHUFFLE4(v, v, 2, 3, 0, 1);
  v = v < GRAVELUX_SHUFFLE4(v, v, 1, 0, 3, 2) ? v : GRAVELUX_SHUFFLE4(v, v, 1, 0, 3, 2);
  return v[0];
}

// The error of a stored pair and the nearest palette colour of every pixel (the first
// of equally near ones). A pixel p's squared distance from colour c is |p|^2 + |c|^2 -
// 2 p.c; each key is 4 (|c|^2 - 2 p.c) plus the colour's index, a whole number of
// magnitude below 2^22, so one minimum finds both the nearest colour and, among equally
// near ones, the first.
template <int W>
DXT_ALWAYS_INLINE void Evaluate(const Channels<W>& px, uint32_t color0, uint32_t color1,
                                Fit<W>& f) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  uint32_t palette[4];
  PaletteOf(color0, color1, palette);
  U4 entries;
  std::memcpy(&entries, palette, sizeof entries);
  F4 v[3];
  for (int c = 0; c < 3; ++c) {
    v[c] = __builtin_convertvector(reinterpret_cast<I4>((entries >> (16 - 8 * c)) & 255u), F4);
  }
  float scale[3][4], bias[4];
  for (int c = 0; c < 3; ++c) {
    const F4 times = v[c] * -8.0f;
    std::memcpy(scale[c], &times, sizeof times);
  }
  {
    const F4 b = (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 4.0f + F4{0.0f, 1.0f, 2.0f, 3.0f};
    std::memcpy(bias, &b, sizeof b);
  }
  I total = I{};
#pragma GCC unroll 4
  for (int g = 0; g < Channels<W>::kGroups; ++g) {
    const F r = px.c[0][g], gr = px.c[1][g], b = px.c[2][g];
    F best = ((r * scale[0][0] + gr * scale[1][0]) + b * scale[2][0]) + bias[0];
#pragma GCC unroll 3
    for (int k = 1; k < 4; ++k) {
      const F key = ((r * scale[0][k] + gr * scale[1][k]) + b * scale[2][k]) + bias[k];
      best = key < best ? key : best;
    }
    const I whole = __builtin_convertvector(best, I);
    total += whole >> 2;
    f.index[g] = whole & 3;
  }
  f.color0 = color0;
  f.color1 = color1;
  int sum = px.squares;
  for (int l = 0; l < W; ++l) sum += total[l];
  f.error = sum;
}

// Keeps the pair (in the order its palette needs) when it beats `best`.
template <int W>
DXT_ALWAYS_INLINE void TryPair(const Channels<W>& px, uint32_t a, uint32_t b, bool four,
                               Fit<W>& best) {
  Fit<W> f;
  Evaluate(px, four ? (a > b ? a : b) : (a < b ? a : b), four ? (a > b ? b : a) : (a < b ? b : a),
           f);
  if (f.error < best.error) best = f;
}

// A colour (channels 0 .. 255) through the one-colour tables, kept when it serves the
// block better.
template <int W>
DXT_ALWAYS_INLINE void TryOneColor(const Channels<W>& px, ColorModes modes, const float c[3],
                                   Fit<W>& best) {
  const uint32_t nearest = Round565(c);
  uint32_t third[2], half[2];
  OneColorPairs(static_cast<int>(Clamp255(c[0]) + 0.5f), static_cast<int>(Clamp255(c[1]) + 0.5f),
                static_cast<int>(Clamp255(c[2]) + 0.5f), third, half);
  TryPair(px, nearest, nearest, false, best);
  TryPair(px, third[0], third[1], true, best);
  if (modes == ColorModes::Both) TryPair(px, half[0], half[1], false, best);
}

// A block of one colour: the same candidates, judged on that colour alone.
inline void OneColor(uint32_t rgb, ColorModes modes, uint8_t* block) {
  const int v[3] = {static_cast<int>(rgb >> 16 & 255), static_cast<int>(rgb >> 8 & 255),
                    static_cast<int>(rgb & 255)};
  const float c[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  uint32_t pairs[3][2];
  pairs[0][0] = pairs[0][1] = Round565(c);
  OneColorPairs(v[0], v[1], v[2], pairs[1], pairs[2]);
  int bestError = 1 << 30;
  uint32_t best0 = 0, best1 = 0, bestIndex = 0;
  for (int n = 0; n < (modes == ColorModes::Both ? 3 : 2); ++n) {
    const uint32_t a = pairs[n][0], b = pairs[n][1];
    const bool four = n == 1;
    const uint32_t c0 = four ? (a > b ? a : b) : (a < b ? a : b);
    const uint32_t c1 = four ? (a > b ? b : a) : (a < b ? b : a);
    uint32_t palette[4];
    PaletteOf(c0, c1, palette);
    int error = 1 << 30;
    uint32_t index = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      int d = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int e = v[ch] - static_cast<int>((palette[k] >> (16 - 8 * ch)) & 255);
        d += e * e;
      }
      if (d < error) error = d, index = k;
    }
    if (error < bestError) bestError = error, best0 = c0, best1 = c1, bestIndex = index;
  }
  block[0] = static_cast<uint8_t>(best0);
  block[1] = static_cast<uint8_t>(best0 >> 8);
  block[2] = static_cast<uint8_t>(best1);
  block[3] = static_cast<uint8_t>(best1 >> 8);
  std::memset(block + 4, static_cast<int>(bestIndex * 0x55u), 4);
}

// Squared error (summed over the pixels and their three channels: a root mean square
// of about 3 a channel) above which a second least-squares round is worth its time.
constexpr int kSecondRoundFrom = 400;

template <int W>
DXT_ALWAYS_INLINE void FitOpaque(const BlockPixels& pixels, ColorModes modes, uint8_t* block) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  typedef typename Lanes<W>::U U;
  constexpr int G = Channels<W>::kGroups;
  Channels<W> px;
  I differs = I{};
  const int32_t first = static_cast<int32_t>(pixels.pixels[0] & 0x00FFFFFFu);
  // Sums of each channel and of each product of two, whole numbers below 2^24.
  F sum[3] = {F{}, F{}, F{}}, product[6] = {F{}, F{}, F{}, F{}, F{}, F{}};
  for (int g = 0; g < G; ++g) {
    I p;
    std::memcpy(&p, pixels.pixels + W * g, sizeof p);
    differs |= (p & 0x00FFFFFF) ^ first;
    const F r = __builtin_convertvector((p >> 16) & 255, F);
    const F gr = __builtin_convertvector((p >> 8) & 255, F);
    const F b = __builtin_convertvector(p & 255, F);
    px.c[0][g] = r;
    px.c[1][g] = gr;
    px.c[2][g] = b;
    sum[0] += r;
    sum[1] += gr;
    sum[2] += b;
    product[0] += r * r;
    product[1] += r * gr;
    product[2] += r * b;
    product[3] += gr * gr;
    product[4] += gr * b;
    product[5] += b * b;
  }
  int32_t any = 0;
  for (int l = 0; l < W; ++l) any |= differs[l];
  if (any == 0) return OneColor(static_cast<uint32_t>(first), modes, block);

  const F4 channelSums =
      Sums(SumToFour<W>(sum[0]), SumToFour<W>(sum[1]), SumToFour<W>(sum[2]), F4{});
  const F4 xy0 = Sums(SumToFour<W>(product[0]), SumToFour<W>(product[1]), SumToFour<W>(product[2]),
                      SumToFour<W>(product[3]));
  const F4 xy1 = Sums(SumToFour<W>(product[4]), SumToFour<W>(product[5]), F4{}, F4{});
  const float s[3] = {channelSums[0], channelSums[1], channelSums[2]};
  px.squares = static_cast<int>(xy0[0] + xy0[3] + xy1[1]);
  const float mean[3] = {s[0] * (1.0f / 16.0f), s[1] * (1.0f / 16.0f), s[2] * (1.0f / 16.0f)};
  // 16 times the covariance, exactly: 16 sum xy and sum x sum y are whole numbers
  // below 2^24.
  const float m[6] = {16.0f * xy0[0] - s[0] * s[0], 16.0f * xy0[1] - s[0] * s[1],
                      16.0f * xy0[2] - s[0] * s[2], 16.0f * xy0[3] - s[1] * s[1],
                      16.0f * xy1[0] - s[1] * s[2], 16.0f * xy1[1] - s[2] * s[2]};
  // One round of power iteration from the row of the largest diagonal entry, scaled
  // so that its largest component is 1.
  float v[3];
  if (m[0] >= m[3] && m[0] >= m[5]) {
    v[0] = m[0], v[1] = m[1], v[2] = m[2];
  } else if (m[3] >= m[5]) {
    v[0] = m[1], v[1] = m[3], v[2] = m[4];
  } else {
    v[0] = m[2], v[1] = m[4], v[2] = m[5];
  }
  {
    const float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const float y = m[1] * v[0] + m[3] * v[1] + m[4] * v[2];
    const float z = m[2] * v[0] + m[4] * v[1] + m[5] * v[2];
    const float ax = x < 0 ? -x : x, ay = y < 0 ? -y : y, az = z < 0 ? -z : z;
    const float big = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    if (big > 0.0f) {
      const float scale = 1.0f / big;
      v[0] = x * scale, v[1] = y * scale, v[2] = z * scale;
    } else {
      const float bx = v[0] < 0 ? -v[0] : v[0], by = v[1] < 0 ? -v[1] : v[1],
                  bz = v[2] < 0 ? -v[2] : v[2];
      const float row = bx > by ? (bx > bz ? bx : bz) : (by > bz ? by : bz);
      if (row > 0.0f) {
        v[0] /= row, v[1] /= row, v[2] /= row;
      } else {
        v[0] = v[1] = v[2] = 1.0f;  // along the grey diagonal
      }
    }
  }
  // The pixels of least and of greatest position along the axis. Positions (at most
  // 765 from 0) in steps of 1/512, times 16, plus the pixel's number
  // (for the least) or 15 less it (for the greatest), are whole numbers below 2^24:
  // one minimum and one maximum find the first pixel at either end.
  F lowKey = F{} + 3.4e38f, highKey = F{} - 3.4e38f;
  for (int g = 0; g < G; ++g) {
    const F t = (px.c[0][g] * v[0] + px.c[1][g] * v[1]) + px.c[2][g] * v[2];
    const F steps = __builtin_convertvector(__builtin_convertvector(t * 512.0f, I), F) * 16.0f;
    F k;
    for (int l = 0; l < W; ++l) k[l] = static_cast<float>(W * g + l);
    const F low = steps + k, high = steps + (15.0f - k);
    lowKey = low < lowKey ? low : lowKey;
    highKey = high > highKey ? high : highKey;
  }
  const int lowest = static_cast<int>(LeastLane(MinToFour<W>(lowKey))),
            highest = static_cast<int>(-LeastLane(MinToFour<W>(-highKey)));
  const int lo = lowest & 15, hi = 15 - (highest & 15);
  const auto colorOf = [&pixels](int i, float out[3]) {
    const uint32_t p = pixels.pixels[i];
    out[0] = static_cast<float>(p >> 16 & 255);
    out[1] = static_cast<float>(p >> 8 & 255);
    out[2] = static_cast<float>(p & 255);
  };
  float ca[3], cb[3];
  colorOf(hi, ca);
  colorOf(lo, cb);
  Fit<W> best;
  TryPair(px, Round565(ca), Round565(cb), true, best);

  // Least squares for the indices: shares of endpoint 0 scaled by 3 (index 0, 1, 2, 3:
  // 3, 0, 2, 1), so every sum is a whole number. A second round where the first helped
  // and the block is still far off: there it gains most.
  for (int round = 0;
       round < 2 && best.color0 != best.color1 && best.error > (round == 0 ? 0 : kSecondRoundFrom);
       ++round) {
    const int before = best.error;
    F ss = F{}, sss = F{}, sv[3] = {F{}, F{}, F{}};
    for (int g = 0; g < G; ++g) {
      const I k = best.index[g];
      const F share = __builtin_convertvector(k == 0 ? I{} + 3 : (k == 1 ? I{} : 4 - k), F);
      ss += share;
      sss += share * share;
      for (int c = 0; c < 3; ++c) sv[c] += share * px.c[c][g];
    }
    const F4 shares = Sums(SumToFour<W>(ss), SumToFour<W>(sss), F4{}, F4{});
    const F4 weighted = Sums(SumToFour<W>(sv[0]), SumToFour<W>(sv[1]), SumToFour<W>(sv[2]), F4{});
    const int S = static_cast<int>(shares[0]), SS = static_cast<int>(shares[1]);
    const int A = SS, B = 3 * S - SS, C9 = 144 - 6 * S + SS;
    const int det = A * C9 - B * B;
    if (det != 0) {
      const float inv = 3.0f / static_cast<float>(det);
      float e0[3], e1[3];
      for (int c = 0; c < 3; ++c) {
        const int X = static_cast<int>(weighted[c]), Y = 3 * static_cast<int>(s[c]) - X;
        e0[c] = static_cast<float>(X * C9 - Y * B) * inv;
        e1[c] = static_cast<float>(Y * A - X * B) * inv;
      }
      TryPair(px, Round565(e0), Round565(e1), true, best);
    }
    if (best.error >= before) break;
  }
  // Colours that all round to one 5:6:5 colour: their mean through the tables of
  // interpolated colours usually comes closer.
  if (best.color0 == best.color1 && best.error > 0) TryOneColor(px, modes, mean, best);

  // The index word, pixel i at bit 2i: each index times 4^i, the fields never overlap.
  U word = U{};
  for (int g = 0; g < G; ++g) {
    U scale;
    for (int l = 0; l < W; ++l) scale[l] = 1u << (2 * (W * g + l));
    word |= reinterpret_cast<U>(best.index[g]) * scale;
  }
  uint32_t indices = 0;
  for (int l = 0; l < W; ++l) indices |= word[l];
  block[0] = static_cast<uint8_t>(best.color0);
  block[1] = static_cast<uint8_t>(best.color0 >> 8);
  block[2] = static_cast<uint8_t>(best.color1);
  block[3] = static_cast<uint8_t>(best.color1 >> 8);
  for (int k = 0; k < 4; ++k) block[4 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

void FitNarrow(const BlockPixels& pixels, ColorModes modes, uint8_t* block) {
  FitOpaque<4>(pixels, modes, block);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void FitWide(const BlockPixels& pixels, ColorModes modes,
                                             uint8_t* block) {
  FitOpaque<8>(pixels, modes, block);
}
#endif

typedef void (*FitFunction)(const BlockPixels&, ColorModes, uint8_t*);

FitFunction WidestFit() {
#if defined(__x86_64__) || defined(__i386__)
  if (EightLanes()) return FitWide;
#endif
  return FitNarrow;
}

}  // namespace

void FitOpaqueColorsFast(const BlockPixels& pixels, ColorModes modes, uint8_t* block) {
  const FitFunction fit = WidestFit();
  fit(pixels, modes, block);
}

void FitOpaqueColorsFastNarrow(const BlockPixels& pixels, ColorModes modes, uint8_t* block) {
  FitNarrow(pixels, modes, block);
}

}  // namespace dxt
