// Coverage, fill rule, culling, depth and clipping of the software pipeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/d3dm_pipeline/pipeline_harness.h"

namespace pipeline_test {
namespace {

// How many pixels hold each count (blue channel) after additive drawing.
struct CoverageCounts {
  int zero = 0, one = 0, more = 0;
};

CoverageCounts Count(const Harness& h) {
  CoverageCounts c;
  for (uint32_t y = 0; y < h.height(); ++y) {
    for (uint32_t x = 0; x < h.width(); ++x) {
      const uint32_t n = h.Pixel(x, y) & 255u;
      if (n == 0)
        ++c.zero;
      else if (n == 1)
        ++c.one;
      else
        ++c.more;
    }
  }
  return c;
}

struct RectCase {
  float x0, y0, x1, y1;
  int px0, py0, px1, py1;  // expected pixel rectangle, exclusive end
};

TEST(Coverage, RectanglesCoverExactlyTheirPixels) {
  const RectCase cases[] = {
      {8, 8, 24, 40, 8, 8, 24, 40},                  // integer edges
      {2.5f, 3.5f, 6.5f, 9.5f, 2, 3, 6, 9},          // edges through pixel centres: top-left in
      {2.49f, 3.51f, 6.51f, 9.49f, 2, 4, 7, 9},      // just either side of the centres
      {10.2f, 10.7f, 10.4f, 20.0f, 10, 11, 10, 20},  // thinner than a pixel: nothing
      {-5, -5, 70, 70, 0, 0, 64, 64},                // larger than the target: clipped
      // Runs that end inside a group of four: in the middle of a row and at its end,
      // where the buffer row has no room left for a whole group.
      {1, 1, 4, 3, 1, 1, 4, 3},
      {57, 5, 63, 8, 57, 5, 63, 8},
      {61, 5, 64, 8, 61, 5, 64, 8},
      {62, 62, 64, 64, 62, 62, 64, 64},
  };
  for (const RectCase& c : cases) {
    Harness h(64, 64);
    h.Clear(0);
    h.CountCoverage();
    ASSERT_EQ(h.DrawRect(c.x0, c.y0, c.x1, c.y1, 0xFF000001u), 0);
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const bool inside = static_cast<int>(x) >= c.px0 && static_cast<int>(x) < c.px1 &&
                            static_cast<int>(y) >= c.py0 && static_cast<int>(y) < c.py1;
        ASSERT_EQ(h.Pixel(x, y) & 255u, inside ? 1u : 0u)
            << "rect " << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " at " << x << ","
            << y;
      }
    }
    // The same into a 5-6-5 target with the depth test and write on: colour and depth
    // exactly inside.
    Harness d(64, 64, D3DMFMT_R5G6B5);
    d.Clear(0);
    ASSERT_EQ(d.DrawRect(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu, 0.25f), 0);
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const bool inside = static_cast<int>(x) >= c.px0 && static_cast<int>(x) < c.px1 &&
                            static_cast<int>(y) >= c.py0 && static_cast<int>(y) < c.py1;
        ASSERT_EQ(d.Pixel(x, y), inside ? 0xFFFFu : 0u)
            << "rect " << c.x0 << "," << c.y0 << " at " << x << "," << y;
        ASSERT_EQ(d.Depth(x, y), inside ? 16384 : 0xFFFF)
            << "rect " << c.x0 << "," << c.y0 << " at " << x << "," << y;
      }
    }
  }
}

