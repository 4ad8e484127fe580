// A software device with a chosen capability profile on a hidden shell window, for
// work that needs a device but shows nothing.
#pragma once

#include "platform/d3dm/profile.h"
#include "render/d3dm.h"

class HeadlessDevice {
 public:
  HeadlessDevice() = default;
  ~HeadlessDevice() { Close(); }
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  // The window and the device; a device result code on failure, with nothing kept.
  // The shell's video output is set to its no-display driver first.
  HRESULT Open(const D3dmProfile& profile);
  // Releases the device and the window; harmless when closed.
  void Close();

  IDirect3DMobileDevice* device() const { return device_; }
  // Video memory where the profile offers it for textures, else system memory.
  D3DMPOOL texturePool() const { return pool_; }

 private:
  HWND window_ = nullptr;
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;
  D3DMPOOL pool_ = D3DMPOOL_VIDEOMEM;
};
