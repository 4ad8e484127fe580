#include "texlib/surface_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"
#include "texlib/thread_pool.h"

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

// The description of a whole surface locked for writing, as a write's destination.
SurfaceDesc DescribeLockedDest(const D3DMSURFACE_DESC& info, const D3DMLOCKED_RECT& locked,
                               const uint8_t* palette, uint32_t dxtQuality) {
  SurfaceDesc desc{};
  desc.bits = static_cast<uint8_t*>(locked.pBits);
  desc.format = info.Format;
  desc.rowPitch = static_cast<uint32_t>(locked.Pitch);
  desc.slicePitch = 0;
  desc.surfaceBox =
      SurfaceBox{0, 0, static_cast<int32_t>(info.Width), static_cast<int32_t>(info.Height), 0, 1};
  desc.rectBox = desc.surfaceBox;
  desc.colorKey = 0;
  desc.palette = palette;
  desc.dxtQuality = dxtQuality;
  return desc;
}

// ---- A level and the box chain below it, overlapping on the pool ----
//
// Each level is cut into bands as a job of its own would be (a level too small to cut
// is one piece); a band of a level reads only the rows of the level above that its own
// rows halve, so it waits only for the bands of that level that write those rows. The
// levels below run as soon as they can, deepest first: they free the work that waits
// on them, and they read rows the level above has just written, still in cache.

// Bands per thread for each level: enough for the levels below to start early and for
// bands of uneven cost to even out.
constexpr uint32_t kChainBandsPerThread = 8;
// Levels down to 128 x 128 are cut too: the small levels at the end of a chain follow
// one another, and cut into bands they keep the other threads busy.
constexpr uint64_t kChainMinBandedPixels = 128 * 128;

struct ChainLevel {
  IDirect3DMobileSurface* surface = nullptr;
  bool locked = false;
  D3DMSURFACE_DESC info{};
  D3DMLOCKED_RECT lockedRect{};
  SurfaceDesc dest{}, source{};
  uint32_t filter = 0;
  uint32_t perRow = 0;    // source rows per destination row of a band; 0: one piece
  uint32_t bandRows = 0;  // rows per band (the level's rows for one piece)
  uint32_t firstTask = 0, tasks = 0;
};

struct ChainTask {
  uint32_t level;
  int32_t top, bottom;                // destination rows
  uint32_t waitingFor;                // unfinished bands of the level above that it reads
  uint32_t unblockFirst, unblockEnd;  // the bands of the level below that read it
};

// Everything a chain holds of the device; given back when it goes, locks first.
class ChainHoldings {
 public:
  explicit ChainHoldings(std::vector<ChainLevel>& levels) : levels_(levels) {}
  ~ChainHoldings() {
    for (ChainLevel& l : levels_) {
      if (l.locked) l.surface->UnlockRect();
      l.locked = false;
      ReleaseRef(l.surface);
    }
  }
  ChainHoldings(const ChainHoldings&) = delete;
  ChainHoldings& operator=(const ChainHoldings&) = delete;

 private:
  std::vector<ChainLevel>& levels_;
};

void TellRows(RowObserver* observer, const ChainLevel& l, const ChainLevel& top, uint32_t index,
              uint32_t firstRow, uint32_t endRow) {
  if (observer == nullptr) return;
  FinishedRows rows{};
  rows.level = index;
  rows.format = l.info.Format;
  rows.width = l.info.Width;
  rows.height = l.info.Height;
  rows.topWidth = top.info.Width;
  rows.topHeight = top.info.Height;
  rows.firstRow = firstRow;
  rows.endRow = endRow;
  rows.bits = static_cast<const uint8_t*>(l.lockedRect.pBits);
  rows.pitch = static_cast<uint32_t>(l.lockedRect.Pitch);
  observer->RowsFinished(rows);
}

