// The texture combiner: per texture stage, a colour operation on two colour arguments and an
// alpha operation on two alpha arguments, over packed 0xAARRGGBB values.
#pragma once

#include <cstdint>

#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

enum class CombineOp {
  SelectArg1,
  SelectArg2,
  Modulate,
  Add,
  DotProduct3,  // colour only: the result goes to all four channels
};

// The pass that combines texture stage `stage`'s arguments into its result register.
PixelPass SelectCombinerPass(int32_t stage, CombineOp colorOp, CombineOp alphaOp);

// The operation of a device texture-stage operation state (D3DMTOP_...); false for
// DISABLE and anything unknown, which ends the chain of texture stages.
bool CombineOpFromState(uint32_t op, CombineOp* out);

// a * b / 255 on bytes, rounded to nearest.
inline uint32_t MulDiv255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128u;
  return (t + (t >> 8)) >> 8;
}

// 4 * sum over r, g, b of (a - 0.5)(b - 0.5) on bytes, saturated to 0..255.
inline uint32_t Dot3(uint32_t a, uint32_t b) {
  int32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t x = 2 * static_cast<int32_t>((a >> shift) & 255u) - 255;
    const int32_t y = 2 * static_cast<int32_t>((b >> shift) & 255u) - 255;
    sum += x * y;
  }
  if (sum <= 0) return 0;
  if (sum >= 255 * 255) return 255;
  return static_cast<uint32_t>(sum + 127) / 255u;
}

}  // namespace pipeline
