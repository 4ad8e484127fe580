// Pictures in the formats other tools write, decoded to 8-bit ARGB and encoded
// back: PNG and JPEG through libpng and libjpeg-turbo, TGA by the tool itself.
// Each decoder checks every size against the bytes it has and refuses a picture
// larger than kMaxPicturePixels before allocating it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 0xAARRGGBB words, top row first.
struct Picture {
  uint32_t width = 0, height = 0;
  bool alpha = false;  // the file carries alpha (else every alpha is 0xFF)
  std::vector<uint32_t> argb;
  std::string kind;  // what the file held, e.g. "PNG picture (16-bit grey with alpha)"
};

// 2^28 pixels: a gibibyte of ARGB, far past any texture size a device takes.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 28;

// Why a decoder gave up. kCutShort: the data stops early; kTooLarge: past the
// pixel cap; kVariant: a known kind the tool does not read (message names it);
// kCorrupt: anything else the decoder found wrong (message says what).
enum class PictureError { kNone, kCutShort, kTooLarge, kVariant, kCorrupt };

struct PictureResult {
  PictureError error = PictureError::kNone;
  std::string message;
  bool ok() const { return error == PictureError::kNone; }
};

bool LooksLikePng(const uint8_t* bytes, size_t size);
bool LooksLikeJpeg(const uint8_t* bytes, size_t size);
// A TGA header that holds together: a known image type, pixel depth and colour map.
bool LooksLikeTga(const uint8_t* bytes, size_t size);

PictureResult DecodePng(const uint8_t* bytes, size_t size, Picture* picture);
PictureResult DecodeJpeg(const uint8_t* bytes, size_t size, Picture* picture);
PictureResult DecodeTga(const uint8_t* bytes, size_t size, Picture* picture);

// 8-bit RGBA PNG (RGB when `alpha` is false); empty on failure.
std::vector<uint8_t> EncodePng(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha);
// Uncompressed 32-bit TGA with 8 alpha bits, top row first; empty when too large.
std::vector<uint8_t> EncodeTga(const uint32_t* argb, uint32_t width, uint32_t height);
