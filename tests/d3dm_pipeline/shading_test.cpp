// Texture stages, sampling, perspective correction and blending of the software pipeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/d3dm_pipeline/pipeline_harness.h"

namespace pipeline_test {
namespace {

int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 255u);
}

// True when every channel of a and b is within tol.
bool Near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 32; s += 8) {
    if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
  }
  return true;
}

TestTexture Solid(uint32_t color) {
  TestTexture t;
  t.AddLevel(1, 1, {color});
  return t;
}

TEST(Combiner, ConstantColorsThroughBothStages) {
  constexpr uint32_t kDisable = D3DMTOP_DISABLE;
  struct Case {
    const char* name;
    uint32_t diffuse, tex0, tex1;
    uint32_t op0, arg01, arg02, op1, arg11, arg12;
    bool bindTex1;
    uint32_t expected;
  };
  const Case cases[] = {
      // DOT3 of (0.5, 0.5, 1.0) with itself is 1.0, in every channel including alpha.
      {"dot3 self", 0x008080FFu, 0xFF8080FFu, 0, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0xFFFFFFFFu},
      {"dot3 self 127", 0x007F7FFFu, 0xFF7F7FFFu, 0, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0xFFFFFFFFu},
      // Perpendicular vectors give 0; a negative sum saturates at 0.
      {"dot3 perpendicular", 0x007F7FFFu, 0xFFFF7F7Fu, 0, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0x00000000u},
      {"dot3 opposite", 0x007F7F00u, 0xFF7F7FFFu, 0, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0x00000000u},
      {"modulate", 0xFFFF8040u, 0xFF808080u, 0, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_DIFFUSE,
       kDisable, 0, 0, false, 0xFF804020u},
      {"selectarg1", 0xFF123456u, 0xFFABCDEFu, 0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0xFFABCDEFu},
      {"selectarg2", 0xFF123456u, 0xFFABCDEFu, 0, D3DMTOP_SELECTARG2, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, 0, 0, false, 0xFF123456u},
      {"add saturates", 0xFF90A010u, 0xFF808080u, 0, D3DMTOP_ADD, D3DMTA_TEXTURE, D3DMTA_DIFFUSE,
       kDisable, 0, 0, false, 0xFFFFFF90u},
      // Stage 0 DOT3, stage 1 multiplies in its texture: the demo's bump set-up.
      {"dot3 then modulate", 0x008080FFu, 0xFF8080FFu, 0xFF4080C0u, D3DMTOP_DOTPRODUCT3,
       D3DMTA_TEXTURE, D3DMTA_DIFFUSE, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_CURRENT, true,
       0xFF4080C0u},
      // A disabled stage 1 ends the chain: its texture plays no part.
      {"stage 1 disabled", 0xFFFF8040u, 0xFF808080u, 0xFF000000u, D3DMTOP_MODULATE, D3DMTA_TEXTURE,
       D3DMTA_DIFFUSE, kDisable, D3DMTA_TEXTURE, D3DMTA_CURRENT, true, 0xFF804020u},
      // A disabled stage 0 leaves the diffuse colour.
      {"stage 0 disabled", 0xFF336699u, 0xFF000000u, 0, kDisable, D3DMTA_TEXTURE, D3DMTA_DIFFUSE,
       D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_CURRENT, false, 0xFF336699u},
      // A stage without a texture samples opaque white.
      {"no texture is white", 0xFF336699u, 0, 0, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_DIFFUSE,
       D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_CURRENT, false, 0xFF336699u},
  };
  for (const Case& c : cases) {
    Harness h(8, 8);
    h.Clear(0x5A5A5A5Au);
    TestTexture t0 = Solid(c.tex0), t1 = Solid(c.tex1);
    const bool noTexture0 = std::string(c.name) == "no texture is white";
    h.state.textures[0] = noTexture0 ? nullptr : &t0.view;
    h.state.textures[1] = c.bindTex1 ? &t1.view : nullptr;
    h.SetStage(0, c.op0, c.arg01, c.arg02);
    h.SetStage(1, c.op1, c.arg11, c.arg12);
    h.DrawRect(0, 0, 8, 8, c.diffuse);
    EXPECT_EQ(h.Pixel(3, 3), c.expected) << c.name << " got " << std::hex << h.Pixel(3, 3);
  }
}

