/*
 * Turns a surface description into the state that row readers and writers share: the pixel
 * pointer, pitches, box, colour key, palette and a table of write offsets. The constructor settles
 * all of this once, so a derived codec only has to walk its rows. Readers pass a finished row to
 * the colour key step when a key is set, and writers add a table entry before truncating.
 */
#include "codecs/pixel_codec.h"
#include "render/d3dm.h"

#include <cstddef>

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

// (k + 0.5) / 16 for the 4x4 ordered matrix, each row of four written twice so that a
// row pointer shifted by the slice index (0 to 3) still has four entries ahead of it.
constexpr float D(int k) {
  // Runs from 0.03125 for k = 0 to 0.96875 for k = 15, so a term alone never reaches a whole step.
  return (static_cast<float>(k) + 0.5f) / 16.0f;
}

}  // namespace

// Row y of slice z starts at (y & 3) * 8 + (z & 3): y = 1, z = 2 starts at entry 10 and reads
// D(1), D(9), D(3), D(11).
const float kDitherTable[32] = {
    D(15), D(7),  D(13), D(5),  D(15), D(7),  D(13), D(5),  //
    D(3),  D(11), D(1),  D(9),  D(3),  D(11), D(1),  D(9),  //
    D(12), D(4),  D(14), D(6),  D(12), D(4),  D(14), D(6),  //
    D(0),  D(8),  D(2),  D(10), D(0),  D(8),  D(2),  D(10),
};

const float kRoundingTable[32] = {
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
};

// Members initialise in declaration order, so box must stay declared ahead of width, height and
// depth, which are computed from it. A colour key of 0 means no key.
PixelCodec::PixelCodec(const SurfaceDesc& desc, uint32_t bitsPerPixel)
    : format(static_cast<uint32_t>(desc.format)),
      rebased(bitsPerPixel != 0),
      hasColorKey(desc.colorKey != 0),
      hasPalette(desc.format == D3DMFMT_A8P8 || desc.format == D3DMFMT_P8),
      bits(desc.bits),
      colorKey(ColorFromArgb(desc.colorKey)),
      ditherTable(desc.dither != 0 ? kDitherTable : kRoundingTable),
      box{static_cast<uint32_t>(desc.rectBox.left),  static_cast<uint32_t>(desc.rectBox.top),
          static_cast<uint32_t>(desc.rectBox.right), static_cast<uint32_t>(desc.rectBox.bottom),
          static_cast<uint32_t>(desc.rectBox.front), static_cast<uint32_t>(desc.rectBox.back)},
      rowPitch(desc.rowPitch),
      slicePitch(desc.slicePitch),
      width(box.right - box.left),
      height(box.bottom - box.top),
      depth(box.back - box.front),
      rowBytes(0),
      bytesPerPixel(bitsPerPixel / 8) {
  rowBytes = bytesPerPixel * width;
  if (hasPalette) {
    if (desc.palette != nullptr) {
      for (int i = 0; i < 256; ++i) {
        // Palette bytes are in red, green, blue, alpha order, unlike the packed ARGB colour key.
        const uint8_t* e = desc.palette + 4 * i;
        palette[i] = Color4{static_cast<float>(e[0]) * kInv255, static_cast<float>(e[1]) * kInv255,
                            static_cast<float>(e[2]) * kInv255, static_cast<float>(e[3]) * kInv255};
      }
    } else {
      for (Color4& e : palette) e = Color4{1.0f, 1.0f, 1.0f, 1.0f};
    }
  }
  // The pointer must move before the box is reset, since it uses the old origin. With left 4,
  // right 12 and 4 bytes per pixel, bits advances 16 bytes and the box becomes 0 to 8.
  if (rebased) {
    // Per-pixel formats address rows from the box origin, so y, z and x count from there.
    bits += static_cast<size_t>(box.front) * slicePitch + static_cast<size_t>(box.top) * rowPitch +
            static_cast<size_t>(box.left) * bytesPerPixel;
    box = CodecBox{0, 0, width, height, 0, depth};
  }
}

PixelCodec::~PixelCodec() = default;

void PixelCodec::ReadRow(uint32_t, uint32_t, Color4*) {}

void PixelCodec::WriteRow(uint32_t, uint32_t, const Color4*) {}

Color4 ColorFromArgb(uint32_t argb) {
  return Color4{static_cast<float>((argb >> 16) & 255) * kInv255,
                static_cast<float>((argb >> 8) & 255) * kInv255,
                static_cast<float>(argb & 255) * kInv255, static_cast<float>(argb >> 24) * kInv255};
}

bool ColorsEqual(const Color4& a, const Color4& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The comparison is exact and includes alpha, so a format that reads alpha as 1.0 matches only a
// key whose alpha byte is 255.
void ApplyColorKey(const PixelCodec& codec, Color4* row) {
  const Color4 key = codec.colorKey;
  for (uint32_t x = 0; x < codec.width; ++x) {
    if (ColorsEqual(row[x], key)) row[x] = Color4{0.0f, 0.0f, 0.0f, 0.0f};
  }
}

Color4 SubtractColor(const Color4& a, const Color4& b) {
  return Color4{a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
