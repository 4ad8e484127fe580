// Device creation, lifetime, capabilities, device loss, reset and present.
#include "platform/d3dm/device.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/d3dm/direct3d.h"
#include "platform/d3dm/display_link.h"
#include "platform/d3dm/formats.h"
#include "platform/d3dm/pixel_store.h"
#include "platform/wince/shell_surface.h"

namespace {

// These are the formats Present has a path for. A format added here needs its own case there, or
// the default branch would convert it as X1R5G5B5.
bool IsPresentableFormat(D3DMFORMAT format) {
  return format == D3DMFMT_R5G6B5 || format == D3DMFMT_X1R5G5B5 || format == D3DMFMT_X8R8G8B8 ||
         format == D3DMFMT_A8R8G8B8;
}

}  // namespace

// Builds the device in stages and writes *out only after the last one, so a failed call leaves the
// caller's pointer untouched.
HRESULT Device::Create(Direct3DObject* d3d, HWND window, DWORD behaviorFlags,
                       const D3DMPRESENT_PARAMETERS* params, IDirect3DMobileDevice** out) {
  if (!out || !params || (behaviorFlags & ~D3DMCREATE_MULTITHREADED)) {
    return D3DMERR_INVALIDCALL;
  }
  int32_t clientWidth = 0, clientHeight = 0;
  // The size itself is not used here; the call only proves that the window can be queried.
  if (!wince::GetWindowClientSize(window, &clientWidth, &clientHeight)) {
    return D3DMERR_INVALIDCALL;
  }
  if (!IsPresentableFormat(d3d->profile().displayFormat)) return D3DMERR_NOTAVAILABLE;
  // Only the device object itself is covered by nothrow; the vectors in BuildFrameBuffers still
  // throw, hence the try block below.
  Device* device = new (std::nothrow) Device(d3d, window, d3d->profile());
  if (!device) return D3DMERR_OUTOFVIDEOMEMORY;
  HRESULT hr = device->ResolveParameters(*params, &device->params_);
  if (hr == D3DM_OK) {
    try {
      device->BuildFrameBuffers();
    } catch (const std::bad_alloc&) {
      hr = D3DMERR_OUTOFVIDEOMEMORY;
    }
  }
  if (hr != D3DM_OK) {
    // Nobody else has seen the device yet, so it is deleted directly; the destructor gives back
    // the reference on d3d.
    delete device;
    return hr;
  }
  device->SetDefaultStates();
  *out = device;
  return D3DM_OK;
}

Device::Device(Direct3DObject* d3d, HWND window, const D3dmProfile& profile)
    : d3d_(d3d), window_(window), profile_(profile) {
  d3d_->AddRef();
  // Losses from before the device existed must not count against it, so the current count is the
  // starting point.
  seenLossCount_ = QueryDisplay().lossCount;
}

Device::~Device() {
  if (state_.pipelineCache && state_.destroyPipelineCache) {
    state_.destroyPipelineCache(state_.pipelineCache);
  }
  d3d_->Release();
}

