// The size-preserving converters: the raw row copy, the raw 4x4 block copy of DXT
// data, the direct conversion between the common RGB formats, and the row-by-row
// conversion through colours.
#include <cstddef>
#include <cstring>

#include "codecs/rgb_direct.h"
#include "render/d3dm.h"
#include "texlib/color_rows.h"
#include "texlib/converters.h"

namespace {

bool SameSize(const PixelCodec& a, const PixelCodec& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

bool SamePalette(const PixelCodec& a, const PixelCodec& b) {
  for (int i = 0; i < 256; ++i) {
    if (!ColorsEqual(a.palette[i], b.palette[i])) return false;
  }
  return true;
}

bool BlockAligned(const CodecBox& b) {
  return ((b.left | b.top | b.right | b.bottom) & 3u) == 0;
}

}  // namespace

int32_t CopySameFormat(BlitJob& job) {
  const PixelCodec& src = *job.source;
  const PixelCodec& dst = *job.dest;
  // A keyed source must go through ReadRow, which applies the key.
  if (src.format != dst.format || src.hasColorKey || !SameSize(src, dst)) return kDeclined;
  if (!dst.rebased) return CopyBlocks(job);
  // Indices are copied as they stand, so both sides must mean the same colours by them.
  if (dst.hasPalette && !SamePalette(src, dst)) return kDeclined;
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      std::memcpy(dst.bits + static_cast<size_t>(y) * dst.rowPitch +
                      static_cast<size_t>(z) * dst.slicePitch,
                  src.bits + static_cast<size_t>(y) * src.rowPitch +
                      static_cast<size_t>(z) * src.slicePitch,
                  dst.rowBytes);
    }
  }
  return 0;
}

int32_t CopyBlocks(BlitJob& job) {
  const PixelCodec& src = *job.source;
  const PixelCodec& dst = *job.dest;
  // Block codecs keep their boxes in surface coordinates with bits at the surface start.
  if (!BlockAligned(src.box) || !BlockAligned(dst.box)) return kDeclined;
  size_t blockBytes;
  if (dst.format == D3DMFMT_DXT1) {
    blockBytes = 8;
  } else if (dst.format >= D3DMFMT_DXT2 && dst.format <= D3DMFMT_DXT5) {
    blockBytes = 16;
  } else {
    return kDeclined;  // YUV pixel pairs are never copied raw
  }
  const size_t rowBytes = static_cast<size_t>(dst.width / 4) * blockBytes;
  for (uint32_t z = 0; z < dst.depth; ++z) {
    const uint8_t* s = src.bits + static_cast<size_t>(src.box.front + z) * src.slicePitch +
                       static_cast<size_t>(src.box.top / 4) * src.rowPitch +
                       static_cast<size_t>(src.box.left / 4) * blockBytes;
    uint8_t* d = dst.bits + static_cast<size_t>(dst.box.front + z) * dst.slicePitch +
                 static_cast<size_t>(dst.box.top / 4) * dst.rowPitch +
                 static_cast<size_t>(dst.box.left / 4) * blockBytes;
    for (uint32_t y = 0; y < dst.height; y += 4) {
      std::memcpy(d, s, rowBytes);
      s += src.rowPitch;
      d += dst.rowPitch;
    }
  }
  return 0;
}

int32_t ConvertDirect(BlitJob& job) {
  return ConvertRgbDirect(*job.source, *job.dest) ? 0 : kDeclined;
}

int32_t ConvertSameSize(BlitJob& job) {
  PixelCodec& src = *job.source;
  PixelCodec& dst = *job.dest;
  if (!SameSize(src, dst)) return kDeclined;
  const ColorRows rows({dst.width});
  if (!rows.ok()) return E_OUTOFMEMORY;
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      src.ReadRow(y, z, rows[0]);
      dst.WriteRow(y, z, rows[0]);
    }
  }
  return 0;
}
