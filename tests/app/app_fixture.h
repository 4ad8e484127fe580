// The real program started in-process on the real shell stand-in and software
// device, headless: what WinMain does up to the main loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/demo_app.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"
#include "render/render_device.h"

// The shell finds other instances through a per-user directory. A test process
// shares no windows unless it asks to; one that does gets a directory of its own, so
// a demo the developer has open is not seen.
inline void UsePrivateShellDirectory() {
  static char directory[] = "/tmp/gravelux-app-test-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(directory)) return false;
    setenv("XDG_RUNTIME_DIR", directory, 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
    return true;
  }();
  (void)made;
}

struct RunningApp : ::testing::Test {
  RunningApp() {
    BuildSineTable();
    instance = wince_test::RegisterTestModule(&g_moduleResources, true);
    app = new DemoApp();
    started = app->RegisterWindowClass(instance) && app->Initialize(SW_SHOW);
    if (started) g_app = app;
  }
  ~RunningApp() override {
    if (app->window) DestroyWindow(app->window);  // menu bar, first shutdown, quit message
    app->Shutdown();
    g_app = nullptr;
    delete app;
    wince_test::ResetShell();
    D3dmRestoreDefaultProfile();
  }
  IDirect3DMobileDevice* Device() const { return app->device->device; }
  LRESULT Command(uint32_t id) { return MainWindowProc(app->window, WM_COMMAND, id, 0); }

  HINSTANCE instance = nullptr;
  DemoApp* app = nullptr;
  bool started = false;
};
