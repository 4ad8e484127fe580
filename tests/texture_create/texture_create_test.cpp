// Texture creation from image bytes and files on the software device: open values
// settled from the image, colour keys and palettes, levels from the file and
// generated ones, the same levels on a pool of threads, argument errors, and nothing
// left alive on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3dm/test_hooks.h"
#include "tests/d3dm/device_fixture.h"
#include "tests/image/image_fixtures.h"
#include "tests/texture_create/fake_device.h"
#include "texlib/surface_desc.h"
#include "texlib/surface_jobs.h"
#include "texlib/texture_create.h"
#include "texlib/thread_pool.h"

using fixtures::DdsDesc;
using fixtures::DibDesc;

namespace {

// The tests build image files in memory, turn them into textures through the library and read the
// levels back to compare them with values worked out here or with a second texture made step by
// step. Options holds the arguments in their open state and Create passes them on, so a test names
// only what it changes. ReadLevel gives pixels for colour checks, while RowLog and StoredLevels
// keep raw bytes for the thread pool test. A test owns the texture it gets and releases it before
// the device goes away.
constexpr uint32_t kOpen = 0xFFFFFFFFu;

// The pixels run row by row without pitch padding, so (x, y) is at y * width + x. For formats
// ReadLevel does not unpack, argb stays empty and only the format and size can be used.
struct LevelPixels {
  D3DMFORMAT format;
  uint32_t width, height;
  std::vector<uint32_t> argb;  // 32-bit formats as 0xAARRGGBB, R5G6B5 as stored
};

LevelPixels ReadLevel(IDirect3DMobileTexture* texture, uint32_t index) {
  D3DMSURFACE_DESC desc{};
  EXPECT_EQ(texture->GetLevelDesc(index, &desc), D3DM_OK);
  LevelPixels level{desc.Format, desc.Width, desc.Height, {}};
  const bool wide = desc.Format == D3DMFMT_A8R8G8B8 || desc.Format == D3DMFMT_X8R8G8B8;
  // Leaves before a surface is fetched, so there is nothing to unlock or release on this path.
  if (!wide && desc.Format != D3DMFMT_R5G6B5) return level;
  IDirect3DMobileSurface* surface = nullptr;
  EXPECT_EQ(texture->GetSurfaceLevel(index, &surface), D3DM_OK);
  D3DMLOCKED_RECT locked{};
  EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  for (uint32_t y = 0; y < desc.Height; ++y) {
    // Pitch counts bytes and may exceed the width of the pixels, so each row is found from it and
    // not from the end of the last one.
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
    for (uint32_t x = 0; x < desc.Width; ++x) {
      if (!wide) {
        level.argb.push_back(row[2 * x] | (row[2 * x + 1] << 8));  // the stored word
        continue;
      }
      // The X byte carries nothing; read it as opaque.
      const uint32_t x8 = desc.Format == D3DMFMT_X8R8G8B8 ? 0xFF000000u : 0u;
      level.argb.push_back(fixtures::GetLe32(row + 4 * x) | x8);
    }
  }
  surface->UnlockRect();
  surface->Release();
  return level;
}

// The channels stay apart for x and y up to 7: (3, 2) gives 0x604040. From 8 on the products
// outgrow a byte and y runs into red, which is harmless where a test only compares two textures
// made from the same image. Blue is never zero, so no pixel is black.
uint32_t Rgb(uint32_t x, uint32_t y) {
  return ((x * 32) << 16) | ((y * 32) << 8) | 0x40;
}

std::vector<uint8_t> Bmp24(uint32_t w, uint32_t h, fixtures::PixelFn pixel = Rgb) {
  DibDesc d;
  d.width = w;
  d.height = static_cast<int32_t>(h);
  d.pixel = pixel;
  return fixtures::MakeBmpFile(d);
}

// An 8-bit bitmap with four colours: opaque red, green, blue, black.
std::vector<uint8_t> Bmp8() {
  DibDesc d;
  d.bitCount = 8;
  d.colorsUsed = 4;
  d.table = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
  // Row 0 uses the entries 0, 1, 2, 3 and row 1 uses 2, 3, 0, 1, so neighbouring rows differ.
  // PaletteBitmaps repeats this formula to know which colour to expect.
  d.pixel = [](uint32_t x, uint32_t y) { return (x + 2 * y) % 4; };
  return fixtures::MakeBmpFile(d);
}

// A DDS file in A8R8G8B8 whose every level holds its own level number in blue.
std::vector<uint8_t> Dds(uint32_t side, uint32_t levels) {
  DdsDesc d;
  d.width = d.height = side;
  d.mipCount = levels;
  size_t bytes = 0;
  // Adds up the level sizes first, as the file is made in one piece. The side halves but stops at
  // 1: side 16 with 5 levels takes 1024 + 256 + 64 + 16 + 4 = 1364 bytes.
  for (uint32_t l = 0, s = side; l<levels; ++l, s = s> 1 ? s / 2 : 1) bytes += 4 * s * s;
  std::vector<uint8_t> file = fixtures::MakeDds(d, bytes);
  // Pixel data starts after the 4-byte magic and the 124-byte DDS header; the levels then follow
  // one another, largest first, without gaps.
  size_t at = 128;
  for (uint32_t l = 0, s = side; l<levels; ++l, s = s> 1 ? s / 2 : 1) {
    for (uint32_t i = 0; i < s * s; ++i, at += 4) {
      const uint32_t x = i % s, y = i / s;
      // From 7 on, x * 40 and y * 40 no longer fit a byte, but the excess moves up into alpha,
      // already all ones, and into red. Blue therefore remains the bare level number at any size
      // used here.
      fixtures::PutLe32(file, at, 0xFF000000u | ((x * 40) << 16) | ((y * 40) << 8) | l);
    }
  }
  return file;
}

// The defaults leave everything open: zero for sizes, levels and format, all ones for usage. A
// palette, when given, must have room for 256 entries of 4 bytes.
struct Options {
  uint32_t width = 0, height = 0, levels = 0, usage = kOpen;
  int32_t format = 0;
  uint32_t pool = 0, filter = FILTER_DEFAULT, mipFilter = FILTER_DEFAULT, colorKey = 0;
  ImageInfo* info = nullptr;
  uint8_t* palette = nullptr;
};

int32_t Create(IDirect3DMobileDevice* device, const std::vector<uint8_t>& bytes, const Options& o,
               IDirect3DMobileTexture** texture) {
  return TextureFromImageBytes(device, bytes.data(), static_cast<int32_t>(bytes.size()), o.width,
                               o.height, o.levels, o.usage, o.format, o.pool, o.filter, o.mipFilter,
                               o.colorKey, o.info, o.palette, texture);
}

// Returns a signed int so that sums and differences of channels do not wrap as unsigned values
// would.
int Channel(uint32_t argb, int shift) {
  return static_cast<int>((argb >> shift) & 0xFF);
}

// Compares channel by channel because a tolerance on the whole word would be wrong: 0x0100 and
// 0x00FF differ by 1 as numbers, yet by 1 and 255 in their channels.
void ExpectNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift : {0, 8, 16, 24}) {
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), tolerance)
        << std::hex << "actual " << actual << " expected " << expected;
  }
}

