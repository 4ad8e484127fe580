// The eight-wide passes (interpolation, depth test, bilinear sampling, combiner, 5-6-5
// write) against the four-wide ones: the same random triangles, drawn once with each,
// must give the same pixels and depths, with and without perspective, with one colour
// or many, nearest and blended mip levels (the per-pixel level of detail), one
// coordinate set or two, two stages sampling through one footprint, every depth
// compare, 32-bit and 5-6-5 targets, and coordinates far outside the texture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/d3dm/pipeline/wide_lanes.h"
#include "tests/d3dm_pipeline/pipeline_harness.h"

namespace {

using namespace pipeline_test;

struct TwoSetVertex {
  float x, y, z;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};
constexpr uint32_t kTwoSetFvf = D3DMFVF_XYZ_FLOAT | D3DMFVF_DIFFUSE | D3DMFVF_TEX2;

TestTexture RandomChain(std::mt19937& random, uint32_t size) {
  TestTexture t;
  for (uint32_t s = size; s >= 1; s /= 2) {
    std::vector<uint32_t> texels(size_t{s} * s);
    for (uint32_t& texel : texels) texel = static_cast<uint32_t>(random());
    t.AddLevel(s, s, texels);
  }
  return t;
}

struct Case {
  const char* name;
  bool perspective, oneColor, twoSets;
  uint32_t mip;
  float coordinateRange;  // coordinates drawn from [-range, range]
  bool paired;            // both stages: same filters, same coordinates, same-sized textures
};

TEST(WideLanes, SamePixelsAsFourWide) {
  if (!pipeline::UseWideLanes(true)) GTEST_SKIP() << "no eight-wide lanes here";
  const Case cases[] = {
      {"perspective, blended levels", true, false, false, D3DMTEXF_LINEAR, 3.0f, false},
      {"perspective, nearest level, two sets", true, false, true, D3DMTEXF_POINT, 2.0f, false},
      {"perspective, nearest level, paired", true, false, false, D3DMTEXF_POINT, 2.0f, true},
      {"flat, one colour", false, true, false, D3DMTEXF_NONE, 1.0f, false},
      {"flat, one level, paired", false, false, false, D3DMTEXF_NONE, 1.5f, true},
      {"flat, many colours, two sets", false, false, true, D3DMTEXF_LINEAR, 4.0f, false},
      {"coordinates far outside", true, false, true, D3DMTEXF_LINEAR, 3.0e5f, false},
  };
  std::mt19937 random(8);
  const TestTexture a = RandomChain(random, 64), b = RandomChain(random, 32);
  const TestTexture same = RandomChain(random, 64);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 80; ++trial) {
      // 32-bit and 5-6-5 targets in turn.
      const int32_t format = trial % 2 == 0 ? D3DMFMT_A8R8G8B8 : D3DMFMT_R5G6B5;
      std::vector<TwoSetVertex> v(3);
      const uint32_t colour = static_cast<uint32_t>(random());
      for (TwoSetVertex& p : v) {
        const float z = c.perspective ? 1.0f + 3.0f * unit(random) : 0.5f;
        if (c.perspective) {
          // Camera space, inside the view: x and y within +-z.
          p.x = (2.0f * unit(random) - 1.0f) * z;
          p.y = (2.0f * unit(random) - 1.0f) * z;
        } else {
          p.x = 61.0f * unit(random) - 2.0f;
          p.y = 45.0f * unit(random) - 2.0f;
        }
        p.z = z;
        p.diffuse = c.oneColor ? colour : static_cast<uint32_t>(random());
        p.u0 = (2.0f * unit(random) - 1.0f) * c.coordinateRange;
        p.v0 = (2.0f * unit(random) - 1.0f) * c.coordinateRange;
        p.u1 = (2.0f * unit(random) - 1.0f) * c.coordinateRange;
        p.v1 = (2.0f * unit(random) - 1.0f) * c.coordinateRange;
      }
      std::vector<uint8_t> drawn[2];
      std::vector<uint16_t> depths[2];
      const uint32_t depthSeed = static_cast<uint32_t>(random());
      for (int wide = 0; wide < 2; ++wide) {
        pipeline::UseWideLanes(wide == 1);
        Harness h(57, 41, format);
        // Each compare function in turn against a depth buffer of one value.
        h.Clear(0xFF102030u, static_cast<uint16_t>(depthSeed));
        h.state.renderStates[D3DMRS_ZFUNC] = D3DMCMP_NEVER + static_cast<uint32_t>(trial / 2 % 8);
        if (c.perspective) {
          // Clip space (x, y, 4/3 z - 4/3, z): depth 0 at z = 1, 1 at z = 4.
          StateMatrix p{};
          p.m[0][0] = 1.0f, p.m[1][1] = 1.0f, p.m[2][2] = 4.0f / 3.0f, p.m[3][2] = -4.0f / 3.0f;
          p.m[2][3] = 1.0f;
          h.state.transforms[2] = p;
        }
        h.state.textures[0] = &a.view;
        h.state.textures[1] = c.paired ? &same.view : &b.view;
        h.SetStage(0, D3DMTOP_MODULATE, D3DMTA_TEXTURE, D3DMTA_DIFFUSE);
        h.SetStage(1, D3DMTOP_ADD, D3DMTA_TEXTURE, D3DMTA_CURRENT);
        h.state.stageStates[1][D3DMTSS_TEXCOORDINDEX] = c.twoSets ? 1 : 0;
        for (uint32_t s = 0; s < 2; ++s) {
          const bool linearMin = s == 0 || c.paired;
          h.SetFilters(s, D3DMTEXF_LINEAR, linearMin ? D3DMTEXF_LINEAR : D3DMTEXF_POINT, c.mip);
        }
        ASSERT_EQ(h.DrawRaw(v.data(), static_cast<uint32_t>(v.size() * sizeof(TwoSetVertex)),
                            sizeof(TwoSetVertex), kTwoSetFvf, 3, {0, 1, 2}),
                  D3DM_OK);
        drawn[wide] = h.Target();
        for (uint32_t y = 0; y < h.height(); ++y) {
          for (uint32_t x = 0; x < h.width(); ++x) depths[wide].push_back(h.Depth(x, y));
        }
      }
      ASSERT_EQ(drawn[1], drawn[0]) << c.name << ", triangle " << trial;
      ASSERT_EQ(depths[1], depths[0]) << c.name << ", triangle " << trial;
    }
  }
  pipeline::UseWideLanes(true);
}

}  // namespace
