// The thirteen codecs of the formats whose pixels are stored one by one: RGB with
// and without alpha, 8-bit alpha and the two palette formats. Each reads and writes
// whole rows; none adds state to the base.
#pragma once

#include "codecs/pixel_codec.h"

#define GRAVELUX_PER_PIXEL_CODEC(Name)                                \
  class Name final : public PixelCodec {                              \
   public:                                                            \
    explicit Name(const SurfaceDesc& desc);                           \
    void ReadRow(uint32_t y, uint32_t z, Color4* out) override;       \
    void WriteRow(uint32_t y, uint32_t z, const Color4* in) override; \
  };

GRAVELUX_PER_PIXEL_CODEC(R8G8B8Codec)
GRAVELUX_PER_PIXEL_CODEC(A8R8G8B8Codec)
GRAVELUX_PER_PIXEL_CODEC(X8R8G8B8Codec)
GRAVELUX_PER_PIXEL_CODEC(R5G6B5Codec)
GRAVELUX_PER_PIXEL_CODEC(X1R5G5B5Codec)
GRAVELUX_PER_PIXEL_CODEC(A1R5G5B5Codec)
GRAVELUX_PER_PIXEL_CODEC(A4R4G4B4Codec)
GRAVELUX_PER_PIXEL_CODEC(R3G3B2Codec)
GRAVELUX_PER_PIXEL_CODEC(A8R3G3B2Codec)
GRAVELUX_PER_PIXEL_CODEC(X4R4G4B4Codec)
GRAVELUX_PER_PIXEL_CODEC(A8P8Codec)
GRAVELUX_PER_PIXEL_CODEC(P8Codec)
GRAVELUX_PER_PIXEL_CODEC(A8Codec)

#undef GRAVELUX_PER_PIXEL_CODEC
