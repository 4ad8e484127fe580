// Exact values where the pipeline's stages decide: the level of detail between two
// levels, depth and alpha comparisons at equality, the near plane, the DOT3
// combiner's rounding, filtering at texel centres and every blend factor. Expected
// values come from the geometry and the arithmetic of each stage computed here in
// plain form (double precision, integer rounding), never from the pipeline itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "tests/d3dm_pipeline/pipeline_harness.h"

namespace pipeline_test {
namespace {

int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 255u);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A small integer hash, so that neighbouring texels differ in every channel.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}

// ---- Level of detail -------------------------------------------------------

// Level k of a mip chain is one flat colour: red tells odd from even levels, green
// counts the level, so a blend of two neighbours shows its weight in both.
uint32_t LevelColor(int k) {
  return Argb(255, (k & 1) ? 255 : 0, static_cast<uint32_t>(36 * k), 0);
}

TestTexture FlatLevels(uint32_t size) {
  TestTexture t;
  int k = 0;
  for (uint32_t s = size;; s = s > 1 ? s / 2 : 1, ++k) {
    t.AddLevel(s, s, std::vector<uint32_t>(static_cast<size_t>(s) * s, LevelColor(k)));
    if (s == 1) break;
  }
  return t;
}

// What a mip filter gives at level of detail lod (log2 of texels per pixel).
uint32_t ExpectedAtLod(double lod, int last, bool linearMip) {
  if (lod <= 0) return LevelColor(0);
  if (!linearMip) {
    const int level = static_cast<int>(std::floor(lod + 0.5));
    return LevelColor(level > last ? last : level);
  }
  const int level = static_cast<int>(std::floor(lod));
  if (level >= last) return LevelColor(last);
  const double f = lod - level;
  const uint32_t a = LevelColor(level), b = LevelColor(level + 1);
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const double c = Channel(a, s) * (1.0 - f) + Channel(b, s) * f;
    out |= static_cast<uint32_t>(std::lround(c)) << s;
  }
  return out;
}

bool Near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 32; s += 8) {
    if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
  }
  return true;
}

// The device's logarithm is exact to about 1/200 of a level, so a blend of two levels
// may be a few steps of 255 off the exact one; a level choice never is.
constexpr int kBlendTolerance = 3;

TEST(LevelOfDetail, FlatQuadsBetweenTwoLevels) {
  // Power-of-two and other sizes take different sampling paths.
  for (uint32_t size : {64u, 48u}) {
    TestTexture t = FlatLevels(size);
    const int last = static_cast<int>(t.view.levelCount) - 1;
    for (double lod : {1.4, 1.6, 2.4, 2.6}) {
      for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
        Harness h(32, 32);
        h.Clear(0);
        h.state.textures[0] = &t.view;
        h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
        h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, mip);
        // 32 pixels across span 2^lod texels each.
        const float span = static_cast<float>(32.0 * std::pow(2.0, lod) / size);
        const uint32_t c = 0xFFFFFFFFu;
        h.Draw({{0, 0, 0.5f, c, 0, 0},
                {32, 0, 0.5f, c, span, 0},
                {0, 32, 0.5f, c, 0, span},
                {32, 32, 0.5f, c, span, span}},
               {0, 1, 2, 2, 1, 3});
        const uint32_t expected = ExpectedAtLod(lod, last, mip == D3DMTEXF_LINEAR);
        for (uint32_t y = 0; y < 32; y += 5) {
          for (uint32_t x = 0; x < 32; x += 3) {
            const uint32_t got = h.Pixel(x, y);
            if (mip == D3DMTEXF_POINT) {
              ASSERT_EQ(got, expected) << size << " lod " << lod << " at " << x << "," << y;
            } else {
              ASSERT_TRUE(Near(got, expected, kBlendTolerance))
                  << size << " lod " << lod << std::hex << " got " << got << " want " << expected;
            }
          }
        }
      }
    }
  }
}

// A perspective projection looking down +z (left-handed), near 1, far 100.
StateMatrix Perspective() {
  StateMatrix p{};
  const float n = 1.0f, f = 100.0f;
  p.m[0][0] = 1.0f;
  p.m[1][1] = 1.0f;
  p.m[2][2] = f / (f - n);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -n * f / (f - n);
  return p;
}

