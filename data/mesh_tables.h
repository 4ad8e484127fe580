// The two meshes compiled into the program. In both tables N, T and B are unit
// and mutually orthogonal with B = N x T, and every triangle (i0, i1, i2) is wound
// so that (P1 - P0) x (P2 - P0) points the way of its vertex normals.
#pragma once

#include <cstdint>

#include "data/source_vertex.h"

// A teapot from 32 bicubic patches, 4 x 4 quads each, triangles stored patch by
// patch. Base at z = 0, lid knob up to z = -0.6995, spout toward +x.
constexpr int32_t TEAPOT_TRIANGLE_COUNT = 1024;
extern const int32_t TeapotVertexCount;
extern const SourceVertex TeapotVertices[];
extern const uint16_t TeapotIndices[TEAPOT_TRIANGLE_COUNT * 3];

// A cube of edge 1.0 centred on the origin, four vertices per face, faces in the
// order +z, -z, -y, +x, +y, -x.
constexpr int32_t CUBE_VERTEX_COUNT = 24;
constexpr int32_t CUBE_TRIANGLE_COUNT = 12;
extern const SourceVertex CubeVertices[CUBE_VERTEX_COUNT];
extern const uint16_t CubeIndices[CUBE_TRIANGLE_COUNT * 3];
