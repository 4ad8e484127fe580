// Texture levels, image surfaces and the rules of locking them.
#include <cstring>
#include <vector>

#include "tests/d3dm/device_fixture.h"

namespace {

using Textures = DeviceTest;

// What one mip level should report. Pitch is the bytes from one row of pixels, or of 4x4 blocks,
// to the next, and size is pitch times the number of such rows. An 8 x 8 DXT1 level has two rows
// of two 8-byte blocks: pitch 16, size 32.
struct LevelShape {
  UINT width, height, pitch, size;
};

TEST_F(Textures, LevelSizesAndPitches) {
  struct Case {
    D3DMFORMAT format;
    UINT width, height;
    std::vector<LevelShape> levels;
  };
  // Each dimension halves on its own and stops at 1, so 8 x 4 gives 4 x 2, 2 x 1 and 1 x 1. The
  // last R5G6B5 level holds one 2-byte pixel, but its row is padded to four bytes, hence pitch and
  // size 4.
  const Case cases[] = {
      {D3DMFMT_R5G6B5, 8, 4, {{8, 4, 16, 64}, {4, 2, 8, 16}, {2, 1, 4, 4}, {1, 1, 4, 4}}},
      {D3DMFMT_A8R8G8B8, 4, 4, {{4, 4, 16, 64}, {2, 2, 8, 16}, {1, 1, 4, 4}}},
      // DXT: pitch is one row of 4x4 blocks; levels below 4x4 still take a block.
      {D3DMFMT_DXT1, 8, 8, {{8, 8, 16, 32}, {4, 4, 8, 8}, {2, 2, 8, 8}, {1, 1, 8, 8}}},
      {D3DMFMT_DXT5,
       16,
       4,
       {{16, 4, 64, 64}, {8, 2, 32, 32}, {4, 1, 16, 16}, {2, 1, 16, 16}, {1, 1, 16, 16}}},
  };
  for (const Case& c : cases) {
    // A level count of 0 asks for the full chain down to 1 x 1, which is what the tables list.
    IDirect3DMobileTexture* texture =
        MakeTexture(c.width, c.height, 0, D3DMUSAGE_LOCKABLE, c.format);
    ASSERT_NE(texture, nullptr);
    // Fatal on a mismatch, because the loop below indexes the texture by the table's length.
    ASSERT_EQ(texture->GetLevelCount(), c.levels.size()) << c.format;
    for (UINT i = 0; i < c.levels.size(); ++i) {
      const LevelShape& want = c.levels[i];
      D3DMSURFACE_DESC desc;
      ASSERT_EQ(texture->GetLevelDesc(i, &desc), D3DM_OK);
      EXPECT_EQ(desc.Format, c.format);
      EXPECT_EQ(desc.Width, want.width) << c.format << " level " << i;
      EXPECT_EQ(desc.Height, want.height) << c.format << " level " << i;
      EXPECT_EQ(desc.Size, want.size) << c.format << " level " << i;
      IDirect3DMobileSurface* level = Level(texture, i);
      D3DMLOCKED_RECT locked;
      ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3DM_OK);
      EXPECT_EQ(UINT(locked.Pitch), want.pitch) << c.format << " level " << i;
      // The whole level is writable through the pitch (ASan checks the extent).
      std::memset(locked.pBits, 0, want.size);
      level->UnlockRect();
      level->Release();
    }
    // One past the last level: both calls must refuse the index, and the surface pointer must stay
    // null.
    D3DMSURFACE_DESC desc;
    EXPECT_EQ(texture->GetLevelDesc(UINT(c.levels.size()), &desc), D3DMERR_INVALIDCALL);
    IDirect3DMobileSurface* none = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(UINT(c.levels.size()), &none), D3DMERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    texture->Release();
  }
}

