// CopyRects: how the texture library writes surfaces it cannot lock.
#include <cstring>
#include <vector>

#include "platform/d3dm/channel_expand.h"
#include "tests/d3dm/device_fixture.h"

namespace {

// The tests own what both the helpers and the fixture hand them and must release it, since the
// fixture's teardown compares live object counts.
class CopyRectsTest : public DeviceTest {
 protected:
  // An image surface whose every 16-bit pixel holds y * 256 + x.
  IDirect3DMobileSurface* NumberedImage(UINT w, UINT h) {
    // The value names the pixel it came from, uniquely up to 256 by 256: x = 10, y = 9 holds 2314.
    // A misplaced copy therefore shows where it was read.
    IDirect3DMobileSurface* image = nullptr;
    EXPECT_EQ(device_->CreateImageSurface(w, h, D3DMFMT_R5G6B5, &image), D3DM_OK);
    D3DMLOCKED_RECT locked;
    EXPECT_EQ(image->LockRect(&locked, nullptr, 0), D3DM_OK);
    for (UINT y = 0; y < h; ++y) {
      // Pitch is in bytes, so the row address is worked out on a byte pointer before the cast.
      uint16_t* row =
          reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < w; ++x) row[x] = uint16_t(y * 256 + x);
    }
    image->UnlockRect();
    return image;
  }

  // Reads a 16-bit surface through a read-only lock.
  std::vector<uint16_t> Pixels(IDirect3DMobileSurface* surface) {
    D3DMSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DMLOCKED_RECT locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
    // Rows are joined without pitch padding, so callers find a pixel at y * width + x.
    std::vector<uint16_t> out;
    for (UINT y = 0; y < desc.Height; ++y) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(
          static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      out.insert(out.end(), row, row + desc.Width);
    }
    surface->UnlockRect();
    return out;
  }
};

TEST_F(CopyRectsTest, IntoANonLockableLevelAtThePoint) {
  IDirect3DMobileTexture* texture = MakeTexture(16, 16, 1, 8, D3DMFMT_R5G6B5);
  IDirect3DMobileSurface* level = Level(texture, 0);
  IDirect3DMobileSurface* image = NumberedImage(16, 16);
  // Bound to stage 0 because SampledAsDrawn looks the texture up by stage.
  ASSERT_EQ(device_->SetTexture(0, texture), D3DM_OK);

  // Right and bottom are exclusive, so this is the lower right 8 by 8 quarter. It lands at the
  // same coordinates it came from, and the rest of the new level must still be zero.
  const RECT r{8, 8, 16, 16};
  const POINT at{8, 8};
  ASSERT_EQ(device_->CopyRects(image, &r, 1, level, &at), D3DM_OK);
  const std::vector<uint16_t> pixels = Pixels(level);
  for (UINT y = 0; y < 16; ++y) {
    for (UINT x = 0; x < 16; ++x) {
      const uint16_t want = (x >= 8 && y >= 8) ? uint16_t(y * 256 + x) : 0;
      ASSERT_EQ(pixels[y * 16 + x], want) << x << "," << y;
    }
  }
  // The next draw's sampler sees the new pixels.
  const SampledTexture* sampled = SampledAsDrawn(device_, 0, 1);
  EXPECT_EQ(sampled->levels[0].texels[9 * 16 + 10], ExpandRgb565(9 * 256 + 10));
  // A zero R5G6B5 pixel has no alpha of its own and expands to opaque black.
  EXPECT_EQ(sampled->levels[0].texels[0], 0xFF000000u);

  // Moved elsewhere, and the whole surface with no rectangles.
  const RECT small{0, 0, 2, 1};
  // Source pixels 0 and 1 of the top row land in columns 3 and 4, so column 4 receives the value
  // 1.
  const POINT there{3, 0};
  ASSERT_EQ(device_->CopyRects(image, &small, 1, level, &there), D3DM_OK);
  EXPECT_EQ(Pixels(level)[4], 1);
  ASSERT_EQ(device_->CopyRects(image, nullptr, 0, level, nullptr), D3DM_OK);
  EXPECT_EQ(Pixels(level), Pixels(image));

  image->Release();
  level->Release();
  texture->Release();
}

