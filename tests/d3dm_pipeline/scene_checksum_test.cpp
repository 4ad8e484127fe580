// Whole frames of the demo's scene drawn by the software device, hashed: any change
// to a single pixel the pipeline draws changes the hash. The hashes were taken from
// the device as it stood before its speed work, so faster paths must keep every bit.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3dm/pipeline/wide_lanes.h"
#include "platform/d3dm/test_hooks.h"
#include "tests/d3dm_pipeline/demo_scene.h"

namespace {

struct Pose {
  const char* name;
  uint32_t flags;
  Angle turnY, turnX;  // the model's turn (a full turn is 32768)
  Fixed nearer;        // how far the camera moves toward the meshes
  uint64_t hash;
};

TEST(SceneChecksum, FixedFramesKeepEveryPixel) {
  const Pose poses[] = {
      {"both maps", FLAG_COLOR_MAP | FLAG_NORMAL_MAP, 5000, 1200, 0, 0xbe15552bc3ff8301u},
      {"both maps, close up", FLAG_COLOR_MAP | FLAG_NORMAL_MAP, 12000, -3000, 3 * FIXED_ONE,
       0xd6860e8cab86208cu},
      {"both maps, far away", FLAG_COLOR_MAP | FLAG_NORMAL_MAP, 20000, 7000, -6 * FIXED_ONE,
       0x60f3b9f08700eb33u},
      {"normal map, about text", FLAG_NORMAL_MAP | FLAG_ABOUT, 26000, 500, FIXED_ONE,
       0x10e1fafdf97bf698u},
      {"colour map", FLAG_COLOR_MAP, 31000, -9000, 0, 0xd2d9c303ee7e3065u},
      {"no maps", 0, 16000, 2500, 0, 0xc4391a75f53aec59u},
  };
  demo_scene::SceneFixture scene;
  ASSERT_TRUE(scene.ok());
  DemoApp& app = scene.app();
  app.light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
  // With eight-wide interpolation where the processor has it, and four-wide.
  for (bool wide : {true, false}) {
    pipeline::UseWideLanes(wide);
    for (const Pose& p : poses) {
      app.flags = p.flags;  // no spin and no circling light: the frame is fixed
      app.ResetCamera();
      TranslateLocal(app.view, 0, 0, -p.nearer);
      RotateY(app.model, p.turnY);
      RotateX(app.model, p.turnX);
      scene.Frame(false);
      const uint64_t hash = demo_scene::HashBackBuffer(scene.device());
      EXPECT_EQ(hash, p.hash) << p.name << (wide ? "" : ", four-wide") << ": 0x" << std::hex
                              << hash;
    }
  }
  pipeline::UseWideLanes(true);
}

}  // namespace
