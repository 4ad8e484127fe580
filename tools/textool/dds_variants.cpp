// Rewriting of foreign DDS variants into the forms the library reads. The header
// is classified first (what the pixels are, how many faces); then either only the
// header is replaced (the pixels are already in a format the library reads) or
// every level is decoded to 32-bit pixels: masked layouts channel by channel,
// BC4 and BC5 block by block with the codecs' interpolated-alpha block decoder,
// packed YUV by the library's own codec.
#include "tools/textool/dds_variants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/dxt_block.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/dds_header.h"

namespace {

constexpr uint32_t kMaxSide = 0x7FFFFFFF;  // the library's rectangle fields are signed

// One channel of a masked pixel: `bits` wide at `shift`; 0 bits when absent.
struct Channel {
  uint32_t shift = 0, bits = 0;
};

enum class Source {
  Library,  // pixels already in `format`, a format the library's DDS parser reads
  Masked,   // 8- to 32-bit pixels with channel masks
  Bc4,      // one interpolated channel per 8-byte block
  Bc5,      // two of them per 16-byte block: red, then green
  Yuv,      // packed 4:2:2 (`yuvFormat`), read by the library's own codec
};

// What the file holds and how it becomes a file the library reads.
struct Plan {
  Source source = Source::Library;
  int32_t format = 0;  // Library: the pixels' format; otherwise the format written
  std::string name;    // what the file holds, for messages
  uint32_t faces = 1;
  // Masked:
  uint32_t bytesPerPixel = 0;
  Channel red, green, blue, alpha;
  bool grey = false;     // one channel in red shown in all three
  bool noColor = false;  // alpha only: colour white
  // Bc4, Bc5:
  bool signedBlocks = false;
  bool twoChannel = false;  // red and green only: blue may be a normal's z
  // Yuv:
  int32_t yuvFormat = 0;
};

// The channel of a mask; false when it is wider than 8 bits. A mask that is not one
// run of bits, or reaches past the pixel's bits, clears `valid`.
bool ChannelOf(uint32_t mask, uint32_t bitCount, Channel* c, bool* valid) {
  *c = Channel{};
  if (mask == 0) return true;
  uint32_t shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t run = mask >> shift;
  uint32_t bits = 0;
  while (bits < 32 && ((run >> bits) & 1u) != 0) ++bits;
  const bool contiguous = bits == 32 || (run >> bits) == 0;
  const bool fits = bitCount == 32 || (mask >> bitCount) == 0;
  if (!contiguous || !fits) *valid = false;
  c->shift = shift;
  c->bits = bits;
  return bits <= 8;
}

// "A8B8G8R8", "R8G8B8", "A8L8", "X4R4G4B4": the channels from the top bit down.
std::string LayoutName(uint32_t bitCount, const uint32_t masks[4], const char letters[4]) {
  std::string name;
  char current = 0;
  uint32_t run = 0;
  for (int bit = static_cast<int>(bitCount) - 1; bit >= -1; --bit) {
    char letter = 0;
    if (bit >= 0) {
      letter = 'X';
      for (int c = 0; c < 4; ++c) {
        if ((masks[c] >> bit) & 1u) letter = letters[c];
      }
    }
    if (letter == current) {
      ++run;
      continue;
    }
    if (current != 0) name += current + std::to_string(run);
    current = letter;
    run = 1;
  }
  return name;
}

std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int i = 7; i >= 0; --i) text += kDigits[(v >> (4 * i)) & 15];
  return text;
}

// The library's formats by bit count and masks (red, green, blue, alpha).
struct LibraryLayout {
  int32_t format;
  uint32_t bitCount, masks[4];
};
constexpr LibraryLayout kLibraryLayouts[] = {
    {D3DMFMT_A8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DMFMT_X8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DMFMT_R5G6B5, 16, {0xF800, 0x7E0, 0x1F, 0}},
    {D3DMFMT_X1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0}},
    {D3DMFMT_A1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {D3DMFMT_A4R4G4B4, 16, {0xF00, 0xF0, 0xF, 0xF000}},
};

class Classifier {
 public:
  explicit Classifier(const DdsHeader& h) : h_(h) {}

