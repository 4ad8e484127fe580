// Primitive stage: assembles triangles from the indices (lists, strips, fans), clips
// them in clip space against the near and far planes (and against the sides where
// they leave the guard band), projects them through the viewport and hands them to
// the rasterizer with the cull mode.
#pragma once

#include <cstdint>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/pipeline_types.h"
#include "platform/d3dm/pipeline/triangle_raster.h"

namespace pipeline {

enum class Topology { List, Strip, Fan };

// Viewport mapping and guard band of one draw.
struct ProjectionSetup {
  float offsetX, scaleX, offsetY, scaleY, offsetZ, scaleZ;
  float guardX, guardY;  // |x| <= guardX * w and |y| <= guardY * w stay on the guard band
};

ProjectionSetup MakeProjection(const StateViewport& viewport);

// Outcode bits of a clip-space vertex against the planes the clipper handles.
uint32_t ClipCodes(const ProjectionSetup& proj, const ClipVertex& v);
// Perspective divide and viewport of a vertex with no outcode.
ScreenVertex Project(const ProjectionSetup& proj, const ClipVertex& v);

struct TriangleJob {
  const ProjectionSetup* proj;
  RasterClip clip;
  Cull cull;
  const ClipVertex* clipVerts;      // the draw's vertices, index minus minIndex
  const ScreenVertex* screenVerts;  // their projections (valid where codes are 0)
  const uint32_t* codes;
  uint32_t vertexCount;
};

// Draws `primCount` primitives whose indices start at `indices`. Indices outside the
// draw's vertex range drop their triangle.
void DrawPrimitives(PixelContext& ctx, const TriangleJob& job, Topology topology,
                    const uint16_t* indices, uint32_t primCount, uint32_t minIndex);

}  // namespace pipeline
