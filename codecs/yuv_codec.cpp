/*
 * Reads and writes packed 4:2:2 rows, where two neighbouring pixels share one U and one V, as
 * float RGB colours. One decoded row, widened to whole pairs, is cached. ReadRow and WriteRow both
 * go through LoadPairRow, which encodes a changed row back to the surface before it moves to
 * another. A write therefore reaches the surface only at the next row change or at destruction.
 * The two formats differ only in which byte of each 16-bit word holds luma, so a pair of shifts
 * covers both.
 */
#include "codecs/yuv_codec.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kFormatUyvy = 14;
constexpr int32_t kFormatYuy2 = 15;

// Y'CbCr to RGB, per step of (Y - 16), (U - 128) or (V - 128).
constexpr float kLuma = 0.00456620986f;  // 1/219
constexpr float kVToRed = 0.00625893008f;
constexpr float kUToGreen = 0.00153631996f;
constexpr float kVToGreen = 0.00318810996f;
constexpr float kUToBlue = 0.00791070983f;

// RGB (0 .. 1) to Y'CbCr steps.
constexpr float kRedToY = 65.481f, kGreenToY = 128.553f, kBlueToY = 24.966f;
constexpr float kRedToU = 37.797f, kGreenToU = 74.203f, kBlueToU = 112.0f;
constexpr float kRedToV = 112.0f, kGreenToV = 93.786f, kBlueToV = 18.214f;

inline float Clamp01(float c) {
  if (c < 0.0f) return 0.0f;
  if (c > 1.0f) return 1.0f;
  return c;
}

