/*
 * Gets a BMP file in memory ready for the texture library, which reads plain bitmaps and a few
 * bit-field layouts itself. PlaceBitmap works on the buffer: it flips a simple bottom-up file to
 * top-down in place, or shifts a file that is not plain so that its headers are aligned.
 * PrepareBmp only reads its input bytes and ends in one of three ways: the result returned with
 * its hand-off untouched for a bitmap the library reads, a refusal with a message, or a rewrite as
 * a DDS file. The DDS output is written on that last path alone. The flip and the rewrite
 * understand a negative height as rows stored top first.
 */
#include "tools/textool/bmp_variants.h"

#include <algorithm>
#include <cstring>

#include "render/d3dm.h"
#include "texlib/thread_pool.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/picture.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
// Values of the header's compression field, at byte 30 of the file.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                   kAlphaBitFields = 6;

// Assembled byte by byte, so the address needs no alignment and the host's byte order does not
// matter.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

std::string HeaderName(uint32_t size) {
  switch (size) {
    case 40:
      return "40-byte header";
    case 52:
      return "V2 header";
    case 56:
      return "V3 header";
    case 108:
      return "V4 header";
    case 124:
      return "V5 header";
    default:
      return std::to_string(size) + "-byte header";
  }
}

// A zero mask means the channel is absent: Contiguous accepts it and Channel yields 0 for it.
struct Masks {
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A DDS format that stores the masks' pixels word for word, or 0.
int32_t DdsFormatOf(uint32_t bits, const Masks& m) {
  if (bits == 16 && m.red == 0xF800 && m.green == 0x7E0 && m.blue == 0x1F && m.alpha == 0) {
    return D3DMFMT_R5G6B5;
  }
  // One colour layout with two possible alphas; another alpha mask matches nothing below and ends
  // at 0, which sends the pixels through Channel.
  if (bits == 16 && m.red == 0x7C00 && m.green == 0x3E0 && m.blue == 0x1F) {
    if (m.alpha == 0) return D3DMFMT_X1R5G5B5;
    if (m.alpha == 0x8000) return D3DMFMT_A1R5G5B5;
  }
  if (bits == 16 && m.red == 0xF00 && m.green == 0xF0 && m.blue == 0xF && m.alpha == 0xF000) {
    return D3DMFMT_A4R4G4B4;
  }
  if (bits == 32 && m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF) {
    if (m.alpha == 0) return D3DMFMT_X8R8G8B8;
    if (m.alpha == 0xFF000000) return D3DMFMT_A8R8G8B8;
  }
  return 0;
}

bool Contiguous(uint32_t mask) {
  // Without this return the shift loop below would never end for a zero mask.
  if (mask == 0) return true;
  while ((mask & 1) == 0) mask >>= 1;
  // A run of ones plus one shares no bit with itself: 0x7E0 shifts down to 0x3F, and 0x3F & 0x40
  // is 0. A gap leaves a bit over: 5 & 6 is 4.
  return (mask & (mask + 1)) == 0;
}

// The masked bits of a pixel scaled to 0..255: rounded for narrow channels, the top
// 8 bits of wide ones.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Also keeps the search for the lowest set bit from running past the mask, and the division
  // below from having a zero divisor.
  if (mask == 0) return 0;
  uint32_t shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint64_t max = uint64_t{mask} >> shift;
  const uint64_t v = (pixel & mask) >> shift;
  uint32_t bits = 0;
  while ((max >> bits) != 0) ++bits;
  if (bits >= 8) return static_cast<uint32_t>(v >> (bits - 8));
  // Half the maximum is added to round to nearest. For a 5-bit channel, 16 gives (16 * 255 + 15) /
  // 31 = 132, and 31 gives exactly 255.
  return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

}  // namespace

