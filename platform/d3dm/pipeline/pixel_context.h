// What the pixel passes of one draw share: the batch being shaded, the triangle's
// planes, the targets, the per-texture-stage set-up, and the list of passes chosen for the
// draw from its states. Each pass is a plain function over the whole batch, so a
// draw's states are looked at once, when the list is built, never per pixel.
#pragma once

#include <cstdint>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/pipeline_types.h"

namespace pipeline {

struct PixelContext;

// One step of the pixel work over a batch; returns false when no pixel is left alive,
// which ends the batch early.
using PixelPass = bool (*)(PixelContext& ctx);

constexpr int kMaxPixelPasses = 16;

struct TextureStageSetup {
  const SampledTexture* texture;  // never null when the texture stage samples
  int32_t levelCount;             // levels with texels, from level 0 down, at least 1
  // log2 of each level's width and height when every side is a power of two.
  uint8_t log2Width[kMaxTextureLevels], log2Height[kMaxTextureLevels];
  int32_t texSet;   // coordinate set read by the texture stage
  int32_t lodSlot;  // batch lod array holding this texture stage's level of detail
  // Combiner inputs and output, resolved to batch arrays (or constant arrays) per draw.
  const uint32_t* colorArg1;
  const uint32_t* colorArg2;
  const uint32_t* alphaArg1;
  const uint32_t* alphaArg2;
  uint32_t* result;
};

// Level-of-detail job of the interpolation pass: which coordinate set, the level-0
// size that scales it, and the batch slot to fill.
struct LodJob {
  int32_t texSet;
  float width, height;
  int32_t slot;
};

struct PixelContext {
  PixelBatch* batch;
  TrianglePlanes planes;

  uint8_t* color;
  uint32_t colorPitch;
  uint16_t* depth;
  uint32_t depthPitch;
  DeviceState::DrawnSpan* drawnRows;  // widened by every span drawn, when not null

  TextureStageSetup textureStages[kTextureStageCount];
  LodJob lodJobs[kTextureStageCount];
  int32_t lodJobCount;
  uint32_t alphaRef;   // 0..255
  uint32_t* fragment;  // the colour leaving the combiner, blended and written

  // Level of detail of a whole triangle, per lod slot, when its three corners agree
  // on the level and on magnification; -1 when each pixel must decide for itself.
  // Filled once per triangle by the rasterizer (through UpdateTriangleLod).
  int32_t uniformLevel[kTextureStageCount];
  bool uniformMagnified[kTextureStageCount];
  bool lodUniform;  // every lod job has a uniform level for this triangle
  bool nearestMip;  // the draw's lod jobs serve nearest-level (or no) mip selection only

  PixelPass passes[kMaxPixelPasses];
  int32_t passCount;

  // Runs every pass over the current batch.
  void Shade() {
    for (int32_t i = 0; i < passCount; ++i) {
      if (!passes[i](*this)) return;
    }
  }
};

}  // namespace pipeline
