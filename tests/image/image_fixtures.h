// Builders of small bitmap and DDS files for the parser and texture-creation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace fixtures {

inline void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Pixel value at x, y counted from the top row: a palette index for 1 to 8 bits,
// the stored 16-bit word, 0xRRGGBB for 24 bits, the stored 32-bit word otherwise.
using PixelFn = std::function<uint32_t(uint32_t x, uint32_t y)>;

struct DibDesc {
  uint32_t width = 4;
  int32_t height = 4;  // negative: top row first
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  uint16_t planes = 1;
  uint32_t headerSize = 40;
  std::vector<uint32_t> masks;  // red, green, blue for bit fields
  std::vector<uint32_t> table;  // 0x00RRGGBB entries, stored blue, green, red, 0
  PixelFn pixel = [](uint32_t x, uint32_t y) { return x * 16 + y; };
};

inline uint32_t FileRowBytes(uint32_t width, uint32_t bitCount) {
  return ((width * bitCount + 7) / 8 + 3) & ~3u;
}

// The pixel rows of a bitmap in file order.
inline std::vector<uint8_t> DibRows(const DibDesc& d) {
  const uint32_t height = static_cast<uint32_t>(d.height < 0 ? -d.height : d.height);
  const uint32_t rowBytes = FileRowBytes(d.width, d.bitCount);
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height, 0);
  for (uint32_t fileY = 0; fileY < height; ++fileY) {
    const uint32_t y = d.height < 0 ? fileY : height - 1 - fileY;
    uint8_t* row = rows.data() + static_cast<size_t>(fileY) * rowBytes;
    for (uint32_t x = 0; x < d.width; ++x) {
      const uint32_t v = d.pixel(x, y);
      switch (d.bitCount) {
        case 1:
          row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? (v & 0xF) << 4 : v & 0xF);
          break;
        default:
          for (uint32_t b = 0; b < d.bitCount / 8u; ++b) {
            row[x * (d.bitCount / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
          }
          break;
      }
    }
  }
  return rows;
}

// Information header, masks, colour table, then the rows (after gap zero bytes).
inline std::vector<uint8_t> MakeDib(const DibDesc& d, uint32_t gap = 0) {
  std::vector<uint8_t> out(d.headerSize, 0);
  PutLe32(out, 0, d.headerSize);
  PutLe32(out, 4, d.width);
  PutLe32(out, 8, static_cast<uint32_t>(d.height));
  PutLe16(out, 12, d.planes);
  PutLe16(out, 14, d.bitCount);
  PutLe32(out, 16, d.compression);
  PutLe32(out, 32, d.colorsUsed);
  for (uint32_t m : d.masks) {
    out.resize(out.size() + 4);
    PutLe32(out, out.size() - 4, m);
  }
  for (uint32_t c : d.table) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(0);
  }
  out.resize(out.size() + gap, 0xEE);
  const std::vector<uint8_t> rows = DibRows(d);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// A "BM" file around a bitmap; dataOffset 0 writes the usual offset (14 plus
// everything before the rows, gap included).
inline std::vector<uint8_t> MakeBmpFile(const DibDesc& d, uint32_t gap = 0,
                                        uint32_t dataOffset = 0) {
  const std::vector<uint8_t> dib = MakeDib(d, gap);
  std::vector<uint8_t> out(14, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<uint32_t>(14 + dib.size()));
  const uint32_t height = static_cast<uint32_t>(d.height < 0 ? -d.height : d.height);
  const uint32_t rowsAt =
      static_cast<uint32_t>(14 + dib.size()) - FileRowBytes(d.width, d.bitCount) * height;
  PutLe32(out, 10, dataOffset != 0 ? dataOffset : rowsAt);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

struct DdsDesc {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t mipCount = 1;
  uint32_t flags = 0x41;
  uint32_t fourCC = 0;
  uint32_t bitCount = 32;
  uint32_t redMask = 0xFF0000;
  uint32_t greenMask = 0xFF00;
  uint32_t blueMask = 0xFF;
  uint32_t alphaMask = 0xFF000000;
  uint32_t caps2 = 0;
};

inline uint32_t MakeFourCC(const char* s) {
  return static_cast<uint8_t>(s[0]) | (static_cast<uint8_t>(s[1]) << 8) |
         (static_cast<uint8_t>(s[2]) << 16) | (static_cast<uint32_t>(s[3]) << 24);
}

// The 128-byte header followed by payload bytes counting up from 0.
inline std::vector<uint8_t> MakeDds(const DdsDesc& d, size_t payload) {
  std::vector<uint8_t> out(128 + payload, 0);
  std::memcpy(out.data(), "DDS ", 4);
  PutLe32(out, 4, 124);
  PutLe32(out, 12, d.height);
  PutLe32(out, 16, d.width);
  PutLe32(out, 28, d.mipCount);
  PutLe32(out, 76, 32);
  PutLe32(out, 80, d.flags);
  PutLe32(out, 84, d.fourCC);
  PutLe32(out, 88, d.bitCount);
  PutLe32(out, 92, d.redMask);
  PutLe32(out, 96, d.greenMask);
  PutLe32(out, 100, d.blueMask);
  PutLe32(out, 104, d.alphaMask);
  PutLe32(out, 112, d.caps2);
  for (size_t i = 0; i < payload; ++i) out[128 + i] = static_cast<uint8_t>(i);
  return out;
}

}  // namespace fixtures
