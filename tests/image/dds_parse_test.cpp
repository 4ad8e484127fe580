// DDS parsing: formats, level chains and their byte counts, cube faces, and the
// hand-over to the bare-bitmap parser when the DDS rules fail.
#include <gtest/gtest.h>

#include <vector>

#include "render/d3dm.h"
#include "tests/image/image_fixtures.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

using fixtures::DdsDesc;
using fixtures::MakeDds;
using fixtures::MakeFourCC;

namespace {

// Owns the root node of a parse, so the chain behind it is freed on each way out of a test, also
// when an ASSERT returns early. The nodes point into the bytes given to Parse, so a test that
// follows them must keep the file vector alive as long as the tree.
struct Tree {
  ImageSurface root{};
  ~Tree() { FreeImageTree(&root); }
  int32_t Parse(const std::vector<uint8_t>& bytes, ImageInfo* info = nullptr) {
    return ParseImage(&root, bytes.data(), static_cast<int32_t>(bytes.size()), info);
  }
};

}  // namespace

// Calls ParseDdsFile itself, so a refused row shows E_FAIL from the DDS rules and not the code
// ParseImage gives once the other parsers have failed too.
TEST(DdsParse, FormatFromFourCCFlagsAndMasks) {
  struct Case {
    uint32_t flags, fourCC, bitCount, redMask, greenMask, blueMask, alphaMask;
    int32_t format;  // 0: rejected
  };
  // The DXT3 row has flags 0x41 and full colour masks, yet DXT3 is expected: a known
  // four-character code decides before flags and masks. Without a code, flags, bit count and all
  // four masks must match together, so 0x41 with an alpha mask of 0 is refused.
  const std::vector<Case> cases = {
      {0x4, MakeFourCC("DXT1"), 0, 0, 0, 0, 0, D3DMFMT_DXT1},
      {0x41, MakeFourCC("DXT3"), 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, D3DMFMT_DXT3},
      {0x4, MakeFourCC("DXT5"), 0, 0, 0, 0, 0, D3DMFMT_DXT5},
      {0x4, MakeFourCC("DXT6"), 0, 0, 0, 0, 0, 0},
      {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DMFMT_A8R8G8B8},
      {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0x000000FF, 0},
      {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DMFMT_X8R8G8B8},
      {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, D3DMFMT_R5G6B5},
      {0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0, D3DMFMT_X1R5G5B5},
      {0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0},
      {0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DMFMT_A1R5G5B5},
      {0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, D3DMFMT_A4R4G4B4},
      {0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0, 0},
      {0x42, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0},  // flags compared as a whole
      // Channels elsewhere than the named formats keep theirs: refused, never read
      // with red and blue swapped.
      {0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0},
      {0x40, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0},
      {0x40, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0, 0},
      {0x40, 0, 16, 0x1F, 0x7E0, 0xF800, 0, 0},
      {0x40, 0, 16, 0x1F, 0x3E0, 0x7C00, 0, 0},
      {0x41, 0, 16, 0x1F, 0x3E0, 0x7C00, 0x8000, 0},
      {0x41, 0, 16, 0xF, 0xF0, 0xF00, 0xF000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " bits " << c.bitCount << " red "
                                    << c.redMask << " format " << c.format);
    DdsDesc d;
    d.flags = c.flags;
    d.fourCC = c.fourCC;
    d.bitCount = c.bitCount;
    d.redMask = c.redMask;
    d.greenMask = c.greenMask;
    d.blueMask = c.blueMask;
    d.alphaMask = c.alphaMask;
    // One payload size serves all rows. It is enough for the 32-bit formats and leaves bytes over
    // for the smaller ones, so a refused row fails for its format and not for lack of data.
    const std::vector<uint8_t> file = MakeDds(d, 64);
    Tree t;
    EXPECT_EQ(ParseDdsFile(&t.root, file.data(), static_cast<uint32_t>(file.size())),
              c.format != 0 ? 0 : E_FAIL);
    // For a refused row this expects 0, so a failed parse must not leave a format in the root.
    EXPECT_EQ(t.root.format, c.format);
  }
}

// A file whose channels are stored red, green, blue, alpha in byte order: the
// library refuses it as a whole (no parser takes it).
TEST(DdsParse, SwappedChannelFileIsInvalidData) {
  DdsDesc d;
  d.redMask = 0xFF;
  d.blueMask = 0xFF0000;
  Tree t;
  EXPECT_EQ(t.Parse(MakeDds(d, 64)), ERR_INVALID_DATA);
  // The file was a temporary and is gone by now; a pointer left in the root would dangle.
  EXPECT_EQ(t.root.bits, nullptr);
}

