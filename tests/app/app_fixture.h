// The real program started in-process on the real shell stand-in and software
// device, headless: what WinMain does up to the main loop.
#pragma once

#include <gtest/gtest.h>

#include "app/demo_app.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"
#include "render/render_device.h"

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
