// Reading and describing the DDS header: the fields at their offsets, the names of
// the flag bits, of the DXGI formats a DX10 header may name and of the numbered
// formats some writers put in the FourCC field.
#include "tools/textool/dds_header.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the word byte by byte, so it works at any address and gives the same value on a host of
// either byte order. Each byte is widened before its shift: a plain int would run into its sign
// bit when a top byte of 0x80 or more moves up by 24. The bytes 44 58 31 30 ("DX10") give
// 0x30315844.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One row of a flag table read by Flags(). A row matches when its bit is set in the value, and
// that bit is then taken off the remainder, so a row should hold a single bit that no other row of
// its table repeats.
struct NamedBit {
  uint32_t bit;
  const char* name;
};

// The order of the rows is the order in which the names are printed. A bit left out of a table is
// not lost: Flags() prints what no row claimed as a hex remainder.
constexpr NamedBit kHeaderFlags[] = {
    {0x1, "CAPS"},           {0x2, "HEIGHT"},          {0x4, "WIDTH"},          {0x8, "PITCH"},
    {0x1000, "PIXELFORMAT"}, {0x20000, "MIPMAPCOUNT"}, {0x80000, "LINEARSIZE"}, {0x800000, "DEPTH"},
};
constexpr NamedBit kPixelFlags[] = {
    {kDdsPixelAlphaPixels, "ALPHAPIXELS"},
    {kDdsPixelAlpha, "ALPHA"},
    {kDdsPixelFourCC, "FOURCC"},
    {kDdsPixelPalette8, "PALETTEINDEXED8"},
    {kDdsPixelRgb, "RGB"},
    {kDdsPixelYuv, "YUV"},
    {kDdsPixelLuminance, "LUMINANCE"},
    {kDdsPixelBumpDuDv, "BUMPDUDV"},
};
constexpr NamedBit kCaps[] = {{0x8, "COMPLEX"}, {0x1000, "TEXTURE"}, {0x400000, "MIPMAP"}};
// Each cube face has a bit of its own beside CUBEMAP, so the printed list shows which faces a file
// claims to hold.
constexpr NamedBit kCaps2[] = {
    {kDdsCaps2Cubemap, "CUBEMAP"}, {0x400, "POSITIVEX"},        {0x800, "NEGATIVEX"},
    {0x1000, "POSITIVEY"},         {0x2000, "NEGATIVEY"},       {0x4000, "POSITIVEZ"},
    {0x8000, "NEGATIVEZ"},         {kDdsCaps2Volume, "VOLUME"},
};
constexpr NamedBit kDx10Misc[] = {{kDx10MiscTextureCube, "TEXTURECUBE"}};