// A 2 x 2 texture: red, green / blue, white.
TestTexture TwoByTwo() {
  TestTexture t;
  t.AddLevel(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  return t;
}

// The colour a bilinear filter should give at texel-space position (tx, ty) of the 2 x 2
// texture with wrap addressing.
uint32_t ExpectedBilinear(const TestTexture& t, float tx, float ty) {
  const float fx = tx - 0.5f, fy = ty - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float wx = fx - static_cast<float>(x0), wy = fy - static_cast<float>(y0);
  auto texel = [&](int x, int y) { return t.texels[0][((y & 1) * 2) + (x & 1)]; };
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const float v =
        (1 - wy) * ((1 - wx) * Channel(texel(x0, y0), s) + wx * Channel(texel(x0 + 1, y0), s)) +
        wy * ((1 - wx) * Channel(texel(x0, y0 + 1), s) + wx * Channel(texel(x0 + 1, y0 + 1), s));
    out |= static_cast<uint32_t>(v + 0.5f) << s;
  }
  return out;
}

TEST(Sampling, PointAndLinearOnATwoByTwoTexture) {
  TestTexture t = TwoByTwo();
  for (bool linear : {false, true}) {
    Harness h(8, 8);
    h.Clear(0);
    h.state.textures[0] = &t.view;
    h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    const uint32_t f = linear ? D3DMTEXF_LINEAR : D3DMTEXF_POINT;
    h.SetFilters(0, f, f, D3DMTEXF_NONE);
    h.DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t got = h.Pixel(x, y);
        if (!linear) {
          ASSERT_EQ(got, t.texels[0][(y / 4) * 2 + x / 4]) << x << "," << y;
        } else {
          const uint32_t want = ExpectedBilinear(t, (x + 0.5f) / 4.0f, (y + 0.5f) / 4.0f);
          ASSERT_TRUE(Near(got, want, 2))
              << x << "," << y << std::hex << " got " << got << " want " << want;
        }
      }
    }
  }
}

// Wrap addressing far from the origin: coordinates shifted by whole numbers (beyond
// where their 0.24 fraction fits a 32-bit product, and negative) sample as unshifted.
TEST(Sampling, WrapIgnoresWholeNumbersFarFromTheOrigin) {
  TestTexture t = TwoByTwo();
  for (float shift : {0.0f, 3.0f, -3.0f, 200.0f, -200.0f, 65536.0f, -65536.0f}) {
    Harness h(8, 8);
    h.Clear(0);
    h.state.textures[0] = &t.view;
    h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, D3DMTEXF_NONE);
    const uint32_t white = 0xFFFFFFFFu;
    h.Draw({{0, 0, 0.5f, white, shift, shift},
            {8, 0, 0.5f, white, shift + 1, shift},
            {0, 8, 0.5f, white, shift, shift + 1},
            {8, 8, 0.5f, white, shift + 1, shift + 1}},
           {0, 1, 2, 2, 1, 3});
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        ASSERT_EQ(h.Pixel(x, y), t.texels[0][(y / 4) * 2 + x / 4])
            << shift << ": " << x << "," << y;
      }
    }
  }
}

