// A software device on a shell window, created the way the program creates its
// own: windowed, the window's size, the display's format, an automatic 16-bit
// depth buffer, immediate presentation.
#pragma once

#include <gtest/gtest.h>

#include "app/wince.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"
#include "render/d3dm.h"

inline D3DMPRESENT_PARAMETERS ProgramPresentParameters(UINT width, UINT height) {
  D3DMPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DMFMT_UNKNOWN;
  p.BackBufferCount = 0;
  p.MultiSampleType = D3DMMULTISAMPLE_NONE;
  p.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DMFMT_D16;
  p.Flags = 0;
  p.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
  return p;
}

// A top-level shell window for devices to present into.
inline HWND CreateTestWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"d3dmTestWindow";
    registered = RegisterClassW(&wc) != 0;
  }
  return CreateWindowExW(0, L"d3dmTestWindow", L"d3dm test", WS_VISIBLE, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The sampler's view of the texture bound to a stage, its levels [0, levels) brought
// up to date as a draw that samples them would.
inline const SampledTexture* SampledAsDrawn(IDirect3DMobileDevice* device, DWORD stage,
                                            uint32_t levels) {
  const SampledTexture* sampled = D3dmGetDeviceState(device)->textures[stage];
  if (sampled && sampled->prepare && !sampled->prepare(sampled->owner, levels)) return nullptr;
  return sampled;
}

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 64, kHeight = 48;

  void SetUp() override {
    liveBefore_ = D3dmLiveObjectCount();
    window_ = CreateTestWindow();
    ASSERT_NE(window_, nullptr);
    d3d_ = Direct3DMobileCreate(D3DM_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    CreateDeviceOn(d3d_);
  }

  // Replaces the fixture's device with one of another profile.
  void UseProfile(const D3dmProfile& profile) {
    ReleaseAll();
    d3d_ = D3dmCreateWithProfile(profile);
    ASSERT_NE(d3d_, nullptr);
    CreateDeviceOn(d3d_);
  }

  void TearDown() override {
    D3dmForceDisplayRestore();
    wince_test::SetDisplayTakenAway(false);
    ReleaseAll();
    if (window_) DestroyWindow(window_);
    // Every object a test made is gone once the fixture lets go of its own.
    EXPECT_EQ(D3dmLiveObjectCount(), liveBefore_);
  }

  IDirect3DMobileTexture* MakeTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DMFORMAT format) {
    IDirect3DMobileTexture* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, levels, usage, format, D3DMPOOL_VIDEOMEM, &texture),
              D3DM_OK);
    return texture;
  }

  IDirect3DMobileSurface* Level(IDirect3DMobileTexture* texture, UINT level) {
    IDirect3DMobileSurface* surface = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), D3DM_OK);
    return surface;
  }

  HWND window_ = nullptr;
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;

 private:
  void CreateDeviceOn(IDirect3DMobile* d3d) {
    D3DMPRESENT_PARAMETERS params = ProgramPresentParameters(kWidth, kHeight);
    ASSERT_EQ(d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &params, &device_), D3DM_OK);
  }

  void ReleaseAll() {
    if (device_) device_->Release();
    device_ = nullptr;
    if (d3d_) d3d_->Release();
    d3d_ = nullptr;
  }

  uint32_t liveBefore_ = 0;
};
