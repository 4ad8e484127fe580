#include "codecs/dxt_codec.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "codecs/dxt_block.h"

namespace {

constexpr uint32_t kFormatDxt1 = 16;
constexpr uint32_t kFormatDxt2 = 17;
constexpr uint32_t kFormatDxt3 = 18;
constexpr uint32_t kFormatDxt4 = 19;
constexpr uint32_t kFormatDxt5 = 20;

constexpr float kInv255 = 1.0f / 255.0f;

// float(b) * (1/255) for every byte: the reading rule, looked up.
struct ByteFloats {
  float v[256];
};

constexpr ByteFloats MakeByteFloats() {
  ByteFloats t{};
  for (int b = 0; b < 256; ++b) t.v[b] = static_cast<float>(b) * kInv255;
  return t;
}

constexpr ByteFloats kByteToFloat = MakeByteFloats();

// trunc(c * 255 + 0.5). Components are 0 .. 1 by contract; the bounds only keep one
// that strays from wrapping around in its byte.
inline uint32_t ToByte(float c) {
  float v = c * 255.0f;
  v = v + 0.5f;
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

uint32_t MaskForExtent(int32_t extent) {
  if (extent == 1) return 0;
  if (extent == 2) return 1;
  return 3;
}

}  // namespace

DxtCodec::DxtCodec(const SurfaceDesc& desc)
    : PixelCodec(desc, 0),
      rowCache{nullptr, nullptr, nullptr, nullptr},
      cacheBox{box.left & ~3u, 0, (box.right + 3) & ~3u, 0, 0, 0},
      cacheWidth(cacheBox.right - cacheBox.left),
      dirty(0),
      cacheValid(1),
      replicate(0),
      xMask(MaskForExtent(desc.surfaceBox.right)),
      yMask(MaskForExtent(desc.surfaceBox.bottom)),
      highestBlockRow(0),
      surfaceHeight(desc.surfaceBox.bottom > 0 ? static_cast<uint32_t>(desc.surfaceBox.bottom) : 0),
      blockBytes(format == kFormatDxt1 ? 8 : 16),
      premultiplied(format == kFormatDxt2 || format == kFormatDxt4) {
  replicate = (xMask != 3 || yMask != 3) ? 1 : 0;
  for (Color4*& row : rowCache) {
    // Zero-filled: rows below the surface that are neither decoded nor written still
    // go into the fit of their block.
    row = new (std::nothrow) Color4[cacheWidth]();
    if (row == nullptr) cacheValid = 0;
  }
}

DxtCodec::~DxtCodec() {
  FlushBlockRow();
  for (Color4*& row : rowCache) {
    delete[] row;
    row = nullptr;
  }
}

uint8_t* DxtCodec::BlockAddress(uint32_t x, uint32_t y, uint32_t z) const {
  return bits + static_cast<size_t>(z) * slicePitch + static_cast<size_t>(y >> 2) * rowPitch +
         static_cast<size_t>(x >> 2) * blockBytes;
}

bool DxtCodec::BlockRowPartlyOutsideBox(uint32_t y) const {
  const uint32_t top = y & ~3u;
  uint32_t bottom = top + 4;
  if (bottom > surfaceHeight) bottom = surfaceHeight;
  return top < box.top || bottom > box.bottom;
}

int32_t DxtCodec::LoadBlockRow(uint32_t y, uint32_t z, bool needed) {
  if (!cacheValid) return E_OUTOFMEMORY;
  if (cacheBox.top <= y && y < cacheBox.bottom && cacheBox.front <= z && z < cacheBox.back) {
    return 0;
  }
  FlushBlockRow();
  cacheBox.top = y & ~3u;
  cacheBox.bottom = cacheBox.top + 4;
  cacheBox.front = z;
  cacheBox.back = z + 1;
  if (cacheBox.top >= highestBlockRow) {
    highestBlockRow = cacheBox.top;
    if (!needed) return 0;
  }

  BlockPixels block;
  for (uint32_t x = cacheBox.left; x < cacheBox.right; x += 4) {
    const uint8_t* src = BlockAddress(x, cacheBox.top, z);
    if (format == kFormatDxt1) {
      DecodeDxt1Block(src, block);
    } else if (format <= kFormatDxt3) {
      DecodeDxt3Block(src, block);
    } else {
      DecodeDxt5Block(src, block);
    }
    const uint32_t column = x - cacheBox.left;
    for (int k = 0; k < 4; ++k) {
      Color4* dst = rowCache[k] + column;
      for (int i = 0; i < 4; ++i) {
        const uint32_t p = block.pixels[4 * k + i];
        dst[i] = Color4{kByteToFloat.v[(p >> 16) & 255], kByteToFloat.v[(p >> 8) & 255],
                        kByteToFloat.v[p & 255], kByteToFloat.v[p >> 24]};
      }
    }
  }
  if (premultiplied) {
    // Stored colour is colour times alpha; a colour at or above its alpha reads as 1.
    for (Color4* row : rowCache) {
      for (uint32_t i = 0; i < cacheWidth; ++i) {
        Color4& c = row[i];
        if (c.a == 0.0f) {
          c.r = c.g = c.b = 0.0f;
        } else if (c.a < 1.0f) {
          c.r = c.r < c.a ? c.r / c.a : 1.0f;
          c.g = c.g < c.a ? c.g / c.a : 1.0f;
          c.b = c.b < c.a ? c.b / c.a : 1.0f;
        }
      }
    }
  }
  return 0;
}

void DxtCodec::FlushBlockRow() {
  if (!dirty || !cacheValid) return;
  BlockPixels gathered;
  BlockPixels block;
  for (uint32_t x = cacheBox.left; x < cacheBox.right; x += 4) {
    const uint32_t column = x - cacheBox.left;
    for (int k = 0; k < 4; ++k) {
      const Color4* src = rowCache[k] + column;
      for (int i = 0; i < 4; ++i) {
        const Color4& c = src[i];
        uint32_t r, g, b;
        if (premultiplied) {
          r = ToByte(c.r * c.a);
          g = ToByte(c.g * c.a);
          b = ToByte(c.b * c.a);
        } else {
          r = ToByte(c.r);
          g = ToByte(c.g);
          b = ToByte(c.b);
        }
        gathered.pixels[4 * k + i] = ToByte(c.a) << 24 | r << 16 | g << 8 | b;
      }
    }
    if (replicate) {
      // A surface of 1 or 2 pixels across fills its block by repetition.
      for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < 4; ++i) {
          block.pixels[4 * k + i] = gathered.pixels[4 * (k & yMask) + (i & xMask)];
        }
      }
    } else {
      block = gathered;
    }
    uint8_t* dst = BlockAddress(x, cacheBox.top, cacheBox.front);
    if (format == kFormatDxt1) {
      EncodeDxt1Block(block, dst);
    } else if (format <= kFormatDxt3) {
      EncodeDxt3Block(block, dst);
    } else {
      EncodeDxt5Block(block, dst);
    }
  }
  dirty = 0;
}

