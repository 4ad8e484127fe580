// The header of a DDS file as it stands in the file, every field of it, with the
// optional DX10 extension, and the names of its flags and formats for people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Header flags, pixel-format flags, caps and caps2 bits, and DX10 values.
constexpr uint32_t kDdsPixelAlphaPixels = 0x1, kDdsPixelAlpha = 0x2, kDdsPixelFourCC = 0x4,
                   kDdsPixelPalette8 = 0x20, kDdsPixelRgb = 0x40, kDdsPixelYuv = 0x200,
                   kDdsPixelLuminance = 0x20000, kDdsPixelBumpDuDv = 0x80000;
constexpr uint32_t kDdsCaps2Cubemap = 0x200, kDdsCaps2AllFaces = 0xFC00, kDdsCaps2Volume = 0x200000;
constexpr uint32_t kDx10MiscTextureCube = 0x4;
constexpr uint32_t kDx10Texture1D = 2, kDx10Texture2D = 3, kDx10Texture3D = 4;
constexpr uint32_t kDx10AlphaPremultiplied = 2;

constexpr uint32_t DdsFourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

struct DdsHeader {
  uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount;
  uint32_t reserved1[11];
  struct {
    uint32_t size, flags, fourCC, rgbBitCount, redMask, greenMask, blueMask, alphaMask;
  } pixelFormat;
  uint32_t caps, caps2, caps3, caps4, reserved2;
  bool hasDx10;  // FourCC "DX10" with the pixel-format FourCC flag, and its 20 bytes present
  struct {
    uint32_t dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2;
  } dx10;
  size_t dataOffset;  // 128, or 148 after a DX10 header
};

// False when the bytes are too short for the header or lack the "DDS " magic; a
// FourCC of "DX10" without room for its extension leaves hasDx10 false and
// `dx10Missing` (when given) true.
bool ReadDdsHeader(const uint8_t* bytes, size_t size, DdsHeader* header,
                   bool* dx10Missing = nullptr);

// "BC7_UNORM" for 98; "DXGI format N" for a number without a name.
std::string DxgiFormatName(uint32_t format);
// The FourCC as its four characters in quotes, or as a number when they are not
// printable (numbered formats of the older interface get their names, "A16B16G16R16F").
std::string FourCCName(uint32_t fourCC);

// Every field, one line per group, each line starting with two spaces and ending
// with a newline.
std::string DescribeDdsHeader(const DdsHeader& header);