// A 64 x 64 texture: a black and white checkerboard on level 0, one flat colour per
// smaller level, so the colour drawn tells the level sampled.
const uint32_t kLevelColors[] = {0,           0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

TestTexture MipChecker(uint32_t size = 64) {
  TestTexture t;
  std::vector<uint32_t> level0(size * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x)
      level0[y * size + x] = ((x ^ y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  t.AddLevel(size, size, level0);
  for (uint32_t l = 1; l < 7 && (size >> l) > 0; ++l) {
    const uint32_t s = size >> l;
    t.AddLevel(s, s, std::vector<uint32_t>(s * s, kLevelColors[l]));
  }
  return t;
}

TEST(Sampling, MipLevelFollowsTheMinification) {
  // Power-of-two and other sizes take different sampling paths; both pick the level.
  for (uint32_t side : {64u, 48u}) {
    TestTexture t = MipChecker(side);
    for (uint32_t level = 1; level <= 4; ++level) {
      Harness h(64, 64);
      h.Clear(0);
      h.state.textures[0] = &t.view;
      h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
      h.SetFilters(0, D3DMTEXF_LINEAR, D3DMTEXF_LINEAR, D3DMTEXF_POINT);
      const float size = static_cast<float>(side) / static_cast<float>(1u << level);
      h.DrawRect(0, 0, size, size, 0xFFFFFFFFu);
      EXPECT_EQ(h.Pixel(1, 1), kLevelColors[level]) << side << " " << level;
    }
  }
  TestTexture t = MipChecker();
  // At full size the checkerboard itself shows; without mip filtering it shows minified too.
  for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_NONE}) {
    Harness h(64, 64);
    h.state.textures[0] = &t.view;
    h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, mip);
    h.DrawRect(0, 0, mip == D3DMTEXF_NONE ? 16.0f : 64.0f, mip == D3DMTEXF_NONE ? 16.0f : 64.0f,
               0xFFFFFFFFu);
    const uint32_t a = h.Pixel(2, 2), b = h.Pixel(3, 2);
    EXPECT_TRUE((a == 0xFF000000u || a == 0xFFFFFFFFu) && (b == 0xFF000000u || b == 0xFFFFFFFFu))
        << std::hex << a << " " << b;
    if (mip == D3DMTEXF_POINT) {
      EXPECT_NE(a, b);
    }
  }
  // Linear mip filtering halfway between levels 1 and 2 blends their colours evenly.
  Harness h(64, 64);
  h.state.textures[0] = &t.view;
  h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
  h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, D3DMTEXF_LINEAR);
  const float size = 64.0f / std::sqrt(8.0f);  // level of detail 1.5
  h.DrawRect(0, 0, size, size, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(h.Pixel(2, 2), 0xFF808000u, 6)) << std::hex << h.Pixel(2, 2);
}

// A floor seen in perspective, as a grid of quads: level of detail grows with distance,
// so some triangles keep one level at all corners and others span two.
void DrawFloor(Harness& h) {
  StateMatrix p{};
  p.m[0][0] = 1.0f;
  p.m[1][1] = 1.0f;
  p.m[2][2] = 100.0f / 99.0f;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -100.0f / 99.0f;
  h.state.transforms[2] = p;
  constexpr int kCols = 8, kRows = 16;
  std::vector<Vertex> v;
  std::vector<uint16_t> idx;
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c <= kCols; ++c) {
      const float fu = static_cast<float>(c) / kCols, fv = static_cast<float>(r) / kRows;
      v.push_back({-4 + 8 * fu, -1, 1.5f + 38.5f * fv, 0xFFFFFFFFu, 8 * fu, 60 * fv});
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const uint16_t a = static_cast<uint16_t>(r * (kCols + 1) + c);
      const uint16_t b = static_cast<uint16_t>(a + kCols + 1);
      for (uint16_t k : {a, uint16_t(a + 1), b, b, uint16_t(a + 1), uint16_t(b + 1)})
        idx.push_back(k);
    }
  }
  h.Draw(v, idx);
}

int LevelOf(uint32_t color) {
  for (int l = 1; l < 7; ++l) {
    if (color == kLevelColors[l]) return l;
  }
  return (color == 0xFF000000u || color == 0xFFFFFFFFu) ? 0 : -1;
}