void DxtCodec::WriteRow(uint32_t y, uint32_t z, const Color4* in) {
  const uint32_t absY = y + box.top;
  const uint32_t absZ = z + box.front;
  // Pixels of the block row outside the box are decoded first so that re-encoding
  // keeps them: across the row when the box does not cover whole blocks, and above or
  // below the box within the surface.
  const bool needed = cacheWidth != width || BlockRowPartlyOutsideBox(absY);
  if (LoadBlockRow(absY, absZ, needed) < 0) return;
  std::memcpy(rowCache[absY - cacheBox.top] + (box.left - cacheBox.left), in,
              sizeof(Color4) * width);
  dirty = 1;
}

void DxtCodec::ReadRow(uint32_t y, uint32_t z, Color4* out) {
  const uint32_t absY = y + box.top;
  const uint32_t absZ = z + box.front;
  if (LoadBlockRow(absY, absZ, true) < 0) return;
  std::memcpy(out, rowCache[absY - cacheBox.top] + (box.left - cacheBox.left),
              sizeof(Color4) * width);
  if (hasColorKey) ApplyColorKey(*this, out);
}

PixelCodec* CreateDxtCodec(const SurfaceDesc& desc) {
  if (desc.format < static_cast<int32_t>(kFormatDxt1) ||
      desc.format > static_cast<int32_t>(kFormatDxt5)) {
    return nullptr;
  }
  return new (std::nothrow) DxtCodec(desc);
}