// Index = DXGI format number.
constexpr const char* kDxgiNames[] = {"UNKNOWN",
                                      "R32G32B32A32_TYPELESS",
                                      "R32G32B32A32_FLOAT",
                                      "R32G32B32A32_UINT",
                                      "R32G32B32A32_SINT",
                                      "R32G32B32_TYPELESS",
                                      "R32G32B32_FLOAT",
                                      "R32G32B32_UINT",
                                      "R32G32B32_SINT",
                                      "R16G16B16A16_TYPELESS",
                                      "R16G16B16A16_FLOAT",
                                      "R16G16B16A16_UNORM",
                                      "R16G16B16A16_UINT",
                                      "R16G16B16A16_SNORM",
                                      "R16G16B16A16_SINT",
                                      "R32G32_TYPELESS",
                                      "R32G32_FLOAT",
                                      "R32G32_UINT",
                                      "R32G32_SINT",
                                      "R32G8X24_TYPELESS",
                                      "D32_FLOAT_S8X24_UINT",
                                      "R32_FLOAT_X8X24_TYPELESS",
                                      "X32_TYPELESS_G8X24_UINT",
                                      "R10G10B10A2_TYPELESS",
                                      "R10G10B10A2_UNORM",
                                      "R10G10B10A2_UINT",
                                      "R11G11B10_FLOAT",
                                      "R8G8B8A8_TYPELESS",
                                      "R8G8B8A8_UNORM",
                                      "R8G8B8A8_UNORM_SRGB",
                                      "R8G8B8A8_UINT",
                                      "R8G8B8A8_SNORM",
                                      "R8G8B8A8_SINT",
                                      "R16G16_TYPELESS",
                                      "R16G16_FLOAT",
                                      "R16G16_UNORM",
                                      "R16G16_UINT",
                                      "R16G16_SNORM",
                                      "R16G16_SINT",
                                      "R32_TYPELESS",
                                      "D32_FLOAT",
                                      "R32_FLOAT",
                                      "R32_UINT",
                                      "R32_SINT",
                                      "R24G8_TYPELESS",
                                      "D24_UNORM_S8_UINT",
                                      "R24_UNORM_X8_TYPELESS",
                                      "X24_TYPELESS_G8_UINT",
                                      "R8G8_TYPELESS",
                                      "R8G8_UNORM",
                                      "R8G8_UINT",
                                      "R8G8_SNORM",
                                      "R8G8_SINT",
                                      "R16_TYPELESS",
                                      "R16_FLOAT",
                                      "D16_UNORM",
                                      "R16_UNORM",
                                      "R16_UINT",
                                      "R16_SNORM",
                                      "R16_SINT",
                                      "R8_TYPELESS",
                                      "R8_UNORM",
                                      "R8_UINT",
                                      "R8_SNORM",
                                      "R8_SINT",
                                      "A8_UNORM",
                                      "R1_UNORM",
                                      "R9G9B9E5_SHAREDEXP",
                                      "R8G8_B8G8_UNORM",
                                      "G8R8_G8B8_UNORM",
                                      "BC1_TYPELESS",
                                      "BC1_UNORM",
                                      "BC1_UNORM_SRGB",
                                      "BC2_TYPELESS",
                                      "BC2_UNORM",
                                      "BC2_UNORM_SRGB",
                                      "BC3_TYPELESS",
                                      "BC3_UNORM",
                                      "BC3_UNORM_SRGB",
                                      "BC4_TYPELESS",
                                      "BC4_UNORM",
                                      "BC4_SNORM",
                                      "BC5_TYPELESS",
                                      "BC5_UNORM",
                                      "BC5_SNORM",
                                      "B5G6R5_UNORM",
                                      "B5G5R5A1_UNORM",
                                      "B8G8R8A8_UNORM",
                                      "B8G8R8X8_UNORM",
                                      "R10G10B10_XR_BIAS_A2_UNORM",
                                      "B8G8R8A8_TYPELESS",
                                      "B8G8R8A8_UNORM_SRGB",
                                      "B8G8R8X8_TYPELESS",
                                      "B8G8R8X8_UNORM_SRGB",
                                      "BC6H_TYPELESS",
                                      "BC6H_UF16",
                                      "BC6H_SF16",
                                      "BC7_TYPELESS",
                                      "BC7_UNORM",
                                      "BC7_UNORM_SRGB",
                                      "AYUV",
                                      "Y410",
                                      "Y416",
                                      "NV12",
                                      "P010",
                                      "P016",
                                      "420_OPAQUE",
                                      "YUY2",
                                      "Y210",
                                      "Y216",
                                      "NV11",
                                      "AI44",
                                      "IA44",
                                      "P8",
                                      "A8P8",
                                      "B4G4R4A4_UNORM"};
// Taken from the table itself, so the bound in DxgiFormatName() follows when names are appended.
// The table is indexed by number: a name inserted or dropped in the middle would shift every later
// one.
constexpr uint32_t kDxgiCount = sizeof(kDxgiNames) / sizeof(*kDxgiNames);

// Numbered formats of the older interface that writers store in the FourCC field.
struct NumberedFormat {
  // Compared with the whole FourCC word, so 113 matches a field whose bytes are 71 00 00 00.
  uint32_t number;
  const char* name;
};
// Searched from start to end, so gaps in the numbering do no harm. These small numbers can't be
// mistaken for a code of four printable characters, whose smallest possible value is 0x20202020.
constexpr NumberedFormat kNumberedFormats[] = {
    {20, "R8G8B8"},      {21, "A8R8G8B8"},     {22, "X8R8G8B8"},
    {23, "R5G6B5"},      {24, "X1R5G5B5"},     {25, "A1R5G5B5"},
    {26, "A4R4G4B4"},    {27, "R3G3B2"},       {28, "A8"},
    {29, "A8R3G3B2"},    {30, "X4R4G4B4"},     {31, "A2B10G10R10"},
    {32, "A8B8G8R8"},    {33, "X8B8G8R8"},     {34, "G16R16"},
    {35, "A2R10G10B10"}, {36, "A16B16G16R16"}, {40, "A8P8"},
    {41, "P8"},          {50, "L8"},           {51, "A8L8"},
    {52, "A4L4"},        {60, "V8U8"},         {61, "L6V5U5"},
    {62, "X8L8V8U8"},    {63, "Q8W8V8U8"},     {64, "V16U16"},
    {67, "A2W10V10U10"}, {81, "L16"},          {110, "Q16W16V16U16"},
    {111, "R16F"},       {112, "G16R16F"},     {113, "A16B16G16R16F"},
    {114, "R32F"},       {115, "G32R32F"},     {116, "A32B32G32R32F"},
    {117, "CxV8U8"},
};

