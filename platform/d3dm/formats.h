// How each pixel format is laid out in the software device's memory: the size of
// its storage unit (one pixel, a pair of YUV pixels or a 4x4 DXT block) and the
// pitches and sizes that follow from it.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

struct FormatLayout {
  uint32_t blockWidth;   // pixels per storage unit across: 1, 2 (UYVY, YUY2) or 4 (DXT)
  uint32_t blockHeight;  // pixels per storage unit down: 1 or 4 (DXT)
  uint32_t blockBytes;   // bytes per storage unit
};

// The layout of a colour format the device can store (numbers 1 to 20); false for
// depth, index, vertex-data and unknown numbers.
bool GetFormatLayout(D3DMFORMAT format, FormatLayout* layout);

// Storage of a width x height surface. Rows of single pixels are padded to 4 bytes;
// block rows are whole blocks. At least one unit in each direction.
struct SurfaceGeometry {
  uint32_t pitch;  // bytes per row of storage units
  uint32_t rows;   // rows of storage units
  uint64_t bytes;  // pitch * rows
};
SurfaceGeometry ComputeSurfaceGeometry(const FormatLayout& layout, uint32_t width, uint32_t height);

inline bool IsDxtFormat(D3DMFORMAT format) {
  return format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
}
