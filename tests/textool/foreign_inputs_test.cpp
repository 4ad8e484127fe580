// Pictures other tools write go through the tool with their pixels and alpha:
// PNG (8 and 16 bits), JPEG, TGA and ImageMagick's V5 bit-field bitmaps, decoded
// back to PNG and TGA files that are read by those formats' own rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/textool/picture_fixtures.h"
#include "tests/textool/tool_runner.h"
#include "tools/datagen/normal_map.h"

namespace {

using textool::Pixels;
using textool::RunTool;
using textool::TempDir;
using textool::ToolResult;

// The largest difference of any channel of any pixel; 256 when the sizes differ.
int LargestDifference(const Pixels& a, const Pixels& b, bool withAlpha) {
  if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.argb.size(); ++i) {
    for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
      const int d = std::abs(int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF));
      if (d > largest) largest = d;
    }
  }
  return largest;
}

Pixels ImageMagickPixels() {
  return Pixels{4,
                2,
                {0xFFFF0000, 0x8000FF00, 0x400000FF, 0x00FFFFFF, 0xFF0A141E, 0xC8C86432, 0x04010203,
                 0xFF808080}};
}

std::vector<uint8_t> Fixture(const char* name) {
  return textool::ReadBytes(std::string(TEXTOOL_FIXTURES) + "/" + name);
}

// A TGA written by the rules: 32-bit, 8 alpha bits, bottom row first.
std::vector<uint8_t> MakeTga(const Pixels& p) {
  std::vector<uint8_t> file(18, 0);
  file[2] = 2;
  file[12] = static_cast<uint8_t>(p.width), file[13] = static_cast<uint8_t>(p.width >> 8);
  file[14] = static_cast<uint8_t>(p.height), file[15] = static_cast<uint8_t>(p.height >> 8);
  file[16] = 32;
  file[17] = 8;
  for (uint32_t row = 0; row < p.height; ++row) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.argb[size_t{p.height - 1 - row} * p.width + x];
      for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
  }
  return file;
}

TEST(ToolForeignInputs, DecodeGivesTheSourcePixels) {
  TempDir dir;
  const Pixels gradient = textool::Gradient(37, 19);  // odd sizes: no block or row luck
  // JPEG gets a smooth opaque picture: its loss then stays small.
  Pixels opaque = gradient;
  for (uint32_t y = 0; y < opaque.height; ++y) {
    for (uint32_t x = 0; x < opaque.width; ++x) {
      opaque.argb[size_t{y} * opaque.width + x] =
          0xFF000000u | (x * 255 / 36) << 16 | (y * 255 / 18) << 8 | ((x + y) * 255 / 54);
    }
  }
  const Pixels magick = ImageMagickPixels();
  Pixels grey2, grey8, indexed;
  const std::vector<uint8_t> grey2Png = textool::MakeGreyOrPalettePng(gradient, 2, false, &grey2);
  const std::vector<uint8_t> grey8Png = textool::MakeGreyOrPalettePng(gradient, 8, false, &grey8);
  const std::vector<uint8_t> palettePng =
      textool::MakeGreyOrPalettePng(gradient, 4, true, &indexed);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Pixels expected;
    bool alpha;
    int tolerance;  // a lossy source, or the writer's rounding to fewer bits
    const char* kind;
  };
  const Case cases[] = {
      {"alpha.png", textool::MakePng(gradient, 8, true), gradient, true, 0,
       "PNG picture (8-bit RGB with alpha)"},
      {"deep.png", textool::MakePng(gradient, 16, true), gradient, true, 0,
       "PNG picture (16-bit RGB with alpha)"},
      {"grey2.png", grey2Png, grey2, false, 0, "PNG picture (2-bit grey)"},
      {"grey8.png", grey8Png, grey8, false, 0, "PNG picture (8-bit grey)"},
      {"palette.png", palettePng, indexed, true, 0,
       "PNG picture (4-bit palette and a transparent colour)"},
      {"photo.jpg", textool::MakeJpeg(opaque, 95), opaque, false, 12, "JPEG picture (YCbCr)"},
      {"bottom-up.tga", MakeTga(gradient), gradient, true, 0, "TGA picture (true-colour, 32-bit)"},
      {"argb32_v5.bmp", Fixture("argb32_v5.bmp"), magick, true, 0,
       "bitmap file (V5 header, 32-bit bit fields with alpha)"},
      {"argb4444_v5.bmp", Fixture("argb4444_v5.bmp"), magick, true, 17,
       "bitmap file (V5 header, 16-bit bit fields with alpha)"},
      {"rgb565_v5.bmp", Fixture("rgb565_v5.bmp"), magick, false, 8,
       "bitmap file (V5 header, 16-bit bit fields)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.Write(c.name, c.file);
    const ToolResult info = RunTool(dir, {"info", in});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find(in + ": " + c.kind + ", "), std::string::npos) << info.out;

    const ToolResult png = RunTool(dir, {"decode", in, dir.Path("out.png")});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    const Pixels decoded = textool::ReadPng(textool::ReadBytes(dir.Path("out.png")));
    EXPECT_LE(LargestDifference(decoded, c.expected, c.alpha), c.tolerance);
    if (!c.alpha) {
      for (uint32_t v : decoded.argb) ASSERT_EQ(v >> 24, 0xFFu);
    }
    // The same pixels as a TGA file.
    const ToolResult tga = RunTool(dir, {"decode", in, "-o", dir.Path("out.tga")});
    ASSERT_EQ(tga.exitCode, 0) << tga.err;
    const Pixels fromTga = textool::ReadTga(textool::ReadBytes(dir.Path("out.tga")));
    EXPECT_EQ(LargestDifference(fromTga, decoded, true), 0);
  }
}

