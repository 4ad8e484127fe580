#include "codecs/dxt_codec.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "codecs/dxt_alpha_indices.h"
#include "codecs/dxt_block.h"
#include "codecs/dxt_palette.h"
#include "codecs/lanes.h"
#include "render/d3dm.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

// The alpha of an explicit-alpha nibble n, 17n read as a byte.
struct NibbleAlphas {
  float v[16];
};

constexpr NibbleAlphas MakeNibbleAlphas() {
  NibbleAlphas t{};
  for (int n = 0; n < 16; ++n) t.v[n] = static_cast<float>(17 * n) * kInv255;
  return t;
}

constexpr NibbleAlphas kNibbleAlpha = MakeNibbleAlphas();

// Four pixels as 0xAARRGGBB to four colours: float(byte) * (1/255) per channel.
inline void PixelsToColors(U4 p, Color4* out) {
  const F4 k = Splat(kInv255);
  const F4 r = __builtin_convertvector((p >> 16) & 255, F4) * k;
  const F4 g = __builtin_convertvector((p >> 8) & 255, F4) * k;
  const F4 b = __builtin_convertvector(p & 255, F4) * k;
  const F4 a = __builtin_convertvector(p >> 24, F4) * k;
  // Channel vectors to one colour per pixel.
  const F4 channels[4] = {r, g, b, a};
  F4 c[4];
  Transpose4x4(channels, c);
  std::memcpy(out, c, sizeof c);
}

// trunc(c * 255 + 0.5) of four components.
inline U4 Quantize(F4 c) {
  F4 v = c * Splat(255.0f);
  v = v + Splat(0.5f);
  v = v > Splat(0.0f) ? v : Splat(0.0f);
  v = v < Splat(255.0f) ? v : Splat(255.0f);
  return reinterpret_cast<U4>(__builtin_convertvector(v, I4));
}

