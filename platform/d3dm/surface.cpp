/*
 * Gives callers locked access to pixel memory and reports finished writes to the owning texture. A
 * surface works in one of two modes, chosen by whether texture_ is set: a level forwards its
 * reference counting and device lookup to the texture, while an image surface counts for itself
 * and owns its store. LockRect records the area and the access mode, and UnlockRect uses them to
 * tell the texture which pixels may have changed.
 */
#include "platform/d3dm/surface.h"

#include "platform/d3dm/device.h"
#include "platform/d3dm/texture.h"

namespace {

constexpr DWORD kLockFlagsMask =
    D3DMLOCK_READONLY | D3DMLOCK_DISCARD | D3DMLOCK_NOOVERWRITE | D3DMLOCK_NOSYSLOCK;

}  // namespace

Surface* Surface::CreateImage(Device* device, D3DMFORMAT format, uint32_t width, uint32_t height) {
  Surface* surface = new Surface(device, D3DMUSAGE_LOCKABLE, D3DMPOOL_SYSTEMMEM);
  // The device reference is taken only after the allocation succeeds. On failure the half-made
  // surface can therefore be deleted directly, without touching the device's count.
  try {
    surface->ownStore_.Allocate(format, width, height);
  } catch (...) {
    delete surface;
    throw;
  }
  surface->store_ = &surface->ownStore_;
  surface->refs_ = 1;
  device->AddRef();
  return surface;
}

Surface::Surface(Device* device, DWORD usage, D3DMPOOL pool)
    : device_(device), usage_(usage), pool_(pool) {}

// device_ stays null and refs_ stays 0 for a level; the members that depend on them test texture_
// first.
Surface::Surface(Texture* texture, uint32_t level, PixelStore* store, DWORD usage, D3DMPOOL pool)
    : texture_(texture), level_(level), store_(store), usage_(usage), pool_(pool) {}

Surface::~Surface() = default;

ULONG Surface::AddRef() {
  return texture_ ? texture_->AddRef() : ++refs_;
}

ULONG Surface::Release() {
  // A level's references are its texture's: the texture, and with it this surface,
  // lives while any of them is held.
  if (texture_) return texture_->Release();
  const ULONG refs = --refs_;
  if (refs == 0) {
    // The device pointer is copied out because the member is gone after the delete. The device is
    // released last, since this may be its final reference and the surface must not outlive it.
    Device* device = device_;
    delete this;
    device->Release();
  }
  return refs;
}

Device* Surface::device() const {
  return texture_ ? texture_->device() : device_;
}

HRESULT Surface::GetDevice(IDirect3DMobileDevice** device) {
  if (!device) return D3DMERR_INVALIDCALL;
  Device* owner = this->device();
  // The caller receives a counted reference and has to release it.
  owner->AddRef();
  *device = owner;
  return D3DM_OK;
}

HRESULT Surface::GetDesc(D3DMSURFACE_DESC* desc) {
  if (!desc) return D3DMERR_INVALIDCALL;
  desc->Format = store_->format;
  desc->Type = D3DMRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = static_cast<UINT>(store_->bytes.size());
  desc->MultiSampleType = D3DMMULTISAMPLE_NONE;
  desc->Width = store_->width;
  desc->Height = store_->height;
  return D3DM_OK;
}

HRESULT Surface::LockRect(D3DMLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  // One lock at a time: a second LockRect fails until UnlockRect, even when both are read-only.
  // Unknown flag bits are refused too.
  if (!lockedRect || locked_ || (flags & ~kLockFlagsMask)) return D3DMERR_INVALIDCALL;
  // Reading is always allowed; writing only where the usage says lockable. Writers
  // of other surfaces go through an image surface and CopyRects.
  const bool readOnly = (flags & D3DMLOCK_READONLY) != 0;
  if (!readOnly && !(usage_ & D3DMUSAGE_LOCKABLE)) return D3DMERR_INVALIDCALL;
  RECT area{0, 0, static_cast<LONG>(store_->width), static_cast<LONG>(store_->height)};
  if (rect) {
    // The rectangle must be non-empty and lie wholly inside the surface; nothing is clipped. The
    // right and bottom edges are exclusive, so they may equal the width and height.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > area.right || rect->bottom > area.bottom) {
      return D3DMERR_INVALIDCALL;
    }
    area = *rect;
  }
  // For a block format this is the address of the block holding the corner. With 4x4 blocks, left
  // 5 and top 6 give block column 1 of block row 1, and the pitch then steps one row of blocks.
  lockedRect->pBits =
      store_->UnitAt(static_cast<uint32_t>(area.left), static_cast<uint32_t>(area.top));
  lockedRect->Pitch = static_cast<LONG>(store_->pitch);
  locked_ = true;
  lockReadOnly_ = readOnly;
  lockRect_ = area;
  return D3DM_OK;
}

HRESULT Surface::UnlockRect() {
  if (!locked_) return D3DMERR_INVALIDCALL;
  locked_ = false;
  // A read-only lock reports nothing, which spares the texture a needless decode. A writable lock
  // reports its whole rectangle, whether or not every pixel was written.
  if (!lockReadOnly_) {
    NoteWritten(static_cast<uint32_t>(lockRect_.left), static_cast<uint32_t>(lockRect_.top),
                static_cast<uint32_t>(lockRect_.right), static_cast<uint32_t>(lockRect_.bottom));
  }
  return D3DM_OK;
}

void Surface::NoteWritten(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  // Image surfaces have no decoded copy to keep up to date, so for them this does nothing.
  if (texture_) texture_->NoteLevelWritten(level_, x0, y0, x1, y1);
}
