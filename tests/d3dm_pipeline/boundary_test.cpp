// Exact values where the pipeline's stages decide: the level of detail between two
// levels, depth and alpha comparisons at equality, the near plane, the DOT3
// combiner's rounding, filtering at texel centres and every blend factor. Expected
// values come from the geometry and the arithmetic of each stage computed here in
// plain form (double precision, integer rounding), never from the pipeline itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/d3dm/pipeline/wide_lanes.h"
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

// Every test runs on the four-wide passes and, where the processor has them, on the
// eight-wide ones: both must give these values.
class LaneWidth : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (pipeline::UseWideLanes(GetParam()) != GetParam())
      GTEST_SKIP() << "no eight-wide lanes here";
  }
  void TearDown() override { pipeline::UseWideLanes(true); }
};
std::string LaneName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "EightWide" : "FourWide";
}
using LevelOfDetail = LaneWidth;
using DepthTest = LaneWidth;
using AlphaTest = LaneWidth;
using NearPlane = LaneWidth;
using Dot3 = LaneWidth;
using Filtering = LaneWidth;
using Blending = LaneWidth;

// ---- Level of detail -------------------------------------------------------

// Level k of a mip chain is one flat colour: red tells odd from even levels, green
// counts the level, so a blend of two neighbours shows its weight in both.
uint32_t LevelColor(int k) {
  return Argb(255, (k & 1) ? 255 : 0, static_cast<uint32_t>(36 * k), 0);
}

