#include "platform/d3dm/texture.h"

#include "platform/d3dm/device.h"
#include "platform/d3dm/device_resource.h"
#include "platform/d3dm/texel_decode.h"

Texture::Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
                 D3DMFORMAT format, D3DMPOOL pool)
    : device_(device) {
  levels_.reserve(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t w = (width >> i) ? (width >> i) : 1;
    const uint32_t h = (height >> i) ? (height >> i) : 1;
    auto level = std::make_unique<Level>();
    level->store.Allocate(format, w, h);
    level->decoded.assign(size_t{w} * h, 0);
    level->surface = std::make_unique<Surface>(this, i, &level->store, usage, pool);
    sampled_.levels[i] = {level->decoded.data(), w, h};
    levels_.push_back(std::move(level));
    RefreshLevel(i, 0, 0, w, h);
  }
  sampled_.levelCount = levels;
  device_->AddRef();
}

Texture::~Texture() = default;

ULONG Texture::AddRef() {
  return ++refs_;
}

ULONG Texture::Release() {
  return ReleaseDeviceResource(this, refs_, device_);
}

HRESULT Texture::GetDevice(IDirect3DMobileDevice** device) {
  return HandOutDevice(device_, device);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DMSURFACE_DESC* desc) {
  if (level >= levels_.size()) return D3DMERR_INVALIDCALL;
  return levels_[level]->surface->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DMobileSurface** surface) {
  if (!surface || level >= levels_.size()) return D3DMERR_INVALIDCALL;
  AddRef();
  *surface = levels_[level]->surface.get();
  return D3DM_OK;
}

void Texture::RefreshLevel(uint32_t level, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  Level& l = *levels_[level];
  const DecodeRegion region{
      l.store.bytes.data(), l.store.pitch, l.store.width, l.store.height, x0, y0, x1, y1};
  DecodeTexels(l.store.format, region, l.decoded.data());
}
