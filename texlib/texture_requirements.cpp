/*
 * Settles a texture's format first and its size after, because the rounding to blocks depends on
 * the format chosen. The sides then pass through defaults, device maximum, aspect ratio, powers of
 * two and whole blocks, in that order. The level count comes last, since it is derived from the
 * final sides. Results stay in locals until the end, so an early failure leaves the caller's
 * values untouched.
 */
#include "texlib/texture_requirements.h"

#include "texlib/format_table.h"
#include "texlib/surface_desc.h"

namespace {

constexpr uint32_t kOpen = 0xFFFFFFFFu;
constexpr uint32_t kAllowedUsage = 0xB9;
constexpr uint32_t kMaxPool = 2;
constexpr uint32_t kDefaultSide = 256;
constexpr uint32_t kLargestPowerOfTwo = 0x80000000u;

bool IsPowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The smallest power of two not below v (1 for 0 and 1); saturates at 2^31
// instead of wrapping to 0.
uint32_t CeilPowerOfTwo(uint32_t v) {
  // Above 2^31 the loop could not end: p would shift to 0 and stay below v.
  if (v > kLargestPowerOfTwo) return kLargestPowerOfTwo;
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

uint32_t Log2(uint32_t powerOfTwo) {
  uint32_t n = 0;
  while (powerOfTwo > 1) {
    powerOfTwo >>= 1;
    ++n;
  }
  return n;
}

// Rounds up to whole 4x4 blocks without wrapping past the top of the range.
uint32_t RoundUpToBlock(uint32_t v) {
  // 5 becomes 8 and 8 stays 8, while 0xFFFFFFFD + 3 would wrap to 0.
  return v > 0xFFFFFFFCu ? 0xFFFFFFFCu : (v + 3) & ~3u;
}

// A range test: any format value numbered between DXT1 and DXT5 counts as a block format.
bool IsBlockFormat(int32_t format) {
  return format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
}

// The requested format when the device takes it, else the nearest row it takes;
// 0 when it takes none that may stand in.
int32_t ChooseFormat(IDirect3DMobile* d3d, const D3DMCAPS& caps, D3DMFORMAT adapterFormat,
                     uint32_t usage, int32_t requested) {
  if (d3d == nullptr) return 0;
  const FormatDesc& wanted = FindFormatDesc(requested);
  int32_t chosen = 0;
  uint32_t bestScore = FORMAT_UNUSABLE;
  uint32_t bestBits = 0;
  for (const FormatDesc& row : kFormatTable) {
    if (row.probe == 0) continue;
    const HRESULT accepted =
        d3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapterFormat, usage,
                               D3DMRTYPE_TEXTURE, static_cast<D3DMFORMAT>(row.format));
    if (accepted < 0) continue;
    // An exact match ends the search even if a substitute was already chosen. It stands before the
    // substitute test, so a format barred from standing in for others can still be had by asking
    // for it.
    if (row.format == requested) return requested;
    if (row.substitute == 0) continue;
    // Lower is nearer. Equal scores go to the row with fewer bits per pixel, and with equal bits
    // too the earlier row stays.
    const uint32_t score = FormatDistance(wanted, row);
    // An unusable score never wins: the best starts there and bits start at 0.
    if (score < bestScore || (score == bestScore && row.bitsPerPixel < bestBits)) {
      chosen = row.format;
      bestScore = score;
      bestBits = row.bitsPerPixel;
    }
  }
  return chosen;
}

}  // namespace

int32_t ResolveTextureParams(IDirect3DMobileDevice* device, uint32_t* width, uint32_t* height,
                             uint32_t* depth, uint32_t* levels, uint32_t usage, int32_t* format,
                             uint32_t pool) {
  if (device == nullptr) return D3DMERR_INVALIDCALL;
  // Must precede the mask test, which all bits set would fail.
  if (usage == kOpen) usage = 0;
  if ((usage & ~kAllowedUsage) != 0) return D3DMERR_INVALIDCALL;
  if (pool > kMaxPool) return D3DMERR_INVALIDCALL;

  IDirect3DMobile* d3d = nullptr;
  D3DMCAPS caps{};
  D3DMDISPLAYMODE mode{};
  device->GetDirect3D(&d3d);
  device->GetDeviceCaps(&caps);
  device->GetDisplayMode(&mode);

  const int32_t requested = format != nullptr ? *format : 0;
  const int32_t chosen = ChooseFormat(d3d, caps, mode.Format, usage, requested);
  // GetDirect3D added a reference; dropping it before the test below covers the failure return
  // too.
  if (d3d != nullptr) d3d->Release();
  if (chosen == 0) return D3DMERR_NOTAVAILABLE;

  uint32_t w = width != nullptr ? *width : kOpen;
  uint32_t h = height != nullptr ? *height : kOpen;
  uint32_t d = depth != nullptr ? *depth : kOpen;
  if (w == kOpen && h == kOpen) {
    w = h = kDefaultSide;
  } else {
    // One open side copies the other, so an open width with height 64 gives 64x64. The zero tests
    // follow, so a side copied from 0 also becomes 1.
    if (w == kOpen) w = h;
    if (h == kOpen) h = w;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
  }
  if (d == kOpen || d == 0) d = 1;

  if (w > caps.MaxTextureWidth) w = caps.MaxTextureWidth;
  if (h > caps.MaxTextureHeight) h = caps.MaxTextureHeight;

  // 64 bits wide so that the products below can not wrap; 0 means no limit. With a ratio of 8,
  // 1024x64 is cut to 512x64.
  const uint64_t aspect =
      (caps.TextureCaps & D3DMPTEXTURECAPS_SQUAREONLY) != 0 ? 1 : caps.MaxTextureAspectRatio;
  if (aspect != 0) {
    if (w > aspect * h) w = static_cast<uint32_t>(aspect * h);
    if (h > aspect * w) h = static_cast<uint32_t>(aspect * w);
  }
  if ((caps.TextureCaps & D3DMPTEXTURECAPS_POW2) != 0) {
    w = CeilPowerOfTwo(w);
    h = CeilPowerOfTwo(h);
    d = CeilPowerOfTwo(d);
  }
  // A 2x2 DXT texture grows to 4x4, and its full chain is then counted from 4x4: 3 levels.
  if (IsBlockFormat(chosen)) {
    w = RoundUpToBlock(w);
    h = RoundUpToBlock(h);
  }

  uint32_t l = levels != nullptr ? *levels : kOpen;
  if ((caps.TextureCaps & D3DMPTEXTURECAPS_MIPMAP) == 0 || !IsPowerOfTwo(w) || !IsPowerOfTwo(h) ||
      !IsPowerOfTwo(d)) {
    l = 1;
  } else {
    // 256x64 has logs 8 and 6, so a full chain is 9 levels. An open count is larger than that and
    // is cut to it as well.
    const uint32_t logW = Log2(w), logH = Log2(h);
    const uint32_t full = 1 + (logW > logH ? logW : logH);
    if (l == 0 || l > full) l = full;
  }

  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (depth != nullptr) *depth = d;
  if (levels != nullptr) *levels = l;
  if (format != nullptr) *format = chosen;
  return 0;
}
