// The pixel codec interface: one object per pixel format that reads rows of a
// block of pixels into floating-point colours and writes them back.
#pragma once

#include <cstdint>

#include "texlib/surface_desc.h"

struct Color4 {
  float r, g, b, a;
};

// The codec's box: left, top, right, bottom, front, back (right, bottom, back exclusive).
struct CodecBox {
  uint32_t left, top, right, bottom, front, back;
};

class PixelCodec {
 public:
  // Base construction: copies the description, converts the colour key, picks the
  // dither or rounding table, builds the palette of the palette formats and, for
  // the per-pixel formats (bitsPerPixel != 0), rebases bits and box to the box origin.
  PixelCodec(const SurfaceDesc& desc, uint32_t bitsPerPixel);
  virtual ~PixelCodec();
  virtual void ReadRow(uint32_t y, uint32_t z, Color4* out);
  virtual void WriteRow(uint32_t y, uint32_t z, const Color4* in);

  PixelCodec(const PixelCodec&) = delete;
  PixelCodec& operator=(const PixelCodec&) = delete;

  uint32_t format;
  uint32_t rebased;
  uint32_t hasColorKey;
  uint32_t hasPalette;
  uint8_t* bits;
  Color4 colorKey;
  const float* ditherTable;
  Color4 palette[256];
  CodecBox box;
  uint32_t rowPitch;
  uint32_t slicePitch;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t rowBytes;
  uint32_t bytesPerPixel;
};

// A new codec for desc.format, or null when the format has none.
PixelCodec* CreatePixelCodec(const SurfaceDesc& desc);

Color4 ColorFromArgb(uint32_t argb);
bool ColorsEqual(const Color4& a, const Color4& b);
void ApplyColorKey(const PixelCodec& codec, Color4* row);
Color4 SubtractColor(const Color4& a, const Color4& b);

// The two write tables: ordered dither and plain rounding (32 floats each).
extern const float kDitherTable[32];
extern const float kRoundingTable[32];

// Codecs of the packed YUV and the DXT formats, each one class for its formats;
// null when the format is not theirs or the object can not be made.
PixelCodec* CreateYuvCodec(const SurfaceDesc& desc);
PixelCodec* CreateDxtCodec(const SurfaceDesc& desc);
