/*
 * Turns a height field into a mip chain of unit normals and packs that chain as a DDS file.
 * NormalMapFile takes the float levels from NormalMapChain, packs each to bytes and appends them,
 * largest first. Normals stay floats until packing, so byte rounding does not build up from level
 * to level.
 */
#include "tools/datagen/normal_map.h"

#include <cmath>

#include "render/d3dm.h"
#include "tools/datagen/pixel_pack.h"
#include "tools/dds/dds_writer.h"

namespace {

Texel Normalised(const Texel& t) {
  const float length = std::sqrt(t.r * t.r + t.g * t.g + t.b * t.b);
  if (length <= 0.0f) return Texel{0.0f, 0.0f, 1.0f, t.a};
  return Texel{t.r / length, t.g / length, t.b / length, t.a};
}

}  // namespace

std::vector<FloatImage> NormalMapChain(const HeightField& height, float strength) {
  FloatImage level(height.width, height.height);
  for (uint32_t y = 0; y < height.height; ++y) {
    for (uint32_t x = 0; x < height.width; ++x) {
      // Signed, because column 0 asks for ix - 1 = -1.
      const int64_t ix = x, iy = y;
      // Slopes by central differences; rows grow downwards, so a height rising
      // down the image tilts the normal towards image-up.
      const float dhdx = 0.5f * (height.wrapped(ix + 1, iy) - height.wrapped(ix - 1, iy));
      const float dhdy = 0.5f * (height.wrapped(ix, iy + 1) - height.wrapped(ix, iy - 1));
      // A rise of 0.5 per texel along u at strength 2 gives (-1, 0, 1), normalised to (-0.707, 0,
      // 0.707).
      level.at(x, y) =
          Normalised(Texel{-dhdx * strength, dhdy * strength, 1.0f, height.wrapped(ix, iy)});
    }
  }
  std::vector<FloatImage> chain;
  chain.push_back(level);
  while (chain.back().width > 1 || chain.back().height > 1) {
    FloatImage smaller = HalveImage(chain.back());
    // Halving need not keep unit length, so it is restored before the next level is made; a is
    // untouched.
    for (Texel& t : smaller.texels) t = Normalised(t);
    chain.push_back(smaller);
  }
  return chain;
}

std::vector<uint8_t> NormalMapFile(const HeightField& height, float strength) {
  if (height.width == 0 || height.height == 0) return {};
  const std::vector<FloatImage> chain = NormalMapChain(height, strength);
  DdsImage dds;
  dds.format = D3DMFMT_A8R8G8B8;
  dds.width = chain.front().width;
  dds.height = chain.front().height;
  dds.levels = static_cast<uint32_t>(chain.size());
  for (const FloatImage& level : chain) {
    const std::vector<uint8_t> bytes = PackNormalsArgb8888(level);
    dds.data.insert(dds.data.end(), bytes.begin(), bytes.end());
  }
  return BuildDdsFile(dds);
}
