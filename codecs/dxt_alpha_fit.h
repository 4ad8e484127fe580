// Alpha halves of the fast and high encoder levels.
//
// Interpolated alpha (DXT4/DXT5): both palettes are tried, eight values between the
// endpoints, and six between them with 0 and 255 exact; each starts from the extremes
// of the alphas it has to span, takes the least-squares endpoints for its indices, and
// then single steps of either endpoint while they lower the squared error. Every
// candidate is judged by the decoder's own table.
//
// Explicit alpha (DXT2/DXT3): each pixel's nibble is the nearest of the sixteen
// stored levels.
#pragma once

#include <cstdint>

#include "codecs/dxt_block.h"

namespace dxt {

// `passes` bounds the rounds of single steps.
void FitInterpolatedAlpha(const BlockPixels& pixels, uint8_t* block, int passes);
void FitExplicitAlpha(const BlockPixels& pixels, uint8_t* block);

}  // namespace dxt
