// A square-or-not image of floating-point colours, the generator's working form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Texel {
  float r, g, b, a;
};

struct FloatImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Texel> texels;

  FloatImage() = default;
  FloatImage(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t{w} * h, Texel{}) {}
  Texel& at(uint32_t x, uint32_t y) { return texels[size_t{y} * width + x]; }
  const Texel& at(uint32_t x, uint32_t y) const { return texels[size_t{y} * width + x]; }
};

// A height field in [0, 1], one float per texel.
struct HeightField {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> values;

  HeightField() = default;
  HeightField(uint32_t w, uint32_t h) : width(w), height(h), values(size_t{w} * h, 0.0f) {}
  float& at(uint32_t x, uint32_t y) { return values[size_t{y} * width + x]; }
  // Wrapping read: the maps tile, so the slopes at the edges see the other side.
  float wrapped(int64_t x, int64_t y) const {
    const int64_t w = width, h = height;
    return values[static_cast<size_t>(((y % h + h) % h) * w + ((x % w + w) % w))];
  }
};

// Half the size in each direction (a side of 1 stays 1), averaging 2x2 texels.
FloatImage HalveImage(const FloatImage& image);
