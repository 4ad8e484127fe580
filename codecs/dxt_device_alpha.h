// The alpha halves of the device level's DXT encoder (the EncodeDxt3/5 functions of
// dxt_block.h); the fast and high levels have theirs in dxt_alpha_fit.h.
#pragma once

#include <cstdint>

#include "codecs/dxt_block.h"

namespace dxt {

// The 8-byte explicit alpha half of a DXT2/DXT3 block: each pixel's alpha >> 4.
void EncodeExplicitAlphaHalf(const BlockPixels& pixels, uint8_t* block);
// The 8-byte interpolated alpha half of a DXT4/DXT5 block.
void EncodeInterpolatedAlphaHalf(const BlockPixels& pixels, uint8_t* block);

}  // namespace dxt
