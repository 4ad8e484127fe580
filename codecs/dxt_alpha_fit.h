// Alpha halves of the fast and high encoder levels.
//
// Interpolated alpha (DXT4/DXT5): the palettes of eight values between the endpoints,
// and (for blocks holding 0 or 255) of six between them with 0 and 255 exact; each
// starts from the extremes of the alphas it has to span, takes the least-squares
// endpoints for its indices (twice), and at the high level then single steps of either
// endpoint while they lower the squared error. Every candidate is judged by the decoder's
// own table.
//
// Explicit alpha (DXT2/DXT3): each pixel's nibble is the nearest of the sixteen
// stored levels.
#pragma once

#include <cstdint>

#include "codecs/dxt_block.h"

namespace dxt {

// Two least-squares rounds; thorough (the high level) adds a round of single steps.
// The six-value palette is tried only for blocks that hold alpha 0 or 255.
void FitInterpolatedAlpha(const BlockPixels& pixels, uint8_t* block, bool thorough);
// The same fit compiled for the baseline instructions whatever the processor offers:
// the same bytes, for tests to compare with the form FitInterpolatedAlpha picks.
void FitInterpolatedAlphaNarrow(const BlockPixels& pixels, uint8_t* block, bool thorough);
void FitExplicitAlpha(const BlockPixels& pixels, uint8_t* block);

}  // namespace dxt