ULONG Device::Release() {
  // The count is copied first because refs_ no longer exists after the delete.
  const ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

HRESULT Device::GetDirect3D(IDirect3DMobile** d3d) {
  if (!d3d) return D3DMERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3DM_OK;
}

HRESULT Device::GetDeviceCaps(D3DMCAPS* caps) {
  if (!caps) return D3DMERR_INVALIDCALL;
  *caps = profile_.caps;
  return D3DM_OK;
}

HRESULT Device::GetDisplayMode(D3DMDISPLAYMODE* mode) {
  if (!mode) return D3DMERR_INVALIDCALL;
  d3d_->FillDisplayMode(mode);
  return D3DM_OK;
}

// Works on a copy and writes *out only when every check has passed. Each zero dimension is filled
// separately: width 0 and height 200 in a 240 x 320 client area give 240 x 200. A client side of 0
// is still refused by the range check.
HRESULT Device::ResolveParameters(const D3DMPRESENT_PARAMETERS& in,
                                  D3DMPRESENT_PARAMETERS* out) const {
  D3DMPRESENT_PARAMETERS p = in;
  int32_t clientWidth = 0, clientHeight = 0;
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    if (!wince::GetWindowClientSize(window_, &clientWidth, &clientHeight)) {
      return D3DMERR_INVALIDCALL;
    }
    if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(clientWidth);
    if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(clientHeight);
  }
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > kMaxSurfaceSide ||
      p.BackBufferHeight > kMaxSurfaceSide) {
    return D3DMERR_INVALIDCALL;
  }
  if (p.BackBufferFormat == D3DMFMT_UNKNOWN) p.BackBufferFormat = profile_.displayFormat;
  if (p.BackBufferFormat != profile_.displayFormat) return D3DMERR_INVALIDCALL;
  if (p.BackBufferCount > 3 || p.MultiSampleType != D3DMMULTISAMPLE_NONE) {
    return D3DMERR_INVALIDCALL;
  }
  if (p.SwapEffect < D3DMSWAPEFFECT_DISCARD || p.SwapEffect > D3DMSWAPEFFECT_COPY_VSYNC) {
    return D3DMERR_INVALIDCALL;
  }
  if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DMFMT_D16) {
    return D3DMERR_INVALIDCALL;
  }
  if (p.Flags & ~D3DMPRESENTFLAG_LOCKABLE_BACKBUFFER) return D3DMERR_INVALIDCALL;
  const UINT interval = p.FullScreen_PresentationInterval;
  if (interval != D3DMPRESENT_INTERVAL_DEFAULT && interval != D3DMPRESENT_INTERVAL_ONE &&
      interval != D3DMPRESENT_INTERVAL_IMMEDIATE) {
    return D3DMERR_INVALIDCALL;
  }
  *out = p;
  return D3DM_OK;
}

// Reads its sizes and format from params_, so the caller sets those first.
void Device::BuildFrameBuffers() {
  FormatLayout layout;
  GetFormatLayout(params_.BackBufferFormat, &layout);
  const SurfaceGeometry g =
      ComputeSurfaceGeometry(layout, params_.BackBufferWidth, params_.BackBufferHeight);
  const size_t pixels = size_t{params_.BackBufferWidth} * params_.BackBufferHeight;
  // Build everything first, so a failure leaves the old buffers in place.
  auto back = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(g.bytes), 0);
  auto presented = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(g.bytes), 0);
  std::vector<uint16_t> depth;
  if (params_.EnableAutoDepthStencil) depth.assign(pixels, 0xFFFF);
  const uint32_t rows = params_.BackBufferHeight;
  ClearedPixels backCleared = Uniform(rows, 0), presentedCleared = Uniform(rows, 0);
  // The pattern is four 16-bit depth values of 0xFFFF side by side, matching the fill of the depth
  // buffer above.
  ClearedPixels depthCleared = Uniform(rows, 0xFFFFFFFFFFFFFFFFu);
  // x0 above x1 marks an empty span, and these extremes let the first drawn span replace both ends
  // through plain minimum and maximum.
  std::vector<DeviceState::DrawnSpan> drawnRows(rows, DeviceState::DrawnSpan{INT32_MAX, INT32_MIN});
  backBuffer_.swap(back);
  presented_.swap(presented);
  backIsPresented_ = false;
  depthBuffer_.swap(depth);
  presentScratch_.clear();
  backCleared_ = std::move(backCleared);
  presentedCleared_ = std::move(presentedCleared);
  depthCleared_ = std::move(depthCleared);
  drawnRows_.swap(drawnRows);
  // state_ holds raw pointers into the buffers, so this one and those below must be renewed
  // whenever the storage changes.
  state_.drawnRows = drawnRows_.data();

  state_.target = backBuffer_->data();
  state_.targetPitch = g.pitch;
  state_.targetWidth = params_.BackBufferWidth;
  state_.targetHeight = params_.BackBufferHeight;
  state_.targetFormat = params_.BackBufferFormat;
  state_.depth = depthBuffer_.empty() ? nullptr : depthBuffer_.data();
  state_.depthPitch = depthBuffer_.empty() ? 0 : params_.BackBufferWidth * 2;
}

