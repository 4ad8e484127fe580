// The benchmark inputs: the five 768 x 512 test images, decoded once per process and
// held in the surface layouts the library and the peers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texlib/surface_desc.h"

struct BenchImage {
  std::string name;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> r8g8b8;      // D3DMFMT_R8G8B8: bytes blue, green, red
  std::vector<uint32_t> a8r8g8b8;   // D3DMFMT_A8R8G8B8 with alpha from luminance
  std::vector<uint32_t> opaque;     // the same colours with alpha 255
  std::vector<uint8_t> rgba;        // a8r8g8b8 as red, green, blue, alpha bytes
  std::vector<uint8_t> opaqueRgba;  // opaque as red, green, blue, alpha bytes
  size_t pixels() const { return static_cast<size_t>(width) * height; }
};

// The five images in name order. Missing or unreadable files end the process with a
// message: figures from other inputs would not compare with earlier runs.
const std::vector<BenchImage>& BenchImages();

// Pixels in one pass over all the images.
double BenchPixels();

// Alpha from luminance, in integer weights that sum to 256.
inline uint32_t LuminanceAlpha(uint32_t r, uint32_t g, uint32_t b) {
  return (r * 77 + g * 150 + b * 29) >> 8;
}

// A whole 2D surface of the given format at bits.
SurfaceDesc DescribeSurface(void* bits, int32_t format, uint32_t rowPitch, uint32_t width,
                            uint32_t height);