// Cuts each level into bands and links every band to the bands of the level above
// that it reads.
std::vector<ChainTask> PlanChain(std::vector<ChainLevel>& levels, unsigned threads) {
  std::vector<ChainTask> tasks;
  for (size_t i = 0; i < levels.size(); ++i) {
    ChainLevel& l = levels[i];
    const uint32_t rows = l.info.Height;
    l.perRow = BlitBandSourceRows(l.dest, l.source, l.filter, kChainMinBandedPixels);
    l.bandRows = rows;
    if (l.perRow != 0) {
      const uint32_t wanted =
          std::max(1u, std::min(rows / kBlitBandRows, kChainBandsPerThread * threads));
      l.bandRows = (rows + wanted - 1) / wanted;
      l.bandRows = (l.bandRows + kBlitBandRows - 1) / kBlitBandRows * kBlitBandRows;
    }
    l.firstTask = static_cast<uint32_t>(tasks.size());
    l.tasks = (rows + l.bandRows - 1) / l.bandRows;
    for (uint32_t b = 0; b < l.tasks; ++b) {
      ChainTask t{};
      t.level = static_cast<uint32_t>(i);
      t.top = static_cast<int32_t>(b * l.bandRows);
      t.bottom = static_cast<int32_t>(std::min(rows, (b + 1) * l.bandRows));
      t.unblockFirst = t.unblockEnd = 0;
      if (i > 0) {
        const ChainLevel& above = levels[i - 1];
        const uint32_t sourceRows = above.info.Height;
        uint32_t s0 = 0, s1 = sourceRows;
        if (l.perRow != 0) {
          s0 = l.perRow * static_cast<uint32_t>(t.top);
          if (static_cast<uint32_t>(t.bottom) != rows) {
            s1 = l.perRow * static_cast<uint32_t>(t.bottom);
          }
        }
        // Block sources are read in whole rows of blocks.
        if (IsBlockFormat(above.info.Format)) {
          s0 = s0 / 4 * 4;
          s1 = std::min(sourceRows, (s1 + 3) / 4 * 4);
        }
        const uint32_t c0 = s0 / above.bandRows;
        const uint32_t c1 = std::min((s1 - 1) / above.bandRows, above.tasks - 1);
        t.waitingFor = c1 - c0 + 1;
        const uint32_t self = static_cast<uint32_t>(tasks.size());
        for (uint32_t c = above.firstTask + c0; c <= above.firstTask + c1; ++c) {
          ChainTask& up = tasks[c];
          if (up.unblockEnd == 0) up.unblockFirst = self;
          up.unblockEnd = self + 1;
        }
      }
      tasks.push_back(t);
    }
  }
  return tasks;
}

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

  SurfaceDesc destDesc = DescribeLockedDest(info, locked, destPalette, dxtQuality);
  destDesc.rectBox = destBox;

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

int32_t TellWholeLevel(IDirect3DMobileTexture* texture, uint32_t level, RowObserver* observer) {
  if (texture == nullptr || observer == nullptr) return D3DMERR_INVALIDCALL;
  D3DMSURFACE_DESC top{};
  HRESULT hr = texture->GetLevelDesc(0, &top);
  if (hr < 0) return hr;
  IDirect3DMobileSurface* surface = nullptr;
  hr = texture->GetSurfaceLevel(level, &surface);
  ChainLevel l;
  if (hr >= 0) hr = surface->GetDesc(&l.info);
  if (hr >= 0) hr = surface->LockRect(&l.lockedRect, nullptr, D3DMLOCK_READONLY);
  if (hr >= 0) {
    ChainLevel topLevel;
    topLevel.info = top;
    TellRows(observer, l, topLevel, level, 0, l.info.Height);
    surface->UnlockRect();
  }
  ReleaseRef(surface);
  return hr < 0 ? hr : 0;
}