TEST(Sampling, MipLevelRisesWithDistance) {
  TestTexture t = MipChecker();
  Harness h(64, 64);
  h.Clear(0);
  h.state.textures[0] = &t.view;
  h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
  h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, D3DMTEXF_POINT);
  DrawFloor(h);
  // Down the middle column from the horizon to the bottom the level never rises, and
  // the nearest rows show a finer level than the farthest.
  int previous = 99, first = -1, last = -1;
  for (uint32_t y = 34; y < 53; ++y) {  // the floor's near edge is at row 53
    const int level = LevelOf(h.Pixel(32, y));
    ASSERT_GE(level, 0) << y << std::hex << " " << h.Pixel(32, y);
    EXPECT_LE(level, previous) << y;
    previous = level;
    if (first < 0) first = level;
    last = level;
  }
  EXPECT_GT(first, last + 1);
}

TEST(Sampling, PairedStagesSampleLikeOneStage) {
  // Stage 1 reading a texture through the same coordinates, sizes and filters as stage
  // 0 shares stage 0's footprints; its texels must be those it would sample alone.
  TestTexture a = MipChecker(), other = MipChecker();
  for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
    Harness alone(64, 64), paired(64, 64);
    for (Harness* h : {&alone, &paired}) {
      h->Clear(0);
      h->SetFilters(0, D3DMTEXF_LINEAR, D3DMTEXF_LINEAR, mip);
      h->SetFilters(1, D3DMTEXF_LINEAR, D3DMTEXF_LINEAR, mip);
    }
    alone.state.textures[0] = &a.view;
    alone.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    paired.state.textures[0] = &other.view;
    paired.state.textures[1] = &a.view;
    paired.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    paired.SetStage(1, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_CURRENT);
    DrawFloor(alone);
    DrawFloor(paired);
    EXPECT_EQ(alone.Target(), paired.Target()) << mip;
  }
}