class TextureCreate : public DeviceTest {};

}  // namespace

TEST_F(TextureCreate, TwentyFourBitBitmapWithEverythingOpen) {
  const std::vector<uint8_t> bmp = Bmp24(8, 8);
  ImageInfo info{};
  Options o;
  // Width and levels are left open as all ones, height and format as zero; both spellings must
  // settle from the image.
  o.width = kOpen;
  o.levels = kOpen;
  o.info = &info;
  IDirect3DMobileTexture* texture = nullptr;
  ASSERT_EQ(Create(device_, bmp, o, &texture), 0);
  EXPECT_EQ(info.width, 8u);
  EXPECT_EQ(info.height, 8u);
  EXPECT_EQ(info.depth, 1u);
  EXPECT_EQ(info.mipLevels, 1u);
  EXPECT_EQ(info.format, static_cast<uint32_t>(D3DMFMT_R8G8B8));
  ASSERT_EQ(texture->GetLevelCount(), 4u);

  // Level 0 is the image; each smaller level is the 2x2 average of the one above.
  std::vector<LevelPixels> levels;
  for (uint32_t i = 0; i < 4; ++i) levels.push_back(ReadLevel(texture, i));
  EXPECT_EQ(levels[0].format, D3DMFMT_X8R8G8B8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x)
      ExpectNear(levels[0].argb[y * 8 + x], 0xFF000000 | Rgb(x, y), 1);
  }
  for (uint32_t i = 1; i < 4; ++i) {
    const uint32_t side = 8 >> i;
    // Stops the test on a wrong size, since the loops below index this level and the one above by
    // the expected side.
    ASSERT_EQ(levels[i].width, side);
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        // The average is taken from the level as read back, already rounded to 8 bits, so a
        // difference of 1 is allowed for rounding.
        const std::vector<uint32_t>& above = levels[i - 1].argb;
        const uint32_t w = 2 * side;
        uint32_t expected = 0;
        for (int shift : {0, 8, 16, 24}) {
          const int sum = Channel(above[2 * y * w + 2 * x], shift) +
                          Channel(above[2 * y * w + 2 * x + 1], shift) +
                          Channel(above[(2 * y + 1) * w + 2 * x], shift) +
                          Channel(above[(2 * y + 1) * w + 2 * x + 1], shift);
          // Adding 2 before the division rounds to nearest: channels 1, 2, 2, 2 sum to 7 and give
          // 9 / 4 = 2.
          expected |= static_cast<uint32_t>((sum + 2) / 4) << shift;
        }
        ExpectNear(levels[i].argb[y * side + x], expected, 1);
      }
    }
  }
  texture->Release();
}

