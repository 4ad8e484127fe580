#include "tools/textool/bmp_writer.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsAt = kFileHeaderBytes + kInfoHeaderBytes;

void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildBmp32(const uint32_t* pixels, uint32_t width, uint32_t height) {
  const uint64_t pixelBytes = uint64_t{width} * height * 4;
  // The header's height is a negative 32-bit value, so it must fit as a positive one.
  if (width == 0 || height == 0 || height > 0x7FFFFFFFu || pixelBytes + kPixelsAt > 0xFFFFFFFFu) {
    return {};
  }
  std::vector<uint8_t> file(kPixelsAt + pixelBytes, 0);
  uint8_t* h = file.data();
  Put16(h, 0x4D42);  // "BM"
  Put32(h + 2, static_cast<uint32_t>(file.size()));
  Put32(h + 10, kPixelsAt);
  uint8_t* info = h + kFileHeaderBytes;
  Put32(info, kInfoHeaderBytes);
  Put32(info + 4, width);
  Put32(info + 8, static_cast<uint32_t>(-static_cast<int64_t>(height)));
  Put16(info + 12, 1);   // planes
  Put16(info + 14, 32);  // bits per pixel; compression 0: plain
  Put32(info + 20, static_cast<uint32_t>(pixelBytes));
  Put32(info + 24, 2835);  // 72 dots per inch, as pixels per metre
  Put32(info + 28, 2835);
  uint8_t* out = h + kPixelsAt;
  const uint64_t count = uint64_t{width} * height;
  for (uint64_t i = 0; i < count; ++i) Put32(out + 4 * i, pixels[i]);
  return file;
}
