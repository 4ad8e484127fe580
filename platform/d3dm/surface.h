// A surface of the software device: either a level of a texture (its memory and its
// reference count belong to the texture) or a free-standing image surface.
#pragma once

#include "platform/d3dm/live_objects.h"
#include "platform/d3dm/pixel_store.h"
#include "render/d3dm.h"

class Device;
class Texture;

class Surface final : public IDirect3DMobileSurface {
 public:
  // A lockable image surface with one reference, holding a reference on device.
  // Throws std::bad_alloc when memory runs out.
  static Surface* CreateImage(Device* device, D3DMFORMAT format, uint32_t width, uint32_t height);
  // A level of texture, storing into store (owned by the texture).
  Surface(Texture* texture, uint32_t level, PixelStore* store, DWORD usage, D3DMPOOL pool);
  ~Surface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DMobileDevice** device) override;
  D3DMRESOURCETYPE GetType() override { return D3DMRTYPE_SURFACE; }
  HRESULT GetDesc(D3DMSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DMLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  // For the device's copies.
  Device* device() const;
  PixelStore& store() { return *store_; }
  bool locked() const { return locked_; }
  // Tells the owning texture (if any) that pixels [x0, x1) x [y0, y1) changed.
  void NoteWritten(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

 private:
  Surface(Device* device, DWORD usage, D3DMPOOL pool);

  LiveD3dmObject live_;
  Device* device_ = nullptr;    // image surfaces: a counted reference
  Texture* texture_ = nullptr;  // texture levels: the owner
  uint32_t level_ = 0;
  PixelStore* store_ = nullptr;
  PixelStore ownStore_;  // image surfaces only
  DWORD usage_ = 0;
  D3DMPOOL pool_ = D3DMPOOL_SYSTEMMEM;
  ULONG refs_ = 0;  // image surfaces only
  bool locked_ = false;
  bool lockReadOnly_ = false;
  RECT lockRect_{};
};