// Always ten characters, zero-padded with upper-case digits, so with the terminator it fits the
// 16-byte buffer.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// "0x0000100F (CAPS HEIGHT WIDTH PITCH PIXELFORMAT)", bits without a name in hex.
template <size_t N>
std::string Flags(uint32_t value, const NamedBit (&names)[N]) {
  // The table comes in as a reference to an array, which lets its length be deduced and spares
  // callers a count that could go stale.
  std::string text = Hex(value);
  // Zero has neither names nor a remainder, so it returns here rather than with an empty pair of
  // brackets.
  if (value == 0) return text;
  std::string list;
  // Starts as the full value and loses each bit that gets a name. With kHeaderFlags, 0x00001010
  // matches PIXELFORMAT, leaves 0x10, and comes out as "0x00001010 (PIXELFORMAT 0x00000010)".
  uint32_t rest = value;
  for (const NamedBit& b : names) {
    if ((value & b.bit) == 0) continue;
    list += (list.empty() ? "" : " ") + std::string(b.name);
    rest &= ~b.bit;
  }
  if (rest != 0) list += (list.empty() ? "" : " ") + Hex(rest);
  return text + " (" + list + ")";
}

// The number comes straight from the file, so it is checked against the five names before it
// indexes them. The result is a literal, which callers can hand to snprintf without keeping a
// string alive.
const char* DimensionName(uint32_t d) {
  static constexpr const char* kNames[] = {"UNKNOWN", "BUFFER", "TEXTURE1D", "TEXTURE2D",
                                           "TEXTURE3D"};
  return d < 5 ? kNames[d] : "not a dimension";
}

// The caller passes three bits, 0 to 7, while only 0 to 4 have names; 5, 6 and 7 take the
// fallback.
const char* AlphaModeName(uint32_t mode) {
  static constexpr const char* kNames[] = {"UNKNOWN", "STRAIGHT", "PREMULTIPLIED", "OPAQUE",
                                           "CUSTOM"};
  return mode < 5 ? kNames[mode] : "not a mode";
}

}  // namespace

// Copies the fields out without judging them: sizes, flags and counts may hold any value, and
// callers must check them before use. On false, `h` is left untouched. True with *dx10Missing set
// means that the main header was read but the DX10 header it announces is cut off; a caller that
// passes null for dx10Missing can't tell that case apart.
bool ReadDdsHeader(const uint8_t* bytes, size_t size, DdsHeader* h, bool* dx10Missing) {
  // Cleared before the first return, so the caller never sees a value left from an earlier call.
  if (dx10Missing != nullptr) *dx10Missing = false;
  // 128 bytes are the 4-byte magic and the 124-byte header. The order of the tests matters: memcmp
  // runs only once the pointer and the length are known to be good.
  if (bytes == nullptr || size < 128 || std::memcmp(bytes, "DDS ", 4) != 0) return false;
  uint32_t words[31];
  // Skips the magic: word i stands at byte 4 + 4 * i, so the last one, word 30, takes bytes 124 to
  // 127 and ends exactly at the size checked above.
  for (int i = 0; i < 31; ++i) words[i] = Le32(bytes + 4 + 4 * i);
  h->size = words[0];
  h->flags = words[1];
  h->height = words[2];
  h->width = words[3];
  h->pitchOrLinearSize = words[4];
  h->depth = words[5];
  h->mipMapCount = words[6];
  for (int i = 0; i < 11; ++i) h->reserved1[i] = words[7 + i];
  // Words 18 to 25, from byte 76 on, fill the structure by position, so this list must keep to the
  // order of its members.
  h->pixelFormat = {words[18], words[19], words[20], words[21],
                    words[22], words[23], words[24], words[25]};
  h->caps = words[26];
  h->caps2 = words[27];
  h->caps3 = words[28];
  h->caps4 = words[29];
  h->reserved2 = words[30];
  // Set before the DX10 test, so that a DdsHeader used for a second file keeps nothing of the
  // first, and so that the early return below leaves consistent values.
  h->hasDx10 = false;
  h->dx10 = {};
  h->dataOffset = 128;
  // Both conditions are needed: without the FOURCC flag the code field doesn't count, whatever it
  // spells.
  if ((h->pixelFormat.flags & kDdsPixelFourCC) != 0 && h->pixelFormat.fourCC == DdsFourCC("DX10")) {
    // The DX10 header is five more words, bytes 128 to 147. When they are not all there, hasDx10
    // stays false and dataOffset stays 128, although the pixel format still says "DX10".
    if (size < 148) {
      if (dx10Missing != nullptr) *dx10Missing = true;
      return true;
    }
    h->hasDx10 = true;
    h->dx10 = {Le32(bytes + 128), Le32(bytes + 132), Le32(bytes + 136), Le32(bytes + 140),
               Le32(bytes + 144)};
    // Pixel data starts after the second header, 20 bytes later than in a file without one.
    h->dataOffset = 148;
  }
  return true;
}

