#include "platform/d3dm/pipeline/depth_stage.h"

#include <cstring>

namespace pipeline {
namespace {

// Fills batch.depth from the triangle's depth plane; depth is affine on screen.
inline void ComputeRowDepth(const PixelContext& ctx, const BatchRow& row, uint16_t* out) {
  const TrianglePlanes& p = ctx.planes;
  float z = p.z.At(static_cast<float>(row.x) + 0.5f, static_cast<float>(row.y) + 0.5f, p.originX,
                   p.originY);
  const float dz = p.z.dx;
  for (int32_t i = 0; i < row.count; ++i) {
    out[i] = DepthToUnorm16(z + dz * static_cast<float>(i));
  }
}

template <DepthCompare C>
inline bool Passes(uint32_t value, uint32_t stored) {
  switch (C) {
    case DepthCompare::Never:
      return false;
    case DepthCompare::Less:
      return value < stored;
    case DepthCompare::Equal:
      return value == stored;
    case DepthCompare::LessEqual:
      return value <= stored;
    case DepthCompare::Greater:
      return value > stored;
    case DepthCompare::NotEqual:
      return value != stored;
    case DepthCompare::GreaterEqual:
      return value >= stored;
    case DepthCompare::Always:
      return true;
  }
  return false;
}

template <DepthCompare C>
bool DepthTest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t alive = 0;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    uint16_t* d = b.depth + row.first;
    uint8_t* live = b.live + row.first;
    ComputeRowDepth(ctx, row, d);
    const uint16_t* stored =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(ctx.depth) +
                                          static_cast<size_t>(row.y) * ctx.depthPitch) +
        row.x;
    for (int32_t i = 0; i < row.count; ++i) {
      const uint8_t pass = Passes<C>(d[i], stored[i]) ? 1 : 0;
      live[i] = pass;
      alive |= pass;
    }
  }
  return alive != 0;
}

}  // namespace

PixelPass SelectDepthTestPass(DepthCompare compare) {
  switch (compare) {
    case DepthCompare::Never:
      return &DepthTest<DepthCompare::Never>;
    case DepthCompare::Less:
      return &DepthTest<DepthCompare::Less>;
    case DepthCompare::Equal:
      return &DepthTest<DepthCompare::Equal>;
    case DepthCompare::LessEqual:
      return &DepthTest<DepthCompare::LessEqual>;
    case DepthCompare::Greater:
      return &DepthTest<DepthCompare::Greater>;
    case DepthCompare::NotEqual:
      return &DepthTest<DepthCompare::NotEqual>;
    case DepthCompare::GreaterEqual:
      return &DepthTest<DepthCompare::GreaterEqual>;
    case DepthCompare::Always:
      return &DepthTest<DepthCompare::Always>;
  }
  return &DepthTest<DepthCompare::LessEqual>;
}

bool DepthComputePass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    ComputeRowDepth(ctx, b.rows[r], b.depth + b.rows[r].first);
  }
  std::memset(b.live, 1, static_cast<size_t>(b.pixelCount));
  return true;
}

bool AllLivePass(PixelContext& ctx) {
  std::memset(ctx.batch->live, 1, static_cast<size_t>(ctx.batch->pixelCount));
  return true;
}

}  // namespace pipeline
