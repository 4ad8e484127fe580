/*
 * Owns the mip levels of a texture and keeps a decoded copy of each for the sampler, brought up to
 * date on demand. Writes merely widen a level's stale box; PrepareLevels, reached through a
 * function pointer in sampled_, later decodes that box and empties it. Level surfaces share the
 * texture's reference count, so holding one keeps the whole texture alive.
 */
#include "platform/d3dm/texture.h"

#include <algorithm>
#include <new>

#include "platform/d3dm/device.h"
#include "platform/d3dm/device_resource.h"
#include "platform/d3dm/texel_decode.h"

Texture::Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
                 D3DMFORMAT format, D3DMPOOL pool)
    : device_(device) {
  levels_.reserve(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    // Each level halves the one before, and a side never drops below 1: an 8 x 2 texture has
    // levels 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    const uint32_t w = (width >> i) ? (width >> i) : 1;
    const uint32_t h = (height >> i) ? (height >> i) : 1;
    // Levels are allocated one by one on the heap so that their addresses stay fixed; the surface
    // made below keeps a pointer to the store inside.
    auto level = std::make_unique<Level>();
    level->store.Allocate(format, w, h);
    level->staleX1 = w;
    level->staleY1 = h;
    level->surface = std::make_unique<Surface>(this, i, &level->store, usage, pool);
    // The texel pointer stays null until PrepareLevels first decodes the level, so the sampler
    // must call prepare before reading.
    sampled_.levels[i] = {nullptr, w, h};
    levels_.push_back(std::move(level));
  }
  sampled_.levelCount = levels;
  sampled_.prepare = &PrepareLevels;
  sampled_.owner = this;
  // The device reference comes last. If an allocation above throws, the destructor does not run,
  // and no reference is left behind.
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
  // The reference is taken on the texture, and releasing the surface gives it back there.
  AddRef();
  *surface = levels_[level]->surface.get();
  return D3DM_OK;
}

void Texture::NoteLevelWritten(uint32_t level, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  Level& l = *levels_[level];
  // An empty box is replaced, not widened. It is reset to zeros after decoding, so taking the
  // minimum would stretch a write to columns 8 to 11 back to column 0.
  if (l.staleX0 >= l.staleX1) {
    l.staleX0 = x0, l.staleY0 = y0, l.staleX1 = x1, l.staleY1 = y1;
    return;
  }
  // The box grows to cover both writes: [0, 4) and [8, 12) on each axis become [0, 12), including
  // the unwritten texels between them.
  l.staleX0 = std::min(l.staleX0, x0);
  l.staleY0 = std::min(l.staleY0, y0);
  l.staleX1 = std::max(l.staleX1, x1);
  l.staleY1 = std::max(l.staleY1, y1);
}

bool Texture::PrepareLevels(void* texture, uint32_t count) {
  Texture& t = *static_cast<Texture*>(texture);
  count = std::min(count, static_cast<uint32_t>(t.levels_.size()));
  for (uint32_t i = 0; i < count; ++i) {
    Level& l = *t.levels_[i];
    if (l.staleX0 >= l.staleX1) continue;
    if (l.decoded.empty()) {
      try {
        l.decoded.resize(size_t{l.store.width} * l.store.height);
      } catch (const std::bad_alloc&) {
        // The stale box is left as it was, so a later call tries this level again. Levels handled
        // before it stay decoded.
        return false;
      }
      // The array is sized once and not resized here again, so this pointer remains good across
      // later decodes.
      t.sampled_.levels[i].texels = l.decoded.data();
    }
    // Decoding is a pure function of the stored bytes, so decoding the bounding box
    // of every write gives the same texels as decoding each write at its unlock.
    const DecodeRegion region{l.store.bytes.data(),
                              l.store.pitch,
                              l.store.width,
                              l.store.height,
                              l.staleX0,
                              l.staleY0,
                              l.staleX1,
                              l.staleY1};
    DecodeTexels(l.store.format, region, l.decoded.data());
    // Zeros make the box empty, so the level is skipped until the next write to it.
    l.staleX0 = l.staleY0 = l.staleX1 = l.staleY1 = 0;
  }
  return true;
}