// Remembers the new count, so one loss is reported here once; cooperation_ keeps the device lost
// afterwards.
bool Device::DisplayGone() {
  const DisplayStatus display = QueryDisplay();
  // A loss count that moved means the display went away and came back unseen.
  const bool gone = display.takenNow || display.lossCount != seenLossCount_;
  seenLossCount_ = display.lossCount;
  if (gone) cooperation_ = Cooperation::kLost;
  return gone;
}

// Moves from usable to lost to not reset, one step per call: even if the display is already back
// when a loss is noticed, the first call returns DEVICELOST and the next DEVICENOTRESET. It does
// not restore kUsable; Reset does.
HRESULT Device::TestCooperativeLevel() {
  if (cooperation_ == Cooperation::kUsable) {
    return DisplayGone() ? D3DMERR_DEVICELOST : D3DM_OK;
  }
  const DisplayStatus display = QueryDisplay();
  seenLossCount_ = display.lossCount;
  if (display.takenNow) {
    cooperation_ = Cooperation::kLost;
    return D3DMERR_DEVICELOST;
  }
  cooperation_ = Cooperation::kNotReset;
  return D3DMERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DMPRESENT_PARAMETERS* presentParameters) {
  if (!presentParameters) return D3DMERR_INVALIDCALL;
  const DisplayStatus display = QueryDisplay();
  if (display.takenNow) {
    seenLossCount_ = display.lossCount;
    cooperation_ = Cooperation::kLost;
    return D3DMERR_DEVICELOST;
  }
  D3DMPRESENT_PARAMETERS resolved;
  const HRESULT hr = ResolveParameters(*presentParameters, &resolved);
  if (hr != D3DM_OK) return hr;
  // BuildFrameBuffers reads params_, so the new values go in first and the old ones return if it
  // throws, matching the buffers it left in place.
  const D3DMPRESENT_PARAMETERS previous = params_;
  params_ = resolved;
  try {
    BuildFrameBuffers();
  } catch (const std::bad_alloc&) {
    params_ = previous;
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  // States, bindings and resource contents survive; a viewport that no longer fits
  // the new back buffer becomes the whole of it.
  const StateViewport& v = state_.viewport;
  // Added in 64 bits so that a large x cannot wrap. A 320 x 240 viewport at the origin, after a
  // reset to 240 x 320, fails on 320 > 240 and becomes the full 240 x 320.
  if (uint64_t{v.x} + v.width > state_.targetWidth ||
      uint64_t{v.y} + v.height > state_.targetHeight) {
    state_.viewport = {0, 0, state_.targetWidth, state_.targetHeight, 0.0f, 1.0f};
  }
  // Without a depth buffer state_.depth is null, so depth testing is switched off.
  if (!params_.EnableAutoDepthStencil) state_.renderStates[D3DMRS_ZENABLE] = D3DMZB_FALSE;
  inScene_ = false;
  seenLossCount_ = display.lossCount;
  cooperation_ = Cooperation::kUsable;
  return D3DM_OK;
}

// Copies in place, which keeps state_.target valid, and takes the clear record along because it
// describes the copied pixels.
void Device::CopyPresentedToBack() {
  std::memcpy(backBuffer_->data(), presented_->data(), backBuffer_->size());
  backCleared_ = presentedCleared_;
  backIsPresented_ = false;
}

// Describes rows that hold one repeated pattern throughout, with no drawn span yet.
Device::ClearedPixels Device::Uniform(uint32_t rows, uint64_t pattern) {
  ClearedPixels c;
  c.known = true;
  c.pattern = pattern;
  c.drawn.assign(rows, DeviceState::DrawnSpan{INT32_MAX, INT32_MIN});
  return c;
}

// Merges the spans drawn since the last call into both clear records, then empties them. A row
// keeps one span, so 30..40 joined with 10..20 becomes 10..40: the gap counts as drawn too.
void Device::CollectDrawn() {
  auto widen = [](DeviceState::DrawnSpan& to, const DeviceState::DrawnSpan& from) {
    if (from.x0 < to.x0) to.x0 = from.x0;
    if (from.x1 > to.x1) to.x1 = from.x1;
  };
  for (size_t y = 0; y < drawnRows_.size(); ++y) {
    DeviceState::DrawnSpan& d = drawnRows_[y];
    if (d.x0 >= d.x1) continue;
    widen(backCleared_.drawn[y], d);
    widen(depthCleared_.drawn[y], d);
    d = DeviceState::DrawnSpan{INT32_MAX, INT32_MIN};
  }
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const void* dirtyRegion) {
  // Counts every call, including those refused below; presentCount_ counts only frames that were
  // shown.
  ++counts_.present;
  if (cooperation_ != Cooperation::kUsable || DisplayGone()) return D3DMERR_DEVICELOST;
  // Only the whole back buffer into the device's own window is offered.
  if (sourceRect || destRect || destWindowOverride || dirtyRegion) return D3DMERR_INVALIDCALL;

  // The frame becomes the presented block, and the back buffer takes the old one; its
  // pixels are the frame's until the next clear of all of it, or the first read or
  // write, copies them back. Nothing drawn since the last present: the same frame again.
  if (!backIsPresented_) {
    // Must precede the swap, so that the spans land in the record of the buffer they were drawn
    // into.
    CollectDrawn();
    backBuffer_.swap(presented_);
    std::swap(backCleared_, presentedCleared_);
    backIsPresented_ = true;
  }
  const int32_t width = static_cast<int32_t>(state_.targetWidth);
  const int32_t height = static_cast<int32_t>(state_.targetHeight);
  const int32_t pitch = static_cast<int32_t>(state_.targetPitch);
  bool shown = false;
  switch (params_.BackBufferFormat) {
    case D3DMFMT_R5G6B5:
    case D3DMFMT_X8R8G8B8:
    case D3DMFMT_A8R8G8B8: {
      const bool rgb565 = params_.BackBufferFormat == D3DMFMT_R5G6B5;
      const auto format =
          rgb565 ? wince::ShellPixelFormat::kRgb565 : wince::ShellPixelFormat::kXrgb8888;
      // Packed rows go to the window by reference; others are copied row by row.
      shown =
          pitch == width * (rgb565 ? 2 : 4)
              ? wince::PresentBlockToWindow(window_, presented_, width, height, format)
              : wince::PresentToWindow(window_, presented_->data(), width, height, pitch, format);
      break;
    }
    default: {
      // X1R5G5B5: widen green to six bits for the shell.
      const std::vector<uint8_t>& frame = *presented_;
      presentScratch_.resize(frame.size());
      for (size_t i = 0; i + 1 < frame.size(); i += 2) {
        const uint32_t v = frame[i] | (uint32_t{frame[i + 1]} << 8);
        // The top green bit is repeated as the lowest, so 31 becomes 63 and 16 becomes 33. White,
        // 0x7FFF, comes out as 0xFFFF; the unused top bit is dropped.
        const uint32_t g6 = ((v >> 5) & 0x1F) << 1 | ((v >> 9) & 1);
        const uint32_t out = ((v & 0x7C00) << 1) | (g6 << 5) | (v & 0x1F);
        presentScratch_[i] = static_cast<uint8_t>(out);
        presentScratch_[i + 1] = static_cast<uint8_t>(out >> 8);
      }
      shown = wince::PresentToWindow(window_, presentScratch_.data(), width, height, pitch,
                                     wince::ShellPixelFormat::kRgb565);
      break;
    }
  }
  // The window let go of the block it showed before, which is now the back buffer; if
  // anyone still holds it, the device draws into a block of its own instead.
  if (backBuffer_.use_count() != 1) {
    try {
      backBuffer_ = std::make_shared<std::vector<uint8_t>>(presented_->size());
      // The record matches the zero-filled new block. backIsPresented_ stays true, so the frame's
      // pixels still come from presented_ when they are needed.
      backCleared_ = Uniform(state_.targetHeight, 0);
    } catch (const std::bad_alloc&) {
      return D3DMERR_OUTOFVIDEOMEMORY;
    }
  }
  // The swap or the new block moved the storage, so the target is renewed even when the window
  // showed nothing.
  state_.target = backBuffer_->data();
  // The window has gone: nothing could be shown.
  if (!shown) return D3DMERR_INVALIDCALL;
  ++presentCount_;
  return D3DM_OK;
}
