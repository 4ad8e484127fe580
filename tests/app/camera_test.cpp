#include <cstring>

#include <gtest/gtest.h>

#include "app/demo_app.h"

namespace {
constexpr int kDistance = 14;  // view element (3, 2)

LPARAM At(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)),
                    static_cast<WORD>(static_cast<int16_t>(y)));
}

struct Camera : ::testing::Test {
  Camera() {
    BuildSineTable();
    app.ResetCamera();
  }
  // A left drag from (x0, y0) to (x1, y1): button down, one move, button up.
  void Drag(UINT down, UINT up, int x0, int y0, int x1, int y1) {
    app.OnStylus(down, 0, At(x0, y0));
    app.OnStylus(WM_MOUSEMOVE, 0, At(x1, y1));
    app.OnStylus(up, 0, At(x1, y1));
  }
  // The angle of a rotation about y, read back from model's row 0.
  Angle ModelTurn() const {
    FixedMatrix expected = IdentityMatrix;
    for (Angle a = -200; a <= 200; ++a) {
      expected = IdentityMatrix;
      RotateY3(expected, a);
      if (expected.m[0] == app.model.m[0] && expected.m[2] == app.model.m[2]) return a;
    }
    return 9999;
  }
  DemoApp app;
};
}  // namespace

TEST_F(Camera, ResetPutsTheCameraEightUnitsBack) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(app.view.m[i], i == kDistance ? 0x80000 : IdentityMatrix.m[i]) << i;
    EXPECT_EQ(app.model.m[i], IdentityMatrix.m[i]) << i;
  }
}

TEST_F(Camera, LeftArrowMovesTheViewByOneKeyStep) {
  app.MoveCamera(-FIXED_ONE, 0, 0);
  EXPECT_EQ(app.view.m[12], -6553);
  EXPECT_EQ(app.view.m[13], 0);
  EXPECT_EQ(app.view.m[14], 524288);
  EXPECT_EQ(app.view.m[15], 65536);
}

TEST_F(Camera, SidewaysStylusDragTurnsTheMeshes) {
  struct Case {
    int dx;
    Angle turn;
  };
  const Case cases[] = {{-4, 91}, {1, -23}, {-1, 22}};
  for (const Case& c : cases) {
    app.ResetCamera();
    Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, 100, 100, 100 + c.dx, 100);
    EXPECT_EQ(ModelTurn(), c.turn) << c.dx;
  }
}

TEST_F(Camera, UpwardStylusDragZoomsAway) {
  Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, 50, 60, 50, 50);
  EXPECT_EQ(app.view.m[kDistance], 536768);
}

TEST_F(Camera, MiddleDragPansWithThePointer) {
  Drag(WM_MBUTTONDOWN, WM_MBUTTONUP, 10, 10, 42, 10);
  EXPECT_EQ(app.view.m[12], 34952);
}

// The delta enters as a Fixed number: a notch of +120 zooms by -7.5, which at the start
// distance moves the camera by FixedMul(4992, -491520) = -37440; a notch the other way
// moves it out by as much.
TEST_F(Camera, WheelNotchZoomsVisiblyAtTheStartDistance) {
  app.OnStylus(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), At(0, 0));
  EXPECT_EQ(app.view.m[kDistance], 524288 - 37440);
  app.ResetCamera();
  app.OnStylus(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), At(0, 0));
  EXPECT_EQ(app.view.m[kDistance], 524288 + 37440);
}

TEST_F(Camera, MoveWithoutAButtonChangesNothing) {
  app.lastX = 5;
  app.lastY = 6;
  const FixedMatrix before = app.view;
  app.OnStylus(WM_MOUSEMOVE, 0, At(-300, 200));
  EXPECT_EQ(app.lastX, 5);
  EXPECT_EQ(app.lastY, 6);
  EXPECT_EQ(0, memcmp(&before, &app.view, sizeof before));
  // The right button takes the capture but moves nothing either.
  Drag(WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 0, 40, 40);
  EXPECT_EQ(0, memcmp(&before, &app.view, sizeof before));
  EXPECT_EQ(app.flags & (FLAG_DRAG_LEFT | FLAG_DRAG_MIDDLE | FLAG_DRAG_RIGHT), 0u);
}

TEST_F(Camera, NegativeCoordinatesFromACapturedDragAreSigned) {
  // Outside the window while captured: x = -20 is a drag of 30 pixels to the left.
  Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, 10, 0, -20, 0);
  app.ResetCamera();
  Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, 10, 0, -20, 0);
  FixedMatrix expected = IdentityMatrix;
  RotateY3(expected, FixedMul(FixedMul(30 << 16, 0x2000), 182));
  EXPECT_EQ(app.model.m[0], expected.m[0]);
}

TEST_F(Camera, ResetRestoresTheStartPoseExactly) {
  Drag(WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 37, -91);
  Drag(WM_MBUTTONDOWN, WM_MBUTTONUP, 0, 0, -13, 7);
  app.MoveCamera(0, FIXED_ONE, 0);
  app.ResetCamera();
  DemoApp fresh;
  fresh.ResetCamera();
  EXPECT_EQ(0, memcmp(&fresh.view, &app.view, sizeof app.view));
  EXPECT_EQ(0, memcmp(&fresh.model, &app.model, sizeof app.model));
}
