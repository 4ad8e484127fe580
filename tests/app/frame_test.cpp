// Whole frames of the real program through the software device, read back from the
// back buffer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/resources/resource_ids.h"
#include "app_fixture.h"
#include "data/mesh_tables.h"
#include "render/mesh.h"
#include "render/text_overlay.h"
#include "render/vertex_lighting.h"

namespace {
// Row vector times a 16.16 matrix, in floats.
void Transform(const float in[4], const FixedMatrix& m, float out[4]) {
  for (int c = 0; c < 4; ++c) {
    float sum = 0;
    for (int r = 0; r < 4; ++r) sum += in[r] * static_cast<float>(m.m[4 * r + c]) / 65536.0f;
    out[c] = sum;
  }
}

// Where an object-space point of mesh i lands on screen, with the rest pose.
void ScreenPoint(const DemoApp& app, int mesh, float x, float y, float z, int* sx, int* sy) {
  FixedMatrix world = app.model;
  TranslateLocal(world, mesh == 0 ? -FIXED_ONE : FIXED_ONE, 0, 0);
  RotateX(world, 8190);
  float p[4] = {x, y, z, 1}, w[4], v[4], c[4];
  Transform(p, world, w);
  Transform(w, app.view, v);
  Transform(v, app.projection, c);
  *sx = static_cast<int>((c[0] / c[3] + 1) * 0.5f * app.viewWidth);
  *sy = static_cast<int>((1 - c[1] / c[3]) * 0.5f * app.viewHeight);
}

int Channel(uint32_t argb, int shift) {
  return static_cast<int>((argb >> shift) & 0xFF);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

// CLEAR_COLOR as the R5G6B5 back buffer holds it, read back widened.
constexpr uint32_t kClearInDisplayFormat = 0xFF100052;
}  // namespace

TEST_F(RunningApp, FrameWithBothMapsOffShowsTheGreyOfTheLight) {
  ASSERT_TRUE(started);
  app->flags = 0;
  app->Tick();
  IDirect3DMobileDevice* d = Device();

  // The background, in a corner nothing covers.
  const uint32_t corner = D3dmReadBackPixel(d, app->viewWidth - 3, app->viewHeight - 3);
  EXPECT_TRUE(Near(corner, kClearInDisplayFormat, 4)) << std::hex << corner;

  // The cube's face toward the camera is flat: its grey is that face's N.l.
  int cx = 0, cy = 0;
  ScreenPoint(*app, 1, 0, 0, 0, &cx, &cy);
  FixedMatrix world = app->model;
  TranslateLocal(world, FIXED_ONE, 0, 0);
  RotateX(world, 8190);
  FixedMatrix inverse;
  InvertRigid(inverse, world);
  const FixedVec3 o = TransformDirection(app->light, inverse);
  const FixedVec3 n = NormalizeFixed3(o.x, o.y, o.z);
  const FixedVec3 toLight{-n.x, -n.y, -n.z};
  // The face toward the camera: the one whose world normal points most along -z.
  int facing = 0;
  Fixed mostNegative = 0;
  for (int face = 0; face < 6; ++face) {
    const SourceVertex& v = CubeVertices[face * 4];
    const FixedVec3 nw = TransformDirection({v.nx, v.ny, v.nz}, world);
    if (nw.z < mostNegative) {
      mostNegative = nw.z;
      facing = face;
    }
  }
  const uint32_t grey = EncodeDiffuseGrey(CubeVertices[facing * 4], toLight) | 0xFF000000u;
  const uint32_t centre = D3dmReadBackPixel(d, cx, cy);
  EXPECT_TRUE(Near(centre, grey, 10)) << std::hex << centre << " vs " << grey;

  // The teapot stands left of the cube: its body covers the point left of the centre.
  int tx = 0, ty = 0;
  ScreenPoint(*app, 0, 0, 0, -0.3f, &tx, &ty);
  EXPECT_LT(tx, cx);
  EXPECT_FALSE(Near(D3dmReadBackPixel(d, tx, ty), kClearInDisplayFormat, 4));
}

TEST_F(RunningApp, OverlayShowsTheFrameRateAndTheAboutLines) {
  ASSERT_TRUE(started);
  ASSERT_NE(app->overlay->texture, nullptr);
  IDirect3DMobileDevice* d = Device();
  // Bright text pixels in the frame-rate line's box (x 8..168, y 8..40).
  auto brightIn = [&](int x0, int y0, int x1, int y1, uint32_t* sample) {
    int bright = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = D3dmReadBackPixel(d, x, y);
        if (Channel(p, 16) > 0xC0 && Channel(p, 8) > 0xC0) {
          ++bright;
          *sample = p;
        }
      }
    return bright;
  };
  // Screen pixels per overlay unit: the overlay space is 480 x 436.
  const float sy = app->viewHeight / 436.0f;
  auto Y = [&](int units) { return static_cast<int>(units * sy); };
  app->Tick();
  uint32_t sample = 0;
  EXPECT_GT(brightIn(8, Y(8), 170, Y(40), &sample), 20);
  EXPECT_GT(Channel(sample, 0), 0xC0);  // white
  EXPECT_EQ(brightIn(2, Y(64), 340, Y(112), &sample), 0);

