// Texture sampling: point and bilinear filters on the decoded A8R8G8B8 levels, with
// wrap addressing, magnification and minification filters and mip selection none,
// point (nearest level) or linear (blend of the two nearest levels).
#pragma once

#include <cstdint>

#include "platform/d3dm/pipeline/pixel_context.h"

namespace pipeline {

enum class TexFilter { None, Point, Linear };

// The filter of a device filter state (D3DMTEXF_...); point for other values.
TexFilter TexFilterFromState(uint32_t filter);

// True when the sampler of a texture stage needs a per-pixel level of detail.
bool SamplerNeedsLod(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount);

// The pass that fills batch.texel[stage] (the texture stage's) for the given filters. pow2: every
// level's sides are powers of two (LevelsArePow2), which allows a faster pass.
PixelPass SelectSamplerPass(int32_t stage, TexFilter mag, TexFilter min, TexFilter mip,
                            int32_t levelCount, bool pow2);

// One pass filling batch.texel[0] and batch.texel[1] for two texture stages that read the same
// coordinate slot and level of detail from textures whose levels have equal sizes,
// with equal filters: the footprint of each pixel is worked out once.
PixelPass SelectPairedSamplerPass(TexFilter mag, TexFilter min, TexFilter mip, int32_t levelCount,
                                  bool pow2);
bool LevelsArePow2(const SampledTexture& t, int32_t levelCount);

// Single-texel lookups, exposed for the tests: u and v are wrapped 0.24 fractions.
uint32_t SamplePoint(const SampledTexture::Level& level, uint32_t u, uint32_t v);
uint32_t SampleBilinear(const SampledTexture::Level& level, uint32_t u, uint32_t v);

}  // namespace pipeline
