// What the tool writes is the texture the library makes: every writable format with
// and without mips, each creation option passed through, read back with the parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/d3dm/device_fixture.h"
#include "tests/textool/tool_runner.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"
#include "texlib/texture_create.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/profiles.h"

namespace {

using textool::RunTool;
using textool::TempDir;

// Runs the tool's convert command on a small DDS source and checks the written file against the
// texture the library creates from that same source. One side goes through RunTool and ParseFile,
// the other through LibraryLevels on the fixture's device; both end in LevelRows, so levels
// compare byte for byte whatever their pitch. Each test puts one request in two forms, options for
// the tool and creation values for the library. Two tests also state the expected size, level
// count and format, since two equal results could share a mistake.
constexpr uint32_t kOpen = 0xFFFFFFFFu;

// 32 x 16 A8R8G8B8 with every channel varying, alpha included, and a few opaque
// black pixels for colour keying.
DdsImage SourceImage() {
  DdsImage image;
  image.format = D3DMFMT_A8R8G8B8;
  image.width = 32;
  image.height = 16;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Red and green stay below 256 (at most 248 and 240), but alpha and blue need the mask: at x
      // = 31, y = 15 alpha is 248 + 45 = 293, which wraps to 37 instead of spilling out of its
      // byte.
      uint32_t argb = ((x * 8 + y * 3) & 0xFF) << 24 | (x * 8) << 16 | (y * 16) << 8 |
                      ((x * 5 + y * 11) & 0xFF);
      // Replaces the gradient where x + y is a multiple of 7, as at (0, 0) and (6, 1), with
      // exactly the value the --color-key case passes, alpha included.
      if ((x + y) % 7 == 0) argb = 0xFF000000;
      for (int i = 0; i < 4; ++i) image.data.push_back(static_cast<uint8_t>(argb >> (8 * i)));
    }
  }
  return image;
}

// The levels of a parsed DDS file, each its rows without padding.
struct ParsedLevels {
  ImageInfo info{};
  std::vector<std::vector<uint8_t>> levels;
};

// Steps by the source's pitch but keeps only the bytes DdsLevelPitch gives for the width. A parsed
// file and a locked surface may pad their rows differently, and equal pixels would then compare
// unequal.
std::vector<uint8_t> LevelRows(const uint8_t* bits, size_t pitch, int32_t format, uint32_t width,
                               uint32_t height) {
  // The range test counts on no uncompressed format having a value between DXT1 and DXT5.
  const bool blocks = format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
  // A block row covers four lines of pixels, rounded up: height 16 gives 4 rows, and the heights 2
  // and 1 of the last mips still give 1.
  const uint32_t rows = blocks ? (height + 3) / 4 : height;
  const uint32_t rowBytes = DdsLevelPitch(format, width);
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < rows; ++y)
    out.insert(out.end(), bits + y * pitch, bits + y * pitch + rowBytes);
  return out;
}

// Follows nextLevel from the root and appends one entry for each level, so every call needs a
// fresh ParsedLevels. Returns false, with no levels added, when the library rejects the file.
bool ParseFile(const std::string& path, ParsedLevels* parsed) {
  const std::vector<uint8_t> bytes = textool::ReadBytes(path);
  ImageSurface root{};
  ClearImageSurface(&root);
  if (ParseImage(&root, bytes.data(), static_cast<int32_t>(bytes.size()), &parsed->info) < 0) {
    return false;
  }
  for (const ImageSurface* n = &root; n != nullptr; n = n->nextLevel) {
    // The rows are copied because the surfaces are freed below and the file's bytes end with this
    // function. rect.right and rect.bottom serve as the level's width and height.
    parsed->levels.push_back(LevelRows(n->bits, n->pitch, n->format,
                                       static_cast<uint32_t>(n->rect.right),
                                       static_cast<uint32_t>(n->rect.bottom)));
  }
  FreeImageTree(&root);
  return true;
}

class ToolRoundTrip : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    source_ = dir_.Write("source.dds", BuildDdsFile(SourceImage()));
  }

  // The texture the library makes from the source with these values, level by level;
  // DXT levels at the tool's default encoder level unless told otherwise.
  std::vector<std::vector<uint8_t>> LibraryLevels(const char* profileName, uint32_t width,
                                                  uint32_t height, uint32_t levels, int32_t format,
                                                  uint32_t filter, uint32_t mipFilter,
                                                  uint32_t colorKey, D3DMFORMAT* made,
                                                  uint32_t quality = DXT_QUALITY_HIGH) {
    D3dmProfile profile{};
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(FindProfile(profileName, &profile));
    // Has to come before the creation, because the profile shapes the result: under square-256 the
    // 32 x 16 source becomes 16 x 16.
    UseProfile(profile);
    const std::wstring path(source_.begin(), source_.end());
    IDirect3DMobileTexture* texture = nullptr;
    std::vector<std::vector<uint8_t>> out;
    if (TextureFromImageFile(device_, path.c_str(), width, height, levels, kOpen, format,
                             D3DMPOOL_VIDEOMEM, filter, mipFilter, colorKey, nullptr, nullptr,
                             &texture, quality) < 0) {
      // The caller gets an empty list and *made unchanged, still D3DMFMT_UNKNOWN, so its level
      // comparison fails as well.
      ADD_FAILURE() << "the library refused the source";
      return out;
    }
    for (DWORD i = 0; i < texture->GetLevelCount(); ++i) {
      D3DMSURFACE_DESC desc{};
      texture->GetLevelDesc(i, &desc);
      *made = desc.Format;
      IDirect3DMobileSurface* level = Level(texture, i);
      D3DMLOCKED_RECT locked{};
      EXPECT_EQ(level->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
      out.push_back(LevelRows(static_cast<const uint8_t*>(locked.pBits),
                              static_cast<size_t>(locked.Pitch), desc.Format, desc.Width,
                              desc.Height));
      level->UnlockRect();
      level->Release();
    }
    texture->Release();
    return out;
  }

  TempDir dir_;
  std::string source_;
};

