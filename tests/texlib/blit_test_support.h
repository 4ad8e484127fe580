// A block of pixels in memory with its SurfaceDesc, for the dispatcher and filter tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/pixel_codec.h"
#include "texlib/surface_desc.h"

// desc.bits points into this object's own bytes, so the Block must outlive the codecs made from
// desc.
struct Block {
  uint32_t bytesPerPixel;
  uint32_t width, height, depth;
  std::vector<uint8_t> bytes;
  SurfaceDesc desc{};

  Block(int32_t format, uint32_t bpp, uint32_t w, uint32_t h, uint32_t d = 1)
      : bytesPerPixel(bpp), width(w), height(h), depth(d) {
    bytes.assign(static_cast<size_t>(bpp) * w * h * d, 0);
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = bpp * w;
    desc.slicePitch = d > 1 ? bpp * w * h : 0;
    desc.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 1};
    desc.rectBox = SurfaceBox{
        0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, static_cast<int32_t>(d)};
  }

  size_t Offset(uint32_t x, uint32_t y, uint32_t z) const {
    // Works from the block's size and not from desc, so a test can narrow rectBox and still read
    // the pixels outside it. With 4 bytes a pixel and a 4x2x2 block, (1, 1, 1) is at ((1 * 2 + 1)
    // * 4 + 1) * 4 = 52.
    return ((static_cast<size_t>(z) * height + y) * width + x) * bytesPerPixel;
  }
  uint32_t Get(uint32_t x, uint32_t y, uint32_t z = 0) const {
    uint32_t v = 0;
    // Lowest byte first: 0xF81F in a 2-byte format is stored as 1F F8.
    for (uint32_t i = 0; i < bytesPerPixel; ++i)
      v |= uint32_t{bytes[Offset(x, y, z) + i]} << (8 * i);
    return v;
  }
  void Set(uint32_t x, uint32_t y, uint32_t z, uint32_t v) {
    for (uint32_t i = 0; i < bytesPerPixel; ++i)
      bytes[Offset(x, y, z) + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Fill(uint32_t v) {
    for (uint32_t z = 0; z < depth; ++z)
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) Set(x, y, z, v);
  }
};

// A job with both codecs made, for calling one converter directly.
struct DirectJob {
  BlitJob job{};
  DirectJob(const Block& dest, const Block& source, uint32_t filter) {
    job.dest = CreatePixelCodec(dest.desc);
    job.source = CreatePixelCodec(source.desc);
    job.filter = filter;
  }
  // A block codec may store its last row only when it is deleted, so read such a destination after
  // this object is gone.
  ~DirectJob() {
    delete job.dest;
    delete job.source;
  }
  // A copy would delete both codecs a second time.
  DirectJob(const DirectJob&) = delete;
  DirectJob& operator=(const DirectJob&) = delete;
};