TEST_F(Textures, ImageSurfacesAreLockableAnyStorableFormat) {
  struct Case {
    D3DMFORMAT format;
    // Expected pitches: 3 x 2 = 6 bytes pad to 8, 5 x 3 = 15 to 16 and 7 to 8. Three UYVY pixels
    // need two 4-byte pairs, 8 bytes. Five DXT3 pixels need two 16-byte blocks, 32 bytes.
    UINT width, height, pitch;
  };
  // Rows of pixels are padded to four bytes; UYVY stores pairs.
  const Case cases[] = {{D3DMFMT_R5G6B5, 3, 2, 8},
                        {D3DMFMT_R8G8B8, 5, 3, 16},
                        {D3DMFMT_P8, 7, 1, 8},
                        {D3DMFMT_UYVY, 3, 1, 8},
                        {D3DMFMT_DXT3, 5, 5, 32}};
  for (const Case& c : cases) {
    IDirect3DMobileSurface* surface = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(c.width, c.height, c.format, &surface), D3DM_OK);
    D3DMSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3DM_OK);
    // The caller passes no usage or pool; the device reports these values by itself.
    EXPECT_TRUE(desc.Usage & D3DMUSAGE_LOCKABLE);
    EXPECT_EQ(desc.Pool, D3DMPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Type, D3DMRTYPE_SURFACE);
    D3DMLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3DM_OK);
    EXPECT_EQ(UINT(locked.Pitch), c.pitch) << c.format;
    surface->UnlockRect();
    surface->Release();
  }
  // Shared by the four refused calls below, so the final null check shows that none of them stored
  // a surface.
  IDirect3DMobileSurface* surface = nullptr;
  for (D3DMFORMAT bad : {D3DMFMT_D16, D3DMFMT_INDEX16, D3DMFMT_UNKNOWN}) {
    EXPECT_EQ(device_->CreateImageSurface(4, 4, bad, &surface), D3DMERR_INVALIDCALL);
  }
  EXPECT_EQ(device_->CreateImageSurface(0, 4, D3DMFMT_R5G6B5, &surface), D3DMERR_INVALIDCALL);
  EXPECT_EQ(surface, nullptr);
}

TEST_F(Textures, LockMisuseFailsAndChangesNothing) {
  IDirect3DMobileTexture* texture = MakeTexture(8, 8, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_R5G6B5);
  IDirect3DMobileSurface* surface = Level(texture, 0);
  D3DMLOCKED_RECT locked{};
  // On an 8 x 8 level, in order: negative left, right past 8, bottom past 8, zero width, left
  // beyond right, and a row starting below the last one.
  const RECT bad[] = {{-1, 0, 4, 4}, {0, 0, 9, 1}, {0, 0, 8, 9},
                      {4, 4, 4, 8},  {5, 5, 4, 6}, {0, 8, 1, 9}};
  for (const RECT& r : bad) {
    EXPECT_EQ(surface->LockRect(&locked, &r, 0), D3DMERR_INVALIDCALL)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  EXPECT_EQ(surface->LockRect(nullptr, nullptr, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(surface->LockRect(&locked, nullptr, 0x100), D3DMERR_INVALIDCALL);
  EXPECT_EQ(surface->UnlockRect(), D3DMERR_INVALIDCALL);  // none of the above locked it

  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3DM_OK);
  // Kept past the unlock only to compare addresses. The check further down needs the level's
  // storage to stay in place between locks.
  uint8_t* base = static_cast<uint8_t*>(locked.pBits);
  D3DMLOCKED_RECT second{};
  EXPECT_EQ(surface->LockRect(&second, nullptr, 0), D3DMERR_INVALIDCALL);
  EXPECT_EQ(second.pBits, nullptr);
  ASSERT_EQ(surface->UnlockRect(), D3DM_OK);
  EXPECT_EQ(surface->UnlockRect(), D3DMERR_INVALIDCALL);

  // A rectangle reaching the far edges is fine; the pointer is its top-left pixel.
  const RECT corner{7, 6, 8, 8};
  ASSERT_EQ(surface->LockRect(&locked, &corner, 0), D3DM_OK);
  // Row 6 at 16 bytes a row is 96, and column 7 at 2 bytes a pixel is 14, so the pointer is 110
  // bytes past the base.
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits), base + 6 * 16 + 7 * 2);
  EXPECT_EQ(locked.Pitch, 16);
  surface->UnlockRect();
  surface->Release();
  texture->Release();
}

