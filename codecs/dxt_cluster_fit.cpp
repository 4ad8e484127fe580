// The cluster fit over every split of the ordered colours. For split points i <= j <=
// k the runs [0, i), [i, j), [j, k), [k, n) take shares 1, s1, s2, 0 of endpoint 0
// (three-colour fits have i = j). With prefix sums, the normal equations of each
// split cost a few operations; the endpoints are snapped to the grid and the split is
// judged by its exact squared error for those snapped endpoints (the error is
// quadratic in them, so the sums give it without touching the pixels).
//
// The last split point k runs across the lanes of a vector: 4 lanes everywhere, 8
// where the processor has them. Each lane keeps its first best split, and the
// lanes are merged by error and then by split, so every width finds the same split.
#include "codecs/dxt_cluster_fit.h"

#include "codecs/dxt_lanes.h"
#include "codecs/lanes.h"

#include <cstdint>
#include <cstring>

namespace dxt {
namespace {

// The grid value nearest v, of steps + 1 levels across 0 .. 255.
template <typename F>
DXT_ALWAYS_INLINE void Snap(const F& value, float steps, F& out) {
  F v = value < 0.0f ? F{} : value;
  v = v > 255.0f ? F{} + 255.0f : v;
  // Adding and taking away 1.5 * 2^23 rounds to the nearest integer (ties to even).
  const F q = (v * (steps / 255.0f) + 12582912.0f) - 12582912.0f;
  out = q * (255.0f / steps);
}

inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, const F4& v) {
  std::memcpy(p, &v, sizeof v);
}

struct Best {
  float error;
  int split;  // (i * 32 + j) * 32 + k, or -1
};

// The split points (j, k), j <= k <= n, of the four-colour fit in order of j and then
// k: for a given i the splits with j >= i are one run of this list, so whole vectors
// of lanes stay busy. The normal equations of split (i, j, k) are sums of a part that
// depends on i alone and a part that depends on (j, k) alone; the list holds the
// latter, so a vector of splits costs one addition per term.
constexpr int kMaxPairs = 17 * 18 / 2 + 16;

// Shares of endpoint 0 in the four runs: 1, s1, s2, 0 (t = 1 - s).
constexpr float kS1 = 2.0f / 3.0f, kS2 = 1.0f / 3.0f, kT1 = 1.0f - kS1, kT2 = 1.0f - kS2;

struct Pairs {
  // Parts of A, B, C and of X and Y per channel.
  float a[kMaxPairs], b[kMaxPairs], c[kMaxPairs], x[3][kMaxPairs], y[3][kMaxPairs];
  int32_t code[kMaxPairs];  // j * 32 + k
  int first[18];            // the first pair of each j
  int count;
};

// With w and x the prefix sums at i, j, k and n:
//   A = w_i (1 - s1^2) + w_j (s1^2 - s2^2) + w_k s2^2
//   B = -w_i s1 t1 + w_j (s1 t1 - s2 t2) + w_k s2 t2
//   C = -w_i t1^2 + w_j (t1^2 - t2^2) + w_k (t2^2 - 1) + w_n
//   X = x_i (1 - s1) + x_j (s1 - s2) + x_k s2
//   Y = -x_i t1 + x_j (t1 - t2) + x_k (t2 - 1) + x_n
DXT_ALWAYS_INLINE void ListPairs(const OrderedSums& p, Pairs& q) {
  const int n = p.n;
  const float total = p.w[n];
  int at = 0;
  // Four pairs at a time; a run of j writes up to three entries past its end, which
  // the next run (or the padding below) writes over.
  for (int j = 0; j <= n; ++j) {
    q.first[j] = at;
    const float wj = p.w[j];
    const float aj = wj * (kS1 * kS1 - kS2 * kS2), bj = wj * (kS1 * kT1 - kS2 * kT2),
                cj = wj * (kT1 * kT1 - kT2 * kT2);
    for (int l = 0; l <= n - j; l += 4) {
      const F4 wk = Load4(p.w + j + l);
      Store4(q.a + at + l, aj + wk * (kS2 * kS2));
      Store4(q.b + at + l, bj + wk * (kS2 * kT2));
      Store4(q.c + at + l, (cj + wk * (kT2 * kT2 - 1.0f)) + total);
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        const float xj = p.x[c][j];
        const F4 xk = Load4(p.x[c] + j + l);
        Store4(q.x[c] + at + l, xj * (kS1 - kS2) + xk * kS2);
        Store4(q.y[c] + at + l, (xj * (kT1 - kT2) + xk * (kT2 - 1.0f)) + p.x[c][n]);
      }
      const I4 code = I4{0, 1, 2, 3} + (j * 32 + j + l);
      std::memcpy(q.code + at + l, &code, sizeof code);
    }
    at += n - j + 1;
  }
  q.count = at;
  // Lanes past the end repeat the last split.
  for (int pad = 0; pad < 16; ++pad) {
    const int from = at - 1, to = at + pad;
    q.a[to] = q.a[from];
    q.b[to] = q.b[from];
    q.c[to] = q.c[from];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      q.x[c][to] = q.x[c][from];
      q.y[c][to] = q.y[c][from];
    }
    q.code[to] = q.code[from];
  }
}

