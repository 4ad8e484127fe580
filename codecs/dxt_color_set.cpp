// Gathering a block's distinct colours and their principal axis.
#include "codecs/dxt_color_set.h"

#include <cmath>
#include <cstring>

#include "codecs/lanes.h"

namespace dxt {
namespace {

// Turns a block of sixteen packed pixels into separate float arrays of red, green and blue, then
// finds the line those colours spread along. GatherColorSet tries the vector path first when
// entries need not be merged, and falls back to a pixel-by-pixel loop when merging or when
// transparent pixels must be dropped. PrincipalAxis reads the finished set in groups of four, so
// it relies on the unused entries of a group having zero weight.
inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline float Sum(F4 v) {
  return (v[0] + v[1]) + (v[2] + v[3]);
}

// Every pixel its own entry, four at a time, when none is left out.
bool GatherAll(const BlockPixels& pixels, bool dxt1Alpha, ColorSet& set) {
  U4 p[4];
  std::memcpy(p, pixels.pixels, sizeof p);
  const U4 first = U4{} + (pixels.pixels[0] & 0x00FFFFFFu);
  I4 clear = I4{}, differs = I4{};
  for (int g = 0; g < 4; ++g) {
    // A vector comparison yields all ones in each lane where it holds, so OR-ing the groups leaves
    // a nonzero lane if any pixel's alpha is below 128.
    clear |= reinterpret_cast<I4>(p[g] >> 24 < 128u);
    differs |= reinterpret_cast<I4>((p[g] & 0x00FFFFFFu) != first);
  }
  // Nothing has been written to the set yet, so the caller's loop can start from its default
  // values.
  if (dxt1Alpha && (clear[0] | clear[1] | clear[2] | clear[3])) return false;
  for (int g = 0; g < 4; ++g) {
    const F4 r = __builtin_convertvector((p[g] >> 16) & 255u, F4);
    const F4 gr = __builtin_convertvector((p[g] >> 8) & 255u, F4);
    const F4 b = __builtin_convertvector(p[g] & 255u, F4);
    std::memcpy(set.r + 4 * g, &r, sizeof r);
    std::memcpy(set.g + 4 * g, &gr, sizeof gr);
    std::memcpy(set.b + 4 * g, &b, sizeof b);
  }
  for (int i = 0; i < 16; ++i) {
    set.weight[i] = 1.0f;
    set.slot[i] = static_cast<uint8_t>(i);
  }
  set.count = 16;
  set.totalWeight = 16.0f;
  set.oneColor = !(differs[0] | differs[1] | differs[2] | differs[3]);
  return true;
}

}  // namespace

ColorSet GatherColorSet(const BlockPixels& pixels, bool dxt1Alpha, bool merge) {
  ColorSet set;
  if (!merge && GatherAll(pixels, dxt1Alpha, set)) return set;
  uint32_t seen[16];
  for (int k = 0; k < 16; ++k) {
    // The arrays have no initialisers, and a count of 5 makes PrincipalAxis read entries 5 to 7 as
    // well.
    set.r[k] = set.g[k] = set.b[k] = set.weight[k] = 0.0f;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t p = pixels.pixels[i];
    if (dxt1Alpha && (p >> 24) < 128) {
      set.slot[i] = 0xFF;
      set.transparent = true;
      continue;
    }
    const uint32_t rgb = p & 0x00FFFFFFu;
    // The count test comes first because seen[0] is not set until an entry exists.
    set.oneColor &= set.count == 0 || rgb == seen[0];
    // Without merge the search starts at the end, so a new entry is always added. Colours A, B, A
    // give slots 0, 1, 0 and weights 2, 1 when merged, but slots 0, 1, 2 with weight 1 each
    // otherwise.
    int k = merge ? 0 : set.count;
    while (k < set.count && seen[k] != rgb) ++k;
    if (k == set.count) {
      seen[k] = rgb;
      set.r[k] = static_cast<float>((rgb >> 16) & 255);
      set.g[k] = static_cast<float>((rgb >> 8) & 255);
      set.b[k] = static_cast<float>(rgb & 255);
      ++set.count;
    }
    set.weight[k] += 1.0f;
    set.totalWeight += 1.0f;
    set.slot[i] = static_cast<uint8_t>(k);
  }
  return set;
}

void PrincipalAxis(const ColorSet& set, int rounds, float mean[3], float axis[3]) {
  // Entries past count weigh nothing, so whole vectors of four can be summed.
  F4 sum[3] = {F4{}, F4{}, F4{}};
  for (int g = 0; 4 * g < set.count; ++g) {
    const F4 w = Load4(set.weight + 4 * g);
    sum[0] += w * Load4(set.r + 4 * g);
    sum[1] += w * Load4(set.g + 4 * g);
    sum[2] += w * Load4(set.b + 4 * g);
  }
  // A block whose pixels are all left out has no weight; its mean becomes zero instead of a
  // division by zero.
  const float inv = set.totalWeight > 0 ? 1.0f / set.totalWeight : 0.0f;
  for (int c = 0; c < 3; ++c) mean[c] = Sum(sum[c]) * inv;
  F4 acc[6] = {F4{}, F4{}, F4{}, F4{}, F4{}, F4{}};  // rr, rg, rb, gg, gb, bb
  for (int g = 0; 4 * g < set.count; ++g) {
    const F4 w = Load4(set.weight + 4 * g);
    const F4 dr = Load4(set.r + 4 * g) - mean[0], dg = Load4(set.g + 4 * g) - mean[1],
             db = Load4(set.b + 4 * g) - mean[2];
    acc[0] += w * dr * dr;
    acc[1] += w * dr * dg;
    acc[2] += w * dr * db;
    acc[3] += w * dg * dg;
    acc[4] += w * dg * db;
    acc[5] += w * db * db;
  }
  float m[6];
  for (int k = 0; k < 6; ++k) m[k] = Sum(acc[k]);
  // Power iteration from the row of the largest diagonal entry, which is never
  // orthogonal to the principal axis unless the matrix is degenerate.
  float v[3];
  if (m[0] >= m[3] && m[0] >= m[5]) {
    v[0] = m[0], v[1] = m[1], v[2] = m[2];
  } else if (m[3] >= m[5]) {
    v[0] = m[1], v[1] = m[3], v[2] = m[4];
  } else {
    v[0] = m[2], v[1] = m[4], v[2] = m[5];
  }
  for (int round = 0; round < rounds; ++round) {
    const float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const float y = m[1] * v[0] + m[3] * v[1] + m[4] * v[2];
    const float z = m[2] * v[0] + m[4] * v[1] + m[5] * v[2];
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const float big = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    if (!(big > 0.0f)) break;
    // Dividing by the largest magnitude keeps the components within about 1, so repeated products
    // do not overflow or fade away; unit length is restored once, after the loop.
    const float scale = 1.0f / big;
    v[0] = x * scale, v[1] = y * scale, v[2] = z * scale;
  }
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int c = 0; c < 3; ++c) axis[c] = v[c] / len;
  } else {
    // Along the grey diagonal: any direction serves one colour.
    axis[0] = axis[1] = axis[2] = 0.57735027f;
  }
}

}  // namespace dxt