// A floor at height kFloorY seen through Perspective() on a square target: from the
// pixel centre back to the floor point and its texture coordinates, in doubles.
constexpr double kFloorY = -1.0, kNearZ = 1.2, kFarZ = 30.0, kHalfWidth = 6.0;
constexpr double kSpanU = 3.0, kSpanV = 6.0;

struct FloorPoint {
  bool onFloor;
  double u, v;
};

FloorPoint FloorAt(double px, double py, double side) {
  const double half = side / 2;
  const double ndcY = (half - py) / half;  // y / z
  if (ndcY >= 0) return {false, 0, 0};
  const double z = kFloorY / ndcY;
  const double x = (px - half) / half * z;
  if (z < kNearZ || z > kFarZ || std::fabs(x) > kHalfWidth) return {false, 0, 0};
  return {true, (x + kHalfWidth) / (2 * kHalfWidth) * kSpanU,
          (z - kNearZ) / (kFarZ - kNearZ) * kSpanV};
}

// log2 of the larger texel footprint of a one-pixel step in x or y.
double FloorLod(double px, double py, double side, double texels) {
  const double d = 1e-3;
  const FloorPoint c = FloorAt(px, py, side);
  const FloorPoint x0 = FloorAt(px - d, py, side), x1 = FloorAt(px + d, py, side);
  const FloorPoint y0 = FloorAt(px, py - d, side), y1 = FloorAt(px, py + d, side);
  (void)c;
  const double ux = (x1.u - x0.u) / (2 * d) * texels, vx = (x1.v - x0.v) / (2 * d) * texels;
  const double uy = (y1.u - y0.u) / (2 * d) * texels, vy = (y1.v - y0.v) / (2 * d) * texels;
  const double rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
  return 0.5 * std::log2(rho2);
}

TEST(LevelOfDetail, TiltedQuadPixelByPixel) {
  constexpr uint32_t kSide = 96;
  for (uint32_t size : {64u, 48u}) {
    TestTexture t = FlatLevels(size);
    const int last = static_cast<int>(t.view.levelCount) - 1;
    for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
      Harness h(kSide, kSide);
      h.Clear(0);
      h.state.transforms[2] = Perspective();
      h.state.textures[0] = &t.view;
      h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
      h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, mip);
      const float y = static_cast<float>(kFloorY), n = static_cast<float>(kNearZ),
                  f = static_cast<float>(kFarZ), w = static_cast<float>(kHalfWidth);
      const float su = static_cast<float>(kSpanU), sv = static_cast<float>(kSpanV);
      const uint32_t c = 0xFFFFFFFFu;
      h.Draw({{-w, y, n, c, 0, 0}, {w, y, n, c, su, 0}, {-w, y, f, c, 0, sv}, {w, y, f, c, su, sv}},
             {0, 1, 2, 2, 1, 3});
      int checked = 0, magnified = 0, deepest = 0;
      for (uint32_t py = 0; py < kSide; ++py) {
        for (uint32_t px = 0; px < kSide; ++px) {
          const double cx = px + 0.5, cy = py + 0.5;
          // Pixels whose neighbourhood leaves the floor have no clean footprint.
          bool inside = true;
          for (double dx : {-1.0, 0.0, 1.0}) {
            for (double dy : {-1.0, 0.0, 1.0})
              inside = inside && FloorAt(cx + dx, cy + dy, kSide).onFloor;
          }
          if (!inside) continue;
          const double lod = FloorLod(cx, cy, kSide, size);
          // Clear of the rounding points of the level choice.
          const double frac = lod - std::floor(lod);
          if (std::fabs(lod) < 0.02) continue;
          if (mip == D3DMTEXF_POINT && std::fabs(frac - 0.5) < 0.02) continue;
          const uint32_t want = ExpectedAtLod(lod, last, mip == D3DMTEXF_LINEAR);
          const uint32_t got = h.Pixel(px, py);
          if (mip == D3DMTEXF_POINT) {
            ASSERT_EQ(got, want) << size << " lod " << lod << " at " << px << "," << py;
          } else {
            ASSERT_TRUE(Near(got, want, kBlendTolerance))
                << size << " lod " << lod << " at " << px << "," << py << std::hex << " got " << got
                << " want " << want;
          }
          ++checked;
          magnified += lod < 0;
          deepest = std::max(deepest, static_cast<int>(lod));
        }
      }
      // The floor spans magnification and several levels.
      EXPECT_GT(checked, 1000);
      EXPECT_GT(magnified, 50);
      EXPECT_GE(deepest, 4);
    }
  }
}

