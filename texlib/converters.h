// The converters the dispatcher offers a job to, cheapest first. Each takes the job
// with both codecs present and returns 0 when it did the whole conversion, kDeclined
// when the job is not its kind (the next converter gets it), or a negative result code
// when it took the job and could not finish (the job ends with that code).
#pragma once

#include <cstdint>

#include "codecs/pixel_codec.h"
#include "texlib/surface_desc.h"

constexpr int32_t kDeclined = 1;

int32_t CopySameFormat(BlitJob& job);
int32_t CopyBlocks(BlitJob& job);
int32_t ConvertDirect(BlitJob& job);
int32_t ConvertSameSize(BlitJob& job);
int32_t FilterNone(BlitJob& job);
int32_t FilterPoint(BlitJob& job);
int32_t FilterBox2D(BlitJob& job);
int32_t FilterBox3D(BlitJob& job);
int32_t FilterLinear2D(BlitJob& job);
int32_t FilterLinear3D(BlitJob& job);
int32_t FilterTriangle2D(BlitJob& job);
int32_t FilterTriangle3D(BlitJob& job);

// Component-wise sum and scale in single precision; inline because the filters call
// them once or more per pixel.
inline Color4 AddColor(const Color4& a, const Color4& b) {
  return Color4{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline Color4 ScaleColor(const Color4& c, float s) {
  return Color4{c.r * s, c.g * s, c.b * s, c.a * s};
}
