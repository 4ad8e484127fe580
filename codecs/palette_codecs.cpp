// The two palette formats. Reading looks the index up in the codec's palette; writing
// searches all 256 entries for the nearest colour (strictly nearer replaces, so ties
// go to the lowest index).
#include <cstddef>

#include "codecs/channel_quantize.h"
#include "codecs/per_pixel_codecs.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kLargestFloat = 3.4028235e38f;

// Nearest entry counting alpha: ((a² + b²) + g²) + r², summed in this order.
uint32_t NearestWithAlpha(const Color4 (&palette)[256], const Color4& c) {
  float best = kLargestFloat;
  uint32_t index = 0;
  for (uint32_t j = 0; j < 256; ++j) {
    const Color4 e = SubtractColor(c, palette[j]);
    const float dist = ((e.a * e.a + e.b * e.b) + e.g * e.g) + e.r * e.r;
    if (dist < best) {
      best = dist;
      index = j;
    }
  }
  return index;
}

// Nearest entry by colour only: (b² + g²) + r².
uint32_t NearestColor(const Color4 (&palette)[256], const Color4& c) {
  float best = kLargestFloat;
  uint32_t index = 0;
  for (uint32_t j = 0; j < 256; ++j) {
    const Color4 e = SubtractColor(c, palette[j]);
    const float dist = (e.b * e.b + e.g * e.g) + e.r * e.r;
    if (dist < best) {
      best = dist;
      index = j;
    }
  }
  return index;
}

uint8_t* RowStart(const PixelCodec& codec, uint32_t y, uint32_t z) {
  return codec.bits + static_cast<size_t>(y) * codec.rowPitch +
         static_cast<size_t>(z) * codec.slicePitch;
}

}  // namespace

P8Codec::P8Codec(const SurfaceDesc& desc) : PixelCodec(desc, 8) {}

void P8Codec::ReadRow(uint32_t y, uint32_t z, Color4* out) {
  const uint8_t* p = RowStart(*this, y, z);
  for (uint32_t x = 0; x < width; ++x) out[x] = palette[p[x]];
  if (hasColorKey) ApplyColorKey(*this, out);
}

void P8Codec::WriteRow(uint32_t y, uint32_t z, const Color4* in) {
  uint8_t* p = RowStart(*this, y, z);
  for (uint32_t x = 0; x < width; ++x)
    p[x] = static_cast<uint8_t>(NearestWithAlpha(palette, in[x]));
}

A8P8Codec::A8P8Codec(const SurfaceDesc& desc) : PixelCodec(desc, 16) {}

void A8P8Codec::ReadRow(uint32_t y, uint32_t z, Color4* out) {
  const uint8_t* p = RowStart(*this, y, z);
  for (uint32_t x = 0; x < width; ++x, p += 2) {
    const Color4& e = palette[p[0]];
    out[x] = Color4{e.r, e.g, e.b, static_cast<float>(p[1]) * kInv255};
  }
  if (hasColorKey) ApplyColorKey(*this, out);
}

void A8P8Codec::WriteRow(uint32_t y, uint32_t z, const Color4* in) {
  uint8_t* p = RowStart(*this, y, z);
  const float* t = ditherTable + (y & 3) * 8 + (z & 3);
  for (uint32_t x = 0; x < width; ++x, p += 2) {
    p[0] = static_cast<uint8_t>(NearestColor(palette, in[x]));
    p[1] = static_cast<uint8_t>(QuantizeChannel(in[x].a, 255.0f, t[x & 3]));
  }
}
