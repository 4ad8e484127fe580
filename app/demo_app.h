// The one application object: it owns the device, the overlay, the meshes, the
// textures of the current set, the camera and the light, and runs start-up, the
// frame tick and shutdown in their fixed order.
#pragma once

#include <cstdint>
#include <vector>

#include "app/wince.h"
#include "fixmath/matrix.h"
#include "render/d3dm.h"
#include "render/frame_timer.h"

class Mesh;
class RenderDevice;
class TextOverlay;

constexpr uint32_t FLAG_COLOR_MAP = 0x1;
constexpr uint32_t FLAG_NORMAL_MAP = 0x2;
constexpr uint32_t FLAG_ABOUT = 0x4;
constexpr uint32_t FLAG_AUTO_ROTATE = 0x8;
constexpr uint32_t FLAG_LIGHT_ROTATE = 0x10;
constexpr uint32_t FLAG_DRAG_LEFT = 0x100;
constexpr uint32_t FLAG_DRAG_MIDDLE = 0x200;
constexpr uint32_t FLAG_DRAG_RIGHT = 0x400;
constexpr uint32_t DEFAULT_FLAGS = FLAG_COLOR_MAP | FLAG_NORMAL_MAP;

// The window class and title of the program; one instance runs at a time.
extern const wchar_t* const WINDOW_CLASS_NAME;
extern const wchar_t* const WINDOW_TITLE;

class DemoApp {
 public:
  DemoApp() = default;
  ~DemoApp() = default;
  DemoApp(const DemoApp&) = delete;
  DemoApp& operator=(const DemoApp&) = delete;

  // The single-instance check and the class registration; false when another
  // instance runs (it has been brought to the front) and this one must quit.
  bool RegisterWindowClass(HINSTANCE instance);
  // Creates the window and everything that draws. False when the window, the
  // device or the overlay could not be made; the reason has been shown to the user.
  bool Initialize(int showCommand);
  void Tick();
  // Releases everything Initialize made; safe to call again.
  void Shutdown();

  void CreateMenuBar();

  void ResetCamera();
  void MoveCamera(Fixed dx, Fixed dy, Fixed dz);
  void PanCamera(Fixed a, Fixed b);
  void ZoomCamera(Fixed a);
  void OnStylus(UINT message, WPARAM wParam, LPARAM lParam);

  void SelectTextureSet(int set);

  void RenderFrame();
  void DrawScene();
  void UpdateVertexLighting(Mesh& mesh, const FixedMatrix& inverseWorld);
  void DrawOverlay();

  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HWND menuBar = nullptr;
  RenderDevice* device = nullptr;
  IDirect3DMobileTexture* normalMap = nullptr;
  IDirect3DMobileTexture* colorMap = nullptr;
  FixedMatrix projection;
  FixedMatrix view;
  FixedMatrix model;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  FixedVec3 light;
  FrameTimer timer;
  std::vector<Mesh*> meshes;
  int32_t lastX;
  int32_t lastY;
  TextOverlay* overlay = nullptr;
  int32_t fpsHundredths = 0;
  uint32_t flags = DEFAULT_FLAGS;
  FrameRateReport frameRateReport;
};

// The scene pass's animation counters as angles: the spin and the light advance by a
// fixed step in every frame drawn while their flag is on, and keep their value while it
// is off. They live for the whole process.
Angle SceneSpinAngle();
Angle SceneLightAngle();

// The application object once start-up has finished; null before.
extern DemoApp* g_app;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
