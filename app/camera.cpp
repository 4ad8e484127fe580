// Camera and light control: the arrow keys move the view, a stylus drag turns the
// meshes and zooms, a middle-button drag pans, the wheel zooms. Pan and zoom steps
// grow with the camera distance so near and far views move alike on screen.
#include "app/demo_app.h"

namespace {
constexpr Fixed kKeyStep = 6553;        // just under 0.1 per arrow press
constexpr Fixed kPanFactor = 4369;      // pan step per unit of camera distance
constexpr Fixed kZoomFactor = 624;      // zoom step per unit of camera distance
constexpr Fixed kRotateScale = 0x2000;  // stylus pixels to degrees (0.125)
constexpr Fixed kDegreeAngle = 182;     // Angle units per degree
constexpr Fixed kZoomScale = 0x4000;    // stylus pixels to zoom amount (0.25)
constexpr Fixed kPanScale = 0x800;      // stylus pixels to pan amount (1/32)
constexpr Fixed kWheelScale = -4096;    // wheel delta to zoom amount (-1/16)
constexpr Fixed kResetDistance = 0x80000;
constexpr int kDistanceElement = 4 * 3 + 2;  // view (3, 2): the camera distance

// A whole number (pixels, wheel delta) as a Fixed number; the shift is done unsigned so a
// negative value is not shifted as such.
Fixed WholeToFixed(int32_t whole) {
  return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16);
}
}  // namespace

void DemoApp::ResetCamera() {
  view = IdentityMatrix;
  TranslateLocal(view, 0, 0, kResetDistance);
  model = IdentityMatrix;
}

void DemoApp::MoveCamera(Fixed dx, Fixed dy, Fixed dz) {
  TranslateLocal(view, FixedMul(kKeyStep, dx), FixedMul(kKeyStep, dy), FixedMul(kKeyStep, dz));
}

void DemoApp::PanCamera(Fixed a, Fixed b) {
  const Fixed k = FixedMul(view.m[kDistanceElement], kPanFactor);
  TranslateLocal(view, FixedMul(k, a), FixedMul(k, b), 0);
}

void DemoApp::ZoomCamera(Fixed a) {
  const Fixed k = FixedMul(view.m[kDistanceElement], kZoomFactor);
  TranslateLocal(view, 0, 0, FixedMul(k, a));
}

void DemoApp::OnStylus(UINT message, WPARAM wParam, LPARAM lParam) {
  const int32_t x = GET_X_LPARAM(lParam);
  const int32_t y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      flags |= message == WM_LBUTTONDOWN   ? FLAG_DRAG_LEFT
               : message == WM_MBUTTONDOWN ? FLAG_DRAG_MIDDLE
                                           : FLAG_DRAG_RIGHT;
      lastX = x;
      lastY = y;
      SetCapture(window);
      break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
      flags &= ~(message == WM_LBUTTONUP   ? FLAG_DRAG_LEFT
                 : message == WM_MBUTTONUP ? FLAG_DRAG_MIDDLE
                                           : FLAG_DRAG_RIGHT);
      ReleaseCapture();
      break;
    case WM_MOUSEMOVE: {
      // Differences of two 16-bit coordinates always fit; the stylus wins over the
      // middle button when both are held.
      const int32_t dx = lastX - x;
      const int32_t dy = lastY - y;
      if (flags & FLAG_DRAG_LEFT) {
        RotateY3(model, FixedMul(FixedMul(WholeToFixed(dx), kRotateScale), kDegreeAngle));
        ZoomCamera(FixedMul(WholeToFixed(dy), kZoomScale));
      } else if (flags & FLAG_DRAG_MIDDLE) {
        const Fixed px = FixedMul(WholeToFixed(dx), kPanScale);
        const Fixed py = FixedMul(WholeToFixed(dy), kPanScale);
        PanCamera(FixedNeg(px), py);
      } else {
        return;  // no drag: even the remembered position stays
      }
      lastX = x;
      lastY = y;
      break;
    }
    case WM_MOUSEWHEEL: {
      // The delta is turned into Fixed before the scale: fed in raw, a notch of 120
      // would move the camera by a single raw unit, which nobody can see.
      const int32_t delta = GET_WHEEL_DELTA_WPARAM(wParam);
      ZoomCamera(FixedMul(WholeToFixed(delta), kWheelScale));
      break;
    }
    default:
      break;
  }
}