TEST_F(TextureCreate, OpenSizesFollowTheImageAndTheDevice) {
  // 6 x 3 on a power-of-two device: 8 x 4, a full chain of 4 levels.
  IDirect3DMobileTexture* texture = nullptr;
  ASSERT_EQ(Create(device_, Bmp24(6, 3), Options{}, &texture), 0);
  EXPECT_EQ(ReadLevel(texture, 0).width, 8u);
  EXPECT_EQ(ReadLevel(texture, 0).height, 4u);
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  texture->Release();
  // Sizes and levels given are kept.
  Options o;
  o.width = 16;
  o.height = 2;
  // A full chain for 16 x 2 would have five levels, so two shows that a given count is not
  // extended.
  o.levels = 2;
  ASSERT_EQ(Create(device_, Bmp24(6, 3), o, &texture), 0);
  EXPECT_EQ(ReadLevel(texture, 0).width, 16u);
  EXPECT_EQ(ReadLevel(texture, 0).height, 2u);
  EXPECT_EQ(texture->GetLevelCount(), 2u);
  texture->Release();
}

TEST_F(TextureCreate, ColorKeyOnATwentyFourBitBitmap) {
  // Rgb never returns 0, so a zero from this function marks exactly the pixels that the key should
  // clear.
  const auto pixel = [](uint32_t x, uint32_t y) { return (x + y) % 3 == 0 ? 0u : Rgb(x, y); };
  Options o;
  // The key is opaque black, because pixels without stored alpha count as opaque. A match needs
  // somewhere to put transparency, hence the format with alpha expected below.
  o.colorKey = 0xFF000000;
  o.levels = 1;
  IDirect3DMobileTexture* texture = nullptr;
  ASSERT_EQ(Create(device_, Bmp24(4, 4, pixel), o, &texture), 0);
  const LevelPixels level = ReadLevel(texture, 0);
  EXPECT_EQ(level.format, D3DMFMT_A8R8G8B8);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t expected = pixel(x, y) == 0 ? 0u : 0xFF000000u | Rgb(x, y);
      ExpectNear(level.argb[y * 4 + x], expected, 1);
    }
  }
  texture->Release();
}

