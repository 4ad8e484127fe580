// The alpha fits of the fast and high levels.
//
// The sixteen alphas sit in 16-bit lanes of two vectors. Both palettes, sorted by
// value, are eight levels s0 <= .. <= s7; a pixel's nearest level is s_c, where c
// counts the midpoints between neighbours it reaches, so one compare per midpoint
// finds the nearest level of every pixel at once, and adding the gap above each
// reached midpoint gives that level's value. Both the error and the least-squares sums
// are then whole numbers built from c. The same code is compiled for the baseline
// instructions and for those of 256-bit processors; all of it is exact integer
// arithmetic, so either gives the same bytes.
#include "codecs/dxt_alpha_fit.h"

#include <cstring>

#include "codecs/dxt_alpha_indices.h"
#include "codecs/dxt_lanes.h"

namespace dxt {
namespace {

typedef int16_t V8 __attribute__((vector_size(16)));
typedef uint16_t W8 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef uint8_t B8 __attribute__((vector_size(8)));

// Sixteen 16-bit lanes as two 128-bit vectors. Compiled for 256-bit lanes too, this
// form ran faster than one 256-bit vector: the sums and minimums across lanes fold
// fewer times, and the compiler splits no vector the processor lacks.
constexpr int N = 2;

struct A {
  typedef V8 T;
  T p[N];
};

// Every operator for every order of operands; not each is used, hence maybe_unused.
#define DXT_ALPHA_BINARY(op)                                                 \
  [[maybe_unused]] DXT_ALWAYS_INLINE A operator op(const A& x, const A& y) { \
    A r;                                                                     \
    for (int i = 0; i < N; ++i) r.p[i] = x.p[i] op y.p[i];                   \
    return r;                                                                \
  }                                                                          \
  [[maybe_unused]] DXT_ALWAYS_INLINE A operator op(const A& x, int y) {      \
    A r;                                                                     \
    for (int i = 0; i < N; ++i) r.p[i] = x.p[i] op static_cast<int16_t>(y);  \
    return r;                                                                \
  }                                                                          \
  [[maybe_unused]] DXT_ALWAYS_INLINE A operator op(int x, const A& y) {      \
    A r;                                                                     \
    for (int i = 0; i < N; ++i) r.p[i] = static_cast<int16_t>(x) op y.p[i];  \
    return r;                                                                \
  }
DXT_ALPHA_BINARY(+)
DXT_ALPHA_BINARY(-)
DXT_ALPHA_BINARY(*)
DXT_ALPHA_BINARY(&)
DXT_ALPHA_BINARY(|)
DXT_ALPHA_BINARY(==)
DXT_ALPHA_BINARY(!=)
DXT_ALPHA_BINARY(>=)
DXT_ALPHA_BINARY(<=)
DXT_ALPHA_BINARY(>)
DXT_ALPHA_BINARY(<)
#undef DXT_ALPHA_BINARY

DXT_ALWAYS_INLINE A Splat(int v) {
  A r;
  for (int i = 0; i < N; ++i) r.p[i] = A::T{} + static_cast<int16_t>(v);
  return r;
}

// Lanes of a where the mask is all ones, of b where it is zero.
DXT_ALWAYS_INLINE A Pick(const A& mask, const A& a, const A& b) {
  A r;
  for (int i = 0; i < N; ++i) r.p[i] = (mask.p[i] & a.p[i]) | (~mask.p[i] & b.p[i]);
  return r;
}

DXT_ALWAYS_INLINE A Min(const A& a, const A& b) {
  A r;
  for (int i = 0; i < N; ++i) r.p[i] = a.p[i] < b.p[i] ? a.p[i] : b.p[i];
  return r;
}

DXT_ALWAYS_INLINE A Max(const A& a, const A& b) {
  A r;
  for (int i = 0; i < N; ++i) r.p[i] = a.p[i] > b.p[i] ? a.p[i] : b.p[i];
  return r;
}

template <class V, class Half>
DXT_ALWAYS_INLINE void Halves(const V& v, Half& lo, Half& hi) {
  std::memcpy(&lo, &v, sizeof lo);
  std::memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof lo, sizeof hi);
}

// The sixteen lanes folded to eight by a sum or by a minimum.
DXT_ALWAYS_INLINE V8 SumToEight(const A& v) {
  return v.p[0] + v.p[1];
}

DXT_ALWAYS_INLINE V8 MinToEight(const A& v) {
  return v.p[0] < v.p[1] ? v.p[0] : v.p[1];
}

// The least and greatest of 16 lanes, by halving.
DXT_ALWAYS_INLINE int MinLanes(const A& v) {
  typedef int16_t H4 __attribute__((vector_size(8)));
  typedef int16_t H2 __attribute__((vector_size(4)));
  const V8 a = MinToEight(v);
  H4 c, d;
  Halves(a, c, d);
  c = c < d ? c : d;
  H2 e, f;
  Halves(c, e, f);
  e = e < f ? e : f;
  return e[0] < e[1] ? e[0] : e[1];
}

DXT_ALWAYS_INLINE int MaxLanes(const A& v) {
  return 255 - MinLanes(255 - v);
}

// Sum of 16 lanes whose total, and every pair of lanes' sum, fits 16 bits.
DXT_ALWAYS_INLINE int SumLanes(const A& v) {
  const U4 pairs = reinterpret_cast<U4>(SumToEight(v));
  const U4 s = (pairs & 0xFFFFu) + (pairs >> 16);
  return static_cast<int>((s[0] + s[1]) + (s[2] + s[3]));
}

// Sum of 16 squares of values up to 255: each square fits an unsigned 16-bit lane, each
// pair of them a 32-bit one.
DXT_ALWAYS_INLINE int SumSquares(const A& d) {
  U4 s = U4{};
  for (int i = 0; i < N; ++i) {
    const W8 u = reinterpret_cast<W8>(d.p[i]);
    const U4 square = reinterpret_cast<U4>(u * u);
    s += (square & 0xFFFFu) + (square >> 16);
  }
  return static_cast<int>((s[0] + s[1]) + (s[2] + s[3]));
}

// One endpoint pair with its error and, for every pixel, the position c (0 .. 7) of its
// nearest level in value order.
struct AlphaFit {
  int a0 = 0, a1 = 0;
  int error = 1 << 30;
  A c;
};

DXT_ALWAYS_INLINE bool Eight(const AlphaFit& f) {
  return f.a0 > f.a1;
}

// The palette of a stored pair in value order: eight levels from a1 up to a0 when
// a0 > a1; otherwise 0, a0, four levels between, a1 and 255 (a0 <= a1). For the
// numerators here (at most 7 * 255), x * 9363 >> 16 is x / 7 and x * 13108 >> 16 is
// x / 5.
DXT_ALWAYS_INLINE void SortedLevels(int a0, int a1, int s[8]) {
  if (a0 > a1) {
    const int d = a0 - a1;
    s[0] = a1;
    s[1] = a1 + ((d * 9363) >> 16);
    s[2] = a1 + ((2 * d * 9363) >> 16);
    s[3] = a1 + ((3 * d * 9363) >> 16);
    s[4] = a1 + ((4 * d * 9363) >> 16);
    s[5] = a1 + ((5 * d * 9363) >> 16);
    s[6] = a1 + ((6 * d * 9363) >> 16);
    s[7] = a0;
  } else {
    const int d = a1 - a0;
    s[0] = 0;
    s[1] = a0;
    s[2] = a0 + ((d * 13108) >> 16);
    s[3] = a0 + ((2 * d * 13108) >> 16);
    s[4] = a0 + ((3 * d * 13108) >> 16);
    s[5] = a0 + ((4 * d * 13108) >> 16);
    s[6] = a1;
    s[7] = 255;
  }
}

// Squared error of an endpoint pair in stored order and every pixel's position. A
// pixel halfway between two levels (or on two equal ones) takes, as far as a count of
// midpoints can, the one of lower stored index: in value order the upper one of eight
// levels but for the lowest pair, and of six the pairs (0, a0) and (s5, a1) upwards,
// the others downwards. Each midpoint is the least alpha that moves up past it.
DXT_ALWAYS_INLINE void Evaluate(const A& alpha, int a0, int a1, AlphaFit& f) {
  int s[8];
  SortedLevels(a0, a1, s);
  // Bit j set: pair j, j + 1 breaks a tie downwards.
  const int down = a0 > a1 ? 0x01 : 0x5E;
  A c = Splat(0), q = Splat(s[0]);
  int last = 0;
#pragma GCC unroll 7
  for (int j = 0; j < 7; ++j) {
    const int sum = s[j] + s[j + 1];
    int from = (down >> j) & 1 ? (sum >> 1) + 1 : (sum + 1) >> 1;
    // Never below the midpoint before, so the midpoints a pixel reaches are always the
    // first c of them and s_c is its level.
    from = from < last ? last : from;
    last = from;
    const A reached = alpha >= from;
    c = c - reached;
    q = q + (reached & (s[j + 1] - s[j]));
  }
  f.a0 = a0;
  f.a1 = a1;
  f.c = c;
  f.error = SumSquares(Max(alpha, q) - Min(alpha, q));
}

DXT_ALWAYS_INLINE void Try(const A& alpha, int a0, int a1, AlphaFit& best) {
  AlphaFit f;
  Evaluate(alpha, a0, a1, f);
  if (f.error < best.error) best = f;
}

// The nearest byte, halves rounded up.
DXT_ALWAYS_INLINE int ClampByte(double v) {
  v = v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
  return static_cast<int>(v + 0.5);
}

// Least-squares endpoints for the fit's positions, kept in the fit's palette order and
// tried. A level's share of endpoint 0 is w / K: eight levels, K = 7 and w = c; six,
// K = 5 and w = 6 - c, the fixed 0 and 255 (c = 0 and 7) left out. With u = K - w the
// normal equations' sums are whole numbers: sum w^2, w u, u^2, w a and u a, each
// from the sums of w, w^2, a and w a over the pixels that take part, which fit 16-bit
// lanes (w a is at most 7 * 255 a pixel).
DXT_ALWAYS_INLINE void Refine(const A& alpha, AlphaFit& fit) {
  const bool eight = Eight(fit);
  const int K = eight ? 7 : 5;
  A w = fit.c, in = Splat(-1);
  if (!eight) {
    in = (fit.c >= 1) & (fit.c <= 6);
    w = (6 - fit.c) & in;
  }
  const A a = alpha & in;
  const int64_t n = eight ? 16 : SumLanes(in & 1), sw = SumLanes(w), sww = SumLanes(w * w),
                sa = SumLanes(a), swa = SumLanes(w * a);
  const int64_t A = sww, B = K * sw - sww, C = K * K * n - 2 * K * sw + sww, X = swa,
                Y = K * sa - swa;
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
DXT_ALWAYS_INLINE void Step(const A& alpha, AlphaFit& fit, int passes) {
  const bool eight = Eight(fit);
  for (int pass = 0; pass < passes && fit.error > 0; ++pass) {
    const int before = fit.error;
    const int s0 = fit.a0, s1 = fit.a1;
    for (int e = 0; e < 2; ++e) {
      for (int d = -1; d <= 1; d += 2) {
        const int a0 = s0 + (e == 0 ? d : 0), a1 = s1 + (e == 1 ? d : 0);
        if (a0 < 0 || a0 > 255 || a1 < 0 || a1 > 255) continue;
        if (eight ? a0 <= a1 : a0 > a1) continue;
        Try(alpha, a0, a1, fit);
      }
    }
    if (fit.error >= before) break;
  }
}

// Stores the fit: endpoints, then each position's index in the stored palette. Eight
// levels: c = 7 is index 0 (a0), c = 0 index 1 (a1), c = 1 .. 6 indices 7 .. 2. Six:
// c = 0 is index 6 (the fixed 0), c = 1 index 0, c = 2 .. 5 the same indices, c = 6
// index 1, c = 7 index 7 (the fixed 255).
DXT_ALWAYS_INLINE void Store(const AlphaFit& fit, uint8_t* block) {
  const A& c = fit.c;
  A index;
  if (Eight(fit)) {
    index = Pick(c == 7, Splat(0), Pick(c == 0, Splat(1), 8 - c));
  } else {
    index = Pick(c == 0, Splat(6), Pick(c == 1, Splat(0), Pick(c == 6, Splat(1), c)));
  }
  uint8_t each[16];
  for (int i = 0; i < N; ++i) {
    const B8 bytes = __builtin_convertvector(index.p[i], B8);
    std::memcpy(each + 8 * i, &bytes, sizeof bytes);
  }
  block[0] = static_cast<uint8_t>(fit.a0);
  block[1] = static_cast<uint8_t>(fit.a1);
  WriteAlphaIndexBytes(each, block);
}

DXT_ALWAYS_INLINE void FitAlpha(const BlockPixels& pixels, uint8_t* block, bool thorough) {
  const int refinements = 2, passes = thorough ? 1 : 0;
  A alpha;
  for (int i = 0; i < N; ++i) {
    int16_t lanes[8];
    for (int l = 0; l < 8; ++l) lanes[l] = static_cast<int16_t>(pixels.pixels[8 * i + l] >> 24);
    std::memcpy(&alpha.p[i], lanes, sizeof lanes);
  }
  // The extremes of all alphas and of those other than 0 and 255 (255 and 0 when
  // there are none).
  const A inner = (alpha != 0) & (alpha != 255);
  const A top = alpha & inner, bottom = Pick(inner, alpha, Splat(255));
  const int lo = MinLanes(alpha), hi = MaxLanes(alpha);
  int innerLo = MinLanes(bottom), innerHi = MaxLanes(top);
  if (lo == hi) {
    // One value: both endpoints on it, every index 0.
    std::memset(block, 0, 8);
    block[0] = block[1] = static_cast<uint8_t>(lo);
    return;
  }
  // Eight values spanning lo .. hi.
  AlphaFit eight;
  Evaluate(alpha, hi, lo, eight);
  for (int r = 0; r < refinements && eight.error > 0; ++r) Refine(alpha, eight);
  Step(alpha, eight, passes);
  // Six values spanning the alphas other than 0 and 255, which are exact. Tried only
  // when 0 or 255 occurs: elsewhere eight values over the same span all but always
  // come closer.
  if ((lo == 0 || hi == 255) && eight.error > 0) {
    AlphaFit six;
    if (innerLo > innerHi) innerLo = innerHi = lo == 0 ? 0 : 255;
    Evaluate(alpha, innerLo, innerHi, six);
    for (int r = 0; r < refinements && six.error > 0; ++r) Refine(alpha, six);
    Step(alpha, six, passes);
    if (six.error < eight.error) return Store(six, block);
  }
  Store(eight, block);
}

void FitAlphaNarrow(const BlockPixels& pixels, uint8_t* block, bool thorough) {
  FitAlpha(pixels, block, thorough);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void FitAlphaWide(const BlockPixels& pixels, uint8_t* block,
                                                  bool thorough) {
  FitAlpha(pixels, block, thorough);
}
#endif

typedef void (*AlphaFunction)(const BlockPixels&, uint8_t*, bool);

AlphaFunction WidestAlpha() {
#if defined(__x86_64__) || defined(__i386__)
  if (EightLanes()) return FitAlphaWide;
#endif
  return FitAlphaNarrow;
}

}  // namespace

void FitInterpolatedAlpha(const BlockPixels& pixels, uint8_t* block, bool thorough) {
  const AlphaFunction fit = WidestAlpha();
  fit(pixels, block, thorough);
}

void FitInterpolatedAlphaNarrow(const BlockPixels& pixels, uint8_t* block, bool thorough) {
  FitAlphaNarrow(pixels, block, thorough);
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
