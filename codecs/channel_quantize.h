// Shared arithmetic of the per-pixel writers: trunc(c * fullScale + d) in single
// precision, the product rounded first, then the dither or rounding term added.
#pragma once

#include <algorithm>
#include <cstdint>

// The sum is held to [0, fullScale] before truncation. For components in 0..1 this
// changes nothing (the truncation lands in that range anyway); a component slightly
// out of range (or NaN) can then no longer carry into the neighbouring channel.
inline uint32_t QuantizeChannel(float c, float fullScale, float d) {
  float v = c * fullScale;
  v = v + d;
  v = std::min(std::max(0.0f, v), fullScale);  // max(0, NaN) is 0
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}