  // False with `why` set when the file holds something the device does not take.
  bool Classify(Plan* plan, std::string* why) {
    plan_ = plan;
    why_ = why;
    if (h_.width == 0 || h_.height == 0) return Refuse("DDS: a side of 0 holds no picture");
    if (h_.width > kMaxSide || h_.height > kMaxSide) {
      return Refuse("DDS: " + std::to_string(h_.width) + " x " + std::to_string(h_.height) +
                    " is larger than any texture");
    }
    return h_.hasDx10 ? ClassifyDx10() : ClassifyLegacy();
  }

 private:
  bool Refuse(const std::string& why) {
    *why_ = why;
    return false;
  }
  bool NotTaken(const std::string& what) {
    return Refuse((h_.hasDx10 ? "DDS with a DX10 header: " : "DDS: ") + what +
                  " is not a format the device takes");
  }

  bool ClassifyLegacy() {
    const auto& pf = h_.pixelFormat;
    if ((h_.caps2 & kDdsCaps2Volume) != 0 && h_.depth > 1) {
      return Refuse("DDS: a volume texture (depth " + std::to_string(h_.depth) +
                    ") is not a format the device takes; it takes flat textures and cube maps");
    }
    const uint32_t faceBits = h_.caps2 & kDdsCaps2AllFaces;
    if (faceBits != 0 && faceBits != kDdsCaps2AllFaces) {
      uint32_t n = 0;
      for (uint32_t b = faceBits; b != 0; b &= b - 1) ++n;
      return Refuse("DDS: a cube map with " + std::to_string(n) +
                    " of its 6 faces is not a format the device takes; it takes whole cube maps");
    }
    plan_->faces = faceBits != 0 ? 6 : 1;
    // The library takes these FourCCs whatever the flags say.
    for (int n = 0; n < 5; ++n) {
      const char name[5] = {'D', 'X', 'T', static_cast<char>('1' + n), 0};
      if (pf.fourCC == DdsFourCC(name)) return Library(D3DMFMT_DXT1 + n, name);
    }
    if ((pf.flags & kDdsPixelFourCC) != 0) return LegacyFourCC(pf.fourCC);
    if ((pf.flags & kDdsPixelYuv) != 0) return NotTaken("YUV with masks");
    if ((pf.flags & kDdsPixelPalette8) != 0) return NotTaken("an 8-bit palette image");
    if ((pf.flags & kDdsPixelBumpDuDv) != 0) return NotTaken("signed bump (du, dv) pixels");
    const bool rgb = (pf.flags & kDdsPixelRgb) != 0;
    const bool luminance = !rgb && (pf.flags & kDdsPixelLuminance) != 0;
    const bool alphaOnly =
        !rgb && !luminance && (pf.flags & (kDdsPixelAlpha | kDdsPixelAlphaPixels)) != 0;
    if (!rgb && !luminance && !alphaOnly) {
      return Refuse("DDS: pixel-format flags " + Hex(pf.flags) + " name no pixel layout");
    }
    const bool withAlpha = alphaOnly || (pf.flags & kDdsPixelAlphaPixels) != 0;
    const uint32_t masks[4] = {rgb || luminance ? pf.redMask : 0, rgb ? pf.greenMask : 0,
                               rgb ? pf.blueMask : 0, withAlpha ? pf.alphaMask : 0};
    return Masked(pf.rgbBitCount, masks, luminance, alphaOnly);
  }

  bool LegacyFourCC(uint32_t fourCC) {
    if (fourCC == DdsFourCC("ATI1") || fourCC == DdsFourCC("BC4U")) {
      return Blocks(Source::Bc4, false, fourCC == DdsFourCC("ATI1") ? "ATI1" : "BC4U");
    }
    if (fourCC == DdsFourCC("BC4S")) return Blocks(Source::Bc4, true, "BC4S");
    if (fourCC == DdsFourCC("ATI2") || fourCC == DdsFourCC("BC5U")) {
      return Blocks(Source::Bc5, false, fourCC == DdsFourCC("ATI2") ? "ATI2" : "BC5U");
    }
    if (fourCC == DdsFourCC("BC5S")) return Blocks(Source::Bc5, true, "BC5S");
    if (fourCC == DdsFourCC("UYVY")) return Yuv(D3DMFMT_UYVY, "UYVY");
    if (fourCC == DdsFourCC("YUY2")) return Yuv(D3DMFMT_YUY2, "YUY2");
    return NotTaken(FourCCName(fourCC));
  }

