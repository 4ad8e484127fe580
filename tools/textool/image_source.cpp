/*
 * Turns the bytes of an input file into something the library can parse, or into a sentence saying
 * why not. LoadImageSource reads the file and PrepareImageSource picks a route by its leading
 * bytes: bitmaps and DDS files are passed on as they are or rewritten, while PNG, JPEG and TGA
 * pictures are decoded and wrapped in a new DDS file. Whatever remains is refused by name or
 * handed over as a possible bare bitmap. On success the ImageSource owns the data in `storage`,
 * with `bytes` and `size` describing the part to parse. SplitCubeFaces works on such a prepared
 * source.
 */
#include "tools/textool/image_source.h"

#include <cstdio>
#include <cstring>

#include "render/d3dm.h"
#include "texlib/surface_desc.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/bmp_variants.h"
#include "tools/textool/dds_variants.h"
#include "tools/textool/file_io.h"
#include "tools/textool/names.h"
#include "tools/textool/picture.h"

namespace {

// The 4-byte magic and the 124-byte header together; the field offsets used below count from the
// magic.
constexpr size_t kDdsHeader = 128;
constexpr size_t kHeadBytes = 148;  // a DDS header with its DX10 extension
constexpr uint32_t kDdsMipCount = 0x20000;
constexpr uint32_t kDdsFourCc = 0x4;
constexpr uint32_t kDdsCubeMap = 0x200;
// One bit for each of the six faces, so the number of set bits is the number of faces present.
constexpr uint32_t kDdsCubeFaces = 0xFC00;

// Assembled byte by byte, so neither the alignment of `p` nor the machine's byte order matters.
// The caller makes sure that four bytes are there.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The length comes from strlen, so a magic can not contain a zero byte. The size is tested first,
// which keeps memcmp inside a short file.
bool StartsWith(const uint8_t* bytes, size_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return size >= n && std::memcmp(bytes, magic, n) == 0;
}

std::string Bytes(size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The bytes a legacy DDS header asks for, or 0 when it can not tell (a DX10
// header, an unknown layout).
uint64_t DdsBytesNeeded(const uint8_t* bytes, size_t size) {
  // The header alone is more than the file has, so a caller comparing the result with the size
  // sees a file cut short.
  if (size < kDdsHeader) return kDdsHeader;
  const uint32_t height = Le32(bytes + 12), width = Le32(bytes + 16);
  const uint32_t flags = Le32(bytes + 8);
  // The count holds only when its flag is set; a missing or zero count means the one top level.
  const uint32_t mips = (flags & kDdsMipCount) && Le32(bytes + 28) > 0 ? Le32(bytes + 28) : 1;
  const uint32_t pfFlags = Le32(bytes + 80), fourCc = Le32(bytes + 84);
  const uint32_t bitCount = Le32(bytes + 88);
  const uint32_t caps2 = Le32(bytes + 112);
  uint32_t faces = 1;
  if (caps2 & kDdsCubeMap) faces = static_cast<uint32_t>(__builtin_popcount(caps2 & kDdsCubeFaces));
  uint64_t blockBytes = 0;
  if (pfFlags & kDdsFourCc) {
    const char* const dxt[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    for (int i = 0; i < 5; ++i) {
      // Both codes go through Le32, so they compare alike on any machine. A 4x4 block takes 8
      // bytes in DXT1 and 16 in the others.
      if (fourCc == Le32(reinterpret_cast<const uint8_t*>(dxt[i]))) blockBytes = i == 0 ? 8 : 16;
    }
    // Some other code, such as DX10, whose layout this header does not give.
    if (blockBytes == 0) return 0;
  } else if (bitCount == 0 || bitCount % 8 != 0 || bitCount > 32) {
    // Only pixels of 8, 16, 24 or 32 bits can be sized as whole bytes.
    return 0;
  }
  // A 32-bit side is down to 1 within 32 levels, so a larger count makes no sense and would only
  // lengthen the loop below.
  if (width == 0 || height == 0 || mips > 32) return 0;
  uint64_t total = kDdsHeader;
  for (uint32_t f = 0; f < faces; ++f) {
    uint64_t w = width, h = height;
    for (uint32_t l = 0; l < mips; ++l) {
      // Partial blocks count whole. An 8x8 DXT1 image with four levels takes 32 + 8 + 8 + 8 = 56
      // bytes, which makes 184 with the header.
      total +=
          blockBytes != 0 ? ((w + 3) / 4) * ((h + 3) / 4) * blockBytes : w * h * (bitCount / 8);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  return total;
}

// Each pixel word is written lowest byte first, the order of the 32-bit formats in memory:
// 0x80FF4010 becomes 10 40 FF 80. The alpha flag only chooses the format; the fourth byte is
// written either way. FromPicture takes an empty result to mean that the size does not fit a DDS
// file.
std::vector<uint8_t> PictureAsDds(const Picture& picture) {
  DdsImage image;
  image.format = picture.alpha ? D3DMFMT_A8R8G8B8 : D3DMFMT_X8R8G8B8;
  image.width = picture.width;
  image.height = picture.height;
  image.data.resize(picture.argb.size() * 4);
  uint8_t* out = image.data.data();
  for (uint32_t p : picture.argb) {
    for (int k = 0; k < 4; ++k) *out++ = static_cast<uint8_t>(p >> (8 * k));
  }
  return BuildDdsFile(image);
}

bool FromPicture(const char* name, PictureResult (*decode)(const uint8_t*, size_t, Picture*),
                 const std::vector<uint8_t>& bytes, ImageSource* source, std::string* why) {
  Picture picture;
  const PictureResult result = decode(bytes.data(), bytes.size(), &picture);
  // Set before the errors are sorted out, so a refused picture still has its kind.
  if (!picture.kind.empty()) source->kind = picture.kind;
  switch (result.error) {
    case PictureError::kNone:
      break;
    // The rfind at position 0 is a prefix test: a message that already opens with "the file has"
    // is used as it is, any other is replaced by a sentence with the file's size.
    case PictureError::kCutShort:
      *why = std::string("cut short: ") + (result.message.rfind("the file has", 0) == 0
                                               ? result.message
                                               : "the file has " + Bytes(bytes.size()) +
                                                     " and its " + name + " data stops early");
      return false;
    case PictureError::kTooLarge:
      *why = "a " + std::string(name) + " picture larger than " +
             std::to_string(kMaxPicturePixels) + " pixels, more than the tool takes";
      return false;
    case PictureError::kVariant:
      *why = "a " + result.message + ", which the tool does not read";
      return false;
    case PictureError::kCorrupt:
      *why = "a damaged " + std::string(name) + " file: " + result.message;
      return false;
  }
  source->storage = PictureAsDds(picture);
  if (source->storage.empty()) {
    *why = "a " + std::string(name) + " picture of a size a DDS file can not hold";
    return false;
  }
  // Taken only once `storage` has its final contents, since assigning to it may move the data.
  source->bytes = source->storage.data();
  source->size = source->storage.size();
  return true;
}

bool FromBitmap(std::vector<uint8_t> bytes, ImageSource* source, std::string* why) {
  std::vector<uint8_t> dds;
  const BmpResult result = PrepareBmp(bytes.data(), bytes.size(), &dds);
  source->kind = result.kind;
  switch (result.handOff) {
    case BmpHandOff::kRefused:
      *why = (result.cutShort ? "cut short: " : "") + result.message;
      return false;
    case BmpHandOff::kRewritten:
      source->storage = std::move(dds);
      source->bytes = source->storage.data();
      source->size = source->storage.size();
      return true;
    case BmpHandOff::kAsIs:
      break;
  }
  // The size must be read before the move gives the vector away. The start comes from PlaceBitmap,
  // not from storage.data(), because that call is given the vector to arrange.
  source->size = bytes.size();
  source->storage = std::move(bytes);
  source->bytes = PlaceBitmap(&source->storage);
  source->refusal = "a bitmap file the library does not read";
  return true;
}

bool FromDds(std::vector<uint8_t> bytes, const DdsRewriteOptions& options, ImageSource* source,
             std::string* why) {
  source->kind = "DDS file";
  std::vector<uint8_t> rewritten;
  std::string message;
  switch (RewriteDdsForLibrary(bytes.data(), bytes.size(), rewritten, message, options)) {
    case DdsRewrite::Refused: {
      *why = ResultName(ERR_INVALID_DATA) + ": " + message;
      // The numbers are added only when the message speaks of a cut and the header really asks for
      // more than there is; a result of 0, for an unknown layout, never does.
      const uint64_t needed = DdsBytesNeeded(bytes.data(), bytes.size());
      if (message.find("cut short") != std::string::npos && needed > bytes.size()) {
        *why += "; the file has " + Bytes(bytes.size()) + ", its header needs " +
                std::to_string(needed);
      }
      return false;
    }
    case DdsRewrite::Rewritten:
      source->storage = std::move(rewritten);
      source->kind += " (" + message + ")";
      break;
    case DdsRewrite::AsIs:
      source->storage = std::move(bytes);
      break;
  }
  source->bytes = source->storage.data();
  source->size = source->storage.size();
  // Measured again on the bytes the library will get, which may be the rewritten ones. With the
  // 184-byte example above, a file of 150 bytes is refused here; a layout that can not be sized
  // gives 0 and passes.
  const uint64_t needed = DdsBytesNeeded(source->bytes, source->size);
  if (needed > source->size) {
    *why = "cut short: the file has " + Bytes(source->size) + ", its header needs " +
           std::to_string(needed);
    return false;
  }
  source->refusal = "a DDS file the library does not read";
  return true;
}

}  // namespace

// Makes six separate DDS files from a cube map, each with a copy of the header and its own share
// of the data. For a source that is no DDS file or no cube map it returns false and leaves `why`
// alone; for a cube map it can not split, it returns false with `why` set.
bool SplitCubeFaces(const ImageSource& source, std::vector<std::vector<uint8_t>>* faces,
                    std::string* why) {
  faces->clear();
  const uint8_t* b = source.bytes;
  if (!StartsWith(b, source.size, "DDS ") || source.size < kDdsHeader) return false;
  const uint32_t caps2 = Le32(b + 112);
  if ((caps2 & kDdsCubeMap) == 0) return false;
  const int count = __builtin_popcount(caps2 & kDdsCubeFaces);
  if (count != 6) {
    *why = "a cube map with " + std::to_string(count) + " of its six faces";
    return false;
  }
  const uint64_t needed = DdsBytesNeeded(b, source.size);
  if (needed == 0 || needed > source.size) {
    *why = "a cube map in a layout the tool can not split into faces";
    return false;
  }
  // The faces are equal in size and each is stored with all its levels, one face after the other.
  // For six faces of 56 bytes `needed` is 464, so face 2 starts at 128 + 2 * 56 = 240. Bytes past
  // `needed` are ignored.
  const size_t faceBytes = static_cast<size_t>((needed - kDdsHeader) / 6);
  for (size_t f = 0; f < 6; ++f) {
    std::vector<uint8_t> face(b, b + kDdsHeader);
    // Without the cube bits each copy reads as a flat texture; the rest of the header, the level
    // count included, stays true for a single face.
    const uint32_t flat = caps2 & ~(kDdsCubeMap | kDdsCubeFaces);
    for (int k = 0; k < 4; ++k) face[112 + k] = static_cast<uint8_t>(flat >> (8 * k));
    const uint8_t* data = b + kDdsHeader + f * faceBytes;
    face.insert(face.end(), data, data + faceBytes);
    faces->push_back(std::move(face));
  }
  return true;
}

// Names the content for a message, from the surest sign to the weakest: known magics, then text,
// then the first bytes in hex. PrepareImageSource searches the result for ", which the tool does
// not read" and for a leading "text" to decide what to do, so those words must change in both
// places together.
std::string DescribeUnknownBytes(const uint8_t* bytes, size_t size) {
  if (size == 0) return "an empty file";
  struct Named {
    const char* magic;
    const char* name;
  };
  // The ELF magic is split into two literals because the E would otherwise be read as one more
  // digit of the hex escape.
  static const Named kKnown[] = {
      {"GIF87a", "a GIF picture"},
      {"GIF89a", "a GIF picture"},
      {"8BPS", "a Photoshop document"},
      {"#?RADIANCE", "a Radiance HDR picture"},
      {"#?RGBE", "a Radiance HDR picture"},
      {"II*", "a TIFF picture"},
      {"MM", "a TIFF picture"},
      {"\x76\x2F\x31\x01", "an OpenEXR picture"},
      {"KTX", "a KTX texture"},
      {"\xABKTX", "a KTX texture"},
      {"%PDF", "a PDF document"},
      {"PK\x03\x04", "a ZIP archive"},
      {"\x7F"
       "ELF",
       "a program"},
      {"qoif", "a QOI picture"},
  };
  for (const Named& k : kKnown) {
    if (StartsWith(bytes, size, k.magic))
      return std::string(k.name) + ", which the tool does not read";
  }
  // RIFF is a container shared with sound and video files, so the type at byte 8 decides; the size
  // test keeps that read inside the file.
  if (StartsWith(bytes, size, "RIFF") && size >= 12 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
    return "a WebP picture, which the tool does not read";
  }
  // Text: no control characters other than white space in the first kilobyte.
  const size_t probe = size < 1024 ? size : 1024;
  bool text = true;
  for (size_t i = 0; i < probe && text; ++i) {
    const uint8_t c = bytes[i];
    // Bytes from 0x80 up pass, so text in UTF-8 counts as text too.
    text = c >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    text = text && c != 0x7F;
  }
  if (text) return "text, not an image file";
  std::string first;
  for (size_t i = 0; i < size && i < 8; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
    first += hex;
  }
  return "not an image file the tool reads (it starts with " + first + ")";
}

bool PrepareImageSource(std::vector<uint8_t> bytes, const DdsRewriteOptions& dds,
                        ImageSource* source, std::string* why) {
  *source = ImageSource();
  const uint8_t* b = bytes.data();
  const size_t n = bytes.size();
  // Copied before the bytes are moved on, so the head is kept whichever route follows, also after
  // a refusal.
  source->head.assign(b, b + (n < kHeadBytes ? n : kHeadBytes));
  if (n == 0) {
    *why = "an empty file";
    return false;
  }
  if (StartsWith(b, n, "BM")) return FromBitmap(std::move(bytes), source, why);
  if (StartsWith(b, n, "DDS ")) return FromDds(std::move(bytes), dds, source, why);
  if (LooksLikePng(b, n)) return FromPicture("PNG", DecodePng, bytes, source, why);
  if (LooksLikeJpeg(b, n)) return FromPicture("JPEG", DecodeJpeg, bytes, source, why);
  const std::string unknown = DescribeUnknownBytes(b, n);
  const bool named = unknown.find(", which the tool does not read") != std::string::npos;
  // TGA has no magic at its start, so it is tried only after the named formats are ruled out, yet
  // before text is refused, as its header might pass for text.
  if (!named && LooksLikeTga(b, n)) return FromPicture("TGA", DecodeTga, bytes, source, why);
  if (named || unknown.rfind("text", 0) == 0) {
    *why = unknown;
    return false;
  }
  // Perhaps a bare device-independent bitmap, which only the library recognises.
  // Its masks, if any, follow the 40-byte header: the vector's own alignment suits them.
  source->kind = "bare bitmap";
  source->storage = std::move(bytes);
  source->bytes = source->storage.data();
  source->size = source->storage.size();
  // Shown if the library refuses the bytes as well, so the user learns what the file looked like.
  source->refusal = unknown;
  return true;
}

bool LoadImageSource(const std::string& path, const DdsRewriteOptions& dds, ImageSource* source,
                     std::string* why) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(path, &bytes, &error)) {
    *why = error;
    return false;
  }
  // Moving passes the buffer on without a copy and keeps the spare room ReadWholeFile reserved
  // past a regular file.
  return PrepareImageSource(std::move(bytes), dds, source, why);
}
