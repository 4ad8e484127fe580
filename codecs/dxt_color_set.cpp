// Gathering a block's distinct colours and their principal axis.
#include "codecs/dxt_color_set.h"

#include <cmath>

namespace dxt {

ColorSet GatherColorSet(const BlockPixels& pixels, bool dxt1Alpha) {
  ColorSet set;
  uint32_t seen[16];
  for (int k = 0; k < 16; ++k) {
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
    int k = 0;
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

void PrincipalAxis(const ColorSet& set, float mean[3], float axis[3]) {
  float sum[3] = {0, 0, 0};
  for (int k = 0; k < set.count; ++k) {
    sum[0] += set.weight[k] * set.r[k];
    sum[1] += set.weight[k] * set.g[k];
    sum[2] += set.weight[k] * set.b[k];
  }
  const float inv = set.totalWeight > 0 ? 1.0f / set.totalWeight : 0.0f;
  for (int c = 0; c < 3; ++c) mean[c] = sum[c] * inv;
  float m[6] = {0, 0, 0, 0, 0, 0};  // rr, rg, rb, gg, gb, bb
  for (int k = 0; k < set.count; ++k) {
    const float dr = set.r[k] - mean[0], dg = set.g[k] - mean[1], db = set.b[k] - mean[2];
    const float w = set.weight[k];
    m[0] += w * dr * dr;
    m[1] += w * dr * dg;
    m[2] += w * dr * db;
    m[3] += w * dg * dg;
    m[4] += w * dg * db;
    m[5] += w * db * db;
  }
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
  for (int round = 0; round < 8; ++round) {
    const float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const float y = m[1] * v[0] + m[3] * v[1] + m[4] * v[2];
    const float z = m[2] * v[0] + m[4] * v[1] + m[5] * v[2];
    const float big = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
    if (!(big > 0.0f)) break;
    v[0] = x / big, v[1] = y / big, v[2] = z / big;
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