TEST_F(TextureCreate, PaletteBitmaps) {
  const std::vector<uint8_t> bmp = Bmp8();
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
  struct Case {
    const char* what;
    uint32_t colorKey;
    bool wantPalette;
    D3DMFORMAT format;
  };
  // The alpha format appears only when the key matches a palette entry. The key that matches none
  // gives the same X8R8G8B8 as no key at all.
  for (const Case& c : {Case{"opaque", 0, false, D3DMFMT_X8R8G8B8},
                        Case{"keyed blue", 0xFF0000FF, false, D3DMFMT_A8R8G8B8},
                        Case{"key matching nothing", 0xFF123456, false, D3DMFMT_X8R8G8B8},
                        Case{"palette wanted", 0xFF0000FF, true, D3DMFMT_A8R8G8B8}}) {
    SCOPED_TRACE(c.what);
    // The filler differs from both 0x00 and 0xFF, so palette bytes the call failed to write would
    // show up below.
    std::vector<uint8_t> palette(1024, 0x5A);
    Options o;
    o.levels = 1;
    o.colorKey = c.colorKey;
    o.palette = c.wantPalette ? palette.data() : nullptr;
    IDirect3DMobileTexture* texture = nullptr;
    ASSERT_EQ(Create(device_, bmp, o, &texture), 0);
    const LevelPixels level = ReadLevel(texture, 0);
    // With a palette wanted the format stays P8, which this device replaces.
    EXPECT_EQ(level.format, c.format);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        const uint32_t colour = colours[(x + 2 * y) % 4];
        // With no key, colorKey is 0 and equals none of the four colours, as they all have alpha
        // 0xFF. A keyed pixel loses its colour along with its alpha.
        const uint32_t expected = colour == c.colorKey ? 0u : colour;
        EXPECT_EQ(level.argb[y * 4 + x], expected);
      }
    }
    if (c.wantPalette) {
      // The image's palette after keying: blue is transparent black, the unused
      // entries opaque white.
      EXPECT_EQ(std::vector<uint8_t>(palette.begin(), palette.begin() + 16),
                (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
      // Entries are stored red, green, blue, alpha. The four colours of the bitmap take bytes 0 to
      // 15 and the remaining 252 entries the rest.
      for (size_t i = 16; i < 1024; ++i) ASSERT_EQ(palette[i], 0xFF) << i;
    }
    texture->Release();
  }
}

TEST_F(TextureCreate, ImageWithoutPaletteGivesAnOpaqueWhitePalette) {
  // Starts as zeros, so the 0xFF bytes expected afterwards must have come from the call.
  std::vector<uint8_t> palette(1024, 0);
  Options o;
  o.palette = palette.data();
  IDirect3DMobileTexture* texture = nullptr;
  ASSERT_EQ(Create(device_, Bmp24(4, 4), o, &texture), 0);
  EXPECT_EQ(palette, std::vector<uint8_t>(1024, 0xFF));
  texture->Release();
}

