/*
 * Lets tests choose a device profile, force display loss and look inside a running device. Hooks
 * taking a device first narrow the interface pointer to the software Device, and on failure return
 * false, zero, null or an empty result. Pixel views point straight into the device's buffers,
 * while call counts and buffer creations come back as copies. Profile and display hooks act on
 * shared state, so a test that changes it has to restore it.
 */
#include "platform/d3dm/test_hooks.h"

#include <cstring>
#include <new>

#include "platform/d3dm/channel_expand.h"
#include "platform/d3dm/direct3d.h"
#include "platform/d3dm/display_link.h"
#include "platform/d3dm/live_objects.h"

namespace {

// The dynamic cast yields null both for a null pointer and for another implementation of the
// interface, so callers need just one check.
Device* Ours(IDirect3DMobileDevice* device) {
  return dynamic_cast<Device*>(device);
}

// The view borrows the vector's memory. It stays usable only while the device lives and the vector
// is not reallocated.
D3dmPixelView ViewOf(Device& d, const std::vector<uint8_t>& pixels) {
  return {pixels.data(), d.backBufferWidth(), d.backBufferHeight(), d.backBufferPitch(),
          d.backBufferFormat()};
}

}  // namespace

D3dmProfile D3dmDefaultProfile() {
  return DefaultD3dmProfile();
}
void D3dmSetProfile(const D3dmProfile& profile) {
  SetCurrentD3dmProfile(profile);
}
void D3dmRestoreDefaultProfile() {
  SetCurrentD3dmProfile(DefaultD3dmProfile());
}

IDirect3DMobile* D3dmCreateWithProfile(const D3dmProfile& profile) {
  // A null result means the memory for the object could not be had; the caller must check for it.
  return new (std::nothrow) Direct3DObject(profile);
}

void D3dmForceDisplayLoss() {
  SetDisplayForcedAway(true);
}
void D3dmForceDisplayRestore() {
  SetDisplayForcedAway(false);
}

bool D3dmGetBackBuffer(IDirect3DMobileDevice* device, D3dmPixelView* view) {
  Device* d = Ours(device);
  if (!d || !view) return false;
  *view = ViewOf(*d, d->backBuffer());
  return true;
}

bool D3dmGetPresentedFrame(IDirect3DMobileDevice* device, D3dmPixelView* view) {
  Device* d = Ours(device);
  if (!d || !view) return false;
  *view = ViewOf(*d, d->presentedFrame());
  return true;
}

bool D3dmGetDepthBuffer(IDirect3DMobileDevice* device, D3dmPixelView* view) {
  Device* d = Ours(device);
  // An empty buffer means the device has no depth buffer. Otherwise rows are tightly packed 16-bit
  // values, so a row takes twice the width in bytes.
  if (!d || !view || d->depthBuffer().empty()) return false;
  *view = {reinterpret_cast<const uint8_t*>(d->depthBuffer().data()), d->backBufferWidth(),
           d->backBufferHeight(), d->backBufferWidth() * 2, D3DMFMT_D16};
  return true;
}

uint32_t D3dmReadBackPixel(IDirect3DMobileDevice* device, uint32_t x, uint32_t y) {
  D3dmPixelView v;
  // The view is filled before the coordinates are compared with it, and the short circuit keeps an
  // unfilled view from being read. A real pixel comes back with alpha 0xFF, so a result of 0 marks
  // a failure.
  if (!D3dmGetBackBuffer(device, &v) || x >= v.width || y >= v.height) return 0;
  const uint8_t* p = v.bits + size_t{y} * v.pitch;
  if (v.format == D3DMFMT_X8R8G8B8 || v.format == D3DMFMT_A8R8G8B8) {
    uint32_t argb;
    std::memcpy(&argb, p + size_t{x} * 4, 4);
    return argb | 0xFF000000u;
  }
  // Sixteen-bit pixels are stored low byte first: bytes 0x1F, 0x00 give 0x001F, which is full blue
  // in both 16-bit layouts.
  const uint32_t value = p[x * 2] | (uint32_t{p[x * 2 + 1]} << 8);
  if (v.format == D3DMFMT_X1R5G5B5) {
    return PackArgb(255, ExpandChannel<5>((value >> 10) & 0x1F),
                    ExpandChannel<5>((value >> 5) & 0x1F), ExpandChannel<5>(value & 0x1F));
  }
  // Whatever format was not handled above is read as R5G6B5, so a new display format needs its own
  // branch before this point.
  return ExpandRgb565(value);
}

uint16_t D3dmReadDepth(IDirect3DMobileDevice* device, uint32_t x, uint32_t y) {
  Device* d = Ours(device);
  // A refused read returns 0, which is also a possible depth, so a test cannot tell the two apart
  // by the value.
  if (!d || d->depthBuffer().empty() || x >= d->backBufferWidth() || y >= d->backBufferHeight()) {
    return 0;
  }
  return d->depthBuffer()[size_t{y} * d->backBufferWidth() + x];
}

uint32_t D3dmPresentCount(IDirect3DMobileDevice* device) {
  Device* d = Ours(device);
  return d ? d->presentCount() : 0;
}

D3dmCallCounts D3dmGetCallCounts(IDirect3DMobileDevice* device) {
  Device* d = Ours(device);
  return d ? d->callCounts() : D3dmCallCounts{};
}

void D3dmResetCallCounts(IDirect3DMobileDevice* device) {
  // callCounts returns a reference, so this assignment clears the device's own counters.
  if (Device* d = Ours(device)) d->callCounts() = D3dmCallCounts{};
}

std::vector<D3dmBufferCreation> D3dmGetBufferCreations(IDirect3DMobileDevice* device) {
  Device* d = Ours(device);
  return d ? d->bufferCreations() : std::vector<D3dmBufferCreation>{};
}

DeviceState* D3dmGetDeviceState(IDirect3DMobileDevice* device) {
  Device* d = Ours(device);
  // This is the live state, not a copy: changes made through the pointer affect later drawing, and
  // it must not be used after the device is gone.
  return d ? &d->state() : nullptr;
}

uint32_t D3dmLiveObjectCount() {
  return LiveD3dmObjectCount();
}
