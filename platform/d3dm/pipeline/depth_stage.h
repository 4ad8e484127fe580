// Depth: the 16-bit test of each pixel against the depth buffer. Writing the new
// depth is left to the output stage, after any alpha test has had its say.
#pragma once

#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

// Depth compare functions, numbered as the device's compare states.
enum class DepthCompare { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// The compare of a device compare state (D3DMCMP_...); fallback for other values.
DepthCompare DepthCompareFromState(uint32_t func, DepthCompare fallback);

// Computes each pixel's depth and keeps the pixels that pass the compare.
PixelPass SelectDepthTestPass(DepthCompare compare);

// Computes each pixel's depth (for a later write) and keeps every pixel.
bool DepthComputePass(PixelContext& ctx);

// Keeps every pixel; no depth at all.
bool AllLivePass(PixelContext& ctx);

// Depth value stored for a depth in 0..1: rounded to 16 bits, clamped.
inline uint16_t DepthToUnorm16(float z) {
  float d = z * 65535.0f + 0.5f;
  if (!(d > 0.0f)) return 0;  // also catches NaN
  if (d >= 65535.0f) return 65535;
  return static_cast<uint16_t>(d);
}

}  // namespace pipeline
