// Inputs the fuzz targets found, pinned down as unit tests of the behaviour that
// mends them. The raw inputs themselves stay in the regression corpora.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/d3dm.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A DDS header of the given sides and pixel format, and a few bytes of data.
std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t flags, uint32_t fourCC,
                               uint32_t bitCount, uint32_t greenMask, uint32_t alphaMask) {
  std::vector<uint8_t> bytes(128 + 64, 0xAB);
  for (size_t i = 4; i < 128; ++i) bytes[i] = 0;
  Put32(bytes, 0, 0x20534444);  // "DDS "
  Put32(bytes, 4, 124);
  Put32(bytes, 12, height);
  Put32(bytes, 16, width);
  Put32(bytes, 28, 1);
  Put32(bytes, 76, 32);
  Put32(bytes, 80, flags);
  Put32(bytes, 84, fourCC);
  Put32(bytes, 88, bitCount);
  Put32(bytes, 96, greenMask);
  if (bitCount == 32) {  // the red and blue masks of the 8-bit formats
    Put32(bytes, 92, 0xFF0000);
    Put32(bytes, 100, 0xFF);
  }
  Put32(bytes, 104, alphaMask);
  return bytes;
}

constexpr uint32_t kDxt5 = 0x35545844;  // "DXT5"

}  // namespace

// Sides so large that a level's pitch times its rows is a multiple of 2^64: the
// size wrapped to zero, the level "fitted" and the node's rectangle came out
// negative. No such image fits a 32-bit length, so each is refused.
TEST(FuzzFindings, DdsSidesWhoseLevelSizeWrapsAreRefused) {
  struct Case {
    const char* name;
    uint32_t width, height, flags, fourCC, bitCount, greenMask, alphaMask;
  };
  const Case cases[] = {
      {"DXT5 of all-ones sides", 0xFFFFFFFF, 0xFFFFFFFF, 0x4, kDxt5, 0, 0, 0},
      {"A8R8G8B8 of 2^31 x 2^31", 0x80000000, 0x80000000, 0x41, 0, 32, 0xFF00, 0xFF000000},
      {"DXT2 of 2^32-3 x 2^32-2", 0xFFFFFFFD, 0xFFFFFFFE, 0x4, 0x32545844, 0, 0, 0},
      {"X8R8G8B8 of 2^31 x 2^31", 0x80000000, 0x80000000, 0x40, 0, 32, 0xFF00, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes =
        DdsHeader(c.width, c.height, c.flags, c.fourCC, c.bitCount, c.greenMask, c.alphaMask);
    ImageSurface root{};
    EXPECT_EQ(ParseDdsFile(&root, bytes.data(), static_cast<uint32_t>(bytes.size())), E_FAIL);
    FreeImageTree(&root);
    ImageInfo info{};
    EXPECT_EQ(ParseImage(&root, bytes.data(), static_cast<int32_t>(bytes.size()), &info),
              ERR_INVALID_DATA);
    EXPECT_EQ(root.bits, nullptr);
    EXPECT_EQ(root.nextLevel, nullptr);
    FreeImageTree(&root);
  }
  // An ordinary level of the same kind still parses.
  const std::vector<uint8_t> wide = DdsHeader(16, 1, 0x40, 0, 32, 0xFF00, 0);
  ImageSurface root{};
  EXPECT_EQ(ParseDdsFile(&root, wide.data(), static_cast<uint32_t>(wide.size())), 0);
  EXPECT_EQ(root.rect.right, 16);
  FreeImageTree(&root);
}
