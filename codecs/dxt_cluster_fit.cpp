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

#include <cstdint>
#include <cstring>

namespace dxt {
namespace {

#define DXT_ALWAYS_INLINE inline __attribute__((always_inline))

template <int W>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * W)));
  typedef int32_t I __attribute__((vector_size(4 * W)));
};

// The grid value nearest v, of steps + 1 levels across 0 .. 255.
template <typename F>
DXT_ALWAYS_INLINE void Snap(const F& value, float steps, F& out) {
  F v = value < 0.0f ? F{} : value;
  v = v > 255.0f ? F{} + 255.0f : v;
  // Adding and taking away 1.5 * 2^23 rounds to the nearest integer (ties to even).
  const F q = (v * (steps / 255.0f) + 12582912.0f) - 12582912.0f;
  out = q * (255.0f / steps);
}

struct Best {
  float error;
  int split;  // (i * 32 + j) * 32 + k, or -1
};

template <int W>
DXT_ALWAYS_INLINE void Search(const OrderedSums& p, bool four, Best& result) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  const int n = p.n;
  const float total = p.w[n];
  const float s1 = four ? 2.0f / 3.0f : 0.5f, s2 = four ? 1.0f / 3.0f : 0.5f;
  const float t1 = 1.0f - s1, t2 = 1.0f - s2;
  I lane;
  for (int l = 0; l < W; ++l) lane[l] = l;
  F bestError = F{} + 3.4e38f;
  I bestSplit = I{} - 1;
  for (int i = 0; i <= n; ++i) {
    for (int j = i; j <= (four ? n : i); ++j) {
      const float w1 = p.w[j] - p.w[i];
      const float a0 = p.w[i] + s1 * s1 * w1, b0 = s1 * t1 * w1, c0 = t1 * t1 * w1;
      for (int k0 = j; k0 <= n; k0 += W) {
        F wk, xk[3];
        std::memcpy(&wk, p.w + k0, sizeof wk);
        for (int c = 0; c < 3; ++c) std::memcpy(&xk[c], p.x[c] + k0, sizeof xk[c]);
        const F w2 = wk - p.w[j];
        const F A = a0 + (s2 * s2) * w2;
        const F B = b0 + (s2 * t2) * w2;
        const F C = c0 + (t2 * t2) * w2 + (total - wk);
        const F det = A * C - B * B;
        const I valid = det > 1e-4f;
        const F inv = 1.0f / (valid ? det : F{} + 1.0f);
        const F Ai = A * inv, Bi = B * inv, Ci = C * inv, B2 = B + B;
        F err = F{};
        for (int c = 0; c < 3; ++c) {
          const float x1 = p.x[c][j] - p.x[c][i];
          const F x2 = xk[c] - p.x[c][j];
          const F X = (p.x[c][i] + s1 * x1) + s2 * x2;
          const F Y = (t1 * x1) + t2 * x2 + (p.x[c][n] - xk[c]);
          const float steps = c == 1 ? 63.0f : 31.0f;
          F qa, qb;
          Snap<F>(X * Ci - Y * Bi, steps, qa);
          Snap<F>(Y * Ai - X * Bi, steps, qb);
          // A qa^2 + 2B qa qb + C qb^2 - 2 (qa X + qb Y), the error less the fixed sum
          // of the squared colours.
          err += qa * (A * qa + B2 * qb - (X + X)) + qb * (C * qb - (Y + Y));
        }
        const I better = valid & (err < bestError);
        bestError = better ? err : bestError;
        I k = lane + k0;
        k = k > n ? I{} + n : k;
        bestSplit = better ? k + (i * 32 + j) * 32 : bestSplit;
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

void Search4(const OrderedSums& p, bool four, Best& result) {
  Search<4>(p, four, result);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void Search8(const OrderedSums& p, bool four, Best& result) {
  Search<8>(p, four, result);
}

#endif

typedef void (*SearchFunction)(const OrderedSums&, bool, Best&);

SearchFunction WidestSearch() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Search8;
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
  for (int i = 0; i < 32; ++i) {
    const int k = i < set.count ? order[i] : 0;
    const float w = i < set.count ? set.weight[k] : 0.0f;
    p.w[i + 1] = p.w[i] + w;
    p.x[0][i + 1] = p.x[0][i] + w * set.r[k];
    p.x[1][i + 1] = p.x[1][i] + w * set.g[k];
    p.x[2][i + 1] = p.x[2][i] + w * set.b[k];
  }
  return p;
}

bool ClusterFit(const OrderedSums& sums, bool four, float e0[3], float e1[3]) {
  static const SearchFunction search = WidestSearch();
  Best best{0.0f, -1};
  search(sums, four, best);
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