TEST_F(TextureCreate, LevelsFromTheFileAndGenerated) {
  // Nine levels in the file, one wanted: only level 0 is converted.
  IDirect3DMobileTexture* texture = nullptr;
  Options one;
  one.levels = 1;
  ASSERT_EQ(Create(device_, Dds(256, 9), one, &texture), 0);
  ASSERT_EQ(texture->GetLevelCount(), 1u);
  EXPECT_EQ(ReadLevel(texture, 0).argb[0] & 0xFF, 0u);
  texture->Release();

  // Every level the file holds is converted from it (blue is the level number).
  ASSERT_EQ(Create(device_, Dds(16, 5), Options{}, &texture), 0);
  ASSERT_EQ(texture->GetLevelCount(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ReadLevel(texture, i).argb[0] & 0xFF, i) << i;
  texture->Release();

  // One level in the file, a full chain wanted: the others are generated, by
  // GenerateMipLevels for a box mip filter, else each straight from the file's level.
  // In R5G6B5 the two differ: GenerateMipLevels reads the quantised level 0, the
  // conversion the file.
  struct Case {
    uint32_t filter, mipFilter;
    // True when only level 0 is written from the file and GenerateMipLevels makes the others from
    // it, false when all five are converted from the file's pixels. The last case shows that
    // FILTER_NONE for the first level leads to the chained way even with a triangle mip filter.
    bool chained;
    D3DMFORMAT format;
  };
  for (const Case& c : {Case{FILTER_DEFAULT, FILTER_DEFAULT, true, D3DMFMT_A8R8G8B8},
                        Case{FILTER_LINEAR, FILTER_TRIANGLE, false, D3DMFMT_A8R8G8B8},
                        Case{FILTER_LINEAR, FILTER_TRIANGLE, false, D3DMFMT_R5G6B5},
                        Case{FILTER_NONE, FILTER_TRIANGLE, true, D3DMFMT_R5G6B5}}) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.mipFilter << " " << c.format);
    const std::vector<uint8_t> file = Dds(16, 1);
    Options o;
    o.filter = c.filter;
    o.mipFilter = c.mipFilter;
    o.format = c.format;
    ASSERT_EQ(Create(device_, file, o, &texture), 0);
    ASSERT_EQ(texture->GetLevelCount(), 5u);

    // The same levels made the way each mode is meant to make them.
    IDirect3DMobileTexture* reference = MakeTexture(16, 16, 5, 0, c.format);
    const uint8_t* bits = file.data() + 128;
    const RECT whole{0, 0, 16, 16};
    // The reference is built with the defaults spelled out: triangle with dithering for the first
    // level, box for the mips. This also pins down what FILTER_DEFAULT stands for in each
    // position.
    const uint32_t filter = c.filter == FILTER_DEFAULT ? FILTER_TRIANGLE | FILTER_DITHER : c.filter;
    const uint32_t mipFilter = c.mipFilter == FILTER_DEFAULT ? FILTER_BOX : c.mipFilter;
    std::vector<uint8_t> white(1024, 0xFF);
    for (uint32_t i = 0; i < (c.chained ? 1u : 5u); ++i) {
      IDirect3DMobileSurface* surface = Level(reference, i);
      // The source is always the file's 16 x 16 image, 64 bytes to a row, even for the smaller
      // levels, so each of them is scaled down directly from it.
      ASSERT_EQ(WritePixelsToSurface(surface, nullptr, nullptr, bits, D3DMFMT_A8R8G8B8, 64,
                                     white.data(), &whole, i == 0 ? filter : mipFilter, 0),
                0);
      surface->Release();
    }
    if (c.chained) {
      ASSERT_EQ(GenerateMipLevels(reference, white.data(), 0, mipFilter), 0);
    }
    for (uint32_t i = 0; i < 5; ++i) {
      // Compared without tolerance, as both textures should go through the same conversions;
      // R5G6B5 levels are compared as stored words.
      EXPECT_EQ(ReadLevel(texture, i).argb, ReadLevel(reference, i).argb) << "level " << i;
    }
    reference->Release();
    texture->Release();
  }
}

TEST_F(TextureCreate, FailuresLeaveNothingBehind) {
  const std::vector<uint8_t> bmp = Bmp24(4, 4);
  // An invented address that is never dereferenced. Finding it unchanged after the call proves
  // that a failure does not write the output pointer, not even with null.
  IDirect3DMobileTexture* const untouched = reinterpret_cast<IDirect3DMobileTexture*>(0x1234);
  struct Case {
    const char* what;
    Options options;
    int32_t result;
  };
  Options badFilter;
  badFilter.filter = 6;
  Options badMipFilter;
  badMipFilter.mipFilter = 0x100004;  // triangle with an unknown option bit
  Options badPool;
  badPool.pool = 3;
  Options badUsage;
  badUsage.usage = 0x40;
  for (const Case& c : {Case{"filter 6", badFilter, D3DMERR_INVALIDCALL},
                        Case{"bad mip filter", badMipFilter, D3DMERR_INVALIDCALL},
                        Case{"pool 3", badPool, D3DMERR_INVALIDCALL},
                        Case{"usage 0x40", badUsage, D3DMERR_INVALIDCALL}}) {
    SCOPED_TRACE(c.what);
    // Counted afresh for each case, so an object leaked by one bad argument is reported under that
    // case's name.
    const uint32_t live = D3dmLiveObjectCount();
    IDirect3DMobileTexture* texture = untouched;
    EXPECT_EQ(Create(device_, bmp, c.options, &texture), c.result);
    EXPECT_EQ(texture, untouched);
    EXPECT_EQ(D3dmLiveObjectCount(), live);
  }
}

