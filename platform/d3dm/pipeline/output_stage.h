// Output: the alpha test (alpha_test_stage.cpp), alpha blending with the common
// factors (blend_stage.cpp) and the write of colour, converted to the render target's
// format, and depth (write_stage.cpp); target_layout.h holds what they share.
#pragma once

#include <cstdint>

#include "platform/d3dm/pipeline/depth_stage.h"
#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

enum class BlendFactor {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestAlpha,
  InvDestAlpha,
  DestColor,
  InvDestColor,
  SrcAlphaSat,
};

// The factor of a device blend state (D3DMBLEND_...); fallback for other values.
BlendFactor BlendFactorFromState(uint32_t factor, BlendFactor fallback);

// Render-target layouts the output stage writes.
enum class TargetLayout { R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X8R8G8B8, A8R8G8B8 };

// Layout for a device format number; false when the format cannot be a target.
bool TargetLayoutForFormat(int32_t format, TargetLayout* layout);

// Keeps the pixels whose fragment alpha passes the compare with ctx.alphaRef.
PixelPass SelectAlphaTestPass(DepthCompare compare);

// Blending: reads the target under the batch, then weighs fragment and target.
PixelPass SelectReadDestPass(TargetLayout layout);
PixelPass SelectSrcFactorPass(BlendFactor factor);
PixelPass SelectDestFactorPass(BlendFactor factor);
bool BlendPass(PixelContext& ctx);

// The four blending passes and the write as one pass, for the targets and factor pairs
// that have one (the overlay's among them); null for the others, which take the
// passes one by one. The pixels written are the same either way.
PixelPass SelectBlendWritePass(TargetLayout layout, BlendFactor src, BlendFactor dst,
                               bool depthWrite);

// Writes the live pixels' fragments (and their depth when depthWrite is set).
PixelPass SelectWritePass(TargetLayout layout, bool depthWrite);

// Pixel conversions between 0xAARRGGBB and a target layout, exposed for the tests.
uint32_t PackPixel(TargetLayout layout, uint32_t argb);
uint32_t UnpackPixel(TargetLayout layout, uint32_t pixel);

}  // namespace pipeline