int32_t WriteLevelAndBoxChain(IDirect3DMobileTexture* texture, uint32_t level,
                              const uint8_t* destPalette, const void* srcBits, int32_t srcFormat,
                              uint32_t srcPitch, const uint8_t* srcPalette, const RECT* srcRect,
                              uint32_t filter, uint32_t colorKey, const uint8_t* chainPalette,
                              uint32_t mipFilter, uint32_t dxtQuality, RowObserver* observer) {
  ThreadPool* pool = LibraryThreadPool();
  if (pool == nullptr || pool->threads() < 2 || texture == nullptr || srcBits == nullptr ||
      srcRect == nullptr) {
    return kChainDeclined;
  }
  if (filter == FILTER_DEFAULT) filter = FILTER_TRIANGLE | FILTER_DITHER;
  if (!IsValidFilter(filter) || !IsValidFilter(mipFilter) || FilterType(mipFilter) != FILTER_BOX) {
    return kChainDeclined;
  }
  if (srcRect->left < 0 || srcRect->top < 0 || srcRect->left >= srcRect->right ||
      srcRect->top >= srcRect->bottom) {
    return kChainDeclined;
  }
  const uint32_t count = texture->GetLevelCount();
  if (level >= count) return kChainDeclined;

  try {
    std::vector<ChainLevel> levels(count - level);
    ChainHoldings held(levels);
    for (size_t i = 0; i < levels.size(); ++i) {
      ChainLevel& l = levels[i];
      if (texture->GetSurfaceLevel(level + static_cast<uint32_t>(i), &l.surface) < 0) {
        l.surface = nullptr;
        return kChainDeclined;
      }
      if (l.surface->GetDesc(&l.info) < 0 || (l.info.Usage & D3DMUSAGE_LOCKABLE) == 0 ||
          l.info.Width == 0 || l.info.Height == 0) {
        return kChainDeclined;
      }
    }
    for (ChainLevel& l : levels) {
      if (l.surface->LockRect(&l.lockedRect, nullptr, 0) < 0) return kChainDeclined;
      l.locked = true;
    }
    for (size_t i = 0; i < levels.size(); ++i) {
      ChainLevel& l = levels[i];
      if (i == 0) {
        l.dest = DescribeLockedDest(l.info, l.lockedRect, destPalette, dxtQuality);
        l.source = DescribeSource(srcBits, srcFormat, srcPitch, srcPalette, *srcRect, colorKey);
        l.filter = filter;
      } else {
        const ChainLevel& above = levels[i - 1];
        const RECT whole{0, 0, static_cast<LONG>(above.info.Width),
                         static_cast<LONG>(above.info.Height)};
        l.dest = DescribeLockedDest(l.info, l.lockedRect, chainPalette, dxtQuality);
        l.source =
            DescribeSource(above.lockedRect.pBits, above.info.Format,
                           static_cast<uint32_t>(above.lockedRect.Pitch), chainPalette, whole, 0);
        l.filter = mipFilter;
      }
      l.dest.dither = l.filter & FILTER_DITHER;
    }
    std::vector<ChainTask> tasks = PlanChain(levels, pool->threads());
    std::vector<uint32_t> ready;
    ready.reserve(tasks.size());
    for (uint32_t t = 0; t < levels[0].tasks; ++t) ready.push_back(t);

    std::mutex mutex;
    std::condition_variable changed;
    size_t running = 0;
    bool failed = false;
    size_t failedTask = tasks.size();
    int32_t failure = 0;
    auto work = [&](size_t) {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        if (failed || (ready.empty() && running == 0)) return;
        if (ready.empty()) {
          changed.wait(lock);
          continue;
        }
        // The deepest level's first band.
        size_t best = 0;
        for (size_t r = 1; r < ready.size(); ++r) {
          const ChainTask& a = tasks[ready[r]];
          const ChainTask& b = tasks[ready[best]];
          if (a.level > b.level || (a.level == b.level && ready[r] < ready[best])) best = r;
        }
        const uint32_t index = ready[best];
        ready[best] = ready.back();
        ready.pop_back();
        ++running;
        lock.unlock();

        const ChainTask& task = tasks[index];
        const ChainLevel& l = levels[task.level];
        SurfaceDesc d = l.dest;
        SurfaceDesc s = l.source;
        if (l.perRow != 0) {
          const uint32_t rows = l.info.Height;
          d.rectBox.top = l.dest.rectBox.top + task.top;
          d.rectBox.bottom = l.dest.rectBox.top + task.bottom;
          s.rectBox.top = l.source.rectBox.top + static_cast<int32_t>(l.perRow) * task.top;
          // The last band keeps the source's last row, which halving an odd height drops.
          s.rectBox.bottom =
              static_cast<uint32_t>(task.bottom) == rows
                  ? l.source.rectBox.bottom
                  : l.source.rectBox.top + static_cast<int32_t>(l.perRow) * task.bottom;
        }
        BlitJob job{nullptr, nullptr, l.filter};
        const int32_t outcome = RunBlitJobHere(job, d, s, l.filter);
        if (outcome >= 0) {
          TellRows(observer, l, levels[0], level + task.level, static_cast<uint32_t>(task.top),
                   static_cast<uint32_t>(task.bottom));
        }

        lock.lock();
        --running;
        if (outcome < 0) {
          failed = true;
          if (index < failedTask) {
            failedTask = index;
            failure = outcome;
          }
        } else {
          for (uint32_t u = task.unblockFirst; u < task.unblockEnd; ++u) {
            if (--tasks[u].waitingFor == 0) ready.push_back(u);
          }
        }
        changed.notify_all();
      }
    };
    pool->Run(std::min<size_t>(pool->threads(), tasks.size()), work);
    return failure;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