// The image is nonzero everywhere except pixel 0,0, so even the 2 by 2 first rectangle of the pair
// would leave a trace in the zeroed level if it were copied.
TEST_F(CopyRectsTest, RefusalsChangeNothing) {
  IDirect3DMobileTexture* texture = MakeTexture(8, 8, 1, 0, D3DMFMT_R5G6B5);
  IDirect3DMobileTexture* other = MakeTexture(8, 8, 1, 0, D3DMFMT_A8R8G8B8);
  IDirect3DMobileSurface* level = Level(texture, 0);
  IDirect3DMobileSurface* wrongFormat = Level(other, 0);
  IDirect3DMobileSurface* image = NumberedImage(8, 8);
  const RECT whole{0, 0, 8, 8}, inside{0, 0, 4, 4};
  // Both offsets break the bounds with the 4 by 4 rectangle: far would end at 10 in an 8 by 8
  // level, and negative starts left of it.
  const POINT origin{0, 0}, far{6, 6}, negative{-1, 0};
  // The second rectangle of a pair is bad: the first must not be copied either.
  const RECT pair[2] = {{0, 0, 2, 2}, {0, 0, 9, 1}};
  const POINT points[2] = {{0, 0}, {0, 0}};

  EXPECT_EQ(device_->CopyRects(image, &whole, 1, wrongFormat, &origin), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(image, &inside, 1, level, &far), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(image, &inside, 1, level, &negative), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(image, pair, 2, level, points), D3DMERR_INVALIDCALL);
  // A count of 0 stands for the whole surface only when the rectangle pointer is null, as in the
  // test above.
  EXPECT_EQ(device_->CopyRects(image, &whole, 0, level, &origin), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(image, &whole, 1, image, &origin), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(nullptr, &whole, 1, level, &origin), D3DMERR_INVALIDCALL);
  D3DMLOCKED_RECT locked;
  // Even a read-only lock on the source blocks the copy.
  ASSERT_EQ(image->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  EXPECT_EQ(device_->CopyRects(image, &whole, 1, level, &origin), D3DMERR_INVALIDCALL);
  image->UnlockRect();
  for (uint16_t v : Pixels(level)) ASSERT_EQ(v, 0);

  image->Release();
  wrongFormat->Release();
  level->Release();
  other->Release();
  texture->Release();
}

TEST_F(CopyRectsTest, BlockFormatsMoveWholeBlocks) {
  IDirect3DMobileSurface* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(8, 8, D3DMFMT_DXT1, &image), D3DM_OK);
  D3DMLOCKED_RECT locked;
  ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3DM_OK);
  for (int i = 0; i < 4; ++i) {  // block i: end points both colour i + 1
    // DXT1 packs 4 by 4 pixels into 8 bytes, and Pitch here steps over a row of blocks. Block 3 is
    // at one pitch plus 8 bytes.
    uint8_t* block = static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 8;
    // Bytes 0 and 2 are the low bytes of the block's two 16-bit end points, so byte 0 alone
    // identifies a block after a copy.
    block[0] = block[2] = uint8_t(i + 1);
  }
  image->UnlockRect();
  IDirect3DMobileTexture* texture = MakeTexture(8, 8, 0, 0, D3DMFMT_DXT1);
  IDirect3DMobileSurface* level0 = Level(texture, 0);
  IDirect3DMobileSurface* level2 = Level(texture, 2);  // 2 x 2: one partial block

  const RECT block3{4, 4, 8, 8};
  const POINT topLeft{0, 0};
  ASSERT_EQ(device_->CopyRects(image, &block3, 1, level0, &topLeft), D3DM_OK);
  ASSERT_EQ(level0->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  // Block 3 carries the value 4 and now sits first; byte 8 starts the next block, which must stay
  // untouched.
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 4);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[8], 0);
  level0->UnlockRect();

  // The first starts off the 4-pixel grid, and the second ends at row 3, neither on the grid nor
  // at the image's edge.
  const RECT misaligned{2, 0, 6, 4}, ragged{0, 0, 4, 3}, partialCorner{0, 0, 2, 2};
  EXPECT_EQ(device_->CopyRects(image, &misaligned, 1, level0, &topLeft), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->CopyRects(image, &ragged, 1, level0, &topLeft), D3DMERR_INVALIDCALL);
  // The block would still fit, ending at x = 6, so alignment is what refuses it.
  const POINT offBlock{2, 0};
  EXPECT_EQ(device_->CopyRects(image, &block3, 1, level0, &offBlock), D3DMERR_INVALIDCALL);

  // A level smaller than a block takes a block from a source of the same small size.
  IDirect3DMobileSurface* tiny = nullptr;
  // A 2 by 2 surface still stores a full 8-byte block.
  ASSERT_EQ(device_->CreateImageSurface(2, 2, D3DMFMT_DXT1, &tiny), D3DM_OK);
  ASSERT_EQ(tiny->LockRect(&locked, nullptr, 0), D3DM_OK);
  static_cast<uint8_t*>(locked.pBits)[0] = 9;
  tiny->UnlockRect();
  // Rectangle and target are the same in both calls. In the 8 by 8 image the rectangle cuts a
  // block at 2, whereas in tiny 2 is the surface's own edge, so the partial block counts as whole.
  EXPECT_EQ(device_->CopyRects(image, &partialCorner, 1, level2, &topLeft), D3DMERR_INVALIDCALL);
  ASSERT_EQ(device_->CopyRects(tiny, &partialCorner, 1, level2, &topLeft), D3DM_OK);
  ASSERT_EQ(level2->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 9);
  level2->UnlockRect();

  tiny->Release();
  level2->Release();
  level0->Release();
  texture->Release();
  image->Release();
}

}  // namespace