TEST_F(Textures, OnlyLockableUsageMayBeWritten) {
  // The program's textures (usage 8) are written through CopyRects instead.
  for (DWORD usage : {0u, D3DMUSAGE_DYNAMIC, D3DMUSAGE_WRITEONLY}) {
    IDirect3DMobileTexture* texture = MakeTexture(4, 4, 0, usage, D3DMFMT_A8R8G8B8);
    // Level 1 exists because the count of 0 above made the whole chain; the lock rules are checked
    // on a level other than the top one.
    IDirect3DMobileSurface* surface = Level(texture, 1);
    D3DMSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3DM_OK);
    EXPECT_EQ(desc.Usage, usage);
    EXPECT_EQ(desc.Pool, D3DMPOOL_VIDEOMEM);
    D3DMLOCKED_RECT locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DMERR_INVALIDCALL) << usage;
    // Discarding the old contents is still a write, so this flag does not get round the missing
    // lockable usage.
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_DISCARD), D3DMERR_INVALIDCALL);
    // Reading is allowed, which is how mip levels are made from the level above.
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
    EXPECT_EQ(surface->UnlockRect(), D3DM_OK);
    surface->Release();
    texture->Release();
  }
}

TEST_F(Textures, BlockFormatLockPointsAtTheBlockHoldingTheCorner) {
  IDirect3DMobileTexture* texture = MakeTexture(16, 16, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_DXT1);
  IDirect3DMobileSurface* surface = Level(texture, 0);
  D3DMLOCKED_RECT whole, part;
  ASSERT_EQ(surface->LockRect(&whole, nullptr, 0), D3DM_OK);
  // Only the address and pitch are needed, and a second lock would fail while this one is held.
  surface->UnlockRect();
  const RECT r{5, 9, 12, 16};
  ASSERT_EQ(surface->LockRect(&part, &r, 0), D3DM_OK);
  // The corner (5, 9) need not be block-aligned: it rounds down to block column 5 / 4 = 1 and
  // block row 9 / 4 = 2. With four 8-byte blocks a row the pitch is 32, so the offset is 2 x 32 +
  // 8 = 72.
  EXPECT_EQ(part.pBits, static_cast<uint8_t*>(whole.pBits) + 2 * whole.Pitch + 1 * 8);
  EXPECT_EQ(part.Pitch, whole.Pitch);
  surface->UnlockRect();
  surface->Release();
  texture->Release();

  IDirect3DMobileSurface* yuv = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(8, 2, D3DMFMT_UYVY, &yuv), D3DM_OK);
  ASSERT_EQ(yuv->LockRect(&whole, nullptr, 0), D3DM_OK);
  yuv->UnlockRect();
  const RECT pair{3, 1, 5, 2};
  ASSERT_EQ(yuv->LockRect(&part, &pair, 0), D3DM_OK);
  // Pixel 3 is the second of the pair holding pixels 2 and 3, so the pointer goes back to that
  // pair's start, 4 bytes into row 1.
  EXPECT_EQ(part.pBits, static_cast<uint8_t*>(whole.pBits) + whole.Pitch + 4);
  yuv->UnlockRect();
  yuv->Release();
}

TEST_F(Textures, UnlockRefreshesTheSampledCopy) {
  IDirect3DMobileTexture* texture = MakeTexture(4, 4, 0, D3DMUSAGE_LOCKABLE, D3DMFMT_R5G6B5);
  ASSERT_EQ(device_->SetTexture(0, texture), D3DM_OK);
  // The pointer is kept for the whole test: later calls are made for their refresh alone, and the
  // new texels are read through this same object.
  const SampledTexture* sampled = SampledAsDrawn(device_, 0, 3);
  ASSERT_NE(sampled, nullptr);
  ASSERT_EQ(sampled->levelCount, 3u);
  EXPECT_EQ(sampled->levels[1].width, 2u);
  EXPECT_EQ(sampled->levels[0].texels[6], 0xFF000000u);  // fresh memory is black

  IDirect3DMobileSurface* surface = Level(texture, 0);
  // One pixel, column 2 of row 1, which is index 1 x 4 + 2 = 6 in the 4-wide sampled copy.
  const RECT r{2, 1, 3, 2};
  D3DMLOCKED_RECT locked;
  ASSERT_EQ(surface->LockRect(&locked, &r, 0), D3DM_OK);
  const uint16_t red = 0xF800;
  std::memcpy(locked.pBits, &red, 2);
  SampledAsDrawn(device_, 0, 1);
  EXPECT_EQ(sampled->levels[0].texels[6], 0xFF000000u);  // not before the unlock
  ASSERT_EQ(surface->UnlockRect(), D3DM_OK);
  SampledAsDrawn(device_, 0, 1);
  EXPECT_EQ(sampled->levels[0].texels[1 * 4 + 2], 0xFFFF0000u);
  // The left neighbour stays black, so the refresh put the pixel in its place and did not spread
  // it.
  EXPECT_EQ(sampled->levels[0].texels[1 * 4 + 1], 0xFF000000u);
  surface->Release();
  texture->Release();
}

