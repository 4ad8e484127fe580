// A texture of the software device: a chain of levels, each a surface in the
// texture's format, plus the decoded copies the sampler reads. A level's copy is made
// when a draw first samples it and brought up to date after writes only when a draw
// samples it again, so loading textures that nothing draws costs no copies.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/live_objects.h"
#include "platform/d3dm/pixel_store.h"
#include "platform/d3dm/surface.h"
#include "render/d3dm.h"

class Device;

class Texture final : public IDirect3DMobileTexture {
 public:
  // Arguments already checked by the device. Holds a reference on device.
  // Throws std::bad_alloc when memory runs out.
  Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
          D3DMFORMAT format, D3DMPOOL pool);
  ~Texture() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DMobileDevice** device) override;
  D3DMRESOURCETYPE GetType() override { return D3DMRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DMSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DMobileSurface** surface) override;

  Device* device() const { return device_; }
  const SampledTexture* sampled() const { return &sampled_; }
  // Pixels [x0, x1) x [y0, y1) of a level were written: its sampler copy, if any,
  // is out of date there until the next draw that samples the level.
  void NoteLevelWritten(uint32_t level, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

 private:
  struct Level {
    PixelStore store;
    std::vector<uint32_t> decoded;  // empty until a draw first samples the level
    // Pixels written since the copy was last brought up to date; empty when x0 >= x1.
    uint32_t staleX0 = 0, staleY0 = 0, staleX1 = 0, staleY1 = 0;
    std::unique_ptr<Surface> surface;
  };

  // The sampler's prepare hook: levels [0, count) decoded and current.
  static bool PrepareLevels(void* texture, uint32_t count);

  LiveD3dmObject live_;
  ULONG refs_ = 1;
  Device* device_;
  std::vector<std::unique_ptr<Level>> levels_;
  SampledTexture sampled_{};
};
