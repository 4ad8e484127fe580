// One vertex of a built-in mesh table: position and texture coordinates as the
// device takes them, plus the full tangent frame the lighting pass needs to
// bring the light into the vertex's tangent space every frame.
#pragma once

#include "fixmath/fixed.h"

struct SourceVertex {
  float x, y, z;     // object-space position
  Fixed nx, ny, nz;  // unit normal N
  Fixed tx, ty, tz;  // unit tangent T: the direction in which u grows
  Fixed bx, by, bz;  // unit binormal B = N x T: the direction in which v grows
  float u, v;        // texture coordinates; outside [0, 1] the texture repeats
};

static_assert(sizeof(SourceVertex) == 14 * 4, "fourteen 32-bit members, no padding");
