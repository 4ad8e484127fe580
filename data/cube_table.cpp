// The cube: edge 1.0 centred on the origin, four vertices per face so every
// face has its own frame and texture corners.
#include "data/mesh_tables.h"

namespace {
constexpr Fixed P = FIXED_ONE;   // +1.0 in a frame vector
constexpr Fixed M = -FIXED_ONE;  // -1.0
}  // namespace

const SourceVertex CubeVertices[CUBE_VERTEX_COUNT] = {
    // +z face
    {0.5f, 0.5f, 0.5f, 0, 0, P, M, 0, 0, 0, M, 0, 0.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, 0, 0, P, M, 0, 0, 0, M, 0, 1.0f, 0.0f},
    {-0.5f, -0.5f, 0.5f, 0, 0, P, M, 0, 0, 0, M, 0, 1.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, 0, 0, P, M, 0, 0, 0, M, 0, 0.0f, 1.0f},
    // -z face
    {0.5f, 0.5f, -0.5f, 0, 0, M, P, 0, 0, 0, M, 0, 1.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0, 0, M, P, 0, 0, 0, M, 0, 1.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, 0, 0, M, P, 0, 0, 0, M, 0, 0.0f, 1.0f},
    {-0.5f, 0.5f, -0.5f, 0, 0, M, P, 0, 0, 0, M, 0, 0.0f, 0.0f},
    // -y face
    {0.5f, -0.5f, -0.5f, 0, M, 0, P, 0, 0, 0, 0, P, 1.0f, 0.0f},
    {0.5f, -0.5f, 0.5f, 0, M, 0, P, 0, 0, 0, 0, P, 1.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, 0, M, 0, P, 0, 0, 0, 0, P, 0.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, 0, M, 0, P, 0, 0, 0, 0, P, 0.0f, 0.0f},
    // +x face
    {0.5f, 0.5f, -0.5f, P, 0, 0, 0, P, 0, 0, 0, P, 1.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, P, 0, 0, 0, P, 0, 0, 0, P, 1.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, P, 0, 0, 0, P, 0, 0, 0, P, 0.0f, 1.0f},
    {0.5f, -0.5f, -0.5f, P, 0, 0, 0, P, 0, 0, 0, P, 0.0f, 0.0f},
    // +y face
    {-0.5f, 0.5f, -0.5f, 0, P, 0, M, 0, 0, 0, 0, P, 1.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, 0, P, 0, M, 0, 0, 0, 0, P, 1.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0, P, 0, M, 0, 0, 0, 0, P, 0.0f, 1.0f},
    {0.5f, 0.5f, -0.5f, 0, P, 0, M, 0, 0, 0, 0, P, 0.0f, 0.0f},
    // -x face
    {-0.5f, -0.5f, -0.5f, M, 0, 0, 0, M, 0, 0, 0, P, 1.0f, 0.0f},
    {-0.5f, -0.5f, 0.5f, M, 0, 0, 0, M, 0, 0, 0, P, 1.0f, 1.0f},
    {-0.5f, 0.5f, 0.5f, M, 0, 0, 0, M, 0, 0, 0, P, 0.0f, 1.0f},
    {-0.5f, 0.5f, -0.5f, M, 0, 0, 0, M, 0, 0, 0, P, 0.0f, 0.0f},
};

// Two triangles per face: (b, b+1, b+2) and (b+2, b+3, b) with b = 4 * face.
const uint16_t CubeIndices[CUBE_TRIANGLE_COUNT * 3] = {
    0,  1,  2,  2,  3,  0,  4,  5,  6,  6,  7,  4,  8,  9,  10, 10, 11, 8,
    12, 13, 14, 14, 15, 12, 16, 17, 18, 18, 19, 16, 20, 21, 22, 22, 23, 20,
};
