// The two converters that resample without arithmetic on colours: FilterNone places
// the source at the destination's corner (cropped or padded with transparent black),
// FilterPoint takes the nearest sample on 16.16 integer steps.
#include <algorithm>

#include "texlib/color_rows.h"
#include "texlib/converters.h"

namespace {

// Sizes whose 16.16 form would not fit 32 bits.
constexpr uint32_t kMaxPointSize = 0xFFFFu;

}  // namespace

int32_t FilterNone(BlitJob& job) {
  if (FilterType(job.filter) != FILTER_NONE) return kDeclined;
  PixelCodec& src = *job.source;
  PixelCodec& dst = *job.dest;
  // Both rows start transparent black. ReadRow fills only the first source-width
  // entries of row A, so the columns beyond the source stay so.
  const ColorRows rows({std::max(src.width, dst.width), dst.width});
  if (!rows.ok()) return E_OUTOFMEMORY;
  Color4* const rowA = rows[0];
  Color4* const rowZ = rows[1];
  const uint32_t depth = std::min(src.depth, dst.depth);
  const uint32_t height = std::min(src.height, dst.height);
  for (uint32_t z = 0; z < depth; ++z) {
    for (uint32_t y = 0; y < height; ++y) {
      src.ReadRow(y, z, rowA);
      dst.WriteRow(y, z, rowA);
    }
    for (uint32_t y = height; y < dst.height; ++y) dst.WriteRow(y, z, rowZ);
  }
  for (uint32_t z = depth; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) dst.WriteRow(y, z, rowZ);
  }
  return 0;
}

int32_t FilterPoint(BlitJob& job) {
  if (FilterType(job.filter) != FILTER_POINT) return kDeclined;
  PixelCodec& src = *job.source;
  PixelCodec& dst = *job.dest;
  // Nothing to write; and no step is divided by a zero size.
  if (dst.width == 0 || dst.height == 0 || dst.depth == 0) return 0;
  // An empty source has no sample to take; sizes of 65536 and above would overflow
  // the 16.16 steps. Both are left to the converters after this one.
  if (src.width == 0 || src.height == 0 || src.depth == 0) return kDeclined;
  if (std::max({src.width, src.height, src.depth, dst.width, dst.height, dst.depth}) >
      kMaxPointSize) {
    return kDeclined;
  }
  const ColorRows rows({src.width, dst.width});
  if (!rows.ok()) return E_OUTOFMEMORY;
  Color4* const srcRow = rows[0];
  Color4* const dstRow = rows[1];
  const uint32_t stepX = (src.width << 16) / dst.width;
  const uint32_t stepY = (src.height << 16) / dst.height;
  const uint32_t stepZ = (src.depth << 16) / dst.depth;
  uint32_t fz = 0;
  for (uint32_t z = 0; z < dst.depth; ++z, fz += stepZ) {
    // A magnified image reads each source row once: the buffer is reread only when
    // the row index changes.
    bool held = false;
    uint32_t heldRow = 0;
    uint32_t fy = 0;
    for (uint32_t y = 0; y < dst.height; ++y, fy += stepY) {
      if (!held || heldRow != fy >> 16) {
        heldRow = fy >> 16;
        held = true;
        src.ReadRow(heldRow, fz >> 16, srcRow);
      }
      uint32_t fx = 0;
      for (uint32_t x = 0; x < dst.width; ++x, fx += stepX) dstRow[x] = srcRow[fx >> 16];
      dst.WriteRow(y, z, dstRow);
    }
  }
  return 0;
}
