// DDS files: one chain of mip levels per face, every node pointing into the bytes.
#include <cstdint>

#include "render/d3dm.h"
#include "texlib/image_bytes.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

namespace {

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kFlagsRgb = 0x40;
constexpr uint32_t kFlagsRgbAlpha = 0x41;
constexpr uint32_t kCubeFaceBits = 0xFC00;
constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kMaxSide = 0x7FFFFFFF;  // rect fields are signed 32-bit

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) |
         (static_cast<uint32_t>(c) << 16) | (static_cast<uint32_t>(d) << 24);
}

// The red, green, blue and alpha masks of one of the formats a DDS file names.
struct PixelMasks {
  uint32_t red, green, blue, alpha;
};

bool SameColorMasks(const PixelMasks& a, const PixelMasks& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The format of a pixel-format block. Flags, bit count and the alpha (or green)
// mask pick the format; its red, green and blue masks must then be that format's
// own, so that a file whose channels lie elsewhere (red and blue swapped, say) is
// refused rather than read with its colours mixed up.
int32_t DdsFormat(uint32_t flags, uint32_t fourCC, uint32_t bitCount, const PixelMasks& masks) {
  for (int32_t n = 0; n < 5; ++n) {
    if (fourCC == FourCC('D', 'X', 'T', static_cast<char>('1' + n))) return D3DMFMT_DXT1 + n;
  }
  constexpr PixelMasks k8888 = {0xFF0000, 0xFF00, 0xFF, 0};
  constexpr PixelMasks k565 = {0xF800, 0x7E0, 0x1F, 0};
  constexpr PixelMasks k1555 = {0x7C00, 0x3E0, 0x1F, 0};
  constexpr PixelMasks k4444 = {0xF00, 0xF0, 0xF, 0};
  int32_t format = 0;
  PixelMasks expected{};
  if (flags == kFlagsRgbAlpha && bitCount == 32 && masks.alpha == 0xFF000000) {
    format = D3DMFMT_A8R8G8B8, expected = k8888;
  } else if (flags == kFlagsRgb && bitCount == 32) {
    format = D3DMFMT_X8R8G8B8, expected = k8888;
  } else if (flags == kFlagsRgb && bitCount == 16 && masks.green == 0x7E0) {
    format = D3DMFMT_R5G6B5, expected = k565;
  } else if (flags == kFlagsRgb && bitCount == 16 && masks.green == 0x3E0) {
    format = D3DMFMT_X1R5G5B5, expected = k1555;
  } else if (flags == kFlagsRgbAlpha && bitCount == 16 && masks.alpha == 0x8000) {
    format = D3DMFMT_A1R5G5B5, expected = k1555;
  } else if (flags == kFlagsRgbAlpha && bitCount == 16 && masks.alpha == 0xF000) {
    format = D3DMFMT_A4R4G4B4, expected = k4444;
  }
  return format != 0 && SameColorMasks(masks, expected) ? format : 0;
}

// Row pitch of one level in bytes (a row of 4x4 blocks for DXT), and the number
// of such rows; 64-bit so that no header value can wrap them.
void LevelLayout(int32_t format, uint64_t width, uint64_t height, uint64_t* pitch, uint64_t* rows) {
  switch (format) {
    case D3DMFMT_A8R8G8B8:
    case D3DMFMT_X8R8G8B8:
      *pitch = 4 * width;
      *rows = height;
      break;
    case D3DMFMT_DXT1:
      *pitch = (width + 3) / 4 * 8;
      *rows = (height + 3) / 4;
      break;
    case D3DMFMT_DXT2:
    case D3DMFMT_DXT3:
    case D3DMFMT_DXT4:
    case D3DMFMT_DXT5:
      *pitch = (width + 3) / 4 * 16;
      *rows = (height + 3) / 4;
      break;
    default:  // the 16-bit formats
      *pitch = 2 * width;
      *rows = height;
      break;
  }
}

}  // namespace

int32_t ParseDdsFile(ImageSurface* root, const uint8_t* bytes, uint32_t length) {
  if (root == nullptr || bytes == nullptr || length < kHeaderSize) return E_FAIL;
  if (ReadLe32(bytes) != kMagic) return E_FAIL;
  const uint32_t height = ReadLe32(bytes + 12);
  const uint32_t width = ReadLe32(bytes + 16);
  const uint32_t mipCount = ReadLe32(bytes + 28);
  const uint32_t levels = mipCount == 0 ? 1 : mipCount;
  const uint32_t caps2 = ReadLe32(bytes + 112);

  root->rect = ImageRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};

  // An empty level takes no bytes, so a chain of them would grow without bound.
  // Sides beyond the signed rectangle fields are refused too: they hold no file
  // (no such level fits a 32-bit length), but a level's pitch times its rows
  // could wrap 64 bits and pass as a level of no bytes.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return E_FAIL;

  const uint32_t faceBits = caps2 & kCubeFaceBits;
  uint32_t faces = 0;
  if (faceBits == kCubeFaceBits) {
    faces = kCubeFaces;
  } else if (faceBits == 0) {
    faces = 1;
  } else {
    return E_FAIL;
  }

  const PixelMasks masks = {ReadLe32(bytes + 92), ReadLe32(bytes + 96), ReadLe32(bytes + 100),
                            ReadLe32(bytes + 104)};
  const int32_t format =
      DdsFormat(ReadLe32(bytes + 80), ReadLe32(bytes + 84), ReadLe32(bytes + 88), masks);
  if (format == 0) return E_FAIL;

  const uint8_t* position = bytes + kHeaderSize;
  uint64_t remaining = length - kHeaderSize;
  ImageSurface* face = root;
  for (uint32_t f = 0; f < faces; ++f) {
    if (f > 0) {
      ImageSurface* next = NewImageSurface();
      if (next == nullptr) return E_OUTOFMEMORY;
      face->nextFace = next;
      face = next;
    }
    uint64_t levelWidth = width;
    uint64_t levelHeight = height;
    ImageSurface* node = face;
    for (uint32_t level = 0; level < levels; ++level) {
      if (level > 0) {
        ImageSurface* next = NewImageSurface();
        if (next == nullptr) return E_OUTOFMEMORY;
        node->nextLevel = next;
        node = next;
      }
      uint64_t pitch = 0;
      uint64_t rows = 0;
      LevelLayout(format, levelWidth, levelHeight, &pitch, &rows);
      const uint64_t size = pitch * rows;
      // A level that fits the bytes has a pitch and sides that fit their fields.
      if (remaining < size) return E_FAIL;
      node->format = format;
      node->bits = const_cast<uint8_t*>(position);
      node->pitch = static_cast<uint32_t>(pitch);
      node->rect =
          ImageRect{0, 0, static_cast<int32_t>(levelWidth), static_cast<int32_t>(levelHeight)};
      node->palette = nullptr;
      node->ownsBits = 0;
      node->ownsPalette = 0;
      position += size;
      remaining -= size;
      if (levelWidth > 1) levelWidth /= 2;
      if (levelHeight > 1) levelHeight /= 2;
    }
  }
  return 0;
}