  bool ClassifyDx10() {
    const auto& d = h_.dx10;
    const std::string name = DxgiFormatName(d.dxgiFormat);
    if (d.resourceDimension == kDx10Texture3D) {
      return Refuse("DDS with a DX10 header: a volume texture of " + name +
                    " is not a format the device takes; it takes flat textures and cube maps");
    }
    if (d.resourceDimension != kDx10Texture1D && d.resourceDimension != kDx10Texture2D) {
      return Refuse("DDS with a DX10 header: resource dimension " +
                    std::to_string(d.resourceDimension) + " is not a texture");
    }
    const bool cube = (d.miscFlag & kDx10MiscTextureCube) != 0;
    if (d.arraySize > 1) {
      return Refuse("DDS with a DX10 header: an array of " + std::to_string(d.arraySize) +
                    (cube ? " cube maps" : " textures") +
                    " is not a format the device takes; it takes one per file");
    }
    plan_->faces = cube ? 6 : 1;
    const bool premultiplied = (d.miscFlags2 & 7) == kDx10AlphaPremultiplied;
    switch (d.dxgiFormat) {
      case 27:  // R8G8B8A8_TYPELESS, _UNORM, _UNORM_SRGB
      case 28:
      case 29: {
        const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        return Masked(32, masks, false, false, name);
      }
      case 48:  // R8G8_TYPELESS, _UNORM
      case 49: {
        const uint32_t masks[4] = {0xFF, 0xFF00, 0, 0};
        return Masked(16, masks, false, false, name);
      }
      case 60:  // R8_TYPELESS, _UNORM: one channel, shown as grey
      case 61: {
        const uint32_t masks[4] = {0xFF, 0, 0, 0};
        return Masked(8, masks, true, false, name);
      }
      case 65: {  // A8_UNORM
        const uint32_t masks[4] = {0, 0, 0, 0xFF};
        return Masked(8, masks, false, true, name);
      }
      case 70:  // BC1
      case 71:
      case 72:
        return Library(D3DMFMT_DXT1, name);
      case 73:  // BC2
      case 74:
      case 75:
        return Library(premultiplied ? D3DMFMT_DXT2 : D3DMFMT_DXT3, name);
      case 76:  // BC3
      case 77:
      case 78:
        return Library(premultiplied ? D3DMFMT_DXT4 : D3DMFMT_DXT5, name);
      case 79:
      case 80:
        return Blocks(Source::Bc4, false, name);
      case 81:
        return Blocks(Source::Bc4, true, name);
      case 82:
      case 83:
        return Blocks(Source::Bc5, false, name);
      case 84:
        return Blocks(Source::Bc5, true, name);
      case 85:
        return Library(D3DMFMT_R5G6B5, name);
      case 86:
        return Library(D3DMFMT_A1R5G5B5, name);
      case 87:  // B8G8R8A8_UNORM, _TYPELESS, _UNORM_SRGB
      case 90:
      case 91:
        return Library(D3DMFMT_A8R8G8B8, name);
      case 88:  // B8G8R8X8_UNORM, _TYPELESS, _UNORM_SRGB
      case 92:
      case 93:
        return Library(D3DMFMT_X8R8G8B8, name);
      case 115:
        return Library(D3DMFMT_A4R4G4B4, name);
      case 107:
        return Yuv(D3DMFMT_YUY2, name);
      default:
        return NotTaken(name);
    }
  }

  bool Library(int32_t format, const std::string& name) {
    plan_->source = Source::Library;
    plan_->format = format;
    plan_->name = name;
    return true;
  }

  bool Blocks(Source source, bool isSigned, const std::string& name) {
    plan_->source = source;
    plan_->signedBlocks = isSigned;
    plan_->twoChannel = source == Source::Bc5;
    plan_->format = D3DMFMT_X8R8G8B8;
    plan_->name = name;
    return true;
  }

  bool Yuv(int32_t format, const std::string& name) {
    plan_->source = Source::Yuv;
    plan_->yuvFormat = format;
    plan_->format = D3DMFMT_X8R8G8B8;
    plan_->name = name;
    return true;
  }