TEST(Coverage, FanAroundAPointTouchesEveryPixelOnce) {
  // Off-centre hub and rim on irrational angles: many edges pass near pixel centres.
  Harness h(96, 96);
  h.Clear(0);
  h.CountCoverage();
  const float cx = 47.3f, cy = 45.8f;
  const int spokes = 23;
  std::vector<Vertex> v{{cx, cy, 0.5f, 0xFF000001u, 0, 0}};
  for (int i = 0; i < spokes; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / spokes + 0.1f;
    v.push_back({cx + 40.0f * std::cos(a), cy + 37.0f * std::sin(a), 0.5f, 0xFF000001u, 0, 0});
  }
  std::vector<uint16_t> idx;
  for (int i = 0; i < spokes; ++i) {
    idx.push_back(0);
    idx.push_back(static_cast<uint16_t>(1 + i));
    idx.push_back(static_cast<uint16_t>(1 + (i + 1) % spokes));
  }
  ASSERT_EQ(h.Draw(v, idx), 0);
  const CoverageCounts c = Count(h);
  EXPECT_EQ(c.more, 0);
  // As many pixels as the polygon's area, give or take its rim; every pixel inside is drawn.
  double area = 0;
  for (int i = 0; i < spokes; ++i) {
    const Vertex& p = v[1 + i];
    const Vertex& q = v[1 + (i + 1) % spokes];
    area += 0.5 * (static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y);
  }
  EXPECT_NEAR(c.one, area, 40.0);
  for (int dy = -30; dy <= 30; ++dy) {
    for (int dx = -30; dx <= 30; ++dx) {
      if (dx * dx + dy * dy < 30 * 30) {
        ASSERT_EQ(h.Pixel(static_cast<uint32_t>(cx + dx), static_cast<uint32_t>(cy + dy)) & 255u,
                  1u);
      }
    }
  }
}

TEST(Coverage, StripsAndFansShareTheirEdges) {
  // A strip of slanted quads, and a fan over the same points: no pixel twice, none culled.
  const std::vector<Vertex> strip = {
      {3.3f, 5.1f, 0.5f, 0xFF000001u, 0, 0},   {9.7f, 2.2f, 0.5f, 0xFF000001u, 0, 0},
      {6.1f, 30.9f, 0.5f, 0xFF000001u, 0, 0},  {20.4f, 17.5f, 0.5f, 0xFF000001u, 0, 0},
      {25.5f, 40.2f, 0.5f, 0xFF000001u, 0, 0}, {38.8f, 21.3f, 0.5f, 0xFF000001u, 0, 0}};
  for (uint32_t type : {D3DMPT_TRIANGLESTRIP, D3DMPT_TRIANGLEFAN}) {
    Harness h(48, 48);
    h.Clear(0);
    h.CountCoverage();
    h.state.renderStates[D3DMRS_CULLMODE] = D3DMCULL_CCW;  // orientation must survive assembly
    std::vector<uint16_t> idx = {0, 1, 2, 3, 4, 5};
    if (type == D3DMPT_TRIANGLEFAN) idx = {0, 1, 5, 3, 4, 2};  // rim in angular order
    ASSERT_EQ(h.Draw(strip, idx, type), 0);
    const CoverageCounts c = Count(h);
    EXPECT_EQ(c.more, 0) << type;
    EXPECT_GT(c.one, 300) << type;
  }
}