TEST_F(ToolRoundTrip, EveryWritableFormatWithAndWithoutMips) {
  struct Named {
    const char* name;
    D3DMFORMAT format;
  };
  for (const Named& f :
       {Named{"A8R8G8B8", D3DMFMT_A8R8G8B8}, Named{"X8R8G8B8", D3DMFMT_X8R8G8B8},
        Named{"R5G6B5", D3DMFMT_R5G6B5}, Named{"X1R5G5B5", D3DMFMT_X1R5G5B5},
        Named{"A1R5G5B5", D3DMFMT_A1R5G5B5}, Named{"A4R4G4B4", D3DMFMT_A4R4G4B4},
        Named{"DXT1", D3DMFMT_DXT1}, Named{"DXT2", D3DMFMT_DXT2}, Named{"DXT3", D3DMFMT_DXT3},
        Named{"DXT4", D3DMFMT_DXT4}, Named{"DXT5", D3DMFMT_DXT5}}) {
    for (uint32_t levels : {1u, 0u}) {
      SCOPED_TRACE(std::string(f.name) + " levels " + std::to_string(levels));
      const std::string out = dir_.Path("out.dds");
      const textool::ToolResult run = RunTool(
          dir_, {"convert", source_, out, "--format", f.name, "--levels", std::to_string(levels)});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      ParsedLevels parsed;
      ASSERT_TRUE(ParseFile(out, &parsed));
      EXPECT_EQ(parsed.info.width, 32u);
      EXPECT_EQ(parsed.info.height, 16u);
      EXPECT_EQ(parsed.info.mipLevels, levels == 1 ? 1u : 6u);  // 32 x 16 down to 1 x 1

      D3DMFORMAT made = D3DMFMT_UNKNOWN;
      // Zero width and height keep the source's size, and FILTER_DEFAULT matches a command line
      // that names no filter.
      const auto expected = LibraryLevels("all-formats", 0, 0, levels, f.format, FILTER_DEFAULT,
                                          FILTER_DEFAULT, 0, &made);
      // Checked separately because the library can substitute another format, as the 16-bit
      // profile does in a later test. Without this, both sides could agree on the wrong one.
      EXPECT_EQ(made, f.format);
      EXPECT_EQ(parsed.info.format, static_cast<uint32_t>(made));
      EXPECT_EQ(parsed.levels, expected);
    }
  }
}