namespace {

// Reverses the rows of a plain bottom-up bitmap and negates its height; anything
// else is left as it is.
void MakeTopDown(uint8_t* file, size_t size) {
  constexpr size_t kPlainRows = kFileHeader + kInfoHeader;
  if (size < kPlainRows || Le32(file + kFileHeader) != kInfoHeader) return;
  const int32_t width = static_cast<int32_t>(Le32(file + 18));
  const int32_t height = static_cast<int32_t>(Le32(file + 22));
  const uint32_t planes = Le16(file + 26), bitCount = Le16(file + 28);
  const uint32_t compression = Le32(file + 30), colorsUsed = Le32(file + 46);
  // A height of 1 has nothing to swap and a negative one is already top-down. The pixels must
  // start right after the 40-byte header, since the swap below assumes they do.
  if (width <= 0 || height <= 1 || planes != 1 || (bitCount != 24 && bitCount != 32) ||
      compression != 0 || colorsUsed != 0 || Le32(file + 10) != kPlainRows) {
    return;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(width)} * bitCount / 8 + 3) / 4 * 4;
  // The rows must lie wholly inside the buffer, or the swaps would run past its end. A file cut
  // short is left unchanged.
  if (rowBytes * static_cast<uint32_t>(height) > size - kPlainRows) return;
  // Row y swaps with row height - 1 - y; the pairs are split over the library's
  // pool when the tool has set one.
  uint8_t* rows = file + kPlainRows;
  // An odd height leaves its middle row in place. With 300 rows there are 150 pairs in three
  // tasks, the last holding 22.
  const size_t pairs = static_cast<size_t>(height) / 2, perTask = 64;
  // Each task owns its own pairs of rows, so tasks can run at the same time without locking.
  auto swapPairs = [&](size_t task) {
    const size_t end = std::min(pairs, (task + 1) * perTask);
    for (size_t y = task * perTask; y < end; ++y) {
      uint8_t* top = rows + y * rowBytes;
      std::swap_ranges(top, top + rowBytes, rows + (height - 1 - y) * rowBytes);
    }
  };
  const size_t tasks = (pairs + perTask - 1) / perTask;
  if (ThreadPool* pool = LibraryThreadPool()) {
    pool->Run(tasks, swapPairs);
  } else {
    for (size_t task = 0; task < tasks; ++task) swapPairs(task);
  }
  // The height field has to change together with the rows, or the picture would read upside down.
  // A height of 2 becomes 0xFFFFFFFE, stored low byte first.
  const uint32_t negated = static_cast<uint32_t>(-static_cast<int64_t>(height));
  for (int i = 0; i < 4; ++i) file[22 + i] = static_cast<uint8_t>(negated >> (8 * i));
}

}  // namespace

// The returned pointer points into the storage and may lie up to 3 bytes past its start, so the
// storage must not be resized while it is in use. The bitmap's length remains the size the storage
// had before the call.
const uint8_t* PlaceBitmap(std::vector<uint8_t>* storage) {
  const size_t size = storage->size();
  // Only bit-field files have masks to align; a file without compression stays where
  // it is (moving a large file costs a pass over it).
  const uint8_t* file = storage->data();
  // The size test comes first, so a file too short for these fields is not read and counts as not
  // plain.
  const bool plain = size >= kFileHeader + kInfoHeader && Le32(file + kFileHeader) >= kInfoHeader &&
                     Le32(file + 30) == 0;
  if (!plain) {
    storage->reserve(size + 3);  // a copy only when the reader left no room
    // Inserting at the front within the capacity moves the bytes up in place; the
    // address, and so the skip, stays the same.
    const size_t skip = (2 - reinterpret_cast<uintptr_t>(storage->data()) % 4 + 4) % 4;
    storage->insert(storage->begin(), skip, 0);
    return storage->data() + skip;
  }
  MakeTopDown(storage->data(), size);
  return storage->data();
}