// trunc(c * 255 + 0.5) per channel of four colours, as 0xAARRGGBB; with premultiply,
// red, green and blue are multiplied by alpha first. Components are 0 .. 1 by
// contract; the bounds only keep one that strays from wrapping around in its byte.
inline void ColorsToPixels(const Color4* colors, bool premultiply, uint32_t* out) {
  F4 c[4];
  std::memcpy(c, colors, sizeof c);
  F4 ch[4];  // red, green, blue and alpha of the four pixels
  Transpose4x4(c, ch);
  if (premultiply) {
    for (int k = 0; k < 3; ++k) ch[k] = ch[k] * ch[3];
  }
  const U4 p =
      Quantize(ch[3]) << 24 | Quantize(ch[0]) << 16 | Quantize(ch[1]) << 8 | Quantize(ch[2]);
  std::memcpy(out, &p, sizeof p);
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
      surfaceWidth(desc.surfaceBox.right > 0 ? static_cast<uint32_t>(desc.surfaceBox.right) : 0),
      blockBytes(format == D3DMFMT_DXT1 ? 8 : 16),
      premultiplied(format == D3DMFMT_DXT2 || format == D3DMFMT_DXT4),
      quality(desc.dxtQuality),
      staging(nullptr) {
  replicate = (xMask != 3 || yMask != 3) ? 1 : 0;
  for (Color4*& row : rowCache) {
    // Zero-filled, so that every pixel the encoder reads is defined; the pixels
    // outside the surface are replaced by its last real row and column before a fit.
    row = new (std::nothrow) Color4[cacheWidth]();
    if (row == nullptr) cacheValid = 0;
  }
  // Pixels of a whole block row, so that its blocks are encoded side by side; without
  // it they are encoded one at a time, with the same result.
  staging = new (std::nothrow) BlockPixels[cacheWidth / 4];
}

DxtCodec::~DxtCodec() {
  FlushBlockRow();
  for (Color4*& row : rowCache) {
    delete[] row;
    row = nullptr;
  }
  delete[] staging;
  staging = nullptr;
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

  // Each block's four colours (and eight or sixteen alphas) are converted once and
  // copied to the pixels that use them: the same colours as decoding the block to bytes
  // and converting every pixel.
  for (uint32_t x = cacheBox.left; x < cacheBox.right; x += 4) {
    const uint8_t* src = BlockAddress(x, cacheBox.top, z);
    const dxt::ColorPalette palette = dxt::ReadColorPalette(format == D3DMFMT_DXT1 ? src : src + 8);
    const uint32_t indices = palette.indices;
    Color4 colors[4];
    PixelsToColors(U4{palette.color[0], palette.color[1], palette.color[2], palette.color[3]},
                   colors);
    const uint32_t column = x - cacheBox.left;
    if (format == D3DMFMT_DXT1) {
      for (int k = 0; k < 4; ++k) {
        Color4* dst = rowCache[k] + column;
        for (int i = 0; i < 4; ++i) dst[i] = colors[(indices >> (8 * k + 2 * i)) & 3];
      }
    } else if (format <= D3DMFMT_DXT3) {
      for (int k = 0; k < 4; ++k) {
        Color4* dst = rowCache[k] + column;
        const uint32_t row =
            static_cast<uint32_t>(src[2 * k]) | static_cast<uint32_t>(src[2 * k + 1]) << 8;
        for (int i = 0; i < 4; ++i) {
          dst[i] = colors[(indices >> (8 * k + 2 * i)) & 3];
          dst[i].a = kNibbleAlpha.v[(row >> (4 * i)) & 15];
        }
      }
    } else {
      uint32_t table[8];
      DecodeAlphaTable(src[0], src[1], table);
      float alpha[8];
      for (int k = 0; k < 8; ++k) alpha[k] = static_cast<float>(table[k]) * kInv255;
      uint32_t groups[2];
      dxt::ReadAlphaIndexGroups(src, groups);
      for (int k = 0; k < 4; ++k) {
        Color4* dst = rowCache[k] + column;
        const uint32_t group = groups[k >> 1] >> (12 * (k & 1));
        for (int i = 0; i < 4; ++i) {
          dst[i] = colors[(indices >> (8 * k + 2 * i)) & 3];
          dst[i].a = alpha[(group >> (3 * i)) & 7];
        }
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
  const uint32_t blockCount = cacheWidth / 4;
  BlockPixels single;
  for (uint32_t n = 0; n < blockCount; ++n) {
    BlockPixels& out = staging != nullptr ? staging[n] : single;
    BlockPixels gathered;
    for (uint32_t k = 0; k < 4; ++k) {
      ColorsToPixels(rowCache[k] + 4 * n, premultiplied, &gathered.pixels[4 * k]);
    }
    RepeatLastRealPixels(cacheBox.left + 4 * n, gathered);
    if (replicate) {
      // A surface of 1 or 2 pixels across fills its block by repetition.
      for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < 4; ++i) {
          out.pixels[4 * k + i] = gathered.pixels[4 * (k & yMask) + (i & xMask)];
        }
      }
    } else {
      out = gathered;
    }
    if (staging == nullptr)
      EncodeBlocks(&single, 1, BlockAddress(cacheBox.left + 4 * n, cacheBox.top, cacheBox.front));
  }
  // The blocks of one block row lie side by side in memory.
  if (staging != nullptr) {
    EncodeBlocks(staging, blockCount, BlockAddress(cacheBox.left, cacheBox.top, cacheBox.front));
  }
  dirty = 0;
}

void DxtCodec::RepeatLastRealPixels(uint32_t left, BlockPixels& block) const {
  // Rows below the surface and columns right of it would otherwise carry whatever the
  // cache held (zeros, or an earlier block row's pixels) into the colour fit.
  const uint32_t realRows = surfaceHeight - cacheBox.top < 4 ? surfaceHeight - cacheBox.top : 4;
  const uint32_t realColumns = surfaceWidth - left < 4 ? surfaceWidth - left : 4;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t row = k < realRows ? k : realRows - 1;
    for (uint32_t i = 0; i < 4; ++i) {
      block.pixels[4 * k + i] = block.pixels[4 * row + (i < realColumns ? i : realColumns - 1)];
    }
  }
}

void DxtCodec::EncodeBlocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks) {
  if (format == D3DMFMT_DXT1) {
    EncodeDxt1Blocks(pixels, count, blocks, quality);
  } else if (format <= D3DMFMT_DXT3) {
    EncodeDxt3Blocks(pixels, count, blocks, quality);
  } else {
    EncodeDxt5Blocks(pixels, count, blocks, quality);
  }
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
  if (desc.format < static_cast<int32_t>(D3DMFMT_DXT1) ||
      desc.format > static_cast<int32_t>(D3DMFMT_DXT5)) {
    return nullptr;
  }
  return new (std::nothrow) DxtCodec(desc);
}
