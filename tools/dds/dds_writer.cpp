/*
 * Lays out DDS files in memory and writes byte vectors to disk. One table, kLayouts, decides which
 * formats can be stored and supplies their pixel description, and the size functions derive pitch,
 * level and face sizes from it. BuildHeader checks the image against those sizes and fills in the
 * header; both BuildDdsFile overloads then join header and data, while BuildDdsHeader skips the
 * data check. Failure is reported as an empty vector, and WriteBinaryFile does not tell such a
 * vector from real content.
 */
#include "tools/dds/dds_writer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "render/d3dm.h"

namespace {

// Header flags and caps a reader expects beside the fields the parser reads.
constexpr uint32_t kHeaderCaps = 0x1, kHeaderHeight = 0x2, kHeaderWidth = 0x4, kHeaderPitch = 0x8,
                   kHeaderPixelFormat = 0x1000, kHeaderMipCount = 0x20000,
                   kHeaderLinearSize = 0x80000;
constexpr uint32_t kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2AllFaces = 0xFC00;

// Uncompressed formats are described by bit count and channel masks, block formats by their
// four-character code alone, with the rest zero.
struct PixelLayout {
  int32_t format;
  uint32_t flags, fourCC, bitCount, red, green, blue, alpha;
};

// Packs the first character into the lowest byte, so that Put32 writes the letters in reading
// order. s must have at least four characters.
constexpr uint32_t FourCC(const char* s) {
  return static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) |
         (static_cast<uint32_t>(s[2]) << 16) | (static_cast<uint32_t>(s[3]) << 24);
}

// A format missing here is refused by DdsCanStore and BuildHeader, and gets a pitch of 0.
constexpr PixelLayout kLayouts[] = {
    {D3DMFMT_A8R8G8B8, kPixelRgb | kPixelAlpha, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DMFMT_X8R8G8B8, kPixelRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DMFMT_R5G6B5, kPixelRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DMFMT_X1R5G5B5, kPixelRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DMFMT_A1R5G5B5, kPixelRgb | kPixelAlpha, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DMFMT_A4R4G4B4, kPixelRgb | kPixelAlpha, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DMFMT_DXT1, kPixelFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0},
    {D3DMFMT_DXT2, kPixelFourCC, FourCC("DXT2"), 0, 0, 0, 0, 0},
    {D3DMFMT_DXT3, kPixelFourCC, FourCC("DXT3"), 0, 0, 0, 0, 0},
    {D3DMFMT_DXT4, kPixelFourCC, FourCC("DXT4"), 0, 0, 0, 0, 0},
    {D3DMFMT_DXT5, kPixelFourCC, FourCC("DXT5"), 0, 0, 0, 0, 0},
};

const PixelLayout* FindLayout(int32_t format) {
  for (const PixelLayout& layout : kLayouts) {
    if (layout.format == format) return &layout;
  }
  return nullptr;
}

// Relies on the DXT constants rising from DXT1 to DXT5 with no other format's value in between.
bool IsBlockFormat(int32_t format) {
  return format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool DdsCanStore(int32_t format) {
  return FindLayout(format) != nullptr;
}

uint32_t DdsLevelPitch(int32_t format, uint32_t width) {
  // Partial blocks count as whole ones: a DXT1 level 5 pixels wide takes 2 blocks, 16 bytes, and
  // one 1 pixel wide still takes 8.
  if (format == D3DMFMT_DXT1) return (width + 3) / 4 * 8;
  if (IsBlockFormat(format)) return (width + 3) / 4 * 16;
  const PixelLayout* layout = FindLayout(format);
  return layout != nullptr ? width * (layout->bitCount / 8) : 0;
}

uint64_t DdsLevelBytes(int32_t format, uint32_t width, uint32_t height) {
  // Widened before the rounding and the product, so large sizes do not overflow 32 bits.
  const uint64_t rows = IsBlockFormat(format) ? (uint64_t{height} + 3) / 4 : height;
  return uint64_t{DdsLevelPitch(format, width)} * rows;
}

uint64_t DdsFaceBytes(int32_t format, uint32_t width, uint32_t height, uint32_t levels) {
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    total += DdsLevelBytes(format, width, height);
    // Each side halves, rounding down, and stops at 1: A8R8G8B8 at 4 x 2 with 3 levels takes 32 +
    // 8 + 4 = 44 bytes. Level data from callers must follow the same sizes.
    if (width > 1) width /= 2;
    if (height > 1) height /= 2;
  }
  return total;
}