// ---- Depth and alpha comparisons at equality --------------------------------

struct Comparison {
  uint32_t func;
  bool less, equal, greater;  // passes when the new value is below, at, above the old
};
const Comparison kComparisons[] = {
    {D3DMCMP_NEVER, false, false, false},      {D3DMCMP_LESS, true, false, false},
    {D3DMCMP_EQUAL, false, true, false},       {D3DMCMP_LESSEQUAL, true, true, false},
    {D3DMCMP_GREATER, false, false, true},     {D3DMCMP_NOTEQUAL, true, false, true},
    {D3DMCMP_GREATEREQUAL, false, true, true}, {D3DMCMP_ALWAYS, true, true, true},
};

TEST(DepthTest, EveryComparisonAtAndBesideEquality) {
  // z 0.25 stores round(0.25 x 65535) = 16384. The target is 7 wide, and row y draws
  // y + 1 pixels, so every row length from 1 to 7 (none of them, bar 4, a multiple
  // of 4) meets each comparison.
  constexpr uint32_t kSide = 7;
  constexpr uint16_t kValue = 16384;
  for (const Comparison& c : kComparisons) {
    for (int offset : {-1, 0, 1}) {
      const uint16_t stored = static_cast<uint16_t>(kValue - offset);  // value vs stored
      const bool pass = offset < 0 ? c.less : offset == 0 ? c.equal : c.greater;
      Harness h(kSide, kSide);
      h.Clear(0xFF000000u, stored);
      h.state.renderStates[D3DMRS_ZFUNC] = c.func;
      for (uint32_t y = 0; y < kSide; ++y) {
        h.DrawRect(0, static_cast<float>(y), static_cast<float>(y + 1), static_cast<float>(y + 1),
                   0xFFFFFFFFu, 0.25f);
      }
      for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
          const bool drawn = x <= y && pass;
          ASSERT_EQ(h.Pixel(x, y), drawn ? 0xFFFFFFFFu : 0xFF000000u)
              << "func " << c.func << " offset " << offset << " at " << x << "," << y;
          ASSERT_EQ(h.Depth(x, y), drawn ? kValue : stored)
              << "func " << c.func << " offset " << offset << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(AlphaTest, EveryComparisonAtAndBesideTheReference) {
  constexpr uint32_t kRef = 0x80;
  for (const Comparison& c : kComparisons) {
    Harness h(3, 1);
    h.Clear(0);
    h.state.renderStates[D3DMRS_ZENABLE] = 0;
    h.state.renderStates[D3DMRS_ALPHATESTENABLE] = 1;
    h.state.renderStates[D3DMRS_ALPHAREF] = kRef;
    h.state.renderStates[D3DMRS_ALPHAFUNC] = c.func;
    const uint32_t alphas[3] = {kRef - 1, kRef, kRef + 1};
    for (uint32_t x = 0; x < 3; ++x) {
      h.DrawRect(static_cast<float>(x), 0, static_cast<float>(x + 1), 1,
                 alphas[x] << 24 | 0x00FFFFFFu);
    }
    const bool pass[3] = {c.less, c.equal, c.greater};
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(h.Pixel(x, 0), pass[x] ? (alphas[x] << 24 | 0x00FFFFFFu) : 0u)
          << "func " << c.func << " alpha " << alphas[x];
    }
  }
}

// ---- Near plane ---------------------------------------------------------------

TEST(NearPlane, NothingBetweenTheEyeAndTheNearPlaneIsDrawn) {
  // Small triangles facing the eye at distances around the near plane (1.0).
  struct Case {
    float z;
    bool drawn;
  };
  for (const Case& c :
       {Case{0.5f, false}, Case{0.999f, false}, Case{1.001f, true}, Case{2.0f, true}}) {
    Harness h(32, 32);
    h.state.transforms[2] = Perspective();
    h.Clear(0);
    const float s = 0.2f * c.z;  // the same size on screen at every distance
    h.Draw({{-s, -s, c.z, 0xFFFFFFFFu, 0, 0},
            {s, -s, c.z, 0xFFFFFFFFu, 0, 0},
            {0, s, c.z, 0xFFFFFFFFu, 0, 0}},
           {0, 1, 2});
    EXPECT_EQ(h.Pixel(16, 16), c.drawn ? 0xFFFFFFFFu : 0u) << c.z;
    int count = 0;
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) count += h.Pixel(x, y) != 0;
    }
    if (!c.drawn) {
      EXPECT_EQ(count, 0) << c.z;
    }
  }

  // A floor 0.5 below the eye from distance 0.5 to 10. On a 64-pixel target a floor
  // point at distance z lies on row 32 + 16 / z, so the near plane (z = 1) is the line
  // y = 48 and the far edge is y = 33.6: rows 34 to 47 are floor, row 48 on is not.
  Harness h(64, 64);
  h.state.transforms[2] = Perspective();
  h.Clear(0);
  const uint32_t c = 0xFFFFFFFFu;
  h.Draw({{-40, -0.5f, 0.5f, c, 0, 0},
          {40, -0.5f, 0.5f, c, 0, 0},
          {-40, -0.5f, 10, c, 0, 0},
          {40, -0.5f, 10, c, 0, 0}},
         {0, 1, 2, 2, 1, 3});
  for (uint32_t y = 0; y < 64; ++y) {
    const bool floor = y >= 34 && y <= 47;
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(h.Pixel(x, y), floor ? c : 0u) << x << "," << y;
  }
}

