// The three small records every pixel conversion works on: the description of a
// block of pixels in memory, the job that pairs its two codecs, and the filter word.
// Header-only so that the codecs can include it without linking the library.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

struct SurfaceBox {
  int32_t left, top, right, bottom, front, back;
};

struct SurfaceDesc {
  uint8_t* bits;           // base address; rectBox is relative to it
  int32_t format;          // D3DM format number
  uint32_t rowPitch;       // bytes per row (per row of 4x4 blocks for DXT)
  uint32_t slicePitch;     // bytes per depth slice; 0 for 2D
  SurfaceBox surfaceBox;   // extent of the whole surface: 0, 0, width, height, 0, 1
  SurfaceBox rectBox;      // the pixels to read or write
  uint32_t dither;         // nonzero: dither when writing
  uint32_t colorKey;       // 0xAARRGGBB; 0 = no key
  const uint8_t* palette;  // 256 entries of R, G, B, A bytes, or null
  uint32_t dxtQuality;     // DXT block encoder when writing: a DXT_QUALITY_ value
};

// The block encoders of DXT destinations, chosen per surface description so that jobs
// running at once may differ. DEVICE is the device's own encoder, the default, whose
// bytes stored files and the device path rely on; FAST and HIGH fit colours closer to
// the picture (uniform RGB error), HIGH at several times FAST's cost.
constexpr uint32_t DXT_QUALITY_DEVICE = 0;
constexpr uint32_t DXT_QUALITY_FAST = 1;
constexpr uint32_t DXT_QUALITY_HIGH = 2;

class PixelCodec;

struct BlitJob {
  PixelCodec* source;  // owning
  PixelCodec* dest;    // owning
  uint32_t filter;
};

// The filter word: low 16 bits name the filter, the bits above are options.
constexpr uint32_t FILTER_NONE = 1;
constexpr uint32_t FILTER_POINT = 2;
constexpr uint32_t FILTER_LINEAR = 3;
constexpr uint32_t FILTER_TRIANGLE = 4;
constexpr uint32_t FILTER_BOX = 5;
constexpr uint32_t FILTER_MIRROR_U = 0x10000;
constexpr uint32_t FILTER_MIRROR_V = 0x20000;
constexpr uint32_t FILTER_MIRROR_W = 0x40000;
constexpr uint32_t FILTER_MIRROR = FILTER_MIRROR_U | FILTER_MIRROR_V | FILTER_MIRROR_W;
constexpr uint32_t FILTER_DITHER = 0x80000;
constexpr uint32_t FILTER_DEFAULT = 0xFFFFFFFF;
constexpr uint32_t FILTER_TYPE_MASK = 0xFFFF;

// The filter a filter word names (FILTER_NONE to FILTER_BOX in a valid word).
constexpr uint32_t FilterType(uint32_t filter) {
  return filter & FILTER_TYPE_MASK;
}

// Valid: a filter of 1 to 5 in the low 16 bits and nothing in bits 20 to 31.
constexpr bool IsValidFilter(uint32_t filter) {
  const uint32_t type = FilterType(filter);
  return type >= FILTER_NONE && type <= FILTER_BOX && (filter & 0xFFF00000u) == 0;
}

// Result codes of the texture library: 0 on success, negative on failure, tested
// by sign. Besides the device's D3DMERR_INVALIDCALL and D3DMERR_NOTAVAILABLE
// (render/d3dm.h) it returns these; the shell header does not define their names,
// so they live here.
constexpr int32_t ERR_INVALID_DATA = static_cast<int32_t>(0x88760B59u);
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001u);