namespace {

// The 128-byte header of the image's file; false when no file can hold the image
// (its data is looked at only when `checkData` is set).
bool BuildHeader(const DdsImage& image, bool checkData, std::vector<uint8_t>* header) {
  const PixelLayout* layout = FindLayout(image.format);
  if (layout == nullptr || image.width == 0 || image.height == 0 || image.levels == 0 ||
      (image.faces != 1 && image.faces != 6)) {
    return false;
  }
  const uint64_t faceBytes = DdsFaceBytes(image.format, image.width, image.height, image.levels);
  // The size must match exactly, neither short nor long. The checks come before header is touched,
  // so a refused image leaves it as it was.
  if (checkData && image.data.size() != faceBytes * image.faces) return false;

  // Reserved fields and others not set below stay zero.
  header->assign(128, 0);
  uint8_t* h = header->data();
  std::memcpy(h, "DDS ", 4);
  // The size field leaves out the four magic bytes: 128 - 4 = 124.
  Put32(h + 4, 124);
  const bool blocks = IsBlockFormat(image.format);
  uint32_t flags = kHeaderCaps | kHeaderHeight | kHeaderWidth | kHeaderPixelFormat;
  // The field at offset 20 has two meanings, and this flag says which: bytes of the whole top
  // level for block formats, bytes of one row for the others. The choice there must agree with
  // this one.
  flags |= blocks ? kHeaderLinearSize : kHeaderPitch;
  if (image.levels > 1) flags |= kHeaderMipCount;
  Put32(h + 8, flags);
  Put32(h + 12, image.height);
  Put32(h + 16, image.width);
  Put32(h + 20, blocks
                    ? static_cast<uint32_t>(DdsLevelBytes(image.format, image.width, image.height))
                    : DdsLevelPitch(image.format, image.width));
  Put32(h + 28, image.levels);
  Put32(h + 76, 32);
  Put32(h + 80, layout->flags);
  Put32(h + 84, layout->fourCC);
  Put32(h + 88, layout->bitCount);
  Put32(h + 92, layout->red);
  Put32(h + 96, layout->green);
  Put32(h + 100, layout->blue);
  Put32(h + 104, layout->alpha);
  uint32_t caps = kCapsTexture;
  // Complex marks a file with more than one surface, so a cube map with a single level has it too,
  // but not the mipmap bit.
  if (image.levels > 1 || image.faces > 1) caps |= kCapsComplex;
  if (image.levels > 1) caps |= kCapsMipMap;
  Put32(h + 108, caps);
  Put32(h + 112, image.faces == 6 ? kCaps2CubeMap | kCaps2AllFaces : 0);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildDdsHeader(const DdsImage& image) {
  std::vector<uint8_t> header;
  if (!BuildHeader(image, false, &header)) return {};
  return header;
}

std::vector<uint8_t> BuildDdsFile(const DdsImage& image) {
  std::vector<uint8_t> file;
  if (!BuildHeader(image, true, &file)) return {};
  file.insert(file.end(), image.data.begin(), image.data.end());
  return file;
}

std::vector<uint8_t> BuildDdsFile(DdsImage&& image) {
  std::vector<uint8_t> header;
  // Must run before the move, since the check reads the data's size. On failure the image keeps
  // its data.
  if (!BuildHeader(image, true, &header)) return {};
  // In place when the data has room for the header in front: no second copy of the
  // levels.
  std::vector<uint8_t> file = std::move(image.data);
  // With 128 bytes of spare capacity this only shifts the levels up; otherwise the vector
  // reallocates.
  file.insert(file.begin(), header.begin(), header.end());
  return file;
}

bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // fwrite is never handed the null pointer of an empty vector.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result also
  // counts, as buffered bytes may fail only when flushed here.
  return std::fclose(f) == 0 && written;
}
