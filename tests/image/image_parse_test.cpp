// Bitmap parsing: row order, palettes, unpacking, bit fields, rejection, and the
// rules that keep hostile headers from reading or allocating past reason.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/d3dm.h"
#include "tests/image/image_fixtures.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

using fixtures::DibDesc;
using fixtures::MakeBmpFile;
using fixtures::MakeDib;

namespace {

// Feeds hand-built bitmaps to the parser and checks the resulting root node: its format, pitch,
// palette, and whether its rows are owned or point into the input. A Tree frees its root on
// destruction, so a failed assertion that leaves a test early does not leak. Rows used in place
// stay valid only while the input bytes live, so those bytes must outlast the reads. Some tests
// call ParseDib or ParseBmpFile directly to see the specific error, while ParseImage reports
// ERR_INVALID_DATA for the same bad input.
struct Tree {
  ImageSurface root{};
  ~Tree() { FreeImageTree(&root); }
  int32_t Parse(const std::vector<uint8_t>& bytes, ImageInfo* info = nullptr) {
    return ParseImage(&root, bytes.data(), static_cast<int32_t>(bytes.size()), info);
  }
};

// Red carries the column, green the row and blue a constant, so swapped channels or flipped rows
// show up. Pixel 1, 1 is 0x020207.
uint32_t Rgb24(uint32_t x, uint32_t y) {
  return 0x010000 * (x + 1) + 0x100 * (y + 1) + 7;
}

// The node's pixel at x, y as 0xRRGGBB for 24-bit rows.
uint32_t NodeRgb24(const ImageSurface& n, uint32_t x, uint32_t y) {
  // Rows are stepped by the padded pitch, not by 3 * width, and blue is stored first. With a pitch
  // of 16, pixel 4, 2 starts at byte 2 * 16 + 12 = 44.
  const uint8_t* p = n.bits + y * n.pitch + 3 * x;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

// A failed parse must leave nothing behind: no pointer, no ownership flag and no format that a
// caller could take for a result.
void ExpectEmpty(const ImageSurface& root) {
  EXPECT_EQ(root.format, 0);
  EXPECT_EQ(root.bits, nullptr);
  EXPECT_EQ(root.palette, nullptr);
  EXPECT_EQ(root.ownsBits, 0u);
  EXPECT_EQ(root.ownsPalette, 0u);
  EXPECT_EQ(root.nextLevel, nullptr);
  EXPECT_EQ(root.nextFace, nullptr);
}

}  // namespace

TEST(BitmapParse, TwentyFourBitBottomUpIsReorderedTopDownPointsIntoBytes) {
  for (int32_t height : {3, -3}) {
    SCOPED_TRACE(height);
    DibDesc d;
    d.width = 5;  // 15 bytes of pixels, 16 in the file
    d.height = height;
    d.pixel = Rgb24;
    const std::vector<uint8_t> file = MakeBmpFile(d);
    Tree t;
    // The nines make a field that the parser forgets to fill fail the checks below.
    ImageInfo info{9, 9, 9, 9, 9};
    ASSERT_EQ(t.Parse(file, &info), 0);
    EXPECT_EQ(t.root.format, D3DMFMT_R8G8B8);
    EXPECT_EQ(t.root.pitch, 16u);
    EXPECT_EQ(t.root.rect.right, 5);
    EXPECT_EQ(t.root.rect.bottom, 3);
    EXPECT_EQ(t.root.palette, nullptr);
    // Rows stored bottom-up have to be copied to be turned round, so the root owns them; top-down
    // rows are already in order and are used where they lie.
    const bool inBytes = t.root.bits >= file.data() && t.root.bits < file.data() + file.size();
    EXPECT_EQ(t.root.ownsBits, height > 0 ? 1u : 0u);
    EXPECT_EQ(inBytes, height < 0);
    if (height < 0) {
      EXPECT_EQ(t.root.bits, file.data() + 14 + 40);
    }
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(NodeRgb24(t.root, x, y), Rgb24(x, y));
    }
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.mipLevels, 1u);
    EXPECT_EQ(info.format, static_cast<uint32_t>(D3DMFMT_R8G8B8));
  }
}