  // Masks in the order red, green, blue, alpha; for luminance the red mask holds it.
  bool Masked(uint32_t bitCount, const uint32_t masks[4], bool luminance, bool alphaOnly,
              std::string name = "") {
    const char letters[4] = {luminance ? 'L' : 'R', 'G', 'B', 'A'};
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
      return NotTaken(std::to_string(bitCount) + "-bit pixels");
    }
    if (name.empty()) name = LayoutName(bitCount, masks, letters);
    bool valid = (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 &&
                 (masks[0] & masks[3]) == 0 && (masks[1] & masks[2]) == 0 &&
                 (masks[1] & masks[3]) == 0 && (masks[2] & masks[3]) == 0;
    Channel* channels[4] = {&plan_->red, &plan_->green, &plan_->blue, &plan_->alpha};
    bool narrow = true;
    for (int c = 0; c < 4; ++c)
      narrow = ChannelOf(masks[c], bitCount, channels[c], &valid) && narrow;
    const bool anyColor = masks[0] != 0 || masks[1] != 0 || masks[2] != 0;
    if (!valid || (alphaOnly ? masks[3] == 0 : !anyColor)) {
      return Refuse("DDS: " + std::to_string(bitCount) + "-bit pixels with masks red " +
                    Hex(masks[0]) + " green " + Hex(masks[1]) + " blue " + Hex(masks[2]) +
                    " alpha " + Hex(masks[3]) + " describe no pixel layout");
    }
    if (!narrow) return NotTaken(name + " (channels wider than 8 bits)");
    if (!luminance && !alphaOnly) {
      for (const LibraryLayout& l : kLibraryLayouts) {
        if (l.bitCount == bitCount && std::equal(masks, masks + 4, l.masks)) {
          return Library(l.format, name);
        }
      }
    }
    plan_->source = Source::Masked;
    plan_->format = masks[3] != 0 ? D3DMFMT_A8R8G8B8 : D3DMFMT_X8R8G8B8;
    plan_->name = name;
    plan_->bytesPerPixel = bitCount / 8;
    plan_->grey = luminance;
    plan_->noColor = alphaOnly;
    plan_->twoChannel = !luminance && !alphaOnly && masks[0] != 0 && masks[1] != 0 && masks[2] == 0;
    return true;
  }

  const DdsHeader& h_;
  Plan* plan_ = nullptr;
  std::string* why_ = nullptr;
};

// Bytes of one level of the source.
uint64_t SourceLevelBytes(const Plan& plan, uint64_t width, uint64_t height) {
  const uint64_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
  switch (plan.source) {
    case Source::Library:
      return DdsLevelBytes(plan.format, static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height));
    case Source::Masked:
      return width * height * plan.bytesPerPixel;
    case Source::Bc4:
      return blocks * 8;
    case Source::Bc5:
      return blocks * 16;
    case Source::Yuv:
      return (width + 1) / 2 * 4 * height;  // whole pairs
  }
  return 0;
}

// A channel value of `bits` bits widened to 8, rounded to nearest: the value the
// library's codecs read for the same channel.
uint32_t Widen(uint32_t value, uint32_t bits) {
  const uint32_t full = (1u << bits) - 1u;
  return (value * 255u + full / 2) / full;
}

// A signed block value, stored offset by 128, as an unsigned byte: -1 (and the
// extra code below it) to 0, +1 to 255.
uint32_t SignedToUnsigned(uint32_t offset) {
  const int32_t s = std::max(static_cast<int32_t>(offset) - 128, -127);
  return static_cast<uint32_t>(((s + 127) * 255 + 127) / 254);
}

// The z of a unit normal whose x and y are stored as unsigned bytes.
uint32_t NormalZ(uint32_t red, uint32_t green) {
  const float x = static_cast<float>(red) / 127.5f - 1.0f;
  const float y = static_cast<float>(green) / 127.5f - 1.0f;
  const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
  return std::min(255u, static_cast<uint32_t>((z + 1.0f) * 127.5f + 0.5f));
}

void AppendPixel(std::vector<uint8_t>& data, uint32_t argb) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(argb >> (8 * i)));
}

uint32_t BlueOf(const Plan& plan, const DdsRewriteOptions& options, uint32_t red, uint32_t green) {
  return plan.twoChannel && options.normalZ ? NormalZ(red, green) : 0;
}

