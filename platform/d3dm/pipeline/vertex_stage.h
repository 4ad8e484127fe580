// Vertex stage: decodes the flexible vertex format, and transforms each vertex of the
// draw's range once into clip space with the combined world-view-projection matrix.
#pragma once

#include <cstdint>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/pipeline_types.h"

namespace pipeline {

constexpr int kMaxFormatTexSets = 4;

// Where each part of a vertex lies, from the vertex format code.
struct VertexLayout {
  uint32_t size;          // bytes the format occupies
  bool fixedPosition;     // 16.16 position instead of floats
  bool pretransformed;    // screen x, y, z and 1/w instead of x, y, z
  int32_t diffuseOffset;  // -1 without a diffuse colour
  int32_t texCount;       // coordinate sets in the vertex
  int32_t texOffset[kMaxFormatTexSets];
  bool texFixed[kMaxFormatTexSets];
};

// False for a code this device cannot read (unknown bits, more than four sets).
bool DecodeVertexFormat(uint32_t fvf, VertexLayout* layout);

// world * view * projection, for row vectors multiplied from the left.
void CombineTransforms(const StateMatrix& world, const StateMatrix& view,
                       const StateMatrix& projection, float out[4][4]);

// What the transform needs beyond the layout: the matrix, the viewport (to bring
// pre-transformed vertices back to clip space) and which vertex coordinate set feeds
// each interpolated set (-1: none, coordinates 0).
struct VertexJob {
  const VertexLayout* layout;
  float matrix[4][4];
  StateViewport viewport;
  int32_t slotSet[kTexSetCount];
};

// Transforms `count` vertices starting at `first` (stride bytes apart) into `out`.
void TransformVertices(const VertexJob& job, const uint8_t* first, uint32_t stride, uint32_t count,
                       ClipVertex* out);

}  // namespace pipeline