TEST(BitmapParse, PaletteCopiesTheTableAndFillsTheRestOpaqueWhite) {
  DibDesc d;
  d.bitCount = 8;
  d.colorsUsed = 2;
  d.table = {0x112233, 0xA0B0C0};
  d.pixel = [](uint32_t x, uint32_t y) { return (x + y) % 2; };
  Tree t;
  // The file is a temporary that is gone after this statement. The later reads work because the
  // rows are bottom-up, and so copied, and the palette is owned too.
  ASSERT_EQ(t.Parse(MakeBmpFile(d)), 0);
  EXPECT_EQ(t.root.format, D3DMFMT_P8);
  ASSERT_NE(t.root.palette, nullptr);
  EXPECT_EQ(t.root.ownsPalette, 1u);
  const uint8_t* p = t.root.palette;
  // The table stores blue first and the palette red first: 0x112233 lies in the file as 33 22 11
  // 00 and becomes 11 22 33 FF. The zero fourth byte is not taken as alpha.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF}));
  for (int i = 8; i < 1024; ++i) ASSERT_EQ(p[i], 0xFF) << i;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(t.root.bits[y * t.root.pitch + x], (x + y) % 2);
  }
}

TEST(BitmapParse, OneAndFourBitIndicesAreUnpackedOnePerByte) {
  struct Case {
    uint16_t bitCount;
    uint32_t width;
    uint32_t fileRow;
    uint32_t pitch;
  };
  // File rows are packed and padded to 4 bytes, unpacked rows hold one byte per pixel with the
  // same padding. 33 one-bit pixels need 5 bytes, padded to 8, and unpack to 33, padded to 36.
  // Seven four-bit pixels need 4 bytes and unpack to 7, padded to 8.
  for (const Case& c : {Case{1, 33, 8, 36}, Case{4, 7, 4, 8}}) {
    SCOPED_TRACE(c.bitCount);
    DibDesc d;
    d.bitCount = c.bitCount;
    d.width = c.width;
    d.height = 3;
    // With colorsUsed left at 0 the table must have its full size, 2 or 16 entries.
    d.table.assign(1u << c.bitCount, 0x808080);
    const uint32_t mask = (1u << c.bitCount) - 1;
    d.pixel = [mask](uint32_t x, uint32_t y) { return (x * 5 + y * 3) & mask; };
    const std::vector<uint8_t> dib = MakeDib(d);
    ASSERT_EQ(dib.size(), 40u + 4 * (1u << c.bitCount) + 3 * c.fileRow);
    Tree t;
    ASSERT_EQ(t.Parse(dib), 0);
    EXPECT_EQ(t.root.format, D3DMFMT_P8);
    EXPECT_EQ(t.root.pitch, c.pitch);
    EXPECT_EQ(t.root.ownsBits, 1u);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(t.root.bits[y * c.pitch + x], (x * 5 + y * 3) & mask) << x << "," << y;
      }
    }
  }
}