// One vector of splits: the normal equations, the endpoints snapped to the grid and
// the error they leave (less the fixed sum of the squared colours). The unsnapped
// least-squares endpoints leave the least error any endpoints can for these runs:
// lanes whose least error does not come below `limit` are left out, and when no lane
// is left the snapping is skipped and false returned.
template <typename F, typename I>
DXT_ALWAYS_INLINE bool SplitError(const F& A, const F& B, const F& C, const F* X, const F* Y,
                                  float limit, F& err, I& valid) {
  const F det = A * C - B * B;
  valid = det > 1e-4f;
  const F inv = 1.0f / (valid ? det : F{} + 1.0f);
  const F Ai = A * inv, Bi = B * inv, Ci = C * inv, B2 = B + B;
  F e0[3], e1[3], least = F{};
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    e0[c] = X[c] * Ci - Y[c] * Bi;
    e1[c] = Y[c] * Ai - X[c] * Bi;
    least -= X[c] * e0[c] + Y[c] * e1[c];
  }
  // Lanes at or above the limit count as invalid even when a neighbour keeps the
  // vector going, so which splits are weighed does not depend on the vector width.
  valid &= least < limit;
  if (!AnyLane<sizeof(I) / sizeof(int32_t)>(valid)) return false;
  err = F{};
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const float steps = c == 1 ? 63.0f : 31.0f;
    F qa, qb;
    Snap<F>(e0[c], steps, qa);
    Snap<F>(e1[c], steps, qb);
    // A qa^2 + 2B qa qb + C qb^2 - 2 (qa X + qb Y).
    err += qa * (A * qa + B2 * qb - (X[c] + X[c])) + qb * (C * qb - (Y[c] + Y[c]));
  }
  return true;
}

// Margin over the best error so far (or the bound) below which a split's least error
// keeps it in the search. Errors here are up to about 3e6 less the block's error, where
// single precision rounds to a quarter; the margin keeps rounding from ever pruning
// the split that would have won, so pruning by the best so far finds the same split
// as the full search.
constexpr float kPruneMargin = 64.0f;

// The least error over the lanes, plus the margin: the limit of the next vectors.
// Lanes that have found no split yet still hold their starting 3.4e38.
template <int W>
DXT_ALWAYS_INLINE float Limit(const typename Lanes<W>::F& bestError) {
  const float least = MinLane<W>(bestError);
  return least < 3.0e38f ? least + kPruneMargin : 3.4e38f;
}

template <int W>
DXT_ALWAYS_INLINE void Search(const OrderedSums& p, bool four, float seed, Best& result) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  const int n = p.n;
  const float total = p.w[n];
  F bestError = F{} + 3.4e38f;
  I bestSplit = I{} - 1;
  const auto load = [](const float* from, F& to) { LoadLanes<W>(from, to); };
  if (four) {
    Pairs q;
    ListPairs(p, q);
    for (int i = 0; i <= n; ++i) {
      const float wi = p.w[i];
      const float ai = wi * (1.0f - kS1 * kS1), bi = -wi * (kS1 * kT1), ci = -wi * (kT1 * kT1);
      float xi[3], yi[3];
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        xi[c] = p.x[c][i] * (1.0f - kS1);
        yi[c] = -p.x[c][i] * kT1;
      }
      float limit = Limit<W>(bestError);
      limit = seed < limit ? seed : limit;
      for (int at = q.first[i]; at < q.count; at += W) {
        F A, B, C, X[3], Y[3];
        load(q.a + at, A);
        load(q.b + at, B);
        load(q.c + at, C);
        A += ai;
        B += bi;
        C += ci;
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
          load(q.x[c] + at, X[c]);
          load(q.y[c] + at, Y[c]);
          X[c] += xi[c];
          Y[c] += yi[c];
        }
        F err;
        I valid;
        if (!SplitError<F, I>(A, B, C, X, Y, limit, err, valid)) continue;
        const I better = valid & (err < bestError);
        bestError = better ? err : bestError;
        I code;
        std::memcpy(&code, q.code + at, sizeof code);
        bestSplit = better ? code + i * 1024 : bestSplit;
      }
    }
  } else {
    // Three runs: i = j, the last split point k across the lanes.
    I lane;
    for (int l = 0; l < W; ++l) lane[l] = l;
    for (int i = 0; i <= n; ++i) {
      const float wi = p.w[i];
      float limit = Limit<W>(bestError);
      limit = seed < limit ? seed : limit;
      for (int k0 = i; k0 <= n; k0 += W) {
        F wk, xk[3];
        load(p.w + k0, wk);
        for (int c = 0; c < 3; ++c) load(p.x[c] + k0, xk[c]);
        const F w2 = wk - wi;
        const F A = wi + 0.25f * w2, B = 0.25f * w2, C = 0.25f * w2 + (total - wk);
        F X[3], Y[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
          const F x2 = xk[c] - p.x[c][i];
          X[c] = p.x[c][i] + 0.5f * x2;
          Y[c] = 0.5f * x2 + (p.x[c][n] - xk[c]);
        }
        F err;
        I valid;
        if (!SplitError<F, I>(A, B, C, X, Y, limit, err, valid)) continue;
        const I better = valid & (err < bestError);
        bestError = better ? err : bestError;
        I k = lane + k0;
        k = k > n ? I{} + n : k;
        bestSplit = better ? k + (i * 32 + i) * 32 : bestSplit;
      }
    }
  }
  for (int l = 0; l < W; ++l) {
    if (bestSplit[l] < 0) continue;
    if (result.split < 0 || bestError[l] < result.error ||
        (bestError[l] == result.error && bestSplit[l] < result.split)) {
      result.error = bestError[l];
      result.split = bestSplit[l];
    }
  }
}