TestTexture FlatLevels(uint32_t width, uint32_t height) {
  TestTexture t;
  for (uint32_t w = width, h = height, k = 0;; ++k) {
    t.AddLevel(w, h,
               std::vector<uint32_t>(static_cast<size_t>(w) * h, LevelColor(static_cast<int>(k))));
    if (w == 1 && h == 1) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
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

TEST_P(LevelOfDetail, FlatQuadsBetweenTwoLevels) {
  // Either side of the points where the nearest level changes (1.4 and 1.6, 2.4 and
  // 2.6), and on them: with the texture turned by 45 degrees a pixel step spans a and
  // a texels in u and v, whose squared footprint 2 a^2 is a power of two for lods
  // 0.5, 1.5 and 2.5, so those come out exact and round up.
  struct Case {
    double lod;
    bool turned;
  };
  const Case cases[] = {{1.4, false}, {1.6, false}, {2.4, false}, {2.6, false},
                        {0.5, true},  {1.5, true},  {2.5, true}};
  // Power-of-two and other sizes take different sampling paths.
  for (uint32_t size : {64u, 48u}) {
    TestTexture t = FlatLevels(size, size);
    const int last = static_cast<int>(t.view.levelCount) - 1;
    for (const Case& c : cases) {
      for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
        Harness h(32, 32);
        h.Clear(0);
        h.state.textures[0] = &t.view;
        h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
        h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, mip);
        // 32 pixels across span 2^lod texels each, or 2^lod / sqrt(2) in u and in v.
        const double texels =
            c.turned ? std::pow(2.0, c.lod) / std::sqrt(2.0) : std::pow(2.0, c.lod);
        const float s = static_cast<float>(32.0 * texels / size);
        const uint32_t white = 0xFFFFFFFFu;
        if (c.turned) {
          h.Draw({{0, 0, 0.5f, white, 0, 0},
                  {32, 0, 0.5f, white, s, -s},
                  {0, 32, 0.5f, white, s, s},
                  {32, 32, 0.5f, white, 2 * s, 0}},
                 {0, 1, 2, 2, 1, 3});
        } else {
          h.Draw({{0, 0, 0.5f, white, 0, 0},
                  {32, 0, 0.5f, white, s, 0},
                  {0, 32, 0.5f, white, 0, s},
                  {32, 32, 0.5f, white, s, s}},
                 {0, 1, 2, 2, 1, 3});
        }
        const uint32_t expected = ExpectedAtLod(c.lod, last, mip == D3DMTEXF_LINEAR);
        // An exact lod blends by exactly one half; the rounding of 127.5 may go either way.
        const int tolerance = c.turned ? 1 : kBlendTolerance;
        for (uint32_t y = 0; y < 32; y += 5) {
          for (uint32_t x = 0; x < 32; x += 3) {
            const uint32_t got = h.Pixel(x, y);
            if (mip == D3DMTEXF_POINT) {
              ASSERT_EQ(got, expected) << size << " lod " << c.lod << " at " << x << "," << y;
            } else {
              ASSERT_TRUE(Near(got, expected, tolerance))
                  << size << " lod " << c.lod << std::hex << " got " << got << " want " << expected;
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

// Quads in perspective whose depth changes both across and down the screen: corner
// O and edges E1 (texture u from 0 to spanU) and E2 (v from 0 to spanV), the spans
// given for a texture 64 texels wide. Through Perspective() on a square target a pixel
// centre is the ray (x, y, 1) z with x and y its normalised position; where the ray
// meets the quad gives its coordinates.
struct Quad {
  const char* what;
  double o[3], e1[3], e2[3];
  double spanU, spanV;
  int minChecked, minMagnified, minDeepest;
};
const Quad kQuads[] = {
    // From magnification at its near edge to the fifth level far away.
    {"receding", {-3.0, -1.0, 1.2}, {6.0, -0.4, 2.5}, {1.5, 0.6, 24.0}, 1.5, 5.0, 1000, 50, 4},
    // Nearly facing the eye, its level of detail within 1.40 to 1.55: thousands of
    // pixels beside the point where the nearest level turns from 1 to 2.
    {"facing", {-1.6, -1.6, 2.0}, {3.2, 0.0, 0.1}, {0.0, 3.2, 0.05}, 3.2, 6.4, 3000, 0, 1},
};

struct QuadPoint {
  bool inside;
  double u, v;
};

QuadPoint QuadAt(const Quad& q, double scale, double px, double py, double side) {
  const double half = side / 2;
  const double d[3] = {(px - half) / half, (half - py) / half, 1.0};
  // O + a E1 + b E2 = t d, by Cramer's rule on the columns E1, E2, -d.
  auto det = [](const double* c0, const double* c1, const double* c2) {
    return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
           c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
  };
  const double nd[3] = {-d[0], -d[1], -d[2]};
  const double rhs[3] = {-q.o[0], -q.o[1], -q.o[2]};
  const double D = det(q.e1, q.e2, nd);
  const double a = det(rhs, q.e2, nd) / D, b = det(q.e1, rhs, nd) / D;
  if (a < 0 || a > 1 || b < 0 || b > 1) return {false, 0, 0};
  return {true, a * q.spanU * scale, b * q.spanV * scale};
}

// log2 of the larger texel footprint of a one-pixel step in x or y, by central
// differences of the exact mapping.
double QuadLod(const Quad& q, double scale, double px, double py, double side, double width,
               double height) {
  const double d = 1e-3;
  const QuadPoint x0 = QuadAt(q, scale, px - d, py, side), x1 = QuadAt(q, scale, px + d, py, side);
  const QuadPoint y0 = QuadAt(q, scale, px, py - d, side), y1 = QuadAt(q, scale, px, py + d, side);
  const double ux = (x1.u - x0.u) / (2 * d) * width, vx = (x1.v - x0.v) / (2 * d) * height;
  const double uy = (y1.u - y0.u) / (2 * d) * width, vy = (y1.v - y0.v) / (2 * d) * height;
  const double rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
  return 0.5 * std::log2(rho2);
}

TEST_P(LevelOfDetail, TiltedQuadsPixelByPixel) {
  constexpr uint32_t kSide = 96;
  for (const Quad& q : kQuads) {
    // Textures twice as wide as high: width and height enter the footprint apart.
    for (uint32_t width : {64u, 48u}) {
      const uint32_t height = width / 2;
      const double scale = 64.0 / width;  // the same footprints on both sizes
      TestTexture t = FlatLevels(width, height);
      const int last = static_cast<int>(t.view.levelCount) - 1;
      for (uint32_t mip : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
        SCOPED_TRACE(std::string(q.what) + " " + std::to_string(width) + " mip " +
                     std::to_string(mip));
        Harness h(kSide, kSide);
        h.Clear(0);
        h.state.transforms[2] = Perspective();
        h.state.textures[0] = &t.view;
        h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
        h.SetFilters(0, D3DMTEXF_POINT, D3DMTEXF_POINT, mip);
        auto corner = [&](double a, double b) {
          return Vertex{static_cast<float>(q.o[0] + a * q.e1[0] + b * q.e2[0]),
                        static_cast<float>(q.o[1] + a * q.e1[1] + b * q.e2[1]),
                        static_cast<float>(q.o[2] + a * q.e1[2] + b * q.e2[2]),
                        0xFFFFFFFFu,
                        static_cast<float>(a * q.spanU * scale),
                        static_cast<float>(b * q.spanV * scale)};
        };
        h.Draw({corner(0, 0), corner(1, 0), corner(0, 1), corner(1, 1)}, {0, 1, 2, 2, 1, 3});
        int checked = 0, magnified = 0, deepest = 0;
        for (uint32_t py = 0; py < kSide; ++py) {
          for (uint32_t px = 0; px < kSide; ++px) {
            const double cx = px + 0.5, cy = py + 0.5;
            // Pixels whose neighbourhood leaves the quad have no clean footprint.
            bool inside = true;
            for (double dx : {-1.0, 0.0, 1.0}) {
              for (double dy : {-1.0, 0.0, 1.0}) {
                inside = inside && QuadAt(q, scale, cx + dx, cy + dy, kSide).inside;
              }
            }
            if (!inside) continue;
            const double lod = QuadLod(q, scale, cx, cy, kSide, width, height);
            // The device's logarithm is exact where the squared footprint is a power of
            // two, so it changes level exactly where the true level of detail crosses
            // k + 0.5; only a hair either side (float rounding) is left out.
            const double frac = lod - std::floor(lod);
            if (std::fabs(lod) < 1e-3) continue;
            if (mip == D3DMTEXF_POINT && std::fabs(frac - 0.5) < 1e-4) continue;
            const uint32_t want = ExpectedAtLod(lod, last, mip == D3DMTEXF_LINEAR);
            const uint32_t got = h.Pixel(px, py);
            if (mip == D3DMTEXF_POINT) {
              ASSERT_EQ(got, want) << "lod " << lod << " at " << px << "," << py;
            } else {
              ASSERT_TRUE(Near(got, want, kBlendTolerance))
                  << "lod " << lod << " at " << px << "," << py << std::hex << " got " << got
                  << " want " << want;
            }
            ++checked;
            magnified += lod < 0;
            deepest = std::max(deepest, static_cast<int>(lod));
          }
        }
        EXPECT_GT(checked, q.minChecked);
        EXPECT_GE(magnified, q.minMagnified);
        EXPECT_GE(deepest, q.minDeepest);
      }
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

TEST_P(DepthTest, EveryComparisonAtAndBesideEquality) {
  // z 0.25 stores round(0.25 x 65535) = 16384. The target is 19 wide, and row y draws
  // y + 1 pixels, so every row length from 1 to 19 meets each comparison: whole and
  // partial groups of four and of eight, and rows that end at the buffer's edge.
  constexpr uint32_t kSide = 19;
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

TEST_P(AlphaTest, EveryComparisonAtAndBesideTheReference) {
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

TEST_P(NearPlane, NothingBetweenTheEyeAndTheNearPlaneIsDrawn) {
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

TEST_P(Dot3, EveryRedPairAgainstThePlainFormula) {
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

TEST_P(Filtering, BilinearAndTrilinearAtTexelCentresReturnTheTexels) {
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

// A texel-space position (tx, ty) of a level under point and bilinear filtering with
// wrap addressing: the texel it falls in, or the four around it weighted by distance.
uint32_t PointAt(const std::vector<uint32_t>& t, uint32_t size, double tx, double ty) {
  const uint32_t x = static_cast<uint32_t>(std::floor(tx)) % size;
  const uint32_t y = static_cast<uint32_t>(std::floor(ty)) % size;
  return t[y * size + x];
}

uint32_t BilinearAt(const std::vector<uint32_t>& t, uint32_t size, double tx, double ty) {
  const double fx = tx - 0.5, fy = ty - 0.5;
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  const double wx = fx - x0, wy = fy - y0;
  auto at = [&](double x, double y) {
    const uint32_t xi = static_cast<uint32_t>(static_cast<int64_t>(x + size) % size);
    const uint32_t yi = static_cast<uint32_t>(static_cast<int64_t>(y + size) % size);
    return t[yi * size + xi];
  };
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const double top = Channel(at(x0, y0), s) * (1 - wx) + Channel(at(x0 + 1, y0), s) * wx;
    const double bottom =
        Channel(at(x0, y0 + 1), s) * (1 - wx) + Channel(at(x0 + 1, y0 + 1), s) * wx;
    out |= static_cast<uint32_t>(std::lround(top * (1 - wy) + bottom * wy)) << s;
  }
  return out;
}

TEST_P(Filtering, MagnificationFilterUpToLevelOfDetailZeroAndMinificationPast) {
  // Pixel centres a quarter texel past the texel centres, where point and bilinear
  // filtering differ. One texel a pixel is level of detail 0, still magnification; a
  // step of 2^0.1 texels is minification on level 0 (the nearest level, and with
  // linear mip filtering a blend with level 1 by 0.1, which the wide check covers).
  for (uint32_t size : {16u, 12u}) {
    TestTexture t = NoiseLevels(size, 3);
    for (double lod : {0.0, 0.1}) {
      const double step = std::pow(2.0, lod);
      for (uint32_t mag : {D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
        const uint32_t min = mag == D3DMTEXF_POINT ? D3DMTEXF_LINEAR : D3DMTEXF_POINT;
        for (uint32_t mip : {D3DMTEXF_NONE, D3DMTEXF_POINT, D3DMTEXF_LINEAR}) {
          if (lod > 0 && mip == D3DMTEXF_LINEAR) continue;
          Harness h(size, size);
          h.Clear(0);
          h.state.textures[0] = &t.view;
          h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
          h.state.stageStates[0][D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
          h.SetFilters(0, mag, min, mip);
          const float s = static_cast<float>(size);
          const float u0 = static_cast<float>((0.75 - 0.5 * step) / size);
          const float u1 = static_cast<float>(u0 + step);
          h.Draw({{0, 0, 0.5f, 0xFFFFFFFFu, u0, u0},
                  {s, 0, 0.5f, 0xFFFFFFFFu, u1, u0},
                  {0, s, 0.5f, 0xFFFFFFFFu, u0, u1},
                  {s, s, 0.5f, 0xFFFFFFFFu, u1, u1}},
                 {0, 1, 2, 2, 1, 3});
          const bool linear = (lod <= 0 ? mag : min) == D3DMTEXF_LINEAR;
          for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
              const double tx = 0.75 + x * step, ty = 0.75 + y * step;
              // Point filtering right at a texel edge could fall either way.
              if (!linear && (std::fabs(tx - std::round(tx)) < 0.01 ||
                              std::fabs(ty - std::round(ty)) < 0.01)) {
                continue;
              }
              const uint32_t want = linear ? BilinearAt(t.texels[0], size, tx, ty)
                                           : PointAt(t.texels[0], size, tx, ty);
              ASSERT_TRUE(Near(h.Pixel(x, y), want, linear ? 2 : 0))
                  << size << " lod " << lod << " mag " << mag << " mip " << mip << " at " << x
                  << "," << y << std::hex << " got " << h.Pixel(x, y) << " want " << want;
            }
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

TEST_P(Blending, EveryFactorAsSourceAndAsDestination) {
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

TEST_P(Blending, ProductsRoundToNearestForEveryPairOfBytes) {
  // Texel (x, y) of one texture has red x and green y, of the other red y and green x,
  // so each channel meets every pair of bytes. They are multiplied twice: by the
  // blend (the first laid down, the second blended on with the destination colour as
  // its factor) and by the texture stages (the second modulating the first).
  constexpr uint32_t kSide = 256;
  std::vector<uint32_t> first(kSide * kSide), second(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      first[y * kSide + x] = Argb(y, x, y, x ^ y);
      second[y * kSide + x] = Argb(x, y, x, Hash(y * kSide + x) & 255u);
    }
  }
  TestTexture ta, tb;
  ta.AddLevel(kSide, kSide, first);
  tb.AddLevel(kSide, kSide, second);
  for (bool stages : {false, true}) {
    Harness h(kSide, kSide);
    h.state.renderStates[D3DMRS_ZENABLE] = 0;
    h.SetStage(0, D3DMTOP_SELECTARG1, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
    h.state.stageStates[0][D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
    h.state.textures[0] = &ta.view;
    if (stages) {
      h.state.textures[1] = &tb.view;
      h.SetStage(1, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_CURRENT);
      uint32_t* ts = h.state.stageStates[1];
      ts[D3DMTSS_ALPHAOP] = D3DMTOP_MODULATE;
      ts[D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
      ts[D3DMTSS_ALPHAARG2] = D3DMTA_CURRENT;
    } else {
      h.DrawRect(0, 0, kSide, kSide, 0xFFFFFFFFu);
      h.state.textures[0] = &tb.view;
      h.state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
      h.state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_DESTCOLOR;
      h.state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_ZERO;
    }
    h.DrawRect(0, 0, kSide, kSide, 0xFFFFFFFFu);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t a = first[y * kSide + x], b = second[y * kSide + x];
        uint32_t want = 0;
        for (int k = 0; k < 32; k += 8) {
          want |= Scale(static_cast<uint32_t>(Channel(a, k)), static_cast<uint32_t>(Channel(b, k)))
                  << k;
        }
        ASSERT_EQ(h.Pixel(x, y), want) << (stages ? "modulate " : "blend ") << x << "," << y
                                       << std::hex << " " << a << " x " << b;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, LevelOfDetail, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, DepthTest, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, AlphaTest, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, NearPlane, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, Dot3, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, Filtering, ::testing::Bool(), LaneName);
INSTANTIATE_TEST_SUITE_P(Lanes, Blending, ::testing::Bool(), LaneName);

}  // namespace
}  // namespace pipeline_test