TEST(DdsParse, Dxt1NineLevelsNeedTheirExactByteCount) {
  DdsDesc d;
  d.width = d.height = 256;
  d.mipCount = 9;
  d.fourCC = MakeFourCC("DXT1");
  // DXT1 stores each 4x4 block in 8 bytes: side 256 gives 64 * 64 * 8 = 32768. Sides 4, 2 and 1
  // each still take one whole block, hence the three final eights.
  const std::vector<uint32_t> sizes = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
  size_t total = 0;
  for (uint32_t s : sizes) total += s;
  const std::vector<uint8_t> file = MakeDds(d, total);

  Tree t;
  ImageInfo info{};
  ASSERT_EQ(t.Parse(file, &info), 0);
  EXPECT_EQ(info.mipLevels, 9u);
  EXPECT_EQ(info.width, 256u);
  EXPECT_EQ(info.format, static_cast<uint32_t>(D3DMFMT_DXT1));
  // Pixel data starts after the 4-byte magic and the 124-byte header, and the levels follow each
  // other without padding.
  const uint8_t* expected = file.data() + 128;
  int32_t side = 256;
  const ImageSurface* node = &t.root;
  for (uint32_t s : sizes) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bits, expected);
    // The bits are borrowed from the file buffer, so freeing the tree must leave them alone.
    EXPECT_EQ(node->ownsBits, 0u);
    EXPECT_EQ(node->format, D3DMFMT_DXT1);
    EXPECT_EQ(node->rect.right, side);
    EXPECT_EQ(node->rect.bottom, side);
    // Pitch counts bytes per row of blocks, not per row of pixels: side 256 gives 64 * 8 = 512,
    // side 2 rounds up to one block and gives 8.
    EXPECT_EQ(node->pitch, static_cast<uint32_t>((side + 3) / 4 * 8));
    expected += s;
    side = side > 1 ? side / 2 : 1;
    node = node->nextLevel;
  }
  EXPECT_EQ(node, nullptr);

  // Only the last 8-byte level is incomplete, but the whole file is refused rather than losing
  // that level.
  Tree shortByOne;
  EXPECT_EQ(ParseDdsFile(&shortByOne.root, file.data(), static_cast<uint32_t>(file.size() - 1)),
            E_FAIL);
  Tree viaImage;
  EXPECT_EQ(ParseImage(&viaImage.root, file.data(), static_cast<int32_t>(file.size() - 1), nullptr),
            ERR_INVALID_DATA);
  // Eight levels fitted before the ninth failed; none of them may stay linked to the root.
  EXPECT_EQ(viaImage.root.nextLevel, nullptr);
  EXPECT_EQ(viaImage.root.format, 0);
}

TEST(DdsParse, LevelsOfUnevenSidesStayAtOne) {
  // 4 x 1 in A8R8G8B8 with 4 levels: 4x1, 2x1, 1x1, 1x1.
  DdsDesc d;
  d.width = 4;
  d.height = 1;
  // The chain is complete after three levels, but the stated count is honoured and 1x1 repeats.
  d.mipCount = 4;
  const std::vector<uint8_t> file = MakeDds(d, 16 + 8 + 4 + 4);
  Tree t;
  ASSERT_EQ(t.Parse(file), 0);
  const std::vector<int32_t> widths = {4, 2, 1, 1};
  const ImageSurface* node = &t.root;
  for (int32_t w : widths) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->rect.right, w);
    EXPECT_EQ(node->rect.bottom, 1);
    EXPECT_EQ(node->pitch, static_cast<uint32_t>(4 * w));
    node = node->nextLevel;
  }
  EXPECT_EQ(node, nullptr);
}

TEST(DdsParse, MipCountZeroGivesOneLevel) {
  DdsDesc d;
  d.mipCount = 0;
  d.flags = 0x40;
  d.bitCount = 16;
  d.redMask = 0xF800;
  d.greenMask = 0x7E0;
  d.blueMask = 0x1F;
  const std::vector<uint8_t> file = MakeDds(d, 4 * 4 * 2 * 2);  // room for more levels
  Tree t;
  ImageInfo info{};
  ASSERT_EQ(t.Parse(file, &info), 0);
  // The spare bytes neither turn into levels nor make the file fail.
  EXPECT_EQ(t.root.nextLevel, nullptr);
  EXPECT_EQ(info.mipLevels, 1u);
  EXPECT_EQ(info.depth, 1u);
  EXPECT_EQ(info.format, static_cast<uint32_t>(D3DMFMT_R5G6B5));
  EXPECT_EQ(t.root.pitch, 8u);
}

