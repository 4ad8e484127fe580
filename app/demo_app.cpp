// Start-up (the window class, the window and its menu bar, the device), the frame
// tick and shutdown of the application object, and the program's entry point with
// its main loop.
#include "app/demo_app.h"

#include <cstring>

#include "app/resources/resource_ids.h"
#include "app/texture_sets.h"
#include "data/mesh_tables.h"
#include "render/mesh.h"
#include "render/release_ref.h"
#include "render/render_device.h"
#include "render/text_overlay.h"

const wchar_t* const WINDOW_CLASS_NAME = L"graveluxH";
const wchar_t* const WINDOW_TITLE = L"gravelux v1.00";

DemoApp* g_app = nullptr;

namespace {
constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW;
constexpr int32_t kOverlayCapacity = 1024;
constexpr int32_t kOverlayWidth = 480;       // the overlay's fixed unit space,
constexpr int32_t kOverlayHeight = 436;      // whatever the window's real size
constexpr Fixed kNearPlane = 0x10000;        // 1.0
constexpr Fixed kFarPlane = 1000 * 0x10000;  // 1000.0
constexpr Fixed kFieldOfView = 30 * 1143;    // 30 degrees in Fixed radians

// Start-up could not go on: tell the user in a message box (which the shell
// stand-in also writes to standard error).
void ReportStartupFailure(HWND owner, const wchar_t* what) {
  MessageBoxW(owner, what, WINDOW_TITLE, MB_OK);
}

Mesh* CreateMesh(RenderDevice& device, const SourceVertex* vertices, int32_t vertexCount,
                 const uint16_t* indices, int32_t triangleCount) {
  Mesh* mesh = new Mesh(vertices, vertexCount, indices, triangleCount);
  mesh->CreateBuffers(device);
  return mesh;
}
}  // namespace

bool DemoApp::RegisterWindowClass(HINSTANCE moduleInstance) {
  instance = moduleInstance;
  if (HWND running = FindWindowW(WINDOW_CLASS_NAME, nullptr)) {
    // The running instance comes to the front; its handle is passed marked in its
    // lowest bit, as the shell expects from a second start.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1u));
    return false;
  }
  WNDCLASSW wc{};
  wc.style = kClassStyle;
  wc.lpfnWndProc = MainWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = nullptr;
  wc.hCursor = nullptr;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = WINDOW_CLASS_NAME;
  RegisterClassW(&wc);
  return true;
}

void DemoApp::CreateMenuBar() {
  menuBar = nullptr;
  SHMENUBARINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
  info.hwndParent = window;
  info.dwFlags = 0;
  info.nToolBarId = IDR_MENUBAR;
  info.hInstRes = instance;
  info.nBmpId = 0;
  info.cBmpImages = 0;
  if (SHCreateMenuBar(&info)) menuBar = info.hwndMB;
}

bool DemoApp::Initialize(int showCommand) {
  window =
      CreateWindowExW(0, WINDOW_CLASS_NAME, WINDOW_TITLE, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) {
    ReportStartupFailure(nullptr, L"the main window could not be created.");
    return false;
  }
  CreateMenuBar();

  // The window keeps its left, top and width and gives the menu bar's height up at
  // the bottom; without a menu bar it keeps its whole height.
  RECT windowRect{}, menuRect{};
  GetWindowRect(window, &windowRect);
  if (menuBar) GetWindowRect(menuBar, &menuRect);
  viewWidth = windowRect.right - windowRect.left;
  viewHeight = (windowRect.bottom - (menuRect.bottom - menuRect.top)) - windowRect.top;
  MoveWindow(window, windowRect.left, windowRect.top, viewWidth, viewHeight, FALSE);

  ShowWindow(window, showCommand);
  UpdateWindow(window);
  if (menuBar) {
    ShowWindow(menuBar, showCommand);
    UpdateWindow(menuBar);
  }

  device = new RenderDevice();
  device->Create(window, static_cast<uint32_t>(viewWidth), static_cast<uint32_t>(viewHeight));
  if (!device->device) {
    ReportStartupFailure(window, L"the 3D device could not be created.");
    return false;
  }

  overlay = new TextOverlay();
  overlay->CreateBuffers(*device, kOverlayCapacity);
  if (!overlay->HasBuffers()) {
    ReportStartupFailure(window, L"the text overlay could not be created.");
    return false;
  }
  wchar_t fontPath[DATA_PATH_CHARS];
  if (BuildDataPath(fontPath, L"font.dds")) overlay->LoadFont(*device, fontPath);
  overlay->SetScreenSize(kOverlayWidth, kOverlayHeight);

  meshes.push_back(
      CreateMesh(*device, TeapotVertices, TeapotVertexCount, TeapotIndices, TEAPOT_TRIANGLE_COUNT));
  meshes.push_back(
      CreateMesh(*device, CubeVertices, CUBE_VERTEX_COUNT, CubeIndices, CUBE_TRIANGLE_COUNT));

  SelectTextureSet(0);

  D3DMVIEWPORT viewport{0,    0,   static_cast<DWORD>(viewWidth), static_cast<DWORD>(viewHeight),
                        0.0f, 1.0f};
  device->device->SetViewport(&viewport);
  BuildPerspective(projection, static_cast<Fixed>(static_cast<uint32_t>(viewWidth) << 16),
                   static_cast<Fixed>(static_cast<uint32_t>(viewHeight) << 16), kNearPlane,
                   kFarPlane, kFieldOfView);
  ResetCamera();
  light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
  timer.Restart();
  return true;
}

void DemoApp::Tick() {
  if (!device->IsReady()) return;
  ReportFrameRate(timer, frameRateReport, fpsHundredths);
  RenderFrame();
  timer.CountFrame(timer.Now());
}

void DemoApp::Shutdown() {
  for (Mesh* mesh : meshes) {
    mesh->ReleaseBuffers();
    delete mesh;
  }
  meshes.clear();
  ReleaseRef(colorMap);
  ReleaseRef(normalMap);
  if (overlay) {
    overlay->Release();
    delete overlay;
    overlay = nullptr;
  }
  if (device) {
    device->Release();
    delete device;
    device = nullptr;
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  BuildSineTable();
  DemoApp* app = new DemoApp();
  if (!app->RegisterWindowClass(instance)) {
    delete app;
    return 0;
  }
  if (!app->Initialize(showCommand)) {
    app->Shutdown();
    if (app->window) DestroyWindow(app->window);
    delete app;
    return 1;
  }
  g_app = app;

  MSG msg;
  for (;;) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      app->Tick();
    }
  }

  app->Shutdown();
  g_app = nullptr;
  delete app;
  return static_cast<int>(msg.wParam);
}
