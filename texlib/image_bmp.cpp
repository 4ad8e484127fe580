// "BM" bitmap files and bare device-independent bitmaps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "render/d3dm.h"
#include "texlib/image_bytes.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr uint32_t kMinInfoHeaderSize = 40;
constexpr uint32_t kMaskBlockSize = 12;
constexpr uint32_t kCompressionPlain = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kPaletteEntries = 256;
constexpr uint64_t kMaxExtent = 0x7FFFFFFF;  // rect fields are signed 32-bit

constexpr uint64_t RoundUp4(uint64_t n) {
  return (n + 3) & ~uint64_t{3};
}

// Format of a bit-field bitmap from its three colour masks, or 0 when the masks
// describe no format the library reads.
int32_t BitFieldFormat(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue) {
  if (bitCount == 16 && blue == 0x1F) {
    if (green == 0x7E0 && red == 0xF800) return D3DMFMT_R5G6B5;
    if (green == 0x3E0 && red == 0x7C00) return D3DMFMT_X1R5G5B5;
    return 0;
  }
  const bool byteMasks = red == 0xFF0000 && green == 0xFF00 && blue == 0xFF;
  if (bitCount == 24 && byteMasks) return D3DMFMT_R8G8B8;
  if (bitCount == 32 && byteMasks) return D3DMFMT_X8R8G8B8;
  return 0;
}

int32_t PlainFormat(uint32_t bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
      return D3DMFMT_P8;
    case 16:
      return D3DMFMT_X1R5G5B5;
    case 24:
      return D3DMFMT_R8G8B8;
    case 32:
      return D3DMFMT_X8R8G8B8;
    default:
      return 0;
  }
}

// Table entries are stored blue, green, red, reserved; the palette holds red,
// green, blue, alpha. Entries the table does not give are opaque white.
void FillPalette(uint8_t* palette, const uint8_t* table, uint32_t tableEntries) {
  const uint32_t copied = tableEntries < kPaletteEntries ? tableEntries : kPaletteEntries;
  for (uint32_t i = 0; i < copied; ++i) {
    palette[4 * i + 0] = table[4 * i + 2];
    palette[4 * i + 1] = table[4 * i + 1];
    palette[4 * i + 2] = table[4 * i + 0];
    palette[4 * i + 3] = 0xFF;
  }
  std::memset(palette + 4 * copied, 0xFF, 4 * (kPaletteEntries - copied));
}

// One file row into one node row; 1- and 4-bit indices are unpacked to a byte each.
void UnpackRow(uint8_t* out, const uint8_t* in, uint32_t width, uint32_t bitCount) {
  switch (bitCount) {
    case 1:
      for (uint32_t x = 0; x < width; ++x) out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x) out[x] = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0xF;
      break;
    default:
      std::memcpy(out, in, static_cast<size_t>(width) * (bitCount / 8));
      break;
  }
}

