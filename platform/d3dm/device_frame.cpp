// Scenes, clearing and drawing.
#include <algorithm>
#include <cstring>

#include "platform/d3dm/device.h"
#include "platform/d3dm/pipeline/draw.h"
#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/vertex_format.h"

namespace {

// The clear colour (0xAARRGGBB) in the back buffer's format.
uint32_t PackTargetColor(int32_t format, uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case D3DMFMT_R5G6B5:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case D3DMFMT_X1R5G5B5:
      return 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case D3DMFMT_X8R8G8B8:
      return argb | 0xFF000000u;
    default:
      return argb;
  }
}

// Indices a draw of count primitives of type reads.
uint64_t IndicesFor(D3DMPRIMITIVETYPE type, uint32_t count) {
  switch (type) {
    case D3DMPT_POINTLIST:
      return count;
    case D3DMPT_LINELIST:
      return uint64_t{count} * 2;
    case D3DMPT_LINESTRIP:
      return uint64_t{count} + 1;
    case D3DMPT_TRIANGLELIST:
      return uint64_t{count} * 3;
    case D3DMPT_TRIANGLESTRIP:
    case D3DMPT_TRIANGLEFAN:
      return uint64_t{count} + 2;
    default:
      return 0;
  }
}

}  // namespace

HRESULT Device::BeginScene() {
  if (inScene_) return D3DMERR_INVALIDCALL;
  inScene_ = true;
  return D3DM_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DMERR_INVALIDCALL;
  inScene_ = false;
  return D3DM_OK;
}

namespace {
// Fills rows y0..y1 of a block with a repeating 8-byte pattern (a 16- or 32-bit
// value replicated), rowBytes from each row's start. Rows that follow each other
// without a gap are filled as one span; a value of equal bytes is a memset.
void FillRows(uint8_t* base, uint32_t pitch, LONG y0, LONG y1, size_t rowBytes, uint64_t pattern) {
  size_t rows = size_t(y1 - y0);
  uint8_t* start = base + size_t(y0) * pitch;
  if (rowBytes == pitch) {
    rowBytes *= rows;
    rows = 1;
  }
  const bool sameBytes = pattern == (pattern & 0xFF) * 0x0101010101010101u;
  for (size_t r = 0; r < rows; ++r) {
    uint8_t* p = start + r * pitch;
    if (sameBytes) {
      std::memset(p, static_cast<int>(pattern & 0xFF), rowBytes);
      continue;
    }
    size_t done = 0;
#if defined(GRAVELUX_SSE2)
    // Sixteen bytes a store, four stores a step: the pattern never leaves a register.
    const __m128i wide = _mm_set1_epi64x(static_cast<long long>(pattern));
    for (; done + 64 <= rowBytes; done += 64) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done), wide);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done + 16), wide);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done + 32), wide);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done + 48), wide);
    }
    for (; done + 8 <= rowBytes; done += 8) std::memcpy(p + done, &pattern, 8);
#else
    // A short run of the pattern, then the filled part copied onto the rest, doubling:
    // the library's block copy stores far wider words than a loop of 8-byte stores.
    // Every copy starts at a multiple of 8 bytes, so the pattern keeps its phase.
    for (; done + 8 <= rowBytes && done < 64; done += 8) std::memcpy(p + done, &pattern, 8);
    while (done + 8 <= rowBytes) {
      const size_t n = std::min(done, (rowBytes - done) & ~size_t{7});
      std::memcpy(p + done, p, n);
      done += n;
    }
#endif
    std::memcpy(p + done, &pattern, rowBytes - done);  // rows are whole pixels of 2 or 4 bytes
  }
}
}  // namespace

