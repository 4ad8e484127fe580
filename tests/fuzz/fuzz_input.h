// How the fuzz targets turn arbitrary bytes into the arguments of one call, and how
// the seed generator writes inputs that decode to chosen arguments. A target reads a
// short fixed header of parameter bytes and takes what follows as the payload
// (image bytes, or pixel bytes); a short input reads as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/d3dm.h"
#include "texlib/surface_desc.h"

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  // What is left after the header.
  const uint8_t* Rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
  size_t RestSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

inline void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A filter word from one byte: the filter type from the low three bits (open, the
// five filters, and two invalid words), the three mirror bits and the dither bit
// from the bits above. About a quarter of the words are invalid.
inline uint32_t FilterFromByte(uint8_t b) {
  static constexpr uint32_t kTypes[8] = {
      FILTER_DEFAULT,
      FILTER_NONE,
      FILTER_POINT,
      FILTER_LINEAR,
      FILTER_TRIANGLE,
      FILTER_BOX,
      FILTER_TRIANGLE | 0x00100000u,  // a bit above the options
      6,                              // no such filter
  };
  uint32_t filter = kTypes[b & 7];
  if (filter == FILTER_DEFAULT) return filter;
  filter |= uint32_t{(b >> 3) & 7u} << 16;  // FILTER_MIRROR_U, _V, _W
  if (b & 0x40) filter |= FILTER_DITHER;
  return filter;
}

// The byte that FilterFromByte reads back as type index 0 to 7 with mirror bits
// (0 to 7) and dither.
constexpr uint8_t FilterByte(uint8_t typeIndex, uint8_t mirror, bool dither) {
  return static_cast<uint8_t>((typeIndex & 7) | ((mirror & 7) << 3) | (dither ? 0x40 : 0));
}

// Every format number a codec or the device stores, and three that neither does.
constexpr int32_t kFuzzFormats[] = {
    D3DMFMT_R8G8B8,   D3DMFMT_A8R8G8B8, D3DMFMT_X8R8G8B8, D3DMFMT_R5G6B5,   D3DMFMT_X1R5G5B5,
    D3DMFMT_A1R5G5B5, D3DMFMT_A4R4G4B4, D3DMFMT_R3G3B2,   D3DMFMT_A8R3G3B2, D3DMFMT_X4R4G4B4,
    D3DMFMT_A8P8,     D3DMFMT_P8,       D3DMFMT_A8,       D3DMFMT_UYVY,     D3DMFMT_YUY2,
    D3DMFMT_DXT1,     D3DMFMT_DXT2,     D3DMFMT_DXT3,     D3DMFMT_DXT4,     D3DMFMT_DXT5,
    D3DMFMT_UNKNOWN,  D3DMFMT_D32,      D3DMFMT_D16,
};
constexpr size_t kFuzzFormatCount = sizeof(kFuzzFormats) / sizeof(kFuzzFormats[0]);

// The index of a format in kFuzzFormats (its byte in an input), or 0 when absent.
constexpr uint8_t FormatByte(int32_t format) {
  for (size_t i = 0; i < kFuzzFormatCount; ++i) {
    if (kFuzzFormats[i] == format) return static_cast<uint8_t>(i);
  }
  return 0;
}

// ---- texture creation from image bytes --------------------------------------------

// The creation values, then the image bytes.
struct TextureCase {
  uint8_t profile = 0;  // which device (taken modulo the number of profiles)
  uint8_t format = 0;   // 0: derived from the image; else 1 + index into kFuzzFormats
  uint8_t width = 0;    // 0: open, 255: all bits (open too), else that size
  uint8_t height = 0;
  uint8_t levels = 0;     // 0: full chain, 255: all bits (full too), else low four bits
  uint8_t filter = 0;     // FilterFromByte
  uint8_t mipFilter = 0;  // FilterFromByte
  uint8_t options = 0;    // kWant*, pool in bits 2 and 3, usage in bits 4 and 5
  uint32_t colorKey = 0;
};
constexpr uint8_t kWantPalette = 0x01;
constexpr uint8_t kWantInfo = 0x02;
constexpr size_t kTextureCaseBytes = 12;

inline TextureCase ReadTextureCase(FuzzInput& in) {
  TextureCase c;
  c.profile = in.Byte();
  c.format = in.Byte();
  c.width = in.Byte();
  c.height = in.Byte();
  c.levels = in.Byte();
  c.filter = in.Byte();
  c.mipFilter = in.Byte();
  c.options = in.Byte();
  c.colorKey = in.Word();
  return c;
}

inline std::vector<uint8_t> WriteTextureCase(const TextureCase& c) {
  std::vector<uint8_t> out = {c.profile, c.format, c.width,     c.height,
                              c.levels,  c.filter, c.mipFilter, c.options};
  PutWord(out, c.colorKey);
  return out;
}

inline int32_t CaseFormat(uint8_t b) {
  return b == 0 ? 0 : kFuzzFormats[(b - 1u) % kFuzzFormatCount];
}
// Small sizes as they stand; the top bytes ask for the large powers of two that make
// the filters work hardest (64 to 32768, fitted to the device).
inline uint32_t CaseSize(uint8_t b) {
  if (b == 255) return 0xFFFFFFFFu;
  return b >= 246 ? 64u << (b - 246) : b;
}
inline uint32_t CaseLevels(uint8_t b) {
  return b == 255 ? 0xFFFFFFFFu : b & 15u;
}
inline uint32_t CasePool(uint8_t options) {
  return (options >> 2) & 3u;  // 3 is no pool
}
inline uint32_t CaseUsage(uint8_t options) {
  static constexpr uint32_t kUsages[4] = {0, 0xFFFFFFFFu, D3DMUSAGE_LOCKABLE, D3DMUSAGE_DYNAMIC};
  return kUsages[(options >> 4) & 3u];
}

// ---- one conversion between two memory surfaces -----------------------------------

// One side of the job: a surface of the format, its size, the box inside it, extra
// bytes at the end of each row, its palette and colour key.
struct BlitSide {
  uint8_t format = 0;  // index into kFuzzFormats
  uint8_t width = 0;   // 1 + value % kMaxBlitSide
  uint8_t height = 0;
  uint8_t depth = 0;    // 1, unless value % 8 == 7: then 2 to 4
  uint8_t box[6] = {};  // left, right, top, bottom, front, back, kept inside
  uint8_t padding = 0;  // extra row bytes: value % 8
  uint8_t palette = 0;  // kPalette*
  uint32_t colorKey = 0;
};
constexpr uint32_t kMaxBlitSide = 48;
constexpr uint8_t kPaletteNone = 0;
constexpr uint8_t kPaletteFromInput = 1;    // 1024 bytes of the payload
constexpr uint8_t kPaletteSame = 2;         // destination only: a copy of the source's
constexpr uint8_t kPaletteLastDiffers = 3;  // the source's with the last entry changed

struct BlitCase {
  BlitSide dest, source;
  uint8_t filter = 0;  // FilterFromByte, FILTER_DEFAULT read as a raw word from the payload
};
constexpr size_t kBlitSideBytes = 16;
constexpr size_t kBlitCaseBytes = 2 * kBlitSideBytes + 1;

inline BlitSide ReadBlitSide(FuzzInput& in) {
  BlitSide s;
  s.format = in.Byte();
  s.width = in.Byte();
  s.height = in.Byte();
  s.depth = in.Byte();
  for (uint8_t& b : s.box) b = in.Byte();
  s.padding = in.Byte();
  s.palette = in.Byte();
  s.colorKey = in.Word();
  return s;
}

inline void WriteBlitSide(std::vector<uint8_t>& out, const BlitSide& s) {
  out.insert(out.end(), {s.format, s.width, s.height, s.depth});
  out.insert(out.end(), s.box, s.box + 6);
  out.insert(out.end(), {s.padding, s.palette});
  PutWord(out, s.colorKey);
}

inline BlitCase ReadBlitCase(FuzzInput& in) {
  BlitCase c;
  c.dest = ReadBlitSide(in);
  c.source = ReadBlitSide(in);
  c.filter = in.Byte();
  return c;
}

inline std::vector<uint8_t> WriteBlitCase(const BlitCase& c) {
  std::vector<uint8_t> out;
  WriteBlitSide(out, c.dest);
  WriteBlitSide(out, c.source);
  out.push_back(c.filter);
  return out;
}

inline uint32_t SideExtent(uint8_t b) {
  return 1 + b % kMaxBlitSide;
}
inline uint32_t SideDepth(uint8_t b) {
  return b % 8 == 7 ? 2 + (b >> 3) % 3 : 1;
}
// A span [first, last) inside [0, extent] from two bytes; empty spans included.
inline void SideSpan(uint8_t a, uint8_t b, uint32_t extent, uint32_t* first, uint32_t* last) {
  *first = a % (extent + 1);
  *last = *first + b % (extent - *first + 1);
}