// trunc(x) (toward zero) plus offset, saturated to a byte. x is held to a range where
// the conversion is defined first; any x beyond it saturates the same way anyway.
inline uint32_t SaturatedByte(float x, int32_t offset) {
  // The comparison is written so that a NaN fails it and becomes -512, which ends as byte 0.
  x = x > -512.0f ? x : -512.0f;
  x = x < 512.0f ? x : 512.0f;
  const int32_t v = static_cast<int32_t>(x) + offset;
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline uint32_t Load16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The box is widened to even edges: columns 3 to 7 give a cache of 2 to 8. For an odd right edge
// of 5 the cache ends at 6, needing 12 bytes; with a row pitch of 10 the last pair has only its
// first word, and halfLastPair keeps reads and writes off the second.
YuvCodec::YuvCodec(const SurfaceDesc& desc)
    : PixelCodec(desc, 0),
      rowCache(nullptr),
      cacheBox{box.left & ~1u, 0, (box.right + 1) & ~1u, 0, 0, 0},
      cacheWidth(cacheBox.right - cacheBox.left),
      dirty(0),
      cacheValid(1),
      lumaShift(desc.format == kFormatUyvy ? 8 : 0),
      chromaShift(desc.format == kFormatUyvy ? 0 : 8),
      halfLastPair(cacheBox.right > box.right &&
                   uint64_t{cacheBox.right} * 2 > uint64_t{desc.rowPitch}) {
  rowCache = new (std::nothrow) Color4[cacheWidth]();
  if (rowCache == nullptr) cacheValid = 0;
}

YuvCodec::~YuvCodec() {
  // Last chance to store a pending row, so it must come before the cache is freed.
  FlushPairRow();
  delete[] rowCache;
  rowCache = nullptr;
}

// Takes surface coordinates, not box ones. The left edge is even, so at 2 bytes a pixel the
// address falls on the start of a pair.
uint8_t* YuvCodec::RowAddress(uint32_t y, uint32_t z) const {
  return bits + static_cast<size_t>(z) * slicePitch + static_cast<size_t>(y) * rowPitch +
         static_cast<size_t>(cacheBox.left) * 2;
}

int32_t YuvCodec::LoadPairRow(uint32_t y, uint32_t z, bool needed) {
  if (!cacheValid) return E_OUTOFMEMORY;
  if (cacheBox.top <= y && y < cacheBox.bottom && cacheBox.front <= z && z < cacheBox.back) {
    return 0;
  }
  // Must run before cacheBox changes, since the flush takes its target row from there.
  FlushPairRow();
  cacheBox.top = y;
  cacheBox.bottom = y + 1;
  cacheBox.front = z;
  cacheBox.back = z + 1;
  // The cache now claims this row without holding its pixels, so a caller passing false must
  // overwrite the full width.
  if (!needed) return 0;

  const uint8_t* src = RowAddress(y, z);
  for (uint32_t x = 0; x < cacheWidth; x += 2, src += 4) {
    const bool half = halfLastPair && x + 2 == cacheWidth;
    const uint32_t w0 = Load16(src);
    // The missing second pixel: luma of the first, chroma 128 (no red difference).
    const uint32_t w1 = half ? (w0 & (255u << lumaShift)) | 128u << chromaShift : Load16(src + 2);
    const float y0 = static_cast<float>((w0 >> lumaShift) & 255) - 16.0f;
    const float u = static_cast<float>((w0 >> chromaShift) & 255) - 128.0f;
    const float y1 = static_cast<float>((w1 >> lumaShift) & 255) - 16.0f;
    const float v = static_cast<float>((w1 >> chromaShift) & 255) - 128.0f;
    const float cr = v * kVToRed;
    const float cgu = u * kUToGreen;
    const float cgv = v * kVToGreen;
    const float cb = u * kUToBlue;
    const float luma[2] = {y0 * kLuma, y1 * kLuma};
    for (int i = 0; i < 2; ++i) {
      const float l = luma[i];
      rowCache[x + i] = Color4{Clamp01(l + cr), Clamp01((l - cgu) - cgv), Clamp01(cb + l), 1.0f};
    }
  }
  return 0;
}

void YuvCodec::FlushPairRow() {
  if (!dirty || !cacheValid) return;
  uint8_t* dst = RowAddress(cacheBox.top, cacheBox.front);
  for (uint32_t x = 0; x < cacheWidth; x += 2, dst += 4) {
    const Color4& p0 = rowCache[x];
    const Color4& p1 = rowCache[x + 1];
    // White sums to 219.5 with the half added, truncates to 219 and is stored as 235 after the
    // offset of 16.
    const float y0 = ((p0.r * kRedToY + p0.b * kBlueToY) + p0.g * kGreenToY) + 0.5f;
    const float y1 = ((p1.r * kRedToY + p1.b * kBlueToY) + p1.g * kGreenToY) + 0.5f;
    // The pair's chroma is the first pixel's alone.
    const float u = ((p0.b * kBlueToU - p0.r * kRedToU) - p0.g * kGreenToU) + 0.5f;
    const float v = ((p0.r * kRedToV - p0.b * kBlueToV) - p0.g * kGreenToV) + 0.5f;
    Store16(dst, SaturatedByte(u, 128) << chromaShift | SaturatedByte(y0, 16) << lumaShift);
    if (halfLastPair && x + 2 == cacheWidth) break;
    Store16(dst + 2, SaturatedByte(v, 128) << chromaShift | SaturatedByte(y1, 16) << lumaShift);
  }
  dirty = 0;
}

void YuvCodec::WriteRow(uint32_t y, uint32_t z, const Color4* in) {
  const uint32_t absY = y + box.top;
  const uint32_t absZ = z + box.front;
  // A box that starts or ends inside a pair decodes the row first, so that the partner
  // pixel outside the box keeps its value.
  if (LoadPairRow(absY, absZ, cacheWidth != width) < 0) return;
  std::memcpy(rowCache + (box.left - cacheBox.left), in, sizeof(Color4) * width);
  dirty = 1;
}

void YuvCodec::ReadRow(uint32_t y, uint32_t z, Color4* out) {
  const uint32_t absY = y + box.top;
  const uint32_t absZ = z + box.front;
  if (LoadPairRow(absY, absZ, true) < 0) return;
  // A row still waiting to be flushed comes back as the floats written, not yet rounded to bytes.
  // The colour key below changes only the caller's copy.
  std::memcpy(out, rowCache + (box.left - cacheBox.left), sizeof(Color4) * width);
  if (hasColorKey) ApplyColorKey(*this, out);
}

// Null means another format or a failed allocation of the codec itself. If only the row cache
// failed, a codec is still returned, and its reads and writes leave their targets untouched.
PixelCodec* CreateYuvCodec(const SurfaceDesc& desc) {
  if (desc.format != kFormatUyvy && desc.format != kFormatYuy2) return nullptr;
  return new (std::nothrow) YuvCodec(desc);
}
