// The Direct3D Mobile device of the program: created windowed on the main window
// with a 16-bit depth buffer and immediate presentation, with the program's whole
// device-loss strategy (a lost device is retried every 33 ms until it resets).
#pragma once

#include <cstdint>

#include "app/wince.h"
#include "render/d3dm.h"

class RenderDevice {
 public:
  RenderDevice() = default;
  ~RenderDevice() { Release(); }
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  void Create(HWND window, uint32_t width, uint32_t height);
  // True when a frame may be drawn now; while lost, tries to reset and otherwise
  // sleeps 33 ms.
  bool IsReady();
  HRESULT Present();
  void Release();
  void CreateFilledIndexBuffer(uint32_t length, DWORD usage, const void* data,
                               IDirect3DMobileIndexBuffer** buffer);
  // Loads an image file into a texture through the texture library: size and filter
  // left open, levels = count or a full chain for 0.
  int32_t LoadTexture(const wchar_t* path, D3DMFORMAT format, IDirect3DMobileTexture** texture,
                      uint32_t levels);

  // Pools by capability: video memory where the device supports it.
  D3DMPOOL VertexBufferPool() const { return PoolFor(D3DMSURFCAPS_VIDVERTEXBUFFER); }
  D3DMPOOL IndexBufferPool() const { return PoolFor(D3DMSURFCAPS_VIDINDEXBUFFER); }
  D3DMPOOL TexturePool() const { return PoolFor(D3DMSURFCAPS_VIDTEXTURE); }

  static constexpr uint32_t STATE_LOST = 0x1;
  static constexpr DWORD LOST_RETRY_MS = 33;

  IDirect3DMobile* d3d = nullptr;
  IDirect3DMobileDevice* device = nullptr;
  HWND window = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stateBits = 0;
  D3DMPRESENT_PARAMETERS presentParams{};
  D3DMCAPS caps{};

 private:
  D3DMPOOL PoolFor(DWORD capBit) const {
    return (caps.surfaceCaps & capBit) ? D3DMPOOL_VIDEOMEM : D3DMPOOL_SYSTEMMEM;
  }
};