// --quality picks the DXT block encoder of every level: device gives the bytes the
// library makes by default (the program's own loading), fast and high their levels';
// an unknown name is a wrong command line.
TEST_F(ToolRoundTrip, QualityPicksTheDxtEncoder) {
  std::vector<std::vector<uint8_t>> made[3];
  // The constants also index kNames and made, so they have to be 0, 1 and 2 in the order device,
  // fast, high.
  for (uint32_t quality = DXT_QUALITY_DEVICE; quality <= DXT_QUALITY_HIGH; ++quality) {
    static const char* const kNames[] = {"device", "Fast", "HIGH"};
    SCOPED_TRACE(kNames[quality]);
    for (const char* format : {"DXT1", "DXT5"}) {
      const std::string out = dir_.Path("out.dds");
      const textool::ToolResult run = RunTool(
          dir_, {"convert", source_, out, "--format", format, "--quality", kNames[quality]});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      ParsedLevels parsed;
      ASSERT_TRUE(ParseFile(out, &parsed));
      D3DMFORMAT got = D3DMFMT_UNKNOWN;
      const int32_t asked = format[3] == '1' ? D3DMFMT_DXT1 : D3DMFMT_DXT5;
      EXPECT_EQ(parsed.levels, LibraryLevels("all-formats", 0, 0, 0, asked, FILTER_DEFAULT,
                                             FILTER_DEFAULT, 0, &got, quality));
      if (format[3] == '1') made[quality] = parsed.levels;
    }
  }
  // The comparisons in the loop would also pass if every quality gave the same blocks. These two
  // show that the choice changes the DXT1 bytes, the only ones kept in made.
  EXPECT_NE(made[DXT_QUALITY_DEVICE], made[DXT_QUALITY_HIGH]);
  EXPECT_NE(made[DXT_QUALITY_FAST], made[DXT_QUALITY_HIGH]);
  const textool::ToolResult wrong =
      RunTool(dir_, {"convert", source_, dir_.Path("x.dds"), "--quality", "best"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("quality"), std::string::npos) << wrong.err;
}

// Each option reaches the library as the creation value it names; profiles shape
// the result as their names say.
TEST_F(ToolRoundTrip, OptionsBecomeCreationValues) {
  struct Case {
    std::vector<std::string> options;
    const char* profile;
    uint32_t width, height, levels;
    int32_t format;
    uint32_t filter, mipFilter, colorKey;
    // What the profile makes of the request, which can differ from it: 100 x 60 under default
    // becomes 128 x 64, each side raised to a power of two.
    uint32_t madeWidth, madeHeight, madeLevels;
    D3DMFORMAT madeFormat;
  };
  // A filter named without a dither option gains FILTER_DITHER, as point does, while --no-dither
  // leaves plain FILTER_BOX. The --mirror row names no filter, so it expects triangle for the
  // image and box for the mips, with the mirror and dither flags on both. The last two rows ask
  // for formats their profiles replace: A8R8G8B8 becomes A1R5G5B5 under 16-bit, and DXT3 becomes
  // A8R8G8B8 under no-dxt.
  const Case cases[] = {
      {{},
       "all-formats",
       0,
       0,
       0,
       0,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0,
       32,
       16,
       6,
       D3DMFMT_A8R8G8B8},
      {{"--format", "dxt1", "--filter", "point", "--mip-filter", "Triangle"},
       "all-formats",
       0,
       0,
       0,
       D3DMFMT_DXT1,
       FILTER_POINT | FILTER_DITHER,
       FILTER_TRIANGLE,
       0,
       32,
       16,
       6,
       D3DMFMT_DXT1},
      {{"--size", "20x12", "--no-dither", "--filter", "BOX"},
       "any-size",
       20,
       12,
       0,
       0,
       FILTER_BOX,
       FILTER_BOX,
       0,
       20,
       12,
       1,
       D3DMFMT_A8R8G8B8},
      {{"--mirror", "u,v", "--dither"},
       "all-formats",
       0,
       0,
       0,
       0,
       FILTER_TRIANGLE | FILTER_MIRROR_U | FILTER_MIRROR_V | FILTER_DITHER,
       FILTER_BOX | FILTER_MIRROR_U | FILTER_MIRROR_V | FILTER_DITHER,
       0,
       32,
       16,
       6,
       D3DMFMT_A8R8G8B8},
      {{"--color-key", "0xFF000000"},
       "all-formats",
       0,
       0,
       0,
       0,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0xFF000000,
       32,
       16,
       6,
       D3DMFMT_A8R8G8B8},
      {{"--size", "100x60", "--levels", "3"},
       "default",
       100,
       60,
       3,
       0,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0,
       128,
       64,
       3,
       D3DMFMT_A8R8G8B8},
      {{},
       "square-256",
       0,
       0,
       0,
       0,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0,
       16,
       16,
       1,
       D3DMFMT_A8R8G8B8},
      {{"--format", "A8R8G8B8"},
       "16-bit",
       0,
       0,
       0,
       D3DMFMT_A8R8G8B8,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0,
       32,
       16,
       6,
       D3DMFMT_A1R5G5B5},
      {{"--format", "DXT3"},
       "no-dxt",
       0,
       0,
       0,
       D3DMFMT_DXT3,
       FILTER_DEFAULT,
       FILTER_DEFAULT,
       0,
       32,
       16,
       6,
       D3DMFMT_A8R8G8B8},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", source_, dir_.Path("out.dds"), "--profile",
                                     c.profile};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string label;
    for (const std::string& a : args) label += a + " ";
    SCOPED_TRACE(label);
    const textool::ToolResult run = RunTool(dir_, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ParsedLevels parsed;
    ASSERT_TRUE(ParseFile(dir_.Path("out.dds"), &parsed));
    EXPECT_EQ(parsed.info.width, c.madeWidth);
    EXPECT_EQ(parsed.info.height, c.madeHeight);
    EXPECT_EQ(parsed.info.mipLevels, c.madeLevels);
    D3DMFORMAT made = D3DMFMT_UNKNOWN;
    // The file does not record the filter, mirror or key, so a value passed on wrongly shows only
    // as different bytes in this comparison.
    const auto expected = LibraryLevels(c.profile, c.width, c.height, c.levels, c.format, c.filter,
                                        c.mipFilter, c.colorKey, &made);
    EXPECT_EQ(made, c.madeFormat);
    EXPECT_EQ(parsed.info.format, static_cast<uint32_t>(made));
    EXPECT_EQ(parsed.levels, expected);
  }
}

}  // namespace