TEST(BitmapParse, SixteenBitPlainAndBitFieldFormats) {
  struct Case {
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint16_t bitCount;
    int32_t format;  // 0: rejected
  };
  // Masks must match a known layout as a whole. A green mask of 0x7E0 is right beside red 0xF800
  // but not beside 0x7C00, and red and blue exchanged in 32 bits is refused, not converted.
  const std::vector<Case> cases = {
      {0, {}, 16, D3DMFMT_X1R5G5B5},
      {3, {0xF800, 0x7E0, 0x1F}, 16, D3DMFMT_R5G6B5},
      {3, {0x7C00, 0x3E0, 0x1F}, 16, D3DMFMT_X1R5G5B5},
      {3, {0xF800, 0x7E0, 0x3F}, 16, 0},
      {3, {0x7C00, 0x7E0, 0x1F}, 16, 0},
      {3, {0xFF0000, 0xFF00, 0xFF}, 24, D3DMFMT_R8G8B8},
      {3, {0xFF0000, 0xFF00, 0xFF}, 32, D3DMFMT_X8R8G8B8},
      {3, {0xFF, 0xFF00, 0xFF0000}, 32, 0},
      {3, {0xFF0000, 0xFF00, 0xFF}, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits, compression " << c.compression
                                    << ", green mask " << (c.masks.empty() ? 0 : c.masks[1]));
    DibDesc d;
    d.bitCount = c.bitCount;
    d.compression = c.compression;
    d.masks = c.masks;
    // The 8-bit case gets a one-entry table, so that a missing table is not the reason it is
    // rejected.
    d.colorsUsed = c.bitCount == 8 ? 1 : 0;
    d.table = c.bitCount == 8 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
    // Top-down rows are used in place, which lets the check below compare bits with an exact
    // offset: 40 header bytes plus three masks of 4.
    d.height = -2;
    // A bare bitmap at the start of a heap block: the masks are 4-byte aligned.
    const std::vector<uint8_t> dib = MakeDib(d);
    Tree t;
    EXPECT_EQ(ParseDib(&t.root, dib.data(), static_cast<uint32_t>(dib.size())),
              c.format != 0 ? 0 : E_FAIL);
    EXPECT_EQ(t.root.format, c.format);
    if (c.format != 0 && c.compression == 3) {
      EXPECT_EQ(t.root.bits, dib.data() + 52);
    }
  }
}

TEST(BitmapParse, BitFieldMasksMustBeFourByteAligned) {
  DibDesc d;
  d.bitCount = 16;
  d.compression = 3;
  d.masks = {0xF800, 0x7E0, 0x1F};
  // Inside a "BM" file the masks stand at offset 54.
  Tree inFile;
  EXPECT_EQ(inFile.Parse(MakeBmpFile(d)), ERR_INVALID_DATA);
  ExpectEmpty(inFile.root);
  // The same bare bitmap two bytes into a buffer.
  const std::vector<uint8_t> dib = MakeDib(d);
  // The shift puts the masks at 2 + 40 = 42, which is not a multiple of 4, just as 54 is not in
  // the file.
  std::vector<uint8_t> shifted(dib.size() + 2);
  std::memcpy(shifted.data() + 2, dib.data(), dib.size());
  Tree bare;
  EXPECT_EQ(ParseDib(&bare.root, shifted.data() + 2, static_cast<uint32_t>(dib.size())), E_FAIL);
}