TEST(Interpolation, TextureCoordinatesArePerspectiveCorrect) {
  // A quad tilted away from the eye: P(u, v) = (2u - 1, 2v - 1, 2 + 4v), seen through a
  // perspective with a 90-degree field of view. Texel (x, y) holds red x, green y.
  TestTexture t;
  std::vector<uint32_t> texels(256 * 256);
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) texels[y * 256 + x] = 0xFF000000u | x << 16 | y << 8;
  }
  t.AddLevel(256, 256, texels);
  Harness h(64, 64);
  StateMatrix p{};
  p.m[0][0] = 1.0f;
  p.m[1][1] = 1.0f;
  p.m[2][2] = 100.0f / 99.0f;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -100.0f / 99.0f;
  h.state.transforms[2] = p;
  h.state.textures[0] = &t.view;
  h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
  h.Clear(0);
  const uint32_t w = 0xFFFFFFFFu;
  ASSERT_EQ(
      h.Draw({{-1, -1, 2, w, 0, 0}, {1, -1, 2, w, 1, 0}, {-1, 1, 6, w, 0, 1}, {1, 1, 6, w, 1, 1}},
             {0, 1, 2, 2, 1, 3}),
      0);
  int checked = 0;
  for (uint32_t py = 20; py < 60; py += 7) {
    for (uint32_t px = 20; px < 44; px += 5) {
      // Cast the ray through the pixel centre onto the plane y = z / 2 - 2.
      const float nx = (px + 0.5f - 32.0f) / 32.0f, ny = (32.0f - (py + 0.5f)) / 32.0f;
      const float z = -2.0f / (ny - 0.5f);
      const float u = (nx * z + 1.0f) / 2.0f, v = (z - 2.0f) / 4.0f;
      if (u <= 0.01f || u >= 0.99f || v <= 0.01f || v >= 0.99f) continue;
      const uint32_t got = h.Pixel(px, py);
      EXPECT_NEAR(Channel(got, 16), u * 256.0f, 1.5f) << px << "," << py;
      EXPECT_NEAR(Channel(got, 8), v * 256.0f, 1.5f) << px << "," << py;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(Interpolation, DiffuseColorIsPerspectiveCorrect) {
  // Same tilted quad, red running 0 to 255 along v: halfway up the screen is not v = 0.5.
  Harness h(64, 64);
  StateMatrix p{};
  p.m[0][0] = 1.0f;
  p.m[1][1] = 1.0f;
  p.m[2][2] = 100.0f / 99.0f;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -100.0f / 99.0f;
  h.state.transforms[2] = p;
  h.Clear(0);
  const uint32_t lo = 0xFF000000u, hi = 0xFFFF0000u;
  h.Draw({{-1, -1, 2, lo, 0, 0}, {1, -1, 2, lo, 1, 0}, {-1, 1, 6, hi, 0, 1}, {1, 1, 6, hi, 1, 1}},
         {0, 1, 2, 2, 1, 3});
  const uint32_t py = 40;
  const float ny = (32.0f - (py + 0.5f)) / 32.0f;
  const float v = (-2.0f / (ny - 0.5f) - 2.0f) / 4.0f;
  EXPECT_NEAR(Channel(h.Pixel(32, py), 16), v * 255.0f, 1.0f);
}

TEST(Blending, OverlayAddsTheGlyphOverTheScreen) {
  // ONE / INVSRCCOLOR on the display format: black leaves the screen, white covers it,
  // grey lands at s + d (1 - s).
  struct Case {
    uint32_t texel;
    uint32_t expect8;  // expected colour before the 5-6-5 conversion
  };
  const uint16_t screen = 0x4A69;   // r 9, g 19, b 9 of 31, 63, 31
  const uint32_t d8 = 0xFF4A4D4Au;  // the same, widened
  const Case cases[] = {{0xFF000000u, d8}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFF808080u, 0}};
  for (const Case& c : cases) {
    Harness h(16, 16, D3DMFMT_R5G6B5);
    h.Clear(screen);
    TestTexture t = Solid(c.texel);
    h.state.textures[0] = &t.view;
    h.state.renderStates[D3DMRS_ZENABLE] = 0;
    h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
    h.state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_ONE;
    h.state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_INVSRCCOLOR;
    h.SetStage(0, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    h.state.stageStates[0][D3DMTSS_ALPHAOP] = D3DMTOP_DISABLE;
    h.DrawRect(2, 2, 14, 14, 0xFFFFFFFFu);
    if (c.texel == 0xFF000000u) {
      for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(h.Pixel(x, y), screen);
      }
      continue;
    }
    const uint32_t got = h.Pixel(8, 8);
    if (c.texel == 0xFFFFFFFFu) {
      EXPECT_EQ(got, 0xFFFFu);
    } else {
      // 128 + 0x4A * 127 / 255 = 165 red, 128 + 0x4D * 127 / 255 = 166 green.
      EXPECT_EQ(got >> 11, 165u >> 3);
      EXPECT_EQ((got >> 5) & 63u, 166u >> 2);
    }
    EXPECT_EQ(h.Pixel(0, 0), screen);
  }
}

TEST(Blending, SourceAlphaAndAlphaTest) {
  Harness h(8, 8);
  h.Clear(0xFF0000FFu);
  h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
  h.state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_SRCALPHA;
  h.state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_INVSRCALPHA;
  h.DrawRect(0, 0, 8, 8, 0x80FF0000u);
  EXPECT_TRUE(Near(h.Pixel(4, 4), 0xBF80007Fu, 1)) << std::hex << h.Pixel(4, 4);

  // Pixels failing the alpha test leave colour and depth alone.
  Harness g(8, 8);
  g.Clear(0xFF0000FFu);
  g.state.renderStates[D3DMRS_ALPHATESTENABLE] = 1;
  g.state.renderStates[D3DMRS_ALPHAREF] = 0x80;
  g.state.renderStates[D3DMRS_ALPHAFUNC] = D3DMCMP_GREATEREQUAL;
  g.DrawRect(0, 0, 8, 8, 0x7FFF0000u);
  EXPECT_EQ(g.Pixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(g.Depth(4, 4), 0xFFFF);
  g.DrawRect(0, 0, 8, 8, 0x80FF0000u);
  EXPECT_EQ(g.Pixel(4, 4), 0x80FF0000u);
}

}  // namespace
}  // namespace pipeline_test
