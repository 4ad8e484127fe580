// Decoding of stored pixels into the sampler's A8R8G8B8 copies (0xAARRGGBB per
// texel). Formats without alpha decode opaque; palette formats, which carry no
// palette on this device, decode their index as a grey level.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

// A region of a stored surface: pixel memory of the surface's format, its pitch,
// its size, and the pixels [x0, x1) x [y0, y1) to decode, in surface coordinates.
struct DecodeRegion {
  const uint8_t* bits;
  uint32_t pitch;
  uint32_t width, height;
  uint32_t x0, y0, x1, y1;
};

// Writes the region's texels into out, a width x height array of A8R8G8B8 values
// addressed in the same coordinates. Block formats decode every block the region
// touches (never beyond the surface). False for a format the device cannot store.
bool DecodeTexels(D3DMFORMAT format, const DecodeRegion& region, uint32_t* out);

// The block decoders behind DecodeTexels, exposed for their own tests.
// A 4x4 DXT block (8 bytes for DXT1, 16 for the others) into 16 texels, row by row.
void DecodeDxtBlock(D3DMFORMAT format, const uint8_t* block, uint32_t texels[16]);
// One 4-byte pair of YUV 4:2:2 pixels (UYVY or YUY2 byte order) into two texels.
void DecodeYuvPair(D3DMFORMAT format, const uint8_t* pair, uint32_t texels[2]);
