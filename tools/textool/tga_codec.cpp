// TGA pictures, read and written by the tool: colour-mapped, true-colour and grey
// images, plain or run-length encoded, 8 to 32 bits, either origin. Alpha comes
// from the attribute bits the header declares.
#include <algorithm>
#include <cstring>

#include "tools/textool/picture.h"

namespace {

constexpr size_t kHeaderBytes = 18;

// The run-length types are the plain ones with bit 3 set, so 10 & ~8 gives 2. ValidHeader and
// DecodeTga rely on this to split a type into its base kind and a run-length flag.
enum TgaType : uint8_t {
  kMapped = 1,
  kTrueColor = 2,
  kGrey = 3,
  kMappedRle = 9,
  kTrueColorRle = 10,
  kGreyRle = 11,
};

uint32_t Le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

struct TgaHeader {
  uint32_t idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, bits;
  uint32_t alphaBits;
  bool topDown, rightToLeft;
};

// Reads the header bytes with no length check, so the caller must have kHeaderBytes of them. The
// attribute byte h[17] holds the alpha bit count in its low four bits and the origin flags in bits
// 4 and 5.
TgaHeader ReadHeader(const uint8_t* h) {
  TgaHeader t{};
  t.idLength = h[0];
  t.mapType = h[1];
  t.type = h[2];
  t.mapFirst = Le16(h + 3);
  t.mapLength = Le16(h + 5);
  t.mapBits = h[7];
  t.width = Le16(h + 12);
  t.height = Le16(h + 14);
  t.bits = h[16];
  t.alphaBits = h[17] & 0x0F;
  t.rightToLeft = (h[17] & 0x10) != 0;
  t.topDown = (h[17] & 0x20) != 0;
  return t;
}

bool ValidHeader(const TgaHeader& t) {
  const uint32_t base = t.type & ~8u;
  if (t.type != base && t.type != (base | 8u)) return false;
  if (base == kMapped) {
    // Mapped pixels must be 8 bits wide, since decodeOne takes the index from a single byte.
    if (t.mapType != 1 || t.bits != 8 || t.mapLength == 0) return false;
    if (t.mapBits != 15 && t.mapBits != 16 && t.mapBits != 24 && t.mapBits != 32) return false;
  } else if (base == kTrueColor) {
    if (t.bits != 15 && t.bits != 16 && t.bits != 24 && t.bits != 32) return false;
  } else if (base == kGrey) {
    if (t.bits != 8 && t.bits != 16) return false;
  } else {
    return false;
  }
  // A true-colour or grey image may still carry a colour map; DecodeTga steps over it.
  if (t.mapType > 1) return false;
  return t.width != 0 && t.height != 0 && t.alphaBits <= 8;
}

// One stored colour of `bits` bits (15, 16, 24 or 32; 8 or 16 for grey) as ARGB.
uint32_t ColorOf(const uint8_t* p, uint32_t bits, bool grey, bool alpha) {
  if (grey) {
    const uint32_t v = p[0];
    // A 16-bit grey pixel is the grey value followed by its alpha byte.
    const uint32_t a = bits == 16 && alpha ? p[1] : 0xFF;
    return a << 24 | v << 16 | v << 8 | v;
  }
  if (bits == 15 || bits == 16) {
    const uint32_t w = Le16(p);
    const uint32_t r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
    const uint32_t a = bits == 16 && alpha ? ((w & 0x8000) ? 0xFF : 0) : 0xFF;
    // Each 5-bit channel is widened by repeating its top bits at the bottom, so 0 stays 0, 16
    // becomes 132 and 31 becomes 255.
    return a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 |
           ((b << 3) | (b >> 2));
  }
  const uint32_t a = bits == 32 && alpha ? p[3] : 0xFF;
  return a << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

}  // namespace

bool LooksLikeTga(const uint8_t* bytes, size_t size) {
  return size >= kHeaderBytes && ValidHeader(ReadHeader(bytes));
}

// Checks the sizes, unpacks the pixels in file order, then turns them to top row first. On failure
// the result carries the error, and the picture may already have its kind or dimensions set, but
// argb is filled only on success.
PictureResult DecodeTga(const uint8_t* bytes, size_t size, Picture* picture) {
  PictureResult result;
  if (!LooksLikeTga(bytes, size)) {
    result.error = size < kHeaderBytes ? PictureError::kCutShort : PictureError::kCorrupt;
    result.message = "not a TGA header";
    return result;
  }
  const TgaHeader t = ReadHeader(bytes);
  const uint32_t base = t.type & ~8u;
  const bool rle = (t.type & 8u) != 0;
  const bool grey = base == kGrey;
  const bool alpha = t.alphaBits > 0 && (t.bits == 32 || t.bits == 16 || base == kMapped);
  picture->kind = std::string("TGA picture (") +
                  (base == kMapped ? "colour-mapped"
                   : grey          ? "grey"
                                   : "true-colour") +
                  ", " + std::to_string(base == kMapped ? t.mapBits : t.bits) + "-bit" +
                  (rle ? ", run-length encoded)" : ")");

  // The colour map, as ARGB; a mapped image's entries inherit its alpha bits.
  size_t at = kHeaderBytes + t.idLength;
  std::vector<uint32_t> map;
  if (t.mapType == 1) {
    // Rounds up to whole bytes: a 15-bit entry takes 2.
    const size_t entryBytes = (t.mapBits + 7) / 8;
    const size_t mapBytes = size_t{t.mapLength} * entryBytes;
    // The first test keeps size - at from wrapping when the id field runs past the end of the
    // file.
    if (size < at || size - at < mapBytes) {
      result.error = PictureError::kCutShort;
      result.message = "the file has " + std::to_string(size) +
                       " bytes, its header needs at least " + std::to_string(at + mapBytes);
      return result;
    }
    if (base == kMapped) {
      map.resize(t.mapLength);
      for (uint32_t i = 0; i < t.mapLength; ++i) {
        map[i] = ColorOf(bytes + at + i * entryBytes, t.mapBits, false, t.alphaBits > 0);
      }
    }
    at += mapBytes;
  }

  const size_t pixelBytes = (t.bits + 7) / 8;
  const uint64_t count = uint64_t{t.width} * t.height;
  if (count > kMaxPicturePixels) {
    result.error = PictureError::kTooLarge;
    return result;
  }
  // A run-length packet of two or more bytes stands for at most 128 pixels.
  if (rle && (size <= at || count > uint64_t{size - at} * 64)) {
    result.error = PictureError::kCutShort;
    result.message = "the file has " + std::to_string(size) + " bytes, too few for " +
                     std::to_string(t.width) + " x " + std::to_string(t.height) +
                     " run-length encoded pixels";
    return result;
  }
  if (!rle && (size < at || size - at < count * pixelBytes)) {
    result.error = PictureError::kCutShort;
    result.message = "the file has " + std::to_string(size) + " bytes, its header needs " +
                     std::to_string(at + count * pixelBytes);
    return result;
  }
  picture->width = t.width;
  picture->height = t.height;
  picture->alpha = alpha;
  // Allocated only after the pixel limit and the size checks, so a tiny file can not ask for a
  // huge buffer: 10 bytes of run-length data allow at most 640 pixels.
  std::vector<uint32_t> stored(static_cast<size_t>(count));
  auto decodeOne = [&](const uint8_t* p, uint32_t* out) {
    if (base != kMapped) {
      *out = ColorOf(p, t.bits, grey, alpha);
      return true;
    }
    const uint32_t index = p[0];
    // The map's first entry answers to index mapFirst: with mapFirst 16, index 18 reads map[2].
    // Testing the lower bound first keeps the subtraction from wrapping.
    if (index < t.mapFirst || index - t.mapFirst >= map.size()) return false;
    *out = map[index - t.mapFirst];
    return true;
  };
  bool good = true;
  uint64_t i = 0;
  while (good && i < count) {
    if (!rle) {
      good = decodeOne(bytes + at + i * pixelBytes, &stored[i]);
      ++i;
      continue;
    }
    // Running out of data leaves the loop with i below count, which is reported as cut short
    // further down.
    if (at >= size) break;
    const uint8_t packet = bytes[at++];
    // The low seven bits hold the run length less one: 0x83 repeats one pixel 4 times, 0x03 is
    // followed by 4 separate pixels. The run is clipped to the pixels still missing, so a last
    // packet that is too long can not write past stored. Packets may cross row ends.
    const uint64_t run = std::min<uint64_t>((packet & 0x7Fu) + 1u, count - i);
    const bool repeat = (packet & 0x80) != 0;
    const uint64_t need = repeat ? pixelBytes : run * pixelBytes;
    if (size - at < need) break;
    for (uint64_t k = 0; good && k < run; ++k) {
      good = decodeOne(bytes + at + (repeat ? 0 : k * pixelBytes), &stored[i + k]);
    }
    at += need;
    i += run;
  }
  // Tested before the count, because i moves on even past a bad pixel and may already have reached
  // count.
  if (!good) {
    result.error = PictureError::kCorrupt;
    result.message = "a pixel names a colour-map entry the map does not have";
    return result;
  }
  if (i < count) {
    result.error = PictureError::kCutShort;
    result.message = "the file has " + std::to_string(size) +
                     " bytes; its run-length data stops after " + std::to_string(i) + " of " +
                     std::to_string(count) + " pixels";
    return result;
  }
  picture->argb.resize(static_cast<size_t>(count));
  for (uint32_t y = 0; y < t.height; ++y) {
    // Without the top-down flag the file starts with the bottom row: at height 4, output row 0
    // comes from stored row 3.
    const uint32_t from = t.topDown ? y : t.height - 1 - y;
    for (uint32_t x = 0; x < t.width; ++x) {
      const uint32_t fromX = t.rightToLeft ? t.width - 1 - x : x;
      picture->argb[size_t{y} * t.width + x] = stored[size_t{from} * t.width + fromX];
    }
  }
  return result;
}

// Writes an uncompressed 32-bit image without id or colour map. Returns an empty vector for a zero
// side or one above 65535, which the 16-bit header fields can not hold.
std::vector<uint8_t> EncodeTga(const uint32_t* argb, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return out;
  out.assign(kHeaderBytes, 0);
  out[2] = kTrueColor;
  out[12] = static_cast<uint8_t>(width);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 32;
  out[17] = 0x20 | 8;  // top row first, 8 alpha bits
  out.reserve(kHeaderBytes + size_t{width} * height * 4);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    // Lowest byte first, so the file holds blue, green, red, alpha, the order ColorOf reads back.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(argb[i] >> (8 * k)));
  }
  return out;
}
