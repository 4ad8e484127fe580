// Records passed between the stages of the software pipeline: transformed vertices,
// screen-space vertices, a triangle's attribute planes and a batch of pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pipeline {

// Per-vertex values interpolated across a triangle besides position: the diffuse
// colour (red, green, blue, alpha in 0..255) and two sets of texture coordinates.
constexpr int kVaryingCount = 8;
constexpr int kVaryingDiffuse = 0;
constexpr int kVaryingTexSet = 4;  // set s at kVaryingTexSet + 2 * s (u, then v)
constexpr int kTexSetCount = 2;
constexpr int kTextureStageCount = 2;

// A vertex after the world-view-projection transform, in homogeneous clip space.
struct ClipVertex {
  float x, y, z, w;
  float varying[kVaryingCount];
};

// A vertex after the perspective divide and the viewport: pixel coordinates, depth
// in 0..1, q = 1/w, and the varyings multiplied by q (they are affine on screen).
struct ScreenVertex {
  float x, y, z, q;
  float varying[kVaryingCount];
};

// Affine planes of one triangle, a(x, y) = a0 + dx * (x - originX) + dy * (y - originY),
// evaluated at pixel centres.
struct Plane {
  float a0, dx, dy;
  float At(float x, float y, float ox, float oy) const {
    return a0 + dx * (x - ox) + dy * (y - oy);
  }
};

struct TrianglePlanes {
  float originX, originY;
  float cornerX[3], cornerY[3];  // the snapped corners, for per-triangle decisions
  Plane z, q;
  Plane varying[kVaryingCount];  // each varying times q
};

// A run of pixels of one row inside a batch.
struct BatchRow {
  int32_t y, x, count, first;
};

// Pixels of one triangle gathered row by row, shaded pass by pass. Arrays hold one
// entry per pixel in batch order; colours are 0xAARRGGBB.
constexpr int kBatchPixels = 256;
// Per-pixel arrays have room for a few pixels more, so passes may work four (the
// interpolation eight) at a time and spill past a row's end (the next row, or
// nothing, is written there afterwards).
constexpr int kBatchStorage = kBatchPixels + 8;

struct alignas(64) PixelBatch {
  int32_t rowCount;
  int32_t pixelCount;
  BatchRow rows[kBatchPixels];
  uint8_t live[kBatchStorage];    // 1 while the pixel survives depth and alpha tests
  uint16_t depth[kBatchStorage];  // the pixel's depth value, 0..65535
  uint32_t diffuse[kBatchStorage];
  uint32_t current[kBatchStorage];  // combiner result register
  uint32_t temp[kBatchStorage];     // combiner temporary register
  uint32_t texel[kTextureStageCount][kBatchStorage];
  uint32_t dest[kBatchStorage];  // render-target colour, read for blending
  uint32_t srcFactor[kBatchStorage];
  uint32_t destFactor[kBatchStorage];
  // Texture coordinates as wrapped 0.24 fractions of the texture, per coordinate set.
  uint32_t u[kTexSetCount][kBatchStorage];
  uint32_t v[kTexSetCount][kBatchStorage];
  // Level of detail per texture stage, log2 of texels per pixel in 8.8 (<= 0 magnifies).
  int32_t lod[kTextureStageCount][kBatchStorage];
};

}  // namespace pipeline