// ---- DOT3 -----------------------------------------------------------------------

// The dot product of two colours read as vectors in [-1, 1] (2c / 255 - 1 per
// channel), scaled back to 255, rounded to nearest and saturated to 0..255.
uint32_t Dot3Reference(uint32_t a, uint32_t b) {
  double dot = 0;
  for (int s = 0; s <= 16; s += 8) {
    dot += (2.0 * Channel(a, s) / 255.0 - 1.0) * (2.0 * Channel(b, s) / 255.0 - 1.0);
  }
  const long v = std::lround(dot * 255.0);
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

TEST(Dot3, EveryRedPairAgainstThePlainFormula) {
  // Texel (x, y) of the first texture has red x, of the second red y: the 256 x 256
  // target holds every pair of red values once; green and blue vary with both, so
  // the sums cover both saturations and everything between.
  constexpr uint32_t kSide = 256;
  std::vector<uint32_t> a(kSide * kSide), b(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t h = Hash(y * kSide + x);
      a[y * kSide + x] = Argb(h >> 24, x, (x * 7 + y * 3) & 255u, h & 255u);
      b[y * kSide + x] = Argb(255, y, (h >> 8) & 255u, (x + y * 5) & 255u);
    }
  }
  TestTexture ta, tb;
  ta.AddLevel(kSide, kSide, a);
  tb.AddLevel(kSide, kSide, b);
  Harness h(kSide, kSide);
  h.Clear(0);
  h.state.textures[0] = &ta.view;
  h.state.textures[1] = &tb.view;
  h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
  h.SetStage(1, D3DMTOP_DOTPRODUCT3, D3DMTA_TEXTURE, D3DMTA_CURRENT);
  h.DrawRect(0, 0, kSide, kSide, 0xFFFFFFFFu);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t d = Dot3Reference(a[y * kSide + x], b[y * kSide + x]);
      // The result fills every channel, alpha included.
      ASSERT_EQ(h.Pixel(x, y), d * 0x01010101u)
          << x << "," << y << std::hex << " " << a[y * kSide + x] << " . " << b[y * kSide + x];
    }
  }
}

// ---- Filtering at texel centres ---------------------------------------------------