TEST(TextureCreateArguments, ErrorsBeforeTheDeviceIsAsked) {
  const std::vector<uint8_t> bmp = Bmp24(4, 4);
  // This fake logs what it is asked, and the empty list required at the end proves that all these
  // errors are found before the device is consulted.
  FakeDevice device;
  IDirect3DMobileTexture* texture = nullptr;
  const Options o;
  EXPECT_EQ(Create(nullptr, bmp, o, &texture), D3DMERR_INVALIDCALL);
  EXPECT_EQ(Create(&device, bmp, o, nullptr), D3DMERR_INVALIDCALL);
  EXPECT_EQ(TextureFromImageBytes(&device, bmp.data(), 0, 0, 0, 0, kOpen, 0, 0, FILTER_DEFAULT,
                                  FILTER_DEFAULT, 0, nullptr, nullptr, &texture),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(TextureFromImageBytes(&device, nullptr, 10, 0, 0, 0, kOpen, 0, 0, FILTER_DEFAULT,
                                  FILTER_DEFAULT, 0, nullptr, nullptr, &texture),
            D3DMERR_INVALIDCALL);
  // 200 bytes of one value match no image format, so the failure is about the data and not the
  // arguments, and the code differs accordingly.
  std::vector<uint8_t> garbage(200, 0x42);
  EXPECT_EQ(Create(&device, garbage, o, &texture), ERR_INVALID_DATA);
  EXPECT_EQ(TextureFromImageFile(&device, L"\\no\\such\\dir\\missing.dds", 0, 0, 0, kOpen, 0, 0,
                                 FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, nullptr, &texture),
            ERR_INVALID_DATA);
  EXPECT_EQ(TextureFromImageFile(&device, nullptr, 0, 0, 0, kOpen, 0, 0, FILTER_DEFAULT,
                                 FILTER_DEFAULT, 0, nullptr, nullptr, &texture),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(device.calls.empty());
}

namespace {

// Keeps a copy of every row the library says is final, as it was at that moment, and
// how often each row was told.
class RowLog final : public RowObserver {
 public:
  // Pool threads may report bands at the same time and in any order, so the whole update runs
  // under the lock: growing levels_ would otherwise move a Level another thread is writing.
  void RowsFinished(const FinishedRows& r) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (r.level >= levels_.size()) levels_.resize(r.level + 1);
    Level& l = levels_[r.level];
    if (l.told.empty()) l.told.assign(r.height, 0);
    // Relies on the DXT formats having consecutive values. Their memory rows each cover four pixel
    // rows.
    const bool blocks = r.format >= D3DMFMT_DXT1 && r.format <= D3DMFMT_DXT5;
    const uint32_t unit = blocks ? 4 : 1;
    // Rows are told in pixel rows, and the end is clipped to the height because a band of blocks
    // may reach past a level that is less than a block high.
    for (uint32_t y = r.firstRow; y < r.endRow && y < r.height; ++y) ++l.told[y];
    // Turns pixel rows into block rows, rounding the end up: rows 8 to 14 of a DXT level become
    // block rows 2 and 3, since (14 + 3) / 4 = 4.
    for (uint32_t row = r.firstRow / unit; row < (r.endRow + unit - 1) / unit; ++row) {
      const uint8_t* from = r.bits + size_t{row} * r.pitch;
      // Grows to the furthest row seen and never shrinks, so a lower band may arrive before an
      // upper one, whose bytes stay zero until it is told.
      l.bytes.resize(std::max(l.bytes.size(), size_t{row + 1} * r.pitch));
      std::copy(from, from + r.pitch, l.bytes.begin() + size_t{row} * r.pitch);
    }
  }

  struct Level {
    std::vector<int> told;  // per pixel row
    std::vector<uint8_t> bytes;
  };
  std::vector<Level> levels_;

 private:
  std::mutex lock_;
};

// Every level's stored bytes, read back whole.
std::vector<std::vector<uint8_t>> StoredLevels(IDirect3DMobileTexture* texture) {
  std::vector<std::vector<uint8_t>> levels;
  for (uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
    D3DMSURFACE_DESC desc{};
    texture->GetLevelDesc(i, &desc);
    IDirect3DMobileSurface* surface = nullptr;
    texture->GetSurfaceLevel(i, &surface);
    D3DMLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
    const bool blocks = desc.Format >= D3DMFMT_DXT1 && desc.Format <= D3DMFMT_DXT5;
    // A partly covered block still takes a full row: a level 2 pixels high has (2 + 3) / 4 = 1
    // block row.
    const size_t rows = blocks ? (desc.Height + 3) / 4 : desc.Height;
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    // Takes whole rows with any pitch padding, as RowLog does, so the two byte vectors can be
    // compared directly.
    levels.emplace_back(bits, bits + rows * static_cast<size_t>(locked.Pitch));
    surface->UnlockRect();
    surface->Release();
  }
  return levels;
}

}  // namespace

// A chain made on a pool (the file's last level and the box levels below it at once,
// band by band) holds the bytes of the chain made on one thread, whatever the size,
// format, thread count and the levels the file holds; the observer hears of every
// row of every level exactly once, and what it is shown then is final.
TEST_F(TextureCreate, LevelsOnAPoolAreTheBytesOfOneThreadAndEveryRowIsToldOnce) {
  D3dmProfile profile = D3dmDefaultProfile();
  profile.caps.TextureCaps &= ~static_cast<DWORD>(D3DMPTEXTURECAPS_POW2);
  profile.caps.MaxTextureWidth = profile.caps.MaxTextureHeight = 2048;
  UseProfile(profile);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t width, height, usage, mipFilter;
    D3DMFORMAT format;
  };
  // The DDS case holds 512, 256 and 128 in the file, so the seven levels from 64 down to 1 must be
  // generated below the last stored one.
  const Case cases[] = {
      {"512 x 512 to DXT1", Bmp24(512, 512), 0, 0, D3DMUSAGE_LOCKABLE, FILTER_DEFAULT,
       D3DMFMT_DXT1},
      {"wide, to DXT5", Bmp24(1024, 64), 0, 0, D3DMUSAGE_LOCKABLE, FILTER_DEFAULT, D3DMFMT_DXT5},
      {"tall, to A4R4G4B4 with dithered mips", Bmp24(64, 512), 0, 0, D3DMUSAGE_LOCKABLE,
       FILTER_BOX | FILTER_DITHER, D3DMFMT_A4R4G4B4},
      {"resized first level", Bmp24(300, 200), 512, 256, D3DMUSAGE_LOCKABLE, FILTER_DEFAULT,
       D3DMFMT_DXT1},
      {"three levels in the file, the chain below", Dds(512, 3), 0, 0, D3DMUSAGE_LOCKABLE,
       FILTER_DEFAULT, D3DMFMT_R5G6B5},
      {"not lockable", Bmp24(512, 256), 0, 0, 0, FILTER_DEFAULT, D3DMFMT_DXT1},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> reference;
    // One thread has to come first, because its levels become the reference for the larger pools.
    for (unsigned threads : {1u, 2u, 3u, 16u}) {
      SCOPED_TRACE(testing::Message() << c.what << " on " << threads << " threads");
      ThreadPool pool(threads);
      SetLibraryThreadPool(&pool);
      RowLog log;
      IDirect3DMobileTexture* texture = nullptr;
      const int32_t made = TextureFromImageBytes(
          device_, c.file.data(), static_cast<int32_t>(c.file.size()), c.width, c.height, 0,
          c.usage, c.format, D3DMPOOL_SYSTEMMEM, FILTER_DEFAULT, c.mipFilter, 0, nullptr, nullptr,
          &texture, DXT_QUALITY_DEVICE, &log);
      // Detached before any assertion can leave the loop body: the pool is a local variable, and
      // the library would otherwise keep a pointer to a destroyed one.
      SetLibraryThreadPool(nullptr);
      ASSERT_EQ(made, 0);
      const std::vector<std::vector<uint8_t>> levels = StoredLevels(texture);
      texture->Release();
      ASSERT_GT(levels.size(), 4u);
      ASSERT_EQ(log.levels_.size(), levels.size());
      for (size_t i = 0; i < levels.size(); ++i) {
        // Counting the rows told exactly once catches both a row that was missed and one that was
        // told twice.
        EXPECT_EQ(std::count(log.levels_[i].told.begin(), log.levels_[i].told.end(), 1),
                  static_cast<long>(log.levels_[i].told.size()))
            << "level " << i << ": rows told other than once";
        // The log holds the bytes as they were when told and levels the final ones, so a later
        // write to a row already reported shows here. Comparing inside EXPECT_TRUE keeps a failure
        // from printing whole levels.
        EXPECT_TRUE(log.levels_[i].bytes == levels[i]) << "level " << i << " changed once told";
      }
      if (threads == 1) {
        reference = levels;
      } else {
        EXPECT_TRUE(levels == reference) << "the levels differ from one thread's";
      }
    }
  }
}
