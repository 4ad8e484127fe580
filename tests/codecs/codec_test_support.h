// Small helpers shared by the codec tests: a described block of pixels in memory and
// a codec built over it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/pixel_codec.h"

struct TestSurface {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc{};

  TestSurface(int32_t format, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
              uint32_t depth = 1) {
    const uint32_t pitch = bytesPerPixel * width;
    bytes.assign(static_cast<size_t>(pitch) * height * depth, 0);
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = pitch;
    desc.slicePitch = depth > 1 ? pitch * height : 0;
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    desc.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
    desc.rectBox = SurfaceBox{0, 0, w, h, 0, static_cast<int32_t>(depth)};
  }

  std::unique_ptr<PixelCodec> Codec() const {
    return std::unique_ptr<PixelCodec>(CreatePixelCodec(desc));
  }
};