TEST(Culling, EachModeDiscardsOneOrientation) {
  struct Case {
    uint32_t mode;
    bool clockwiseDrawn, counterDrawn;
  };
  const Case cases[] = {
      {D3DMCULL_NONE, true, true}, {D3DMCULL_CW, false, true}, {D3DMCULL_CCW, true, false}};
  for (const Case& c : cases) {
    Harness h(32, 32);
    h.Clear(0);
    h.state.renderStates[D3DMRS_CULLMODE] = c.mode;
    // On screen (y down) 0 -> 1 -> 2 turns clockwise.
    const std::vector<Vertex> v = {{4, 4, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {28, 4, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {4, 28, 0.5f, 0xFFFFFFFFu, 0, 0}};
    h.Draw(v, {0, 1, 2});
    EXPECT_EQ(h.Pixel(8, 8) != 0, c.clockwiseDrawn) << c.mode;
    h.Clear(0);
    h.Draw(v, {0, 2, 1});
    EXPECT_EQ(h.Pixel(8, 8) != 0, c.counterDrawn) << c.mode;
  }
}

TEST(Depth, OrderOfDrawingDoesNotMatter) {
  // Two crossing quads: a near red one and a tilted green one passing through it.
  auto drawScene = [](Harness& h, bool redFirst) {
    h.Clear(0);
    auto red = [&] { h.DrawRect(4, 4, 40, 40, 0xFFFF0000u, 0.4f); };
    auto green = [&] {
      h.Draw({{20, 10, 0.1f, 0xFF00FF00u, 0, 0},
              {60, 10, 0.1f, 0xFF00FF00u, 0, 0},
              {20, 60, 0.9f, 0xFF00FF00u, 0, 0},
              {60, 60, 0.9f, 0xFF00FF00u, 0, 0}},
             {0, 1, 2, 2, 1, 3});
    };
    if (redFirst) {
      red();
      green();
    } else {
      green();
      red();
    }
  };
  Harness a(64, 64), b(64, 64);
  drawScene(a, true);
  drawScene(b, false);
  EXPECT_EQ(a.Target(), b.Target());
  EXPECT_EQ(a.Pixel(30, 12), 0xFF00FF00u);  // green in front near its top
  EXPECT_EQ(a.Pixel(30, 38), 0xFFFF0000u);  // red in front lower down
  EXPECT_EQ(a.Depth(10, 10), static_cast<uint16_t>(0.4f * 65535.0f + 0.5f));
}

TEST(Depth, EnableAndWriteStatesAreObeyed) {
  struct Case {
    uint32_t enable, write;
    uint32_t farColor;    // what a far quad drawn over a near one leaves
    uint16_t depthAfter;  // depth after a far quad on a cleared buffer
  };
  const uint16_t farDepth = static_cast<uint16_t>(0.75f * 65535.0f + 0.5f);
  const Case cases[] = {
      {1, 1, 0xFFFF0000u, farDepth}, {1, 0, 0xFFFF0000u, 0xFFFF}, {0, 1, 0xFF0000FFu, 0xFFFF}};
  for (const Case& c : cases) {
    Harness h(16, 16);
    h.Clear(0);
    h.DrawRect(0, 0, 16, 16, 0xFFFF0000u, 0.25f);  // near, red, with depth on
    h.state.renderStates[D3DMRS_ZENABLE] = c.enable;
    h.state.renderStates[D3DMRS_ZWRITEENABLE] = c.write;
    h.DrawRect(0, 0, 16, 16, 0xFF0000FFu, 0.75f);  // far, blue
    EXPECT_EQ(h.Pixel(5, 5), c.farColor) << c.enable << c.write;
    h.Clear(0);
    h.DrawRect(0, 0, 16, 16, 0xFF0000FFu, 0.75f);
    EXPECT_EQ(h.Depth(5, 5), c.depthAfter) << c.enable << c.write;
  }
}

// A perspective projection looking down +z (left-handed), near 1, far 100.
StateMatrix Perspective(float aspect) {
  StateMatrix p{};
  const float n = 1.0f, f = 100.0f;
  p.m[0][0] = 1.0f / aspect;
  p.m[1][1] = 1.0f;
  p.m[2][2] = f / (f - n);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -n * f / (f - n);
  return p;
}

TEST(Clipping, NearPlaneAndGuardBandKeepTheVisiblePart) {
  Harness h(64, 64);
  h.state.transforms[2] = Perspective(1.0f);
  h.Clear(0);
  h.CountCoverage();
  // A floor-like quad from behind the eye to far away, much wider than the view.
  const uint32_t c = 0xFF000001u;
  const std::vector<Vertex> v = {{-500, -2, -5, c, 0, 0},
                                 {500, -2, -5, c, 0, 0},
                                 {-500, -2, 90, c, 0, 0},
                                 {500, -2, 90, c, 0, 0}};
  ASSERT_EQ(h.Draw(v, {0, 1, 2, 2, 1, 3}), 0);
  const CoverageCounts counts = Count(h);
  EXPECT_EQ(counts.more, 0);
  // Below the horizon (row 32) every pixel of every row down to the bottom is covered.
  for (uint32_t y = 33; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(h.Pixel(x, y) & 255u, 1u) << x << "," << y;
  }
  for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(h.Pixel(x, 20) & 255u, 0u);
}

TEST(Clipping, TriangleWhollyBehindTheEyeDrawsNothing) {
  Harness h(32, 32);
  h.state.transforms[2] = Perspective(1.0f);
  h.Clear(0);
  h.Draw({{-1, -1, -3, 0xFFFFFFFFu, 0, 0},
          {1, -1, -3, 0xFFFFFFFFu, 0, 0},
          {0, 1, -3, 0xFFFFFFFFu, 0, 0}},
         {0, 1, 2});
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(h.Pixel(x, y), 0u);
  }
}

TEST(Draw, FixedAndFloatPositionsGiveTheSamePixels) {
  struct FixedVertex {
    int32_t x, y, z;
    uint32_t diffuse;
    float u, v;
  };
  const float pts[4][2] = {{3.25f, 2.5f}, {40.75f, 6.0f}, {5.5f, 37.125f}, {44.0f, 41.5f}};
  std::vector<Vertex> fv;
  std::vector<FixedVertex> xv;
  const uint32_t colors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int i = 0; i < 4; ++i) {
    fv.push_back({pts[i][0], pts[i][1], 0.5f, colors[i], 0, 0});
    xv.push_back({static_cast<int32_t>(pts[i][0] * 65536), static_cast<int32_t>(pts[i][1] * 65536),
                  32768, colors[i], 0, 0});
  }
  Harness a(48, 48), b(48, 48);
  a.Clear(0);
  b.Clear(0);
  ASSERT_EQ(a.Draw(fv, {0, 1, 2, 2, 1, 3}), 0);
  ASSERT_EQ(b.DrawRaw(xv.data(), static_cast<uint32_t>(xv.size() * sizeof(FixedVertex)),
                      sizeof(FixedVertex), D3DMFVF_XYZ_FIXED | D3DMFVF_DIFFUSE | D3DMFVF_TEX1, 4,
                      {0, 1, 2, 2, 1, 3}),
            0);
  EXPECT_EQ(a.Target(), b.Target());
  EXPECT_NE(a.Pixel(20, 20), 0u);
}

