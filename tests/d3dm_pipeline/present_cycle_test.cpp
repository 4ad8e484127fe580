// Presented frames of the demo's scene: the device hands each finished frame to the
// window by swapping buffers and clears only what was drawn into a buffer since it was
// last cleared, so every frame presented after others must still equal the same pose
// drawn on its own.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3dm/test_hooks.h"
#include "tests/d3dm_pipeline/demo_scene.h"

namespace {

struct Pose {
  uint32_t flags;
  Angle turnY, turnX;
  Fixed nearer;
};

void Apply(DemoApp& app, const Pose& p) {
  app.flags = p.flags;
  app.ResetCamera();
  TranslateLocal(app.view, 0, 0, -p.nearer);
  RotateY(app.model, p.turnY);
  RotateX(app.model, p.turnX);
}

TEST(PresentCycle, EveryPresentedFrameEqualsItsPoseDrawnAlone) {
  // Close up, far away and about text draw into different parts of the buffers.
  const Pose poses[] = {
      {FLAG_COLOR_MAP | FLAG_NORMAL_MAP, 12000, -3000, 3 * FIXED_ONE},
      {FLAG_COLOR_MAP | FLAG_NORMAL_MAP, 20000, 7000, -6 * FIXED_ONE},
      {FLAG_NORMAL_MAP | FLAG_ABOUT, 26000, 500, FIXED_ONE},
  };
  demo_scene::SceneFixture scene;
  ASSERT_TRUE(scene.ok());
  DemoApp& app = scene.app();
  app.light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
  uint64_t alone[3];
  for (int k = 0; k < 3; ++k) {
    Apply(app, poses[k]);
    scene.Frame(false);
    D3dmPixelView back;
    ASSERT_TRUE(D3dmGetBackBuffer(scene.device(), &back));
    alone[k] = demo_scene::HashPixels(back);
  }
  // Each buffer sees every pose after every other one.
  const int order[] = {0, 1, 2, 0, 2, 1, 1, 0, 0, 2};
  for (int k : order) {
    Apply(app, poses[k]);
    scene.Frame(true);
    D3dmPixelView shown;
    ASSERT_TRUE(D3dmGetPresentedFrame(scene.device(), &shown));
    EXPECT_EQ(demo_scene::HashPixels(shown), alone[k]) << "pose " << k;
  }
  // A frame drawn after a present without a clear of its own starts from the frame shown.
  D3dmPixelView back;
  ASSERT_TRUE(D3dmGetBackBuffer(scene.device(), &back));
  EXPECT_EQ(demo_scene::HashPixels(back), alone[2]);
}

}  // namespace