TestTexture NoiseLevels(uint32_t size, uint32_t seed) {
  TestTexture t;
  for (uint32_t s = size, k = 0;; s = s > 1 ? s / 2 : 1, ++k) {
    std::vector<uint32_t> texels(static_cast<size_t>(s) * s);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = Hash(seed + k * 100003u + i);
    t.AddLevel(s, s, texels);
    if (s == 1) break;
  }
  return t;
}

TEST(Filtering, BilinearAndTrilinearAtTexelCentresReturnTheTexels) {
  struct Case {
    uint32_t mip;
    uint32_t level;  // the pixel grid matches this level's texel grid
  };
  const Case cases[] = {{D3DMTEXF_NONE, 0},  {D3DMTEXF_POINT, 0},  {D3DMTEXF_LINEAR, 0},
                        {D3DMTEXF_POINT, 1}, {D3DMTEXF_LINEAR, 1}, {D3DMTEXF_LINEAR, 2},
                        {D3DMTEXF_POINT, 2}};
  for (uint32_t size : {32u, 24u}) {
    TestTexture a = NoiseLevels(size, 1), b = NoiseLevels(size, 7);
    for (const Case& c : cases) {
      for (bool paired : {false, true}) {
        const uint32_t side = size >> c.level;
        Harness h(side, side);
        h.Clear(0);
        h.state.textures[0] = &a.view;
        h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
        h.state.stageStates[0][D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
        h.SetFilters(0, D3DMTEXF_LINEAR, D3DMTEXF_LINEAR, c.mip);
        if (paired) {
          // Stage 1 reads a second texture of the same shape through the same
          // coordinates: the two share their footprints.
          h.state.textures[1] = &b.view;
          h.SetStage(1, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_CURRENT);
          h.SetFilters(1, D3DMTEXF_LINEAR, D3DMTEXF_LINEAR, c.mip);
        }
        h.DrawRect(0, 0, static_cast<float>(side), static_cast<float>(side), 0xFFFFFFFFu);
        const std::vector<uint32_t>& ta = a.texels[c.level];
        const std::vector<uint32_t>& tb = b.texels[c.level];
        for (uint32_t y = 0; y < side; ++y) {
          for (uint32_t x = 0; x < side; ++x) {
            const size_t i = static_cast<size_t>(y) * side + x;
            const uint32_t want = paired ? (ta[i] & 0xFF000000u) | (tb[i] & 0x00FFFFFFu) : ta[i];
            ASSERT_EQ(h.Pixel(x, y), want) << size << " mip " << c.mip << " level " << c.level
                                           << " paired " << paired << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// ---- Blending ---------------------------------------------------------------------

// One 8-bit product c x f / 255, rounded to nearest.
uint32_t Scale(uint32_t c, uint32_t f) {
  return (2 * c * f + 255) / 510;
}

// Each factor per channel (alpha in the top byte) from the source and destination.
using Factor = std::function<uint32_t(uint32_t src, uint32_t dst, int shift)>;

uint32_t Blend(uint32_t s, uint32_t d, const Factor& fs, const Factor& fd) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = Scale(static_cast<uint32_t>(Channel(s, shift)), fs(s, d, shift)) +
                       Scale(static_cast<uint32_t>(Channel(d, shift)), fd(s, d, shift));
    out |= (v > 255 ? 255 : v) << shift;
  }
  return out;
}

TEST(Blending, EveryFactorAsSourceAndAsDestination) {
  auto ch = [](uint32_t c, int shift) { return static_cast<uint32_t>(Channel(c, shift)); };
  struct Named {
    uint32_t blend;
    Factor f;
  };
  const Named factors[] = {
      {D3DMBLEND_ZERO, [](uint32_t, uint32_t, int) { return 0u; }},
      {D3DMBLEND_ONE, [](uint32_t, uint32_t, int) { return 255u; }},
      {D3DMBLEND_SRCCOLOR, [&](uint32_t s, uint32_t, int k) { return ch(s, k); }},
      {D3DMBLEND_INVSRCCOLOR, [&](uint32_t s, uint32_t, int k) { return 255 - ch(s, k); }},
      {D3DMBLEND_SRCALPHA, [&](uint32_t s, uint32_t, int) { return ch(s, 24); }},
      {D3DMBLEND_INVSRCALPHA, [&](uint32_t s, uint32_t, int) { return 255 - ch(s, 24); }},
      {D3DMBLEND_DESTALPHA, [&](uint32_t, uint32_t d, int) { return ch(d, 24); }},
      {D3DMBLEND_INVDESTALPHA, [&](uint32_t, uint32_t d, int) { return 255 - ch(d, 24); }},
      {D3DMBLEND_DESTCOLOR, [&](uint32_t, uint32_t d, int k) { return ch(d, k); }},
      {D3DMBLEND_INVDESTCOLOR, [&](uint32_t, uint32_t d, int k) { return 255 - ch(d, k); }},
      // min(source alpha, 1 - destination alpha) on colour, 1 on alpha.
      {D3DMBLEND_SRCALPHASAT,
       [&](uint32_t s, uint32_t d, int k) {
         return k == 24 ? 255u : std::min(ch(s, 24), 255 - ch(d, 24));
       }},
  };
  // Every channel of either colour differs from every other, and from its inverse.
  const uint32_t src = 0x60C83C91u, dst = 0xB428E65Au;
  for (const Named& f : factors) {
    for (bool asSource : {true, false}) {
      Harness h(4, 4);
      h.Clear(dst);
      h.state.renderStates[D3DMRS_ZENABLE] = 0;
      h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
      h.state.renderStates[D3DMRS_SRCBLEND] = asSource ? f.blend : D3DMBLEND_ZERO;
      h.state.renderStates[D3DMRS_DESTBLEND] = asSource ? D3DMBLEND_ZERO : f.blend;
      h.DrawRect(0, 0, 4, 4, src);
      const Factor& zero = factors[0].f;
      const uint32_t want = asSource ? Blend(src, dst, f.f, zero) : Blend(src, dst, zero, f.f);
      EXPECT_EQ(h.Pixel(1, 1), want) << "factor " << f.blend << (asSource ? " source" : " dest")
                                     << std::hex << " got " << h.Pixel(1, 1);
    }
  }
  // Both terms together saturate per channel.
  Harness h(4, 4);
  h.Clear(dst);
  h.state.renderStates[D3DMRS_ZENABLE] = 0;
  h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
  h.state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_ONE;
  h.state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_DESTCOLOR;
  h.DrawRect(0, 0, 4, 4, src);
  EXPECT_EQ(h.Pixel(2, 2), Blend(src, dst, factors[1].f, factors[8].f))
      << std::hex << h.Pixel(2, 2);
}

TEST(Blending, ProductsRoundToNearestForEveryPairOfBytes) {
  // A first draw lays destination (x, y) down; a second multiplies it by a source
  // texel with red y and green x, so each channel meets every pair of bytes.
  constexpr uint32_t kSide = 256;
  std::vector<uint32_t> dst(kSide * kSide), src(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      dst[y * kSide + x] = Argb(y, x, y, x ^ y);
      src[y * kSide + x] = Argb(x, y, x, Hash(y * kSide + x) & 255u);
    }
  }
  TestTexture td, ts;
  td.AddLevel(kSide, kSide, dst);
  ts.AddLevel(kSide, kSide, src);
  Harness h(kSide, kSide);
  h.state.renderStates[D3DMRS_ZENABLE] = 0;
  h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
  h.state.stageStates[0][D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
  h.state.textures[0] = &td.view;
  h.DrawRect(0, 0, kSide, kSide, 0xFFFFFFFFu);
  h.state.textures[0] = &ts.view;
  h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
  h.state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_DESTCOLOR;
  h.state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_ZERO;
  h.DrawRect(0, 0, kSide, kSide, 0xFFFFFFFFu);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t s = src[y * kSide + x], d = dst[y * kSide + x];
      uint32_t want = 0;
      for (int k = 0; k < 32; k += 8) {
        want |= Scale(static_cast<uint32_t>(Channel(s, k)), static_cast<uint32_t>(Channel(d, k)))
                << k;
      }
      ASSERT_EQ(h.Pixel(x, y), want) << x << "," << y << std::hex << " " << s << " x " << d;
    }
  }
}

}  // namespace
}  // namespace pipeline_test