TEST(Draw, BadIndicesAndRangesAreRefusedOrDropped) {
  Harness h(16, 16);
  h.Clear(0);
  const std::vector<Vertex> v = {{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                                 {16, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                                 {0, 16, 0.5f, 0xFFFFFFFFu, 0, 0}};
  // An index past the transformed range drops its triangle, nothing is read out of bounds.
  EXPECT_EQ(h.Draw(v, {0, 1, 7}), 0);
  EXPECT_EQ(h.Pixel(2, 2), 0u);
  // More primitives than indices, or vertices past the buffer: refused.
  EXPECT_EQ(DrawIndexedPrimitives(h.state, D3DMPT_TRIANGLELIST, 0, 0, 3, 0, 2),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(DrawIndexedPrimitives(h.state, D3DMPT_TRIANGLELIST, 0, 0, 4, 0, 1),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(DrawIndexedPrimitives(h.state, D3DMPT_TRIANGLELIST, -1, 0, 3, 0, 1),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(DrawIndexedPrimitives(h.state, D3DMPT_POINTLIST, 0, 0, 3, 0, 1), D3DMERR_INVALIDCALL);
  EXPECT_EQ(h.Pixel(2, 2), 0u);
  // A vertex that is not a finite number drops its triangles, the others still draw.
  const float nan = std::nanf("");
  EXPECT_EQ(h.Draw({{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                    {16, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                    {nan, 16, 0.5f, 0xFFFFFFFFu, 0, 0},
                    {0, 16, std::numeric_limits<float>::infinity(), 0xFFFFFFFFu, 0, 0},
                    {16, 16, 0.5f, 0xFFFFFFFFu, 0, 0}},
                   {0, 1, 2, 0, 1, 3, 1, 4, 0}),
            0);
  EXPECT_EQ(h.Pixel(2, 12), 0u);
  EXPECT_EQ(h.Pixel(14, 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pipeline_test
