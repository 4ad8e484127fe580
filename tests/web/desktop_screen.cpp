// Writes the screen the desktop shows when the demo has started (taskbar, first
// frames, soft keys), as the shell composes it, for the page test to compare with
// the browser's canvas: 480 x 640 pixels, 3 bytes each (red, green, blue), rows top
// to bottom. Runs headless beside the data files, like the demo.
//
//   desktop_screen OUT.rgb
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/demo_app.h"
#include "platform/wince/test_hooks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: desktop_screen OUT.rgb\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  BuildSineTable();
  const HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources, true);
  DemoApp* app = new DemoApp();
  if (!app->RegisterWindowClass(instance) || !app->Initialize(SW_SHOW)) {
    std::fprintf(stderr, "desktop_screen: the demo did not start\n");
    return 1;
  }
  g_app = app;
  for (int frame = 0; frame < 3; ++frame) {
    wince_test::PumpUntilIdle();
    app->Tick();
  }
  const std::vector<uint32_t> screen = wince_test::ReadScreen();
  std::vector<unsigned char> rgb;
  rgb.reserve(screen.size() * 3);
  for (uint32_t p : screen) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  FILE* out = std::fopen(argv[1], "wb");
  const bool written = out && std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
  if (out) std::fclose(out);
  DestroyWindow(app->window);
  app->Shutdown();
  g_app = nullptr;
  delete app;
  wince_test::ResetShell();
  if (!written) {
    std::fprintf(stderr, "desktop_screen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
