// The pixel memory of one surface (a texture level, an image surface): its format,
// size, storage layout and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/d3dm/formats.h"

// A surface's bytes, zero when made. They come from operator new, so running out of
// memory is a std::bad_alloc as for any other allocation.
class PixelBytes {
 public:
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

  // n zero bytes in place of the old ones. Throws std::bad_alloc when memory runs out.
  void AllocateZeroed(size_t n);

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

struct PixelStore {
  D3DMFORMAT format = D3DMFMT_UNKNOWN;
  FormatLayout layout{};
  uint32_t width = 0, height = 0;
  uint32_t pitch = 0, rows = 0;
  PixelBytes bytes;

  // Sizes the store for a width x height surface of format, zero-filled. The format
  // must have a layout. Throws std::bad_alloc when memory runs out.
  void Allocate(D3DMFORMAT newFormat, uint32_t newWidth, uint32_t newHeight) {
    GetFormatLayout(newFormat, &layout);
    const SurfaceGeometry g = ComputeSurfaceGeometry(layout, newWidth, newHeight);
    bytes.AllocateZeroed(static_cast<size_t>(g.bytes));
    format = newFormat;
    width = newWidth;
    height = newHeight;
    pitch = g.pitch;
    rows = g.rows;
  }

  // Address of the storage unit holding pixel (x, y).
  uint8_t* UnitAt(uint32_t x, uint32_t y) {
    return bytes.data() + size_t{y / layout.blockHeight} * pitch +
           size_t{x / layout.blockWidth} * layout.blockBytes;
  }
};

// Largest width or height of any surface the device makes.
constexpr uint32_t kMaxSurfaceSide = 32768;