  Command(IDM_ABOUT);
  app->Tick();
  EXPECT_GT(brightIn(2, Y(64), 340, Y(112), &sample), 50);
  EXPECT_LT(Channel(sample, 0), 0x80);  // yellow: no blue of its own over the background
  EXPECT_GT(brightIn(2, Y(128), 440, Y(192), &sample), 50);

  Command(IDM_ABOUT);
  app->Tick();
  EXPECT_EQ(brightIn(2, Y(64), 340, Y(112), &sample), 0);
}

TEST_F(RunningApp, OverlayDrawWithNothingQueuedSetsNoState) {
  ASSERT_TRUE(started);
  D3dmResetCallCounts(Device());
  app->overlay->Draw(*app->device);
  const D3dmCallCounts counts = D3dmGetCallCounts(Device());
  EXPECT_EQ(counts.setRenderState + counts.setTextureStageState + counts.setTexture +
                counts.setTransform + counts.drawIndexedPrimitive,
            0u);
  // After a draw the next frame starts again from the first quad.
  app->overlay->Begin();
  app->overlay->AddText(0, 0, 0, FIXED_ONE, FIXED_ONE, L"ab");
  app->overlay->Draw(*app->device);
  EXPECT_EQ(app->overlay->count, 0);
  EXPECT_EQ(app->overlay->vertices, nullptr);
}

TEST_F(RunningApp, LostDeviceSkipsFramesUntilRestored) {
  ASSERT_TRUE(started);
  int sleeps = 0;
  wince_test::SetSleep([&](DWORD) { ++sleeps; });
  app->Tick();
  const uint32_t presented = D3dmPresentCount(Device());
  D3dmForceDisplayLoss();
  app->Tick();  // this present finds the device lost
  app->Tick();
  app->Tick();
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(D3dmPresentCount(Device()), presented);
  D3dmForceDisplayRestore();
  app->Tick();
  EXPECT_EQ(D3dmPresentCount(Device()), presented + 1);
  wince_test::SetSleep(nullptr);
}

// The spin advances by 91 and the light by 273 in every frame drawn while their flag is
// on; switched off they keep their value, switched on again they go on from there. The
// light drawn with is the unit z turned by the light's counter.
TEST_F(RunningApp, AnimationCountersAdvanceOnlyWhileTheirFlagIsOn) {
  ASSERT_TRUE(started);
  const Angle spin0 = SceneSpinAngle();
  const Angle light0 = SceneLightAngle();
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) app->Tick();
  };
  const auto step = [](Angle from, int32_t by) {
    return static_cast<Angle>(static_cast<uint32_t>(from) + static_cast<uint32_t>(by));
  };
  frames(3);  // both off: nothing moves
  EXPECT_EQ(SceneSpinAngle(), spin0);
  EXPECT_EQ(SceneLightAngle(), light0);

  Command(IDM_AUTOROTATE);
  frames(4);
  EXPECT_EQ(SceneSpinAngle(), step(spin0, 4 * 91));
  EXPECT_EQ(SceneLightAngle(), light0);

  Command(IDM_AUTOROTATE);
  Command(IDM_LIGHTROTATE);
  frames(2);
  EXPECT_EQ(SceneSpinAngle(), step(spin0, 4 * 91));
  EXPECT_EQ(SceneLightAngle(), step(light0, 2 * 273));
  FixedMatrix turn = IdentityMatrix;
  RotateY(turn, SceneLightAngle());
  EXPECT_EQ(app->light.x, turn.m[8]);
  EXPECT_EQ(app->light.y, turn.m[9]);
  EXPECT_EQ(app->light.z, turn.m[10]);

  Command(IDM_LIGHTROTATE);
  frames(2);
  Command(IDM_AUTOROTATE);
  Command(IDM_LIGHTROTATE);
  frames(1);
  EXPECT_EQ(SceneSpinAngle(), step(spin0, 5 * 91));
  EXPECT_EQ(SceneLightAngle(), step(light0, 3 * 273));
}
