/*
 * Owns the device from creation to release and tracks its loss in one state bit. Present sets the
 * bit when the device reports itself lost, and IsReady clears it after a successful reset, so
 * IsReady belongs before each frame's drawing. The buffer and texture helpers need a created
 * device and choose their memory pool from the capabilities read in Create.
 */
#include "render/render_device.h"

#include <cstring>

#include "render/debug_trace.h"
#include "render/release_ref.h"
#include "texlib/texture_create.h"

void RenderDevice::Create(HWND focusWindow, uint32_t backBufferWidth, uint32_t backBufferHeight) {
  window = focusWindow;
  width = backBufferWidth;
  height = backBufferHeight;
  d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);

  std::memset(&presentParams, 0, sizeof presentParams);
  presentParams.BackBufferWidth = width;
  presentParams.BackBufferHeight = height;
  presentParams.BackBufferFormat = D3DMFMT_UNKNOWN;
  presentParams.BackBufferCount = 0;
  presentParams.MultiSampleType = D3DMMULTISAMPLE_NONE;
  presentParams.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  presentParams.Windowed = TRUE;
  presentParams.EnableAutoDepthStencil = TRUE;
  presentParams.AutoDepthStencilFormat = D3DMFMT_D16;
  presentParams.Flags = 0;
  presentParams.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;

  if (!d3d) return;
  d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window, 0, &presentParams, &device);
  // Without a device caps stays zeroed, and every pool choice then falls to system memory.
  if (device) device->GetDeviceCaps(&caps);
}

HRESULT RenderDevice::Present() {
  const HRESULT result = device->Present(nullptr, nullptr, nullptr, nullptr);
  if (result == D3DMERR_DEVICELOST) stateBits |= STATE_LOST;
  return result;
}

bool RenderDevice::IsReady() {
  if (!(stateBits & STATE_LOST)) return true;
  // Reset is tried only once the device reports that it can be reset; while it is still lost, the
  // short-circuit goes straight to the sleep. The same presentParams as at creation are used.
  if (device->TestCooperativeLevel() == D3DMERR_DEVICENOTRESET &&
      device->Reset(&presentParams) == 0) {
    stateBits &= ~STATE_LOST;
    return true;
  }
  Sleep(LOST_RETRY_MS);
  return false;
}

void RenderDevice::Release() {
  // The device goes before the interface that created it.
  ReleaseRef(device);
  ReleaseRef(d3d);
}

void RenderDevice::CreateFilledIndexBuffer(uint32_t length, DWORD usage, const void* data,
                                           IDirect3DMobileIndexBuffer** buffer) {
  if (device->CreateIndexBuffer(length, usage, D3DMFMT_INDEX16, IndexBufferPool(), buffer) != 0)
    return;
  void* memory = nullptr;
  // Offset and size 0 lock the whole buffer.
  if ((*buffer)->Lock(0, 0, &memory, 0) != 0) return;
  std::memcpy(memory, data, length);
  (*buffer)->Unlock();
}

int32_t RenderDevice::LoadTexture(const wchar_t* path, D3DMFORMAT format,
                                  IDirect3DMobileTexture** texture, uint32_t levels) {
  DebugTrace(L"Load %s\n", path);
  constexpr uint32_t kOpen = 0xFFFFFFFF;
  return TextureFromImageFile(device, path, kOpen, kOpen, levels == 0 ? kOpen : levels,
                              D3DMUSAGE_DYNAMIC, format, TexturePool(), kOpen, kOpen, 0, nullptr,
                              nullptr, texture);
}
