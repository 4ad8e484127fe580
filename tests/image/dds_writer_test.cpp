// What the DDS writer stores, the parser reads back: every storable format, level
// chains and cube faces, at the offsets the layout gives.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/d3dm.h"
#include "texlib/image_parse.h"
#include "tools/dds/dds_writer.h"

// Builds a DDS file from an image description and walks the tree the parser makes of it, checking
// each node's pointer, pitch and size against the writer's own size functions. The same file must
// come out whether the image is copied or moved in. A second test turns one accepted image into
// several refused ones and expects an empty result from both ways of calling.
TEST(DdsWriter, EveryFormatRoundTripsThroughTheParser) {
  for (int32_t format :
       {D3DMFMT_A8R8G8B8, D3DMFMT_X8R8G8B8, D3DMFMT_R5G6B5, D3DMFMT_X1R5G5B5, D3DMFMT_A1R5G5B5,
        D3DMFMT_A4R4G4B4, D3DMFMT_DXT1, D3DMFMT_DXT2, D3DMFMT_DXT3, D3DMFMT_DXT4, D3DMFMT_DXT5}) {
    for (uint32_t faces : {1u, 6u}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", faces " << faces);
      ASSERT_TRUE(DdsCanStore(format));
      DdsImage image;
      image.format = format;
      image.width = 8;
      image.height = 2;
      image.levels = 4;
      image.faces = faces;
      const uint64_t faceBytes = DdsFaceBytes(format, 8, 2, 4);
      image.data.resize(faceBytes * faces);
      for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = static_cast<uint8_t>(i * 7);
      const std::vector<uint8_t> file = BuildDdsFile(image);
      ASSERT_EQ(file.size(), 128 + image.data.size());
      // Taking the data over gives the same file, with room for the header in front
      // or without it.
      for (size_t room : {size_t{0}, size_t{128}}) {
        DdsImage taken = image;
        taken.data.reserve(taken.data.size() + room);
        EXPECT_EQ(BuildDdsFile(std::move(taken)), file) << "room " << room;
      }

      ImageSurface root{};
      ImageInfo info{};
      ASSERT_EQ(ParseImage(&root, file.data(), static_cast<int32_t>(file.size()), &info), 0);
      EXPECT_EQ(info.format, static_cast<uint32_t>(format));
      EXPECT_EQ(info.mipLevels, 4u);
      uint32_t faceCount = 0;
      for (const ImageSurface* face = &root; face != nullptr; face = face->nextFace, ++faceCount) {
        // Faces follow each other, each with its whole level chain. For A8R8G8B8 a face takes 64 +
        // 16 + 8 + 4 = 92 bytes, so the second face starts at 128 + 92 = 220.
        const uint8_t* expected = file.data() + 128 + faceCount * faceBytes;
        uint32_t w = 8, h = 2;
        for (const ImageSurface* node = face; node != nullptr; node = node->nextLevel) {
          // Comparing pointers, not contents, shows that the node refers to the file's own bytes,
          // so the file must outlive the tree.
          EXPECT_EQ(node->bits, expected);
          EXPECT_EQ(node->pitch, DdsLevelPitch(format, w));
          EXPECT_EQ(node->rect.right, static_cast<int32_t>(w));
          EXPECT_EQ(node->rect.bottom, static_cast<int32_t>(h));
          expected += DdsLevelBytes(format, w, h);
          // A side stops at 1 while the other goes on halving: 8x2, 4x1, 2x1, 1x1.
          w = w > 1 ? w / 2 : 1;
          h = h > 1 ? h / 2 : 1;
        }
      }
      EXPECT_EQ(faceCount, faces);
      FreeImageTree(&root);
    }
  }
}

TEST(DdsWriter, RefusesWhatNoFileCanHold) {
  DdsImage image;
  image.format = D3DMFMT_A8R8G8B8;
  image.width = image.height = 2;
  image.data.resize(16);
  EXPECT_FALSE(BuildDdsFile(image).empty());
  DdsImage wrongSize = image;
  wrongSize.data.resize(15);
  DdsImage noFormat = image;
  noFormat.format = D3DMFMT_R8G8B8;
  DdsImage threeFaces = image;
  threeFaces.faces = 3;
  // 48 bytes is right for three faces of 16, so the size check cannot be what refuses this image.
  threeFaces.data.resize(48);
  DdsImage empty = image;
  empty.width = 0;
  for (const DdsImage& bad : {wrongSize, noFormat, threeFaces, empty}) {
    EXPECT_TRUE(BuildDdsFile(bad).empty());
    DdsImage taken = bad;
    EXPECT_TRUE(BuildDdsFile(std::move(taken)).empty());
  }
}
