// The filter that texture creation uses when the caller leaves it open: triangle
// filtering with ordered dithering of the levels read from the file. A grey ramp
// loaded into R5G6B5 shows the dither pattern exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/d3dm/device_fixture.h"
#include "tests/image/image_fixtures.h"
#include "texlib/surface_desc.h"
#include "texlib/texture_create.h"

namespace {

constexpr uint32_t kOpen = 0xFFFFFFFFu;
constexpr uint32_t kRampWidth = 64, kRampHeight = 8;

// Grey g(x) = round(255 x / 63): every row the same ramp from black to white.
uint32_t Grey(uint32_t x) {
  return (x * 255 + 31) / 63;
}

std::vector<uint8_t> GreyRamp() {
  fixtures::DibDesc d;
  d.width = kRampWidth;
  d.height = static_cast<int32_t>(kRampHeight);
  d.pixel = [](uint32_t x, uint32_t) { return Grey(x) * 0x010101u; };
  return fixtures::MakeBmpFile(d);
}

class DefaultFilter : public DeviceTest {
 protected:
  // Level 0 of a one-level R5G6B5 texture made from the ramp with this filter word.
  std::vector<uint16_t> Load(uint32_t filter) {
    const std::vector<uint8_t> bmp = GreyRamp();
    IDirect3DMobileTexture* texture = nullptr;
    EXPECT_EQ(TextureFromImageBytes(device_, bmp.data(), static_cast<int32_t>(bmp.size()), kOpen,
                                    kOpen, 1, 0, D3DMFMT_R5G6B5, 0, filter, FILTER_DEFAULT, 0,
                                    nullptr, nullptr, &texture),
              0);
    std::vector<uint16_t> words;
    if (!texture) return words;
    D3DMSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(0, &desc), D3DM_OK);
    EXPECT_EQ(desc.Format, D3DMFMT_R5G6B5);
    EXPECT_EQ(desc.Width, kRampWidth);
    EXPECT_EQ(desc.Height, kRampHeight);
    if (desc.Format != D3DMFMT_R5G6B5 || desc.Width != kRampWidth || desc.Height != kRampHeight) {
      texture->Release();
      return words;
    }
    IDirect3DMobileSurface* s = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &s), D3DM_OK);
    D3DMLOCKED_RECT r{};
    EXPECT_EQ(s->LockRect(&r, nullptr, D3DMLOCK_READONLY), D3DM_OK);
    for (uint32_t y = 0; y < kRampHeight; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(r.pBits) + y * r.Pitch;
      for (uint32_t x = 0; x < kRampWidth; ++x) {
        words.push_back(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
      }
    }
    s->UnlockRect();
    s->Release();
    texture->Release();
    return words;
  }
};

// The 4 x 4 ordered-dither matrix; the term added before truncation is (k + 0.5) / 16.
const int kMatrix[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

// One channel of n bits: the grey read as g / 255 in single precision, scaled to
// full scale, the dither (or the rounding half) added, truncated.
uint32_t Quantize(uint32_t g, uint32_t full, float term) {
  const float c = static_cast<float>(g) * (1.0f / 255.0f);
  return static_cast<uint32_t>(c * static_cast<float>(full) + term);
}

uint16_t Pack565(uint32_t g, float term) {
  return static_cast<uint16_t>(Quantize(g, 31, term) << 11 | Quantize(g, 63, term) << 5 |
                               Quantize(g, 31, term));
}

TEST_F(DefaultFilter, DithersLikeTheExplicitTriangleAndDitherFilter) {
  const std::vector<uint16_t> open = Load(FILTER_DEFAULT);
  ASSERT_EQ(open.size(), kRampWidth * kRampHeight);
  EXPECT_EQ(open, Load(FILTER_TRIANGLE | FILTER_DITHER));
  const std::vector<uint16_t> plain = Load(FILTER_TRIANGLE);
  EXPECT_NE(open, plain);
  for (uint32_t y = 0; y < kRampHeight; ++y) {
    for (uint32_t x = 0; x < kRampWidth; ++x) {
      const float d = (static_cast<float>(kMatrix[y & 3][x & 3]) + 0.5f) / 16.0f;
      EXPECT_EQ(open[y * kRampWidth + x], Pack565(Grey(x), d))
          << x << "," << y << " grey " << Grey(x);
      EXPECT_EQ(plain[y * kRampWidth + x], Pack565(Grey(x), 0.5f)) << x << "," << y;
    }
  }
}

}  // namespace
