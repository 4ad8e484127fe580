// DDS files in the forms other writers produce: any pixel-format block (masks,
// luminance, FourCCs), the DX10 extension, cube and volume bits, followed by
// the given data. Used by the tool's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ddsgen {

using Bytes = std::vector<uint8_t>;

struct Header {
  uint32_t width = 4, height = 4, mips = 1, depth = 0;
  uint32_t flags = 0x41, fourCC = 0, bitCount = 32;
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};  // red, green, blue, alpha
  uint32_t caps2 = 0;
  bool dx10 = false;
  uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1, misc2 = 0;
};

inline uint32_t FourCC(const char* s) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A pixel-format block of masks: flags, bit count, red, green, blue, alpha.
inline Header Masked(uint32_t flags, uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b,
                     uint32_t a) {
  Header h;
  h.flags = flags;
  h.bitCount = bitCount;
  h.masks[0] = r, h.masks[1] = g, h.masks[2] = b, h.masks[3] = a;
  return h;
}

inline Header WithFourCC(const char* code) {
  Header h = Masked(0x4, 0, 0, 0, 0, 0);
  h.fourCC = FourCC(code);
  return h;
}

inline Header Dx10(uint32_t dxgi) {
  Header h = WithFourCC("DX10");
  h.dx10 = true;
  h.dxgi = dxgi;
  return h;
}

// The header (and DX10 header) as a writer lays them out, then the data.
inline Bytes MakeFile(const Header& h, const Bytes& data) {
  Bytes out(h.dx10 ? 148 : 128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Put32(out, 4, 124);
  Put32(out, 8, 0x1007 | (h.mips > 1 ? 0x20000u : 0u));
  Put32(out, 12, h.height);
  Put32(out, 16, h.width);
  Put32(out, 24, h.depth);
  Put32(out, 28, h.mips);
  Put32(out, 76, 32);
  Put32(out, 80, h.flags);
  Put32(out, 84, h.fourCC);
  Put32(out, 88, h.bitCount);
  for (int c = 0; c < 4; ++c) Put32(out, 92 + 4 * c, h.masks[c]);
  Put32(out, 108, 0x1000 | (h.mips > 1 ? 0x400008u : 0u));
  Put32(out, 112, h.caps2);
  if (h.dx10) {
    Put32(out, 128, h.dxgi);
    Put32(out, 132, h.dimension);
    Put32(out, 136, h.misc);
    Put32(out, 140, h.arraySize);
    Put32(out, 144, h.misc2);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace ddsgen
