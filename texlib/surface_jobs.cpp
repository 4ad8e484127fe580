#include "texlib/surface_jobs.h"

#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"

namespace {

constexpr uint32_t kWholeLevel = 0xFFFFFFFFu;

// Packed YUV and DXT surfaces are locked whole: their codecs work on pixel pairs or
// 4x4 blocks in surface coordinates.
bool IsBlockFormat(int32_t format) {
  return format >= D3DMFMT_UYVY && format <= D3DMFMT_DXT5;
}

bool RectInside(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.left <= r.right && static_cast<int64_t>(r.right) <= width && r.top >= 0 &&
         r.top <= r.bottom && static_cast<int64_t>(r.bottom) <= height;
}

SurfaceBox BoxOf(const RECT& r) {
  return SurfaceBox{r.left, r.top, r.right, r.bottom, 0, 1};
}

template <class T>
void ReleaseRef(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Locks `rect` of a surface, or the whole surface for the block formats; `box` becomes
// the rectangle relative to the locked memory (kept in surface coordinates for blocks).
HRESULT LockArea(IDirect3DMobileSurface* surface, int32_t format, const RECT& rect, DWORD flags,
                 D3DMLOCKED_RECT& locked, SurfaceBox& box) {
  if (IsBlockFormat(format)) {
    box = BoxOf(rect);
    return surface->LockRect(&locked, nullptr, flags);
  }
  box = SurfaceBox{0, 0, rect.right - rect.left, rect.bottom - rect.top, 0, 1};
  return surface->LockRect(&locked, &rect, flags);
}

// The source's full extent is unknown here; it is told as reaching the rectangle's
// right and bottom, so a 1- or 2-pixel block source is seen as such.
SurfaceDesc DescribeSource(const void* bits, int32_t format, uint32_t pitch, const uint8_t* palette,
                           const RECT& rect, uint32_t colorKey) {
  SurfaceDesc desc{};
  desc.bits = static_cast<uint8_t*>(const_cast<void*>(bits));  // only ever read
  desc.format = format;
  desc.rowPitch = pitch;
  desc.slicePitch = 0;
  desc.surfaceBox = SurfaceBox{0, 0, rect.right, rect.bottom, 0, 1};
  desc.rectBox = BoxOf(rect);
  desc.colorKey = colorKey;
  desc.palette = palette;
  return desc;
}

// What one write holds of the device: the surface it locks (the destination, or a
// temporary image surface of the same size and format for a destination without the
// lockable bit), the device that made the temporary, and the lock. Whatever it holds
// is given back when it goes, the lock first.
class WriteTarget {
 public:
  explicit WriteTarget(IDirect3DMobileSurface* dest) : dest_(dest), target_(dest) {}
  ~WriteTarget() {
    Unlock();
    ReleaseRef(temp_);
    ReleaseRef(device_);
  }
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;

  HRESULT UseImageSurface(const D3DMSURFACE_DESC& info) {
    HRESULT hr = dest_->GetDevice(&device_);
    if (hr >= 0) hr = device_->CreateImageSurface(info.Width, info.Height, info.Format, &temp_);
    if (hr >= 0) target_ = temp_;
    return hr;
  }

  HRESULT Lock(int32_t format, const RECT& rect, D3DMLOCKED_RECT& locked, SurfaceBox& box) {
    const HRESULT hr = LockArea(target_, format, rect, 0, locked, box);
    locked_ = hr >= 0;
    return hr;
  }

  void Unlock() {
    if (locked_) target_->UnlockRect();
    locked_ = false;
  }

  // Copies `rect` of the temporary surface to the same place of the destination; does
  // nothing when the destination was written directly.
  HRESULT CopyIntoPlace(const RECT& rect) {
    if (temp_ == nullptr) return 0;
    const POINT at{rect.left, rect.top};
    return device_->CopyRects(temp_, &rect, 1, dest_, &at);
  }

 private:
  IDirect3DMobileSurface* dest_;
  IDirect3DMobileSurface* target_;
  IDirect3DMobileDevice* device_ = nullptr;
  IDirect3DMobileSurface* temp_ = nullptr;
  bool locked_ = false;
};

}  // namespace

int32_t WritePixelsToSurface(IDirect3DMobileSurface* dest, const uint8_t* destPalette,
                             const RECT* destRect, const void* srcBits, int32_t srcFormat,
                             uint32_t srcPitch, const uint8_t* srcPalette, const RECT* srcRect,
                             uint32_t filter, uint32_t colorKey, uint32_t dxtQuality) {
  BlitJob job{nullptr, nullptr, 0};
  if (dest == nullptr || srcBits == nullptr || srcRect == nullptr) return D3DMERR_INVALIDCALL;
  // A reversed or negative source rectangle would have the codecs address memory
  // outside the source block.
  if (srcRect->left < 0 || srcRect->top < 0 || srcRect->left > srcRect->right ||
      srcRect->top > srcRect->bottom) {
    return D3DMERR_INVALIDCALL;
  }
  if (filter == FILTER_DEFAULT) filter = FILTER_TRIANGLE | FILTER_DITHER;

  D3DMSURFACE_DESC info{};
  HRESULT hr = dest->GetDesc(&info);
  if (hr < 0) return hr;
  RECT rect{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
  if (destRect != nullptr) {
    if (!RectInside(*destRect, info.Width, info.Height)) return D3DMERR_INVALIDCALL;
    rect = *destRect;
  }

  // An empty rectangle has nothing to lock (the device refuses empty locks) and nothing
  // to copy; the dispatcher still checks the filter word and both formats.
  if (rect.left == rect.right || rect.top == rect.bottom) {
    SurfaceDesc destDesc{};
    destDesc.format = info.Format;
    destDesc.surfaceBox =
        SurfaceBox{0, 0, static_cast<int32_t>(info.Width), static_cast<int32_t>(info.Height), 0, 1};
    destDesc.rectBox = IsBlockFormat(info.Format)
                           ? BoxOf(rect)
                           : SurfaceBox{0, 0, rect.right - rect.left, rect.bottom - rect.top, 0, 1};
    destDesc.palette = destPalette;
    destDesc.dxtQuality = dxtQuality;
    SurfaceDesc srcDesc =
        DescribeSource(srcBits, srcFormat, srcPitch, srcPalette, *srcRect, colorKey);
    const int32_t converted = RunBlitJob(job, destDesc, srcDesc, filter);
    return converted < 0 ? converted : 0;
  }

  // Surfaces without the lockable bit are written through an image surface of the same
  // size and format, then copied into place.
  WriteTarget target(dest);
  if ((info.Usage & D3DMUSAGE_LOCKABLE) == 0) {
    hr = target.UseImageSurface(info);
    if (hr < 0) return hr;
  }

  D3DMLOCKED_RECT locked{};
  SurfaceBox destBox{};
  hr = target.Lock(info.Format, rect, locked, destBox);
  if (hr < 0) return hr;

  SurfaceDesc destDesc{};
  destDesc.bits = static_cast<uint8_t*>(locked.pBits);
  destDesc.format = info.Format;
  destDesc.rowPitch = static_cast<uint32_t>(locked.Pitch);
  destDesc.slicePitch = 0;
  destDesc.surfaceBox =
      SurfaceBox{0, 0, static_cast<int32_t>(info.Width), static_cast<int32_t>(info.Height), 0, 1};
  destDesc.rectBox = destBox;
  destDesc.colorKey = 0;
  destDesc.palette = destPalette;
  destDesc.dxtQuality = dxtQuality;

  const SurfaceDesc srcDesc =
      DescribeSource(srcBits, srcFormat, srcPitch, srcPalette, *srcRect, colorKey);

  const int32_t converted = RunBlitJob(job, destDesc, srcDesc, filter);
  target.Unlock();
  if (converted < 0) return converted;
  hr = target.CopyIntoPlace(rect);
  return hr < 0 ? hr : 0;
}

int32_t CopySurfaceToSurface(IDirect3DMobileSurface* dest, const uint8_t* destPalette,
                             const RECT* destRect, IDirect3DMobileSurface* src,
                             const uint8_t* srcPalette, const RECT* srcRect, uint32_t filter,
                             uint32_t colorKey, uint32_t dxtQuality) {
  if (dest == nullptr || src == nullptr) return D3DMERR_INVALIDCALL;
  D3DMSURFACE_DESC info{};
  HRESULT hr = src->GetDesc(&info);
  if (hr < 0) return hr;
  RECT rect{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
  if (srcRect != nullptr) {
    if (!RectInside(*srcRect, info.Width, info.Height)) return D3DMERR_INVALIDCALL;
    rect = *srcRect;
  }

  D3DMLOCKED_RECT locked{};
  SurfaceBox box{};
  hr = LockArea(src, info.Format, rect, D3DMLOCK_READONLY, locked, box);
  if (hr < 0) return hr;
  const RECT lockedRect{box.left, box.top, box.right, box.bottom};
  hr = WritePixelsToSurface(dest, destPalette, destRect, locked.pBits, info.Format,
                            static_cast<uint32_t>(locked.Pitch), srcPalette, &lockedRect, filter,
                            colorKey, dxtQuality);
  src->UnlockRect();
  return hr < 0 ? hr : 0;
}

int32_t GenerateMipLevels(IDirect3DMobileTexture* texture, const uint8_t* palette,
                          uint32_t srcLevel, uint32_t filter, uint32_t dxtQuality) {
  if (texture == nullptr) return D3DMERR_INVALIDCALL;
  if (filter == FILTER_DEFAULT) filter = FILTER_BOX;
  const uint32_t count = texture->GetLevelCount();
  if (srcLevel == kWholeLevel) srcLevel = 0;
  if (srcLevel >= count) return D3DMERR_INVALIDCALL;
  // Point and box halve each level into the next; the wider filters read the source
  // level for every level, so their errors do not accumulate.
  const uint32_t type = FilterType(filter);
  const bool chained = type == FILTER_POINT || type == FILTER_BOX;

  IDirect3DMobileSurface* source = nullptr;
  HRESULT hr = texture->GetSurfaceLevel(srcLevel, &source);
  if (hr < 0) {
    ReleaseRef(source);
    return hr;
  }
  for (uint32_t level = srcLevel + 1; level < count; ++level) {
    IDirect3DMobileSurface* surface = nullptr;
    hr = texture->GetSurfaceLevel(level, &surface);
    if (hr >= 0) {
      hr = CopySurfaceToSurface(surface, palette, nullptr, source, palette, nullptr, filter, 0,
                                dxtQuality);
    }
    if (hr < 0) {
      ReleaseRef(surface);
      ReleaseRef(source);
      return hr;
    }
    if (chained) {
      ReleaseRef(source);
      source = surface;
    } else {
      ReleaseRef(surface);
    }
  }
  ReleaseRef(source);
  return 0;
}