TEST(DdsParse, CubeMapsWholeAndPartial) {
  DdsDesc d;
  d.width = d.height = 2;
  d.mipCount = 2;
  // 0x200 marks a cube map and 0xFC00 is the six face bits, 0x400 to 0x8000, together.
  d.caps2 = 0x200 | 0xFC00;
  const size_t faceBytes = 16 + 4;
  const std::vector<uint8_t> file = MakeDds(d, 6 * faceBytes);
  Tree t;
  ImageInfo info{};
  ASSERT_EQ(t.Parse(file, &info), 0);
  EXPECT_EQ(info.mipLevels, 2u);
  int faces = 0;
  for (const ImageSurface* face = &t.root; face != nullptr; face = face->nextFace, ++faces) {
    // Each face is stored with its whole chain before the next one: face 3 starts at 128 + 3 * 20
    // = 188.
    EXPECT_EQ(face->bits, file.data() + 128 + faces * faceBytes);
    ASSERT_NE(face->nextLevel, nullptr);
    EXPECT_EQ(face->nextLevel->bits, face->bits + 16);
    EXPECT_EQ(face->nextLevel->nextLevel, nullptr);
    // Faces are linked through their level 0 nodes only.
    EXPECT_EQ(face->nextLevel->nextFace, nullptr);
  }
  EXPECT_EQ(faces, 6);

  Tree truncated;
  EXPECT_EQ(truncated.Parse(std::vector<uint8_t>(file.begin(), file.end() - 1)), ERR_INVALID_DATA);
  EXPECT_EQ(truncated.root.nextFace, nullptr);

  // One face, all but the last, and all but the first. The payload still holds six faces, so the
  // refusal comes from the face bits and not from missing bytes.
  for (uint32_t bits : {0x400u, 0x7C00u, 0xF800u}) {
    SCOPED_TRACE(bits);
    d.caps2 = 0x200 | bits;
    Tree partial;
    EXPECT_EQ(partial.Parse(MakeDds(d, 6 * faceBytes)), ERR_INVALID_DATA);
  }
}

TEST(DdsParse, FailingDdsBytesFailAsABareBitmapToo) {
  struct Case {
    const char* what;
    DdsDesc desc;
    size_t payload;
  };
  DdsDesc unknownFormat;
  unknownFormat.flags = 0x20000;
  DdsDesc zeroWidth;
  zeroWidth.width = 0;
  zeroWidth.mipCount = 0xFFFFFFFF;  // empty levels would never run out of bytes
  DdsDesc huge;
  huge.width = 0x40000000;  // 4 x width wraps to 0 in 32 bits
  huge.height = 0x40000000;
  DdsDesc hugeDxt;
  hugeDxt.fourCC = MakeFourCC("DXT5");
  // Rounding up to blocks in 32 bits would wrap: 0xFFFFFFFF + 3 is 2, and 2 / 4 is 0 blocks, a
  // size that any payload would satisfy.
  hugeDxt.width = 0xFFFFFFFF;
  hugeDxt.height = 4;
  for (const Case& c :
       {Case{"unknown format", unknownFormat, 64}, Case{"zero width", zeroWidth, 64},
        Case{"huge", huge, 64}, Case{"huge dxt", hugeDxt, 64}}) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = MakeDds(c.desc, c.payload);
    Tree dds;
    EXPECT_EQ(ParseDdsFile(&dds.root, file.data(), static_cast<uint32_t>(file.size())), E_FAIL);
    // ParseImage tries the bare-bitmap parser after the DDS rules fail, so that parser must refuse
    // these bytes as well, or a broken DDS would come back as a bitmap.
    Tree dib;
    EXPECT_LT(ParseDib(&dib.root, file.data(), static_cast<uint32_t>(file.size())), 0);
    Tree t;
    EXPECT_EQ(t.Parse(file), ERR_INVALID_DATA);
    EXPECT_EQ(t.root.format, 0);
    EXPECT_EQ(t.root.nextLevel, nullptr);
  }
  Tree shortHeader;
  const std::vector<uint8_t> file = MakeDds(DdsDesc{}, 64);
  // The buffer is complete; only the size passed is one byte below the 128 bytes of magic and
  // header.
  EXPECT_EQ(ParseDdsFile(&shortHeader.root, file.data(), 127), E_FAIL);
}

TEST(ImageTree, FreeingLongChainsAndFreeingTwice) {
  // 200000 one-pixel levels: freed without recursion.
  DdsDesc d;
  d.width = d.height = 1;
  d.mipCount = 200000;
  const std::vector<uint8_t> file = MakeDds(d, 4 * 200000);
  // A plain surface instead of Tree, because the test makes both calls to FreeImageTree itself.
  ImageSurface root{};
  ImageInfo info{};
  ASSERT_EQ(ParseImage(&root, file.data(), static_cast<int32_t>(file.size()), &info), 0);
  EXPECT_EQ(info.mipLevels, 200000u);
  FreeImageTree(&root);
  // With the link cleared, the second call finds no freed nodes to walk.
  EXPECT_EQ(root.nextLevel, nullptr);
  FreeImageTree(&root);

  ClearImageSurface(&root);
  EXPECT_EQ(root.format, 0);
  EXPECT_EQ(root.bits, nullptr);
}