std::string DxgiFormatName(uint32_t format) {
  if (format < kDxgiCount) return kDxgiNames[format];
  // These three numbers stand apart from the table, which ends at 115; 131, for instance, gives
  // "V208". The numbers between, 116 to 129, and those above 132 are printed as plain numbers.
  if (format >= 130 && format <= 132) {
    static constexpr const char* kLate[] = {"P208", "V208", "V408"};
    return kLate[format - 130];
  }
  return "DXGI format " + std::to_string(format);
}

// Tries the numbered formats first, then four printable characters in quotes, then hex. A numbered
// format comes back as its bare name, the other two with "FourCC " in front.
std::string FourCCName(uint32_t fourCC) {
  for (const NumberedFormat& f : kNumberedFormats) {
    if (f.number == fourCC) return f.name;
  }
  std::string text = "\"";
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, the order in which Le32() put them together: 0x31545844 reads as D, X, T,
    // 1.
    const char c = static_cast<char>(fourCC >> (8 * i));
    // One unprintable byte drops the characters gathered so far and shows the whole word in hex,
    // so control bytes from a file never reach the terminal. Bytes from 0x80 up fail either way:
    // below 0x20 where char is signed, above 0x7E where it is not.
    if (c < 0x20 || c > 0x7E) return "FourCC " + Hex(fourCC);
    text += c;
  }
  return "FourCC " + text + "\"";
}

// Gives four lines, each indented and ended by a newline, and a fifth when a DX10 header was read.
// It reports the values as stored, even where they contradict each other.
std::string DescribeDdsHeader(const DdsHeader& h) {
  // One buffer serves the fixed-form lines in turn, so each is appended to `text` before the next
  // overwrites it. The c_str() pointers passed below belong to temporaries that live until the
  // snprintf call has returned.
  char line[512];
  std::string text;
  std::snprintf(line, sizeof line,
                "  DDS header: size %u, flags %s, height %u, width %u, pitch or linear size %u, "
                "depth %u, mip-map count %u\n",
                h.size, Flags(h.flags, kHeaderFlags).c_str(), h.height, h.width,
                h.pitchOrLinearSize, h.depth, h.mipMapCount);
  text += line;
  const auto& pf = h.pixelFormat;
  // The FourCC is shown whenever it is not zero, even if the FOURCC flag is off, so a header where
  // the two disagree can be recognised.
  std::snprintf(line, sizeof line,
                "  pixel format: size %u, flags %s, %s, RGB bit count %u, masks red %s green %s "
                "blue %s alpha %s\n",
                pf.size, Flags(pf.flags, kPixelFlags).c_str(),
                pf.fourCC == 0 ? "no FourCC" : FourCCName(pf.fourCC).c_str(), pf.rgbBitCount,
                Hex(pf.redMask).c_str(), Hex(pf.greenMask).c_str(), Hex(pf.blueMask).c_str(),
                Hex(pf.alphaMask).c_str());
  text += line;
  std::snprintf(line, sizeof line, "  caps %s, caps2 %s, caps3 %s, caps4 %s\n",
                Flags(h.caps, kCaps).c_str(), Flags(h.caps2, kCaps2).c_str(), Hex(h.caps3).c_str(),
                Hex(h.caps4).c_str());
  text += line;
  // Built as a string, not in `line`, because its length depends on how many words are set. Only
  // those are listed, each with its index in reserved1.
  std::string reserved;
  for (int i = 0; i < 11; ++i) {
    if (h.reserved1[i] == 0) continue;
    reserved += " [" + std::to_string(i) + "] " + Hex(h.reserved1[i]);
  }
  if (h.reserved2 != 0) reserved += " [after caps4] " + Hex(h.reserved2);
  // The literal is made a std::string so that both branches of the choice have the same type.
  text += "  reserved words:" + (reserved.empty() ? std::string(" all zero") : reserved) + "\n";
  // A DX10 header that was cut off is not mentioned here, since hasDx10 is false for it; only
  // ReadDdsHeader()'s dx10Missing tells.
  if (h.hasDx10) {
    // The alpha mode is the low three bits of misc flags 2. The full word is printed beside it, so
    // higher bits stay visible: 0x00000002 is followed by "alpha mode PREMULTIPLIED".
    std::snprintf(line, sizeof line,
                  "  DX10 header: DXGI format %u (%s), resource dimension %u (%s), misc flags %s, "
                  "array size %u, misc flags 2 %s (alpha mode %s)\n",
                  h.dx10.dxgiFormat, DxgiFormatName(h.dx10.dxgiFormat).c_str(),
                  h.dx10.resourceDimension, DimensionName(h.dx10.resourceDimension),
                  Flags(h.dx10.miscFlag, kDx10Misc).c_str(), h.dx10.arraySize,
                  Hex(h.dx10.miscFlags2).c_str(), AlphaModeName(h.dx10.miscFlags2 & 7));
    text += line;
  }
  return text;
}
