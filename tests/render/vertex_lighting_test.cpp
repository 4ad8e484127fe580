#include "render/vertex_lighting.h"

#include <gtest/gtest.h>

namespace {
// A vertex of the cube's -z face: N = (0, 0, -1), T = (1, 0, 0), B = (0, -1, 0).
SourceVertex BackFaceVertex() {
  SourceVertex v{};
  v.nz = -FIXED_ONE;
  v.tx = FIXED_ONE;
  v.by = -FIXED_ONE;
  return v;
}
}  // namespace

TEST(VertexLighting, LightAlongTheNormalEncodesAsFlatNormalColor) {
  // World light (0, 0, 1), identity rotation: toward the light is (0, 0, -1).
  const FixedVec3 toLight{0, 0, -FIXED_ONE};
  EXPECT_EQ(EncodeTangentLight(BackFaceVertex(), toLight), 0x007F7FFFu);
  EXPECT_EQ(EncodeDiffuseGrey(BackFaceVertex(), toLight), 0x00FFFFFFu);
}

TEST(VertexLighting, VertexFacingAwayIsDarkWithoutAndLowBlueWithNormalMap) {
  const FixedVec3 toLight{0, 0, FIXED_ONE};
  EXPECT_EQ(EncodeDiffuseGrey(BackFaceVertex(), toLight), 0u);
  EXPECT_LT(EncodeTangentLight(BackFaceVertex(), toLight) & 0xFF, 128u);
}

TEST(VertexLighting, TangentAndReversedBinormalComponents) {
  struct Case {
    FixedVec3 toLight;
    uint32_t expected;
  };
  // Along +T: red full; along +B: green zero (the binormal enters reversed).
  const Case cases[] = {
      {{FIXED_ONE, 0, 0}, 0x00FF7F7Fu},
      {{0, -FIXED_ONE, 0}, 0x007F007Fu},
      {{0, FIXED_ONE, 0}, 0x007FFF7Fu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncodeTangentLight(BackFaceVertex(), c.toLight), c.expected);
}

TEST(VertexLighting, ComponentsMarginallyBeyondOneAreClamped) {
  SourceVertex v = BackFaceVertex();
  v.nz = -(FIXED_ONE + 40);  // a frame a little longer than unit by rounding
  const FixedVec3 toLight{0, 0, -(FIXED_ONE + 40)};
  EXPECT_EQ(EncodeTangentLight(v, toLight) & 0xFF, 0xFFu);
  EXPECT_EQ(EncodeDiffuseGrey(v, toLight), 0x00FFFFFFu);
}
