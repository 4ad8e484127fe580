// Triangle set-up and scan conversion. Vertices snap to 1/256 pixel; each row's span
// comes from exact integer edge walking with a top-left rule (pixel centres at
// x + 0.5, y + 0.5; a centre exactly on a left or top edge is inside, on a right or
// bottom edge outside), so triangles that share an edge draw each pixel once.
#pragma once

#include <cstdint>

#include "platform/d3dm/pipeline/pipeline_types.h"
#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

// Pixels that may be drawn: the viewport clipped to the target, [x0, x1) x [y0, y1).
struct RasterClip {
  int32_t x0, y0, x1, y1;
};

// Sub-pixel steps per pixel of the snapped vertex positions.
constexpr int32_t kSubPixel = 256;
// Screen positions must stay inside +-kGuardBand pixels; the clipper sees to it.
constexpr float kGuardBand = 4096.0f;

// Which screen orientation is discarded.
enum class Cull { None, Clockwise, CounterClockwise };

// Scan-converts one triangle into ctx's batch, shading each batch as it fills; a
// batch left partly filled is shaded before the call returns.
void RasterizeTriangle(PixelContext& ctx, const RasterClip& clip, Cull cull, const ScreenVertex& a,
                       const ScreenVertex& b, const ScreenVertex& c);

}  // namespace pipeline
