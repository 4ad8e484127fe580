// The generated texture sets load through the file front door in the formats they
// were stored in, with full chains, and their normal maps hold unit normals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/d3dm/device_fixture.h"
#include "texlib/mapped_file.h"
#include "texlib/surface_desc.h"
#include "texlib/texture_create.h"

namespace {

std::wstring DataPath(const char* name) {
  const std::string path = std::string(GRAVELUX_DATA_DIR) + "/" + name;
  return std::wstring(path.begin(), path.end());
}

class DataFiles : public DeviceTest {
 protected:
  IDirect3DMobileTexture* Load(const char* name, ImageInfo* info) {
    IDirect3DMobileTexture* texture = nullptr;
    const std::wstring path = DataPath(name);
    EXPECT_EQ(TextureFromImageFile(device_, path.c_str(), 0, 0, 0, 0xFFFFFFFF, 0, 0, FILTER_DEFAULT,
                                   FILTER_DEFAULT, 0, info, nullptr, &texture),
              0)
        << name;
    return texture;
  }
};

}  // namespace

TEST_F(DataFiles, EverySetLoadsAsStored) {
  struct Case {
    const char* name;
    D3DMFORMAT stored;
    uint32_t fileLevels;
  };
  for (const Case& c :
       {Case{"four_NM_height.dds", D3DMFMT_A8R8G8B8, 9}, Case{"wood.dds", D3DMFMT_X8R8G8B8, 9},
        Case{"stones_NM_height.dds", D3DMFMT_A8R8G8B8, 9}, Case{"stones.dds", D3DMFMT_DXT1, 9},
        Case{"rocks_NM_height.dds", D3DMFMT_A8R8G8B8, 9}, Case{"rocks.dds", D3DMFMT_DXT1, 1},
        Case{"wall_NM_height.dds", D3DMFMT_A8R8G8B8, 9}, Case{"wall.dds", D3DMFMT_DXT5, 1},
        Case{"wall.bmp", D3DMFMT_R8G8B8, 1}}) {
    SCOPED_TRACE(c.name);
    ImageInfo info{};
    IDirect3DMobileTexture* texture = Load(c.name, &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 256u);
    EXPECT_EQ(info.height, 256u);
    EXPECT_EQ(info.format, static_cast<uint32_t>(c.stored));
    EXPECT_EQ(info.mipLevels, c.fileLevels);
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    D3DMSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3DM_OK);
    // The device takes every stored format but 24-bit, which widens to 32.
    EXPECT_EQ(desc.Format, c.stored == D3DMFMT_R8G8B8 ? D3DMFMT_X8R8G8B8 : c.stored);
    texture->Release();
  }
}

TEST_F(DataFiles, NormalMapsHoldUnitNormalsFacingOut) {
  for (const char* name : {"four_NM_height.dds", "stones_NM_height.dds", "rocks_NM_height.dds",
                           "wall_NM_height.dds"}) {
    SCOPED_TRACE(name);
    IDirect3DMobileTexture* texture = Load(name, nullptr);
    ASSERT_NE(texture, nullptr);
    for (uint32_t levelIndex : {0u, 4u, 8u}) {
      IDirect3DMobileSurface* level = Level(texture, levelIndex);
      D3DMSURFACE_DESC desc{};
      level->GetDesc(&desc);
      D3DMLOCKED_RECT locked{};
      ASSERT_EQ(level->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
      for (uint32_t y = 0; y < desc.Height; y += 7) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
        for (uint32_t x = 0; x < desc.Width; x += 5) {
          const uint8_t* p = row + 4 * x;  // blue, green, red, alpha
          const float nx = p[2] / 127.5f - 1.0f, ny = p[1] / 127.5f - 1.0f,
                      nz = p[0] / 127.5f - 1.0f;
          ASSERT_NEAR(std::sqrt(nx * nx + ny * ny + nz * nz), 1.0f, 0.02f) << x << "," << y;
          ASSERT_GT(nz, 0.2f);
        }
      }
      level->UnlockRect();
      level->Release();
    }
    texture->Release();
  }
}

// The tiles' left bevels rise to the right, so their normals lean left (red low);
// the top bevels rise downwards, so their normals lean to image-up (green high).
TEST_F(DataFiles, FourTilesLeanTheWayTheirSlopesFace) {
  IDirect3DMobileTexture* texture = Load("four_NM_height.dds", nullptr);
  ASSERT_NE(texture, nullptr);
  IDirect3DMobileSurface* level = Level(texture, 0);
  D3DMLOCKED_RECT locked{};
  ASSERT_EQ(level->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  auto texel = [&](uint32_t x, uint32_t y) {
    return static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
  };
  EXPECT_LT(texel(17, 64)[2], 100);             // left bevel of the top-left tile
  EXPECT_GT(texel(110, 64)[2], 155);            // its right bevel
  EXPECT_GT(texel(64, 17)[1], 155);             // its top bevel
  EXPECT_LT(texel(64, 110)[1], 100);            // its bottom bevel
  EXPECT_GT(texel(64, 64)[3], texel(2, 2)[3]);  // the plateau stands above the ground
  level->UnlockRect();
  level->Release();
  texture->Release();
}

TEST(MappedFileTest, OpensWholeFilesAndClosesTwice) {
  MappedFile file;
  const std::wstring path = DataPath("wall.bmp");
  ASSERT_EQ(file.Open(path.c_str()), 0);
  ASSERT_NE(file.view, nullptr);
  EXPECT_EQ(file.size, 14u + 40u + 256u * 256u * 3u);
  EXPECT_EQ(file.view[0], 'B');
  const volatile uint8_t last = file.view[file.size - 1];  // the whole file is mapped
  (void)last;
  file.Close();
  EXPECT_EQ(file.view, nullptr);
  EXPECT_EQ(file.size, 0u);
  EXPECT_EQ(file.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.mapping, INVALID_HANDLE_VALUE);
  file.Close();

  // A missing file fails at the first step, an empty one when it is mapped.
  const std::string emptyName = std::string(GRAVELUX_DATA_DIR) + "/mapped_file_test_empty.bin";
  std::fclose(std::fopen(emptyName.c_str(), "wb"));
  const std::wstring empty(emptyName.begin(), emptyName.end());
  for (const std::wstring& bad : {DataPath("no_such_file.dds"), empty}) {
    MappedFile failed;
    EXPECT_EQ(failed.Open(bad.c_str()), ERR_INVALID_DATA);
    EXPECT_EQ(failed.view, nullptr);
    failed.Close();
    EXPECT_EQ(failed.file, INVALID_HANDLE_VALUE);
  }
  std::remove(emptyName.c_str());
  MappedFile none;
  EXPECT_EQ(none.Open(nullptr), D3DMERR_INVALIDCALL);
}
