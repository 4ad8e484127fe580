// Writes the texture sets the demo loads, beside the executable: a normal map
// and a colour map per set, plus a bitmap copy of one colour map for the tests.
// Usage: datagen OUTPUT_DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "render/d3dm.h"
#include "tools/datagen/materials.h"
#include "tools/datagen/normal_map.h"
#include "tools/datagen/pixel_pack.h"
#include "tools/dds/dds_writer.h"

namespace {

struct ColorMapPlan {
  const char* file;
  int32_t format;
  bool withMips;  // false: the loader generates the lower levels
};

// Empty contents count as a failure, so a builder that returns nothing does not leave an empty
// file behind.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& file) {
  if (file.empty() || !WriteBinaryFile(path, file)) {
    std::fprintf(stderr, "datagen: can not write %s\n", path.c_str());
    return false;
  }
  return true;
}

// `levels` must hold at least one image, largest first: the header takes its size from the front
// one. The packed levels are appended in that order with nothing between them, and the file is
// written only after every level has packed.
bool WriteDds(const std::string& path, int32_t format, const std::vector<FloatImage>& levels) {
  DdsImage dds;
  dds.format = format;
  dds.width = levels.front().width;
  dds.height = levels.front().height;
  dds.levels = static_cast<uint32_t>(levels.size());
  for (const FloatImage& level : levels) {
    std::string error;
    const std::vector<uint8_t> bytes = PackLevel(level, format, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "datagen: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    dds.data.insert(dds.data.end(), bytes.begin(), bytes.end());
  }
  return WriteFile(path, BuildDdsFile(dds));
}

// With mips the chain runs down to 1x1, the shorter side waiting at 1: 256x64 gives 9 images.
// Without them it holds the top image alone.
std::vector<FloatImage> ColorChain(const FloatImage& top, bool withMips) {
  std::vector<FloatImage> chain{top};
  while (withMips && (chain.back().width > 1 || chain.back().height > 1)) {
    // The halved image is complete before push_back may move the vector's storage, so reading from
    // back() here is sound.
    chain.push_back(HalveImage(chain.back()));
  }
  return chain;
}

// `color` and `colorMap` go together: with a null `color` only the normal map is written and
// `colorMap` is not read, otherwise `colorMap` must not be null.
bool WriteSet(const std::string& dir, const char* normalFile, const HeightField& height,
              float strength, const ColorMapPlan* color, const FloatImage* colorMap) {
  if (!WriteFile(dir + normalFile, NormalMapFile(height, strength))) return false;
  if (color == nullptr) return true;
  return WriteDds(dir + color->file, color->format, ColorChain(*colorMap, color->withMips));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: datagen OUTPUT_DIRECTORY\n");
    return 2;
  }
  std::string dir = argv[1];
  // File names are appended as plain text, so the slash must be there. An empty argument stays
  // empty, which means the current directory rather than the root.
  if (!dir.empty() && dir.back() != '/') dir += '/';

  // Stored formats differ on purpose, so that loading exercises conversion,
  // block decoding and level generation.
  const ColorMapPlan wood{"wood.dds", D3DMFMT_X8R8G8B8, true};
  const ColorMapPlan stones{"stones.dds", D3DMFMT_DXT1, true};
  const ColorMapPlan rocks{"rocks.dds", D3DMFMT_DXT1, false};
  const ColorMapPlan wall{"wall.dds", D3DMFMT_DXT5, false};

  bool ok = WriteSet(dir, "four_NM_height.dds", MakeFourTiles(), 8.0f, nullptr, nullptr);
  // Only the colour of this material is used; its height field is not written. The maps are made
  // even after a failure, since `ok` holds back just the writing.
  const Material woodMap = MakeWood();
  ok = ok && WriteDds(dir + wood.file, wood.format, ColorChain(woodMap.color, true));
  const Material stonesMap = MakeStones();
  ok = ok &&
       WriteSet(dir, "stones_NM_height.dds", stonesMap.height, 6.0f, &stones, &stonesMap.color);
  const Material rocksMap = MakeRocks();
  ok = ok && WriteSet(dir, "rocks_NM_height.dds", rocksMap.height, 5.0f, &rocks, &rocksMap.color);
  const Material wallMap = MakeWall();
  ok = ok && WriteSet(dir, "wall_NM_height.dds", wallMap.height, 6.0f, &wall, &wallMap.color);
  // Built from the floating-point map, not from the DXT5 blocks of wall.dds, so it carries no
  // block compression loss.
  ok = ok && WriteBinaryFile(dir + "wall.bmp", BuildBmp24(wallMap.color));
  if (!ok) return 1;
  return 0;
}