HRESULT Device::Clear(DWORD rectCount, const D3DMRECT* rects, DWORD flags, DWORD color, float z,
                      DWORD stencil) {
  ++counts_.clear;
  (void)stencil;
  constexpr DWORD kKnown = D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER | D3DMCLEAR_STENCIL;
  // There is no stencil buffer; a depth clear needs a depth buffer.
  if (flags == 0 || (flags & ~kKnown) || (flags & D3DMCLEAR_STENCIL) ||
      ((flags & D3DMCLEAR_ZBUFFER) && !state_.depth) || (rectCount != 0 && !rects) ||
      !(z >= 0.0f && z <= 1.0f)) {
    return D3DMERR_INVALIDCALL;
  }
  const StateViewport& v = state_.viewport;
  const D3DMRECT whole{static_cast<LONG>(v.x), static_cast<LONG>(v.y),
                       static_cast<LONG>(v.x + v.width), static_cast<LONG>(v.y + v.height)};
  const uint32_t pixel = PackTargetColor(state_.targetFormat, color);
  const uint16_t depth = static_cast<uint16_t>(z * 65535.0f + 0.5f);
  const bool wide =
      state_.targetFormat == D3DMFMT_X8R8G8B8 || state_.targetFormat == D3DMFMT_A8R8G8B8;
  const uint32_t count = rectCount ? rectCount : 1;
  const uint32_t bytesPerPixel = wide ? 4 : 2;
  const uint64_t targetPattern =
      wide ? uint64_t{pixel} * 0x100000001u : uint64_t{pixel & 0xFFFF} * 0x0001000100010001u;
  const uint64_t depthPattern = uint64_t{depth} * 0x0001000100010001u;
  // A clear of all of the buffers (the depth buffer has the target's size) needs none of
  // the pixels they had, and rewrites only what was drawn since they last had the value.
  bool coversAll = false;
  for (uint32_t i = 0; i < count && !coversAll; ++i) {
    const D3DMRECT& r = rectCount ? rects[i] : whole;
    coversAll = std::max(r.x1, whole.x1) <= 0 && std::max(r.y1, whole.y1) <= 0 &&
                std::min(r.x2, whole.x2) >= static_cast<LONG>(state_.targetWidth) &&
                std::min(r.y2, whole.y2) >= static_cast<LONG>(state_.targetHeight);
  }
  CollectDrawn();
  if (coversAll) {
    if (flags & D3DMCLEAR_TARGET) {
      backIsPresented_ = false;
      ClearWhole(state_.target, state_.targetPitch, bytesPerPixel, targetPattern, &backCleared_);
    }
    if (flags & D3DMCLEAR_ZBUFFER) {
      ClearWhole(reinterpret_cast<uint8_t*>(state_.depth), state_.depthPitch, 2, depthPattern,
                 &depthCleared_);
    }
    return D3DM_OK;
  }
  // Any other clear leaves some of the back buffer's pixels, which must be the presented
  // frame's; afterwards nothing is known of the cleared buffers' values.
  if (flags & D3DMCLEAR_TARGET) {
    TouchBackBuffer();
    backCleared_.known = false;
  }
  if (flags & D3DMCLEAR_ZBUFFER) depthCleared_.known = false;
  for (uint32_t i = 0; i < count; ++i) {
    const D3DMRECT& r = rectCount ? rects[i] : whole;
    // Each rectangle is cut to the viewport.
    const LONG x0 = std::max(r.x1, whole.x1), x1 = std::min(r.x2, whole.x2);
    const LONG y0 = std::max(r.y1, whole.y1), y1 = std::min(r.y2, whole.y2);
    if (x0 >= x1 || y0 >= y1) continue;
    if (flags & D3DMCLEAR_TARGET) {
      FillRows(state_.target + size_t(x0) * bytesPerPixel, state_.targetPitch, y0, y1,
               size_t(x1 - x0) * bytesPerPixel, targetPattern);
    }
    if (flags & D3DMCLEAR_ZBUFFER) {
      FillRows(reinterpret_cast<uint8_t*>(state_.depth) + size_t(x0) * 2, state_.depthPitch, y0, y1,
               size_t(x1 - x0) * 2, depthPattern);
    }
  }
  return D3DM_OK;
}

void Device::ClearWhole(uint8_t* base, uint32_t pitch, uint32_t bytesPerPixel, uint64_t pattern,
                        ClearedPixels* cleared) {
  const LONG rows = static_cast<LONG>(state_.targetHeight);
  const size_t rowBytes = size_t{state_.targetWidth} * bytesPerPixel;
  if (!cleared->known || cleared->pattern != pattern) {
    FillRows(base, pitch, 0, rows, rowBytes, pattern);
  } else {
    for (LONG y = 0; y < rows; ++y) {
      const DeviceState::DrawnSpan& d = cleared->drawn[static_cast<size_t>(y)];
      if (d.x0 >= d.x1) continue;
      FillRows(base + size_t(d.x0) * bytesPerPixel, pitch, y, y + 1,
               size_t(d.x1 - d.x0) * bytesPerPixel, pattern);
    }
  }
  cleared->known = true;
  cleared->pattern = pattern;
  for (DeviceState::DrawnSpan& d : cleared->drawn) d = DeviceState::DrawnSpan{INT32_MAX, INT32_MIN};
}

HRESULT Device::DrawIndexedPrimitive(D3DMPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount) {
  ++counts_.drawIndexedPrimitive;
  const uint64_t indexCount = IndicesFor(type, primitiveCount);
  if (!inScene_ || indexCount == 0 || primitiveCount > profile_.caps.MaxPrimitiveCount ||
      !state_.vertices || !state_.indices || numVertices == 0) {
    return D3DMERR_INVALIDCALL;
  }
  if (uint64_t{startIndex} + indexCount > state_.indexCount) return D3DMERR_INVALIDCALL;
  // The vertices the draw may touch must lie inside the bound buffer.
  const uint32_t vertexSize = FvfVertexSize(state_.fvf);
  const int64_t vertexCount =
      state_.vertexBytes < vertexSize ? 0 : (state_.vertexBytes - vertexSize) / state_.stride + 1;
  const int64_t first = int64_t{baseVertexIndex} + minIndex;
  if (first < 0 || first + numVertices > vertexCount) return D3DMERR_INVALIDCALL;
  // So must every index the draw reads: an index outside [minIndex, minIndex +
  // numVertices) would send the pipeline past the range just checked.
  const uint16_t* indices = state_.indices + startIndex;
  const uint64_t end = uint64_t{minIndex} + numVertices;
  for (uint64_t i = 0; i < indexCount; ++i) {
    if (indices[i] < minIndex || indices[i] >= end) return D3DMERR_INVALIDCALL;
  }
  TouchBackBuffer();
  return DrawIndexedPrimitives(state_, static_cast<uint32_t>(type), baseVertexIndex, minIndex,
                               numVertices, startIndex, primitiveCount);
}