// A picture through convert keeps its alpha into the texture, and standard input
// and output carry files.
TEST(ToolForeignInputs, ConvertKeepsAlphaThroughStandardStreams) {
  TempDir dir;
  const Pixels gradient = textool::Gradient(16, 8);
  const std::string png = dir.Write("alpha.png", textool::MakePng(gradient, 8, true));
  const ToolResult convert =
      RunTool(dir, {"convert", png, "--levels", "1", "-q", "-o", dir.Path("alpha.dds")});
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  EXPECT_EQ(convert.err, "");
  EXPECT_NE(RunTool(dir, {"info", dir.Path("alpha.dds")}).out.find("16 x 8, A8R8G8B8, 1 level"),
            std::string::npos);

  // decode - writes a PNG to standard output.
  const ToolResult toStdout = RunTool(dir, {"decode", dir.Path("alpha.dds"), "-"});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  const Pixels back =
      textool::ReadPng(std::vector<uint8_t>(toStdout.out.begin(), toStdout.out.end()));
  EXPECT_EQ(LargestDifference(back, gradient, true), 0);
}

// normalmap makes from a height picture the very file the data generator makes
// from those heights.
TEST(ToolNormalMap, TheDataGeneratorsFileFromAHeightPicture) {
  TempDir dir;
  textool::Pixels picture = textool::Gradient(16, 8);
  HeightField heights(16, 8);
  for (size_t i = 0; i < picture.argb.size(); ++i) {
    const uint32_t green = (picture.argb[i] >> 8) & 0xFF;
    heights.values[i] = static_cast<float>(green) / 255.0f;
  }
  const std::string in = dir.Write("height.png", textool::MakePng(picture, 8, true));
  for (float strength : {6.0f, 2.5f}) {
    SCOPED_TRACE(strength);
    const ToolResult run = RunTool(dir, {"normalmap", in, dir.Path("nm.dds"), "--channel", "green",
                                         "--strength", std::to_string(strength)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(textool::ReadBytes(dir.Path("nm.dds")), NormalMapFile(heights, strength));
  }
  EXPECT_EQ(RunTool(dir, {"normalmap", in, dir.Path("nm.png")}).exitCode, 2);
}

}  // namespace
