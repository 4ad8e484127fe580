// Resource creation and surface-to-surface copies.
#include <cstring>
#include <new>

#include "platform/d3dm/buffers.h"
#include "platform/d3dm/device.h"
#include "platform/d3dm/surface.h"
#include "platform/d3dm/texture.h"
#include "platform/d3dm/usage.h"
#include "platform/d3dm/vertex_format.h"

namespace {

// Subtracting one flips the lowest set bit and every bit below it, so the AND is zero only when a
// single bit was set: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test too, hence the
// separate check.
bool IsPowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Counts levels by halving the longer side, rounding down, until it reaches 1: 64x16 gives 7, and
// a side of 5 goes 5, 2, 1 and gives 3.
uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t side = width > height ? width : height;
  uint32_t levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// A copy rectangle's edge is fine on a unit boundary, or at the surface's edge.
bool OnUnitBoundary(LONG value, uint32_t unit, uint32_t surfaceEdge) {
  // Passing ~0u as surfaceEdge switches the edge exception off, since no non-negative LONG
  // converts to it. CopyRects refuses negative values before it asks.
  return value % static_cast<LONG>(unit) == 0 || static_cast<uint32_t>(value) == surfaceEdge;
}

// Where rectangle i lands: its point, else its own position; the whole surface
// (no rectangles) lands at the top-left.
POINT DestinationOf(const RECT* rects, const POINT* points, uint32_t i) {
  if (!rects) return POINT{0, 0};
  // A given point array is read at the same index as the rectangles, so it needs one entry for
  // each of them.
  return points ? points[i] : POINT{rects[i].left, rects[i].top};
}

// The record is for tests; running out of memory for it changes nothing else.
void RecordCreation(std::vector<D3dmBufferCreation>& records, const D3dmBufferCreation& call) {
  try {
    records.push_back(call);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DMPOOL pool,
                                   IDirect3DMobileVertexBuffer** buffer) {
  // Recorded ahead of the checks, because the early returns below would otherwise skip refused
  // calls.
  RecordCreation(bufferCreations_, {D3DMRTYPE_VERTEXBUFFER, length, usage, fvf, pool});
  if (!buffer || length == 0 || (usage & ~kBufferUsageMask) || FvfVertexSize(fvf) == 0) {
    return D3DMERR_INVALIDCALL;
  }
  if (!PoolOffered(profile_.caps.surfaceCaps, D3DMSURFCAPS_VIDVERTEXBUFFER,
                   D3DMSURFCAPS_SYSVERTEXBUFFER, pool)) {
    return D3DMERR_INVALIDCALL;
  }
  // The pointer is stored only once construction has succeeded, so a failed call leaves the
  // caller's variable as it was. The exception becomes a result code here instead of leaving
  // through the interface.
  try {
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
  } catch (const std::bad_alloc&) {
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  return D3DM_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DMFORMAT format, D3DMPOOL pool,
                                  IDirect3DMobileIndexBuffer** buffer) {
  RecordCreation(bufferCreations_,
                 {D3DMRTYPE_INDEXBUFFER, length, usage, static_cast<DWORD>(format), pool});
  // Only 16-bit indices.
  if (!buffer || length < 2 || (usage & ~kBufferUsageMask) || format != D3DMFMT_INDEX16) {
    return D3DMERR_INVALIDCALL;
  }
  if (!PoolOffered(profile_.caps.surfaceCaps, D3DMSURFCAPS_VIDINDEXBUFFER,
                   D3DMSURFCAPS_SYSINDEXBUFFER, pool)) {
    return D3DMERR_INVALIDCALL;
  }
  try {
    *buffer = new IndexBuffer(this, length, usage, pool);
  } catch (const std::bad_alloc&) {
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  return D3DM_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DMFORMAT format,
                              D3DMPOOL pool, IDirect3DMobileTexture** texture) {
  if (!texture || (usage & ~kTextureUsageMask)) return D3DMERR_INVALIDCALL;
  // Textures are sampled, never drawn into.
  if (usage & D3DMUSAGE_RENDERTARGET) return D3DMERR_NOTAVAILABLE;
  const D3DMCAPS& caps = profile_.caps;
  FormatLayout layout;
  // Two tests: the format must have a known layout, and the profile must list it for textures. The
  // layout itself is not used further here.
  if (!GetFormatLayout(format, &layout) || !(profile_.textureFormats & D3dmFormatBit(format))) {
    return D3DMERR_INVALIDCALL;
  }
  if (!PoolOffered(caps.surfaceCaps, D3DMSURFCAPS_VIDTEXTURE, D3DMSURFCAPS_SYSTEXTURE, pool)) {
    return D3DMERR_INVALIDCALL;
  }
  // The tighter of the profile's limit and kMaxSurfaceSide applies. Refusing zero here also means
  // the shape and level checks below work on real sides.
  if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
      width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return D3DMERR_INVALIDCALL;
  }
  if ((caps.TextureCaps & D3DMPTEXTURECAPS_POW2) &&
      !(IsPowerOfTwo(width) && IsPowerOfTwo(height))) {
    return D3DMERR_INVALIDCALL;
  }
  if ((caps.TextureCaps & D3DMPTEXTURECAPS_SQUAREONLY) && width != height) {
    return D3DMERR_INVALIDCALL;
  }
  // 64-bit, so that the product below cannot wrap. With a limit of 8, 256x32 passes (256 is not
  // above 32 * 8) and 256x16 is refused (256 > 128). A limit of 0 turns the check off.
  const uint64_t longer = width > height ? width : height;
  const uint64_t shorter = width > height ? height : width;
  if (caps.MaxTextureAspectRatio != 0 && longer > shorter * caps.MaxTextureAspectRatio) {
    return D3DMERR_INVALIDCALL;
  }
  const bool mipmaps = (caps.TextureCaps & D3DMPTEXTURECAPS_MIPMAP) != 0;
  const uint32_t fullChain = FullChainLength(width, height);
  // Zero asks for as many levels as the profile permits: 7 for 64x16 with mipmaps, otherwise 1. An
  // explicit count may be shorter than the full chain but not longer.
  if (levels == 0) levels = mipmaps ? fullChain : 1;
  if (levels > fullChain || (levels > 1 && !mipmaps)) return D3DMERR_INVALIDCALL;
  try {
    *texture = new Texture(this, width, height, levels, usage, format, pool);
  } catch (const std::bad_alloc&) {
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  return D3DM_OK;
}

// Unlike CreateTexture, this does not consult the profile: any format with a known layout and any
// non-zero sides up to kMaxSurfaceSide will do.
HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DMFORMAT format,
                                   IDirect3DMobileSurface** surface) {
  FormatLayout layout;
  if (!surface || width == 0 || height == 0 || width > kMaxSurfaceSide ||
      height > kMaxSurfaceSide || !GetFormatLayout(format, &layout)) {
    return D3DMERR_INVALIDCALL;
  }
  try {
    *surface = Surface::CreateImage(this, format, width, height);
  } catch (const std::bad_alloc&) {
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  return D3DM_OK;
}

HRESULT Device::CopyRects(IDirect3DMobileSurface* source, const RECT* sourceRects, UINT rectCount,
                          IDirect3DMobileSurface* dest, const POINT* destPoints) {
  // The cast yields null both for a null argument and for an object that is not a Surface, so one
  // test below covers both.
  Surface* src = dynamic_cast<Surface*>(source);
  Surface* dst = dynamic_cast<Surface*>(dest);
  if (!src || !dst || src == dst || src->device() != this || dst->device() != this ||
      src->locked() || dst->locked()) {
    return D3DMERR_INVALIDCALL;
  }
  PixelStore& from = src->store();
  PixelStore& to = dst->store();
  // Bytes are copied without conversion, so the formats must match; that also lets the source's
  // layout describe the units of both surfaces.
  if (from.format != to.format) return D3DMERR_INVALIDCALL;
  // No rectangles: the whole source to the destination's top-left.
  if ((sourceRects == nullptr) != (rectCount == 0)) return D3DMERR_INVALIDCALL;
  const RECT whole{0, 0, static_cast<LONG>(from.width), static_cast<LONG>(from.height)};
  const uint32_t count = rectCount ? rectCount : 1;
  const FormatLayout& unit = from.layout;

  // Check every rectangle before copying any, so a refusal changes nothing.
  for (uint32_t i = 0; i < count; ++i) {
    const RECT& r = sourceRects ? sourceRects[i] : whole;
    const POINT at = DestinationOf(sourceRects, destPoints, i);
    // The sign and order tests come before the unsigned casts, which would turn a negative edge
    // into a huge value. One empty rectangle refuses the whole call.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<uint32_t>(r.right) > from.width ||
        static_cast<uint32_t>(r.bottom) > from.height || at.x < 0 || at.y < 0) {
      return D3DMERR_INVALIDCALL;
    }
    const uint64_t w = static_cast<uint64_t>(r.right - r.left);
    const uint64_t h = static_cast<uint64_t>(r.bottom - r.top);
    // Added in 64 bits, so a destination near the top of the LONG range cannot wrap past the test.
    // Nothing is clipped: a rectangle that does not fit is refused.
    if (static_cast<uint64_t>(at.x) + w > to.width || static_cast<uint64_t>(at.y) + h > to.height) {
      return D3DMERR_INVALIDCALL;
    }
    // Block formats move whole units: every edge on a unit boundary, except that a
    // partial unit at the source's edge may only land at the destination's edge.
    if (unit.blockWidth > 1 || unit.blockHeight > 1) {
      const LONG dx1 = at.x + static_cast<LONG>(w), dy1 = at.y + static_cast<LONG>(h);
      // Example with units 4 wide: a 10-wide source copied from 8 to 10 ends in a partial unit.
      // Landing at x = 4 it ends at 6, which is accepted only if the destination is 6 wide; in a
      // wider one, the whole unit copied would also overwrite pixels 6 and 7.
      const bool rightPartial = r.right % static_cast<LONG>(unit.blockWidth) != 0;
      const bool bottomPartial = r.bottom % static_cast<LONG>(unit.blockHeight) != 0;
      if (!OnUnitBoundary(r.left, unit.blockWidth, ~0u) ||
          !OnUnitBoundary(r.top, unit.blockHeight, ~0u) ||
          !OnUnitBoundary(at.x, unit.blockWidth, ~0u) ||
          !OnUnitBoundary(at.y, unit.blockHeight, ~0u) ||
          !OnUnitBoundary(r.right, unit.blockWidth, from.width) ||
          !OnUnitBoundary(r.bottom, unit.blockHeight, from.height) ||
          (rightPartial && static_cast<uint32_t>(dx1) != to.width) ||
          (bottomPartial && static_cast<uint32_t>(dy1) != to.height)) {
        return D3DMERR_INVALIDCALL;
      }
    }
  }

  // Every rectangle has passed by now, so this loop has no way to fail halfway.
  for (uint32_t i = 0; i < count; ++i) {
    const RECT& r = sourceRects ? sourceRects[i] : whole;
    const POINT at = DestinationOf(sourceRects, destPoints, i);
    const uint32_t left = static_cast<uint32_t>(r.left), top = static_cast<uint32_t>(r.top);
    const uint32_t right = static_cast<uint32_t>(r.right);
    const uint32_t bottom = static_cast<uint32_t>(r.bottom);
    // Counts the units touched, from the one holding the first pixel to the one holding the last:
    // left 4, right 10, width 4 gives 9 / 4 - 4 / 4 + 1 = 2. For 1x1 units this is just right -
    // left. Since right exceeds left, right - 1 cannot wrap.
    const uint32_t unitsAcross = (right - 1) / unit.blockWidth - left / unit.blockWidth + 1;
    const uint32_t unitRows = (bottom - 1) / unit.blockHeight - top / unit.blockHeight + 1;
    const size_t rowBytes = size_t{unitsAcross} * unit.blockBytes;
    const uint32_t x = static_cast<uint32_t>(at.x), y = static_cast<uint32_t>(at.y);
    // One pass per row of units, not per pixel row, so y advances by blockHeight. Both addresses
    // are looked up afresh each time, so the two surfaces' rows need not be equally far apart.
    for (uint32_t row = 0; row < unitRows; ++row) {
      std::memcpy(to.UnitAt(x, y + row * unit.blockHeight),
                  from.UnitAt(left, top + row * unit.blockHeight), rowBytes);
    }
    // Reported in pixels with exclusive ends, not in units, so a partial unit at the edge counts
    // only the pixels the rectangle covers.
    dst->NoteWritten(x, y, x + (right - left), y + (bottom - top));
  }
  return D3DM_OK;
}