void Search4(const OrderedSums& p, bool four, float seed, Best& result) {
  Search<4>(p, four, seed, result);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void Search8(const OrderedSums& p, bool four, float seed,
                                             Best& result) {
  Search<8>(p, four, seed, result);
}

#endif

typedef void (*SearchFunction)(const OrderedSums&, bool, float, Best&);

SearchFunction WidestSearch() {
#if defined(__x86_64__) || defined(__i386__)
  if (EightLanes()) return Search8;
#endif
  return Search4;
}

}  // namespace

OrderedSums SumsAlong(const ColorSet& set, const float axis[3]) {
  uint8_t order[16];
  float t[16];
  for (int k = 0; k < set.count; ++k) {
    t[k] = set.r[k] * axis[0] + set.g[k] * axis[1] + set.b[k] * axis[2];
    int j = k;
    while (j > 0 && t[order[j - 1]] > t[k]) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = static_cast<uint8_t>(k);
  }
  OrderedSums p;
  p.n = set.count;
  p.w[0] = p.x[0][0] = p.x[1][0] = p.x[2][0] = 0.0f;
  p.squares = 0.0f;
  for (int k = 0; k < set.count; ++k) {
    p.squares += set.weight[k] * (set.r[k] * set.r[k] + set.g[k] * set.g[k] + set.b[k] * set.b[k]);
  }
  for (int i = 0; i < set.count; ++i) {
    const int k = order[i];
    const float w = set.weight[k];
    p.w[i + 1] = p.w[i] + w;
    p.x[0][i + 1] = p.x[0][i] + w * set.r[k];
    p.x[1][i + 1] = p.x[1][i] + w * set.g[k];
    p.x[2][i + 1] = p.x[2][i] + w * set.b[k];
  }
  for (int i = set.count + 1; i <= set.count + kSumsPast; ++i) {
    p.w[i] = p.w[set.count];
    for (int c = 0; c < 3; ++c) p.x[c][i] = p.x[c][set.count];
  }
  return p;
}

bool ClusterFit(const OrderedSums& sums, bool four, float bound, float e0[3], float e1[3]) {
  const SearchFunction search = WidestSearch();
  Best best{0.0f, -1};
  // The search's errors leave out the squared colours.
  const float seed = bound < 3.0e38f ? bound - sums.squares + kPruneMargin : 3.4e38f;
  search(sums, four, seed, best);
  if (best.split < 0) return false;
  const int i = best.split >> 10, j = (best.split >> 5) & 31, k = best.split & 31;
  // The endpoints of that split, in the same arithmetic as the search.
  const float s1 = four ? 2.0f / 3.0f : 0.5f, s2 = four ? 1.0f / 3.0f : 0.5f;
  const float t1 = 1.0f - s1, t2 = 1.0f - s2;
  const float w1 = sums.w[j] - sums.w[i], w2 = sums.w[k] - sums.w[j];
  const float A = (sums.w[i] + s1 * s1 * w1) + (s2 * s2) * w2;
  const float B = (s1 * t1 * w1) + (s2 * t2) * w2;
  const float C = (t1 * t1 * w1) + (t2 * t2) * w2 + (sums.w[sums.n] - sums.w[k]);
  const float inv = 1.0f / (A * C - B * B);
  for (int c = 0; c < 3; ++c) {
    const float x1 = sums.x[c][j] - sums.x[c][i], x2 = sums.x[c][k] - sums.x[c][j];
    const float X = (sums.x[c][i] + s1 * x1) + s2 * x2;
    const float Y = (t1 * x1) + t2 * x2 + (sums.x[c][sums.n] - sums.x[c][k]);
    e0[c] = (X * C - Y * B) * inv;
    e1[c] = (Y * A - X * B) * inv;
  }
  return true;
}

}  // namespace dxt