// The bitmap parser proper. rowsOffset is where a "BM" file header says the pixel
// rows start, relative to the information header, or 0 when there is none; it is
// used only when it lies beyond the colour table and the rows fit from there.
int32_t ParseDibAt(ImageSurface* root, const uint8_t* dib, uint32_t length, uint64_t rowsOffset) {
  if (root == nullptr || dib == nullptr || length < kMinInfoHeaderSize) return E_FAIL;
  const uint32_t headerSize = ReadLe32(dib);
  if (headerSize < kMinInfoHeaderSize) return E_FAIL;
  const uint32_t width = ReadLe32(dib + 4);
  const uint32_t heightField = ReadLe32(dib + 8);
  const uint16_t planes = ReadLe16(dib + 12);
  const uint16_t bitCount = ReadLe16(dib + 14);
  const uint32_t compression = ReadLe32(dib + 16);
  const uint32_t colorsUsed = ReadLe32(dib + 32);

  // A negative height stores the top row first; negate in unsigned arithmetic.
  const bool topDown = (heightField & 0x80000000u) != 0;
  const uint64_t height = topDown ? uint64_t{0u - heightField} : uint64_t{heightField};

  uint64_t colorCount = colorsUsed;
  if (bitCount <= 8 && colorCount == 0) colorCount = uint64_t{1} << bitCount;

  const uint64_t tableStart =
      uint64_t{headerSize} + (compression == kCompressionBitFields ? kMaskBlockSize : 0);
  const uint64_t tableEnd = tableStart + 4 * colorCount;
  if (tableEnd > length) return E_FAIL;

  if (planes != 1) return E_FAIL;
  if (topDown && compression != kCompressionPlain && compression != kCompressionBitFields) {
    return E_FAIL;
  }

  int32_t format = 0;
  if (compression == kCompressionPlain) {
    format = PlainFormat(bitCount);
    if (format == 0) return E_FAIL;
    if (format == D3DMFMT_P8) {
      uint8_t* palette = new (std::nothrow) uint8_t[4 * kPaletteEntries];
      if (palette == nullptr) return E_OUTOFMEMORY;
      root->palette = palette;
      root->ownsPalette = 1;
      FillPalette(palette, dib + tableStart, static_cast<uint32_t>(colorCount));
    }
  } else if (compression == kCompressionBitFields) {
    const uint8_t* masks = dib + headerSize;
    if (reinterpret_cast<uintptr_t>(masks) % 4 != 0) return E_FAIL;
    format = BitFieldFormat(bitCount, ReadLe32(masks), ReadLe32(masks + 4), ReadLe32(masks + 8));
    if (format == 0) return E_FAIL;
  } else {
    return E_NOTIMPL;
  }

  // Sizes in 64 bits: no product can wrap, and nothing the length can not hold passes.
  // An image without pixels is refused: its empty rows would take no bytes, so
  // a header could ask for billions of them.
  if (width == 0 || height == 0 || width > kMaxExtent || height > kMaxExtent) return E_FAIL;
  const uint64_t fileRow = RoundUp4((uint64_t{width} * bitCount + 7) / 8);
  const uint64_t nodeRow = bitCount < 8 ? uint64_t{width} : uint64_t{width} * (bitCount / 8);
  const uint64_t pitch = RoundUp4(nodeRow);
  if (pitch > UINT32_MAX) return E_FAIL;
  const uint64_t rowsSize = fileRow * height;
  uint64_t rowsStart = tableEnd;
  if (rowsOffset > tableEnd && rowsOffset <= length && rowsSize <= length - rowsOffset) {
    rowsStart = rowsOffset;
  }
  if (rowsStart > length || rowsSize > length - rowsStart) return E_FAIL;

  root->format = format;
  root->pitch = static_cast<uint32_t>(pitch);
  root->rect = ImageRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};

  const uint8_t* rows = dib + rowsStart;
  if (topDown && bitCount >= 8) {
    root->bits = const_cast<uint8_t*>(rows);
    root->ownsBits = 0;
    return 0;
  }

  const uint64_t bufferSize = pitch * height;
  if (bufferSize > SIZE_MAX) return E_OUTOFMEMORY;
  uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize)]();
  if (buffer == nullptr) return E_OUTOFMEMORY;
  root->bits = buffer;
  root->ownsBits = 1;
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t nodeY = topDown ? y : height - 1 - y;
    UnpackRow(buffer + nodeY * pitch, rows + y * fileRow, width, bitCount);
  }
  return 0;
}

}  // namespace

int32_t ParseDib(ImageSurface* root, const uint8_t* bytes, uint32_t length) {
  return ParseDibAt(root, bytes, length, 0);
}

int32_t ParseBmpFile(ImageSurface* root, const uint8_t* bytes, uint32_t length) {
  if (root == nullptr || bytes == nullptr || length < kFileHeaderSize) return E_FAIL;
  if (ReadLe16(bytes) != kBitmapType) return E_FAIL;
  if (ReadLe32(bytes + 2) > length) return E_FAIL;
  // Some writers leave a gap after the colour table; the header's offset says
  // where the rows really start.
  const uint32_t dataOffset = ReadLe32(bytes + 10);
  const uint64_t rowsOffset = dataOffset > kFileHeaderSize ? dataOffset - kFileHeaderSize : 0;
  return ParseDibAt(root, bytes + kFileHeaderSize, length - kFileHeaderSize, rowsOffset);
}