void DecodeMasked(const Plan& plan, const DdsRewriteOptions& options, const uint8_t* src,
                  uint64_t pixels, std::vector<uint8_t>& data) {
  const auto read = [](const Channel& c, uint32_t word, uint32_t absent) {
    return c.bits == 0 ? absent : Widen((word >> c.shift) & ((1u << c.bits) - 1u), c.bits);
  };
  data.reserve(data.size() + pixels * 4);
  for (uint64_t i = 0; i < pixels; ++i, src += plan.bytesPerPixel) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < plan.bytesPerPixel; ++b)
      word |= static_cast<uint32_t>(src[b]) << (8 * b);
    const uint32_t alpha = read(plan.alpha, word, 255);
    uint32_t r = 255, g = 255, b = 255;
    if (plan.grey) {
      r = g = b = read(plan.red, word, 0);
    } else if (!plan.noColor) {
      r = read(plan.red, word, 0);
      g = read(plan.green, word, 0);
      b = plan.blue.bits != 0 ? read(plan.blue, word, 0) : BlueOf(plan, options, r, g);
    }
    AppendPixel(data, alpha << 24 | r << 16 | g << 8 | b);
  }
}

// One 8-byte channel block, signed ones moved to offset form first so that the
// unsigned decoder's comparisons and interpolation hold for them.
void DecodeChannelBlock(const uint8_t* block, bool isSigned, uint8_t values[16]) {
  if (!isSigned) {
    DecodeAlphaBlock(block, values);
    return;
  }
  uint8_t offset[8];
  std::memcpy(offset, block, 8);
  offset[0] ^= 0x80;
  offset[1] ^= 0x80;
  DecodeAlphaBlock(offset, values);
  for (int i = 0; i < 16; ++i) values[i] = static_cast<uint8_t>(SignedToUnsigned(values[i]));
}

void DecodeBlocks(const Plan& plan, const DdsRewriteOptions& options, const uint8_t* src,
                  uint32_t width, uint32_t height, std::vector<uint8_t>& data) {
  const size_t start = data.size();
  data.resize(start + static_cast<size_t>(width) * height * 4);
  uint8_t* level = data.data() + start;
  const uint32_t blockBytes = plan.source == Source::Bc5 ? 16 : 8;
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4, src += blockBytes) {
      uint8_t red[16], green[16];
      DecodeChannelBlock(src, plan.signedBlocks, red);
      if (plan.source == Source::Bc5) DecodeChannelBlock(src + 8, plan.signedBlocks, green);
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx + i % 4, y = by + i / 4;
        if (x >= width || y >= height) continue;
        uint32_t argb = 0;
        if (plan.source == Source::Bc4) {
          argb = 0xFF000000u | red[i] * 0x010101u;
        } else {
          argb = 0xFF000000u | static_cast<uint32_t>(red[i]) << 16 |
                 static_cast<uint32_t>(green[i]) << 8 | BlueOf(plan, options, red[i], green[i]);
        }
        uint8_t* p = level + (static_cast<size_t>(y) * width + x) * 4;
        for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(argb >> (8 * k));
      }
    }
  }
}

// The name of a format the rewriting produces.
const char* OutputName(int32_t format) {
  switch (format) {
    case D3DMFMT_A8R8G8B8:
      return "A8R8G8B8";
    case D3DMFMT_X8R8G8B8:
      return "X8R8G8B8";
    case D3DMFMT_R5G6B5:
      return "R5G6B5";
    case D3DMFMT_A1R5G5B5:
      return "A1R5G5B5";
    case D3DMFMT_A4R4G4B4:
      return "A4R4G4B4";
    case D3DMFMT_DXT1:
      return "DXT1";
    case D3DMFMT_DXT2:
      return "DXT2";
    case D3DMFMT_DXT3:
      return "DXT3";
    case D3DMFMT_DXT4:
      return "DXT4";
    case D3DMFMT_DXT5:
      return "DXT5";
    default:
      return "X1R5G5B5";
  }
}