TEST(BitmapParse, MalformedHeadersAreRejected) {
  struct Case {
    const char* what;
    std::function<void(DibDesc&)> change;
    int32_t dibResult;
  };
  // The top-down run-length case shows that a negative height with compression is an error of its
  // own, not merely unsupported. The huge colour count times 4 bytes wraps to 4 in 32 bits, so a
  // narrow size check would let it through.
  const std::vector<Case> cases = {
      {"run-length", [](DibDesc& d) { d.compression = 1; }, E_NOTIMPL},
      {"run-length top-down", [](DibDesc& d) { d.compression = 1, d.height = -4; }, E_FAIL},
      {"jpeg", [](DibDesc& d) { d.compression = 4; }, E_NOTIMPL},
      {"two planes", [](DibDesc& d) { d.planes = 2; }, E_FAIL},
      {"header of 39", [](DibDesc& d) { d.headerSize = 39; }, E_FAIL},
      {"bit count 2", [](DibDesc& d) { d.bitCount = 2, d.colorsUsed = 1, d.table = {0}; }, E_FAIL},
      {"table past the end", [](DibDesc& d) { d.bitCount = 8; }, E_FAIL},
      {"huge colour count", [](DibDesc& d) { d.colorsUsed = 0x40000001; }, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DibDesc d;
    d.width = 1;
    d.height = 1;
    // Each change is made to a valid 1x1 image of 24 bits, so the rejection comes from that
    // change.
    c.change(d);
    const std::vector<uint8_t> dib = MakeDib(d);
    Tree direct;
    EXPECT_EQ(ParseDib(&direct.root, dib.data(), static_cast<uint32_t>(dib.size())), c.dibResult);
    Tree viaFile;
    EXPECT_EQ(viaFile.Parse(MakeBmpFile(d)), ERR_INVALID_DATA);
    ExpectEmpty(viaFile.root);
  }
}

TEST(BitmapParse, FileHeaderRules) {
  DibDesc d;
  std::vector<uint8_t> file = MakeBmpFile(d);
  Tree good;
  ASSERT_EQ(ParseBmpFile(&good.root, file.data(), static_cast<uint32_t>(file.size())), 0);

  std::vector<uint8_t> tooLong = file;
  fixtures::PutLe32(tooLong, 2, static_cast<uint32_t>(file.size() + 1));
  Tree t1;
  EXPECT_EQ(ParseBmpFile(&t1.root, tooLong.data(), static_cast<uint32_t>(tooLong.size())), E_FAIL);

  std::vector<uint8_t> wrongType = file;
  wrongType[1] = 'A';
  Tree t2;
  EXPECT_EQ(ParseBmpFile(&t2.root, wrongType.data(), static_cast<uint32_t>(file.size())), E_FAIL);

  Tree t3;
  // One byte short of the 14-byte file header.
  EXPECT_EQ(ParseBmpFile(&t3.root, file.data(), 13), E_FAIL);
  Tree t4;
  EXPECT_EQ(t4.Parse(std::vector<uint8_t>{}), ERR_INVALID_DATA);
  // A null pointer must be refused even when the length claims there are bytes to read.
  EXPECT_EQ(ParseImage(&t4.root, nullptr, 100, nullptr), ERR_INVALID_DATA);
}

// Rows that the bytes do not hold, and sizes whose products would wrap in 32 bits.
TEST(BitmapParse, RowsPastTheEndAndOverflowingSizesAreRejected) {
  for (int32_t height : {4, -4}) {
    for (uint16_t bitCount : {1, 8, 24}) {
      SCOPED_TRACE(testing::Message() << height << " rows of " << bitCount << " bits");
      DibDesc d;
      d.height = height;
      d.bitCount = bitCount;
      d.pixel = [](uint32_t, uint32_t) { return 1; };
      std::vector<uint8_t> file = MakeBmpFile(d);
      file.pop_back();
      // The size field is lowered to match the shortened file; otherwise the rule against a size
      // beyond the data would reject it first.
      fixtures::PutLe32(file, 2, static_cast<uint32_t>(file.size()));
      Tree t;
      EXPECT_EQ(t.Parse(file), ERR_INVALID_DATA);
      ExpectEmpty(t.root);
    }
  }
  // Worked in 32 bits, 0x40000001 pixels of 32 bits come to 0x20 bits, a row of 4 bytes.
  // 0x20000000 pixels come to 0, and for 0xFFFFFFFF one-bit pixels adding 7 to round up wraps to
  // 6, again a row of 0 bytes. INT32_MIN has no positive counterpart in 32 bits.
  struct Case {
    uint32_t width;
    int32_t height;
    uint16_t bitCount;
  };
  // Each would pass a 32-bit size check (the wrapped row or buffer size is
  // small), or asks for rows of no bytes: a billion of them cost nothing to
  // declare and would all be walked.
  for (const Case& c : {Case{0x40000001, 4, 32}, Case{0x20000000, 8, 32}, Case{1, INT32_MIN, 24},
                        Case{0, 0x40000000, 1}, Case{0, -0x40000000, 8}, Case{0xFFFFFFFF, 0, 1},
                        Case{0x80000000u, 1, 8}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    DibDesc d;
    d.bitCount = c.bitCount;
    d.colorsUsed = c.bitCount <= 8 ? 1 : 0;
    d.table = c.bitCount <= 8 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
    // The bitmap is built empty and its sizes are patched in afterwards, because MakeDib would
    // otherwise try to produce all those pixels.
    d.width = 0;
    d.height = 0;
    std::vector<uint8_t> dib = MakeDib(d);
    fixtures::PutLe32(dib, 4, c.width);
    fixtures::PutLe32(dib, 8, static_cast<uint32_t>(c.height));
    // Spare bytes give a wrapped size room to fit: four rows of 4 bytes would need only 16 of
    // these 64.
    dib.resize(dib.size() + 64, 0);
    Tree t;
    EXPECT_EQ(t.Parse(dib), ERR_INVALID_DATA);
    ExpectEmpty(t.root);
  }
}

TEST(BitmapParse, ColorTablesBeyondTheirRoom) {
  // 300 colours in an 8-bit image: the first 256 become the palette and the rows
  // follow all 300 entries.
  DibDesc d;
  d.bitCount = 8;
  d.colorsUsed = 300;
  for (uint32_t i = 0; i < 300; ++i) d.table.push_back(i * 0x10101);
  d.pixel = [](uint32_t x, uint32_t) { return 250 + x; };
  Tree palette;
  ASSERT_EQ(palette.Parse(MakeBmpFile(d)), 0);
  EXPECT_EQ(palette.root.palette[4 * 255 + 0], 255);
  EXPECT_EQ(palette.root.palette[4 * 255 + 3], 0xFF);
  // The rows start at 14 + 40 + 300 * 4 = 1254. Starting after 256 entries would read table bytes
  // here.
  EXPECT_EQ(palette.root.bits[3], 253);

  // A 24-bit image with a table: the table is skipped, not a palette.
  DibDesc rgb;
  rgb.colorsUsed = 3;
  rgb.table = {1, 2, 3};
  rgb.pixel = Rgb24;
  rgb.height = -2;
  const std::vector<uint8_t> dib = MakeDib(rgb);
  Tree skipped;
  ASSERT_EQ(skipped.Parse(dib), 0);
  EXPECT_EQ(skipped.root.palette, nullptr);
  // Three entries of 4 bytes are stepped over although no palette is made of them.
  EXPECT_EQ(skipped.root.bits, dib.data() + 40 + 12);
  EXPECT_EQ(NodeRgb24(skipped.root, 1, 1), Rgb24(1, 1));
}

// The file header's pixel-data offset is honoured only when it points beyond the
// colour table and the rows fit from there.
TEST(BitmapParse, PixelDataOffsetBeyondTheTable) {
  DibDesc d;
  d.bitCount = 8;
  d.colorsUsed = 2;
  d.table = {0, 0xFFFFFF};
  d.height = -2;
  d.pixel = [](uint32_t x, uint32_t y) { return (x + y) % 2; };
  const uint32_t tableEnd = 14 + 40 + 8;

  Tree gap;
  const std::vector<uint8_t> withGap = MakeBmpFile(d, 6);
  ASSERT_EQ(gap.Parse(withGap), 0);
  EXPECT_EQ(gap.root.bits, withGap.data() + tableEnd + 6);
  // The gap is filled with 0xEE, so reading the rows from the end of the table would not give 1
  // here.
  EXPECT_EQ(gap.root.bits[1], 1);

  // An offset inside the table, or one from which the rows would run past the
  // end, leaves the rows right after the table.
  for (uint32_t offset : {tableEnd - 4, tableEnd + 1}) {
    SCOPED_TRACE(offset);
    const std::vector<uint8_t> file = MakeBmpFile(d, 0, offset);
    Tree t;
    ASSERT_EQ(t.Parse(file), 0);
    EXPECT_EQ(t.root.bits, file.data() + tableEnd);
  }
}