TEST_F(Textures, CreateTextureArguments) {
  IDirect3DMobileTexture* texture = nullptr;
  // Every call writes through the same pointer, so one null check after the four refusals covers
  // them all.
  const auto create = [&](UINT levels, DWORD usage, D3DMPOOL pool) {
    return device_->CreateTexture(8, 8, levels, usage, D3DMFMT_R5G6B5, pool, &texture);
  };
  EXPECT_EQ(create(5, 0, D3DMPOOL_VIDEOMEM), D3DMERR_INVALIDCALL);  // 8 x 8 has 4 levels
  EXPECT_EQ(create(1, D3DMUSAGE_POINTS, D3DMPOOL_VIDEOMEM), D3DMERR_INVALIDCALL);
  // Render target usage has its own error code, unlike the other refusals here.
  EXPECT_EQ(create(1, D3DMUSAGE_RENDERTARGET, D3DMPOOL_VIDEOMEM), D3DMERR_NOTAVAILABLE);
  EXPECT_EQ(create(1, 0, static_cast<D3DMPOOL>(3)), D3DMERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DMFMT_R5G6B5, D3DMPOOL_VIDEOMEM, nullptr),
            D3DMERR_INVALIDCALL);
  for (D3DMPOOL pool : {D3DMPOOL_SYSTEMMEM, D3DMPOOL_MANAGED}) {
    ASSERT_EQ(create(1, 0, pool), D3DM_OK);
    // Released before the next pass overwrites the only pointer to it.
    texture->Release();
  }
}

}  // namespace

namespace {

// New levels and image surfaces read as zero everywhere, large ones too, even when
// the memory they get was just used and left dirty by something else.
TEST_F(Textures, NewSurfacesReadAsZeroOnReusedMemory) {
  struct Case {
    UINT width, height;
    D3DMFORMAT format;
  };
  for (const Case& c : {Case{1024, 512, D3DMFMT_A8R8G8B8}, Case{1024, 1024, D3DMFMT_DXT1},
                        Case{256, 8, D3DMFMT_R5G6B5}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.format);
    for (bool image : {false, true}) {
      // Blocks of the surfaces' sizes, written and freed just before.
      for (size_t bytes : {size_t{c.width} * c.height * 4, size_t{c.width} * c.height / 2}) {
        // Freed right before the surface is created, so the allocator may hand the same memory
        // back. The fill byte is not zero, so any leftover byte is counted below.
        std::vector<uint8_t>* dirty = new std::vector<uint8_t>(bytes, 0xA5);
        delete dirty;
      }
      IDirect3DMobileSurface* surface = nullptr;
      IDirect3DMobileTexture* texture = nullptr;
      if (image) {
        ASSERT_EQ(device_->CreateImageSurface(c.width, c.height, c.format, &surface), D3DM_OK);
      } else {
        texture = MakeTexture(c.width, c.height, 1, D3DMUSAGE_LOCKABLE, c.format);
        ASSERT_NE(texture, nullptr);
        surface = Level(texture, 0);
      }
      D3DMSURFACE_DESC desc{};
      surface->GetDesc(&desc);
      D3DMLOCKED_RECT locked{};
      // Read-only, as the test must see the memory as creation left it.
      ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
      const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
      size_t nonzero = 0;
      // Runs over the full reported size, row padding included, and adds 1 for each byte that is
      // not zero, so a failure shows how many were left dirty.
      for (size_t i = 0; i < desc.Size; ++i) nonzero += bits[i] != 0;
      EXPECT_EQ(nonzero, 0u) << (image ? "image surface" : "texture level");
      surface->UnlockRect();
      surface->Release();
      // Null for an image surface, which has no parent texture to release.
      if (texture != nullptr) texture->Release();
    }
  }
}

}  // namespace
