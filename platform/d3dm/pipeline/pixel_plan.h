// Chooses a draw's pixel passes from the device's render and texture-stage states:
// depth test, interpolation, per texture stage sampling and combining, alpha test, blending
// and the write. The result is a list of plain functions and resolved pointers, so the
// per-pixel loops never look at a state.
#pragma once

#include <cstdint>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

// Constant argument arrays a plan may point combiner inputs at.
struct ConstantArrays {
  uint32_t white[kBatchStorage];
  uint32_t black[kBatchStorage];
  uint32_t textureFactor[kBatchStorage];
};

// What the vertex stage must deliver for the plan: which vertex coordinate set feeds
// each interpolated set (-1 when unused).
struct PlanInputs {
  int32_t slotSet[kTexSetCount];
};

// Fills ctx (targets, texture stages, passes) for a draw with `state`, first having every
// texture level the draw samples decoded. D3DM_OK; D3DMERR_INVALIDCALL when the draw
// cannot be shaded (no target, or a target format the output stage cannot write);
// D3DMERR_OUTOFVIDEOMEMORY when a level's decoded copy cannot be made.
int32_t BuildPixelPlan(const DeviceState& state, PixelBatch* batch, ConstantArrays* constants,
                       PixelContext* ctx, PlanInputs* inputs);

}  // namespace pipeline