// Checks run from the outermost header inwards, each making sure of the size before later fields
// are read. Refusals with cutShort set are those where the file is smaller than its own headers
// require.
BmpResult PrepareBmp(const uint8_t* bytes, size_t size, std::vector<uint8_t>* dds) {
  BmpResult r;
  r.kind = "bitmap file";
  auto refuse = [&](const std::string& message, bool cutShort = false) {
    r.handOff = BmpHandOff::kRefused;
    r.message = message;
    r.cutShort = cutShort;
    return r;
  };
  const std::string sizeText = "the file has " + std::to_string(size) + " bytes";
  if (size < kFileHeader + 4) {
    return refuse(sizeText + ", its headers need at least " + std::to_string(kFileHeader + 4),
                  true);
  }
  const uint32_t headerSize = Le32(bytes + kFileHeader);
  // Sizes 40, 52 and 56 lie in this range but belong to the Windows headers, so they pass through.
  // Only sizes below 12 are left for the next check.
  if (headerSize == 12 || (headerSize > 12 && headerSize <= 64 && headerSize != kInfoHeader &&
                           headerSize != 52 && headerSize != 56)) {
    r.kind = "OS/2 bitmap";
    return refuse("an OS/2 bitmap (" + std::to_string(headerSize) +
                  "-byte header), which the tool does not read");
  }
  if (headerSize < kInfoHeader) return refuse("a bitmap with a " + HeaderName(headerSize));
  if (size < kFileHeader + headerSize) {
    return refuse(sizeText + ", its " + HeaderName(headerSize) + " needs " +
                      std::to_string(kFileHeader + headerSize),
                  true);
  }
  const uint8_t* info = bytes + kFileHeader;
  const int32_t width = static_cast<int32_t>(Le32(info + 4));
  const int32_t heightField = static_cast<int32_t>(Le32(info + 8));
  const uint32_t bits = Le16(info + 14);
  const uint32_t compression = Le32(info + 16);
  std::string detail = HeaderName(headerSize) + ", " + std::to_string(bits) + "-bit";
  // Reads detail when called, not when defined, so the text about bit fields added further down
  // shows up in the later call.
  auto named = [&](const std::string& more) { r.kind = "bitmap file (" + detail + more + ")"; };

  switch (compression) {
    case kRgb:
      break;
    case kRle8:
    case kRle4:
      named(compression == kRle8 ? ", RLE8" : ", RLE4");
      return refuse(std::string("a run-length encoded bitmap (") +
                    (compression == kRle8 ? "RLE8" : "RLE4") + "), which the tool does not read");
    case kJpeg:
    case kPng:
      return refuse(std::string("a bitmap holding a ") + (compression == kJpeg ? "JPEG" : "PNG") +
                    " stream, which the tool does not read");
    case kBitFields:
    case kAlphaBitFields:
      break;
    default:
      return refuse("a bitmap with compression " + std::to_string(compression) +
                    ", which the tool does not read");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return refuse("a " + std::to_string(bits) + "-bit bitmap, which the tool does not read");
  }
  // Widened before negating, because the most negative 32-bit height has no positive 32-bit
  // counterpart.
  const uint64_t height = heightField < 0 ? uint64_t{0} - static_cast<int64_t>(heightField)
                                          : static_cast<uint64_t>(heightField);
  // Rounds up to whole 32-bit words: 33 pixels of 1 bit make 64 / 32 = 2 words, or 8 bytes. The
  // value means nothing for a negative width, so it is used only after the width has been checked.
  const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32) * 4;
  const uint32_t declared = Le32(bytes + 2);
  const uint32_t offset = Le32(bytes + 10);
  // An offset that points into the headers skips this test; bit-field files are measured again
  // below from a corrected start.
  if (width > 0 && height > 0 && offset >= kFileHeader + headerSize) {
    const uint64_t needed = uint64_t{offset} + rowBytes * height;
    if (needed > size) {
      return refuse(sizeText + ", its header needs " + std::to_string(needed), true);
    }
  }
  if (declared > size)
    return refuse(sizeText + ", its header says " + std::to_string(declared), true);

  if (compression == kRgb) return r;  // the library reads every plain bitmap
  if (bits != 16 && bits != 32) {
    return refuse("a " + std::to_string(bits) +
                  "-bit bit-field bitmap, which the tool does not read");
  }
  // The masks: inside a V2 or later header, else right after the 40-byte one.
  Masks m;
  // Both branches give byte 54 of the file. What differs is whether the masks add to the header's
  // size: a 40-byte header with three masks ends at byte 66.
  const uint8_t* masks = headerSize >= 52 ? info + kInfoHeader : info + headerSize;
  const uint32_t maskBytes = headerSize >= 52 ? 0 : (compression == kAlphaBitFields ? 16 : 12);
  if (size < kFileHeader + headerSize + maskBytes) {
    return refuse(
        sizeText + ", its masks need " + std::to_string(kFileHeader + headerSize + maskBytes),
        true);
  }
  m.red = Le32(masks);
  m.green = Le32(masks + 4);
  m.blue = Le32(masks + 8);
  if (headerSize >= 56 || compression == kAlphaBitFields) m.alpha = Le32(masks + 12);
  detail += m.alpha != 0 ? " bit fields with alpha" : " bit fields";
  if (bits == 16) {
    // Bits above a 16-bit pixel can't select anything; dropping them lets a mask such as
    // 0xFFFF7C00 match its known layout.
    m.red &= 0xFFFF, m.green &= 0xFFFF, m.blue &= 0xFFFF, m.alpha &= 0xFFFF;
  }
  if (!Contiguous(m.red) || !Contiguous(m.green) || !Contiguous(m.blue) || !Contiguous(m.alpha)) {
    return refuse("a bit-field bitmap whose masks are not runs of bits");
  }
  // Taken after the trimming above, since the formats are compared by exact mask values.
  const int32_t libraryFormat = DdsFormatOf(bits, m);
  // What the library reads itself: a 40-byte header, masks it knows, no alpha.
  if (headerSize == kInfoHeader && compression == kBitFields &&
      (libraryFormat == D3DMFMT_R5G6B5 || libraryFormat == D3DMFMT_X1R5G5B5 ||
       libraryFormat == D3DMFMT_X8R8G8B8)) {
    return r;
  }
  named("");

  // Bounds the picture before memory is allocated for it, and makes the width and height fit the
  // casts below.
  if (width <= 0 || height == 0 || height > 0x7FFFFFFF ||
      uint64_t{static_cast<uint32_t>(width)} * height > kMaxPicturePixels) {
    return refuse("a bitmap of " + std::to_string(width) + " x " + std::to_string(heightField) +
                  " pixels, which the tool does not read");
  }
  // An offset that falls before the end of the headers and masks is replaced by that end, so masks
  // are not taken for pixels.
  const uint64_t rowsAt = offset >= kFileHeader + headerSize + maskBytes
                              ? offset
                              : kFileHeader + headerSize + maskBytes;
  if (rowsAt + rowBytes * height > size) {
    return refuse(sizeText + ", its pixels need " + std::to_string(rowsAt + rowBytes * height),
                  true);
  }
  // Rows top first, in the DDS's tight layout.
  DdsImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  const uint32_t pixelBytes = bits / 8;
  if (libraryFormat != 0) {
    image.format = libraryFormat;
    image.data.resize(size_t{image.width} * image.height * pixelBytes);
  } else {
    image.data.resize(size_t{image.width} * image.height * 4);
  }
  // With a bottom-up height of 4, output row 0 comes from file row 3. Input rows step by the
  // padded length, output rows by the pixels alone.
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t fileRow = heightField < 0 ? y : height - 1 - y;
    const uint8_t* in = bytes + rowsAt + fileRow * rowBytes;
    uint8_t* out = image.data.data() + y * image.width * (libraryFormat != 0 ? pixelBytes : 4);
    if (libraryFormat != 0) {
      // Copies the pixels without the row's padding; the words already have the layout of the
      // chosen format.
      std::memcpy(out, in, size_t{image.width} * pixelBytes);
      continue;
    }
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t p = bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
      // Pixels without an alpha mask become opaque.
      const uint32_t a = m.alpha != 0 ? Channel(p, m.alpha) : 0xFF;
      // Stored blue, green, red, alpha: the DDS's A8R8G8B8 byte order.
      out[4 * x + 0] = static_cast<uint8_t>(Channel(p, m.blue));
      out[4 * x + 1] = static_cast<uint8_t>(Channel(p, m.green));
      out[4 * x + 2] = static_cast<uint8_t>(Channel(p, m.red));
      out[4 * x + 3] = static_cast<uint8_t>(a);
    }
  }
  // The expanded pixels are 32-bit in both cases; the format tells whether their fourth byte
  // carries alpha.
  if (libraryFormat == 0) image.format = m.alpha != 0 ? D3DMFMT_A8R8G8B8 : D3DMFMT_X8R8G8B8;
  *dds = BuildDdsFile(image);
  r.handOff = BmpHandOff::kRewritten;
  return r;
}