// A packed 4:2:2 level converted by the library's YUV codec to X8R8G8B8 rows.
bool DecodeYuv(const Plan& plan, const uint8_t* src, uint32_t width, uint32_t height,
               std::vector<uint8_t>& data) {
  const size_t start = data.size();
  data.resize(start + static_cast<size_t>(width) * height * 4);
  const SurfaceBox box{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
  SurfaceDesc source{};
  source.bits = const_cast<uint8_t*>(src);
  source.format = plan.yuvFormat;
  source.rowPitch = (width + 1) / 2 * 4;
  source.surfaceBox = source.rectBox = box;
  SurfaceDesc dest{};
  dest.bits = data.data() + start;
  dest.format = D3DMFMT_X8R8G8B8;
  dest.rowPitch = width * 4;
  dest.surfaceBox = dest.rectBox = box;
  BlitJob job{nullptr, nullptr, 0};
  const int32_t result = RunBlitJob(job, dest, source, FILTER_NONE);
  return result >= 0;
}

// True when the library's own parser reads the file as the plan says it holds.
bool LibraryReadsAsIs(const uint8_t* bytes, size_t size, const Plan& plan) {
  if (size > 0x7FFFFFFF) return false;
  ImageSurface root{};
  ClearImageSurface(&root);
  const bool read = ParseDdsFile(&root, bytes, static_cast<uint32_t>(size)) >= 0 &&
                    root.format == plan.format && (root.nextFace != nullptr) == (plan.faces == 6);
  FreeImageTree(&root);
  return read;
}

}  // namespace

DdsRewrite RewriteDdsForLibrary(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out,
                                std::string& message, const DdsRewriteOptions& options) {
  out.clear();
  message.clear();
  DdsHeader header{};
  bool dx10Missing = false;
  if (!ReadDdsHeader(bytes, size, &header, &dx10Missing)) {
    message = "DDS: cut short in its 128-byte header";
    return DdsRewrite::Refused;
  }
  if (dx10Missing) {
    message = "DDS with a DX10 header: cut short in the DX10 header";
    return DdsRewrite::Refused;
  }
  Plan plan;
  if (!Classifier(header).Classify(&plan, &message)) return DdsRewrite::Refused;
  if (!header.hasDx10 && plan.source == Source::Library && LibraryReadsAsIs(bytes, size, plan)) {
    return DdsRewrite::AsIs;
  }

  DdsImage image;
  image.format = plan.format;
  image.width = header.width;
  image.height = header.height;
  image.faces = plan.faces;
  image.levels = header.mipMapCount == 0 ? 1 : header.mipMapCount;
  const uint8_t* position = bytes + header.dataOffset;
  uint64_t remaining = size - header.dataOffset;
  for (uint32_t face = 0; face < plan.faces; ++face) {
    uint64_t width = header.width, height = header.height;
    for (uint32_t level = 0; level < image.levels; ++level) {
      // Every level takes at least a byte per two pixels, so a level larger than
      // that is cut short before its size is worked out (it could not wrap).
      const uint64_t need =
          width * height / 2 > remaining ? remaining + 1 : SourceLevelBytes(plan, width, height);
      if (need > remaining) {
        message = "DDS: cut short: level " + std::to_string(level) + " of face " +
                  std::to_string(face) + " (" + plan.name + ", " + std::to_string(width) + " x " +
                  std::to_string(height) + ") runs past the end of the file";
        return DdsRewrite::Refused;
      }
      const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
      switch (plan.source) {
        case Source::Library:
          image.data.insert(image.data.end(), position, position + need);
          break;
        case Source::Masked:
          DecodeMasked(plan, options, position, width * height, image.data);
          break;
        case Source::Bc4:
        case Source::Bc5:
          DecodeBlocks(plan, options, position, w, h, image.data);
          break;
        case Source::Yuv:
          if (!DecodeYuv(plan, position, w, h, image.data)) {
            message = "DDS: the library could not convert the " + plan.name + " pixels";
            return DdsRewrite::Refused;
          }
          break;
      }
      position += need;
      remaining -= need;
      if (width > 1) width /= 2;
      if (height > 1) height /= 2;
    }
  }
  out = BuildDdsFile(image);
  if (out.empty()) {
    message = "DDS: " + plan.name + " could not be rewritten";
    return DdsRewrite::Refused;
  }
  message = (header.hasDx10 ? "DX10 " : "") + plan.name + " as " + OutputName(plan.format);
  return DdsRewrite::Rewritten;
}
