// The tool's placing of a bitmap file for the library: bit-field files moved to the
// alignment their masks want, plain bottom-up files turned top-down in place (which
// the library then reads where they are) on one thread or on the library's pool, and
// the library reading the same pixels from the placed file as from the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "texlib/image_parse.h"
#include "texlib/image_surface.h"
#include "texlib/thread_pool.h"
#include "tools/textool/bmp_variants.h"

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bottom-up bitmap of `bits` per pixel with a 40-byte header; 8-bit files carry a
// 256-entry grey palette.
std::vector<uint8_t> Bitmap(uint32_t width, uint32_t height, uint32_t bits) {
  const uint32_t row = (width * bits / 8 + 3) / 4 * 4, table = bits == 8 ? 1024 : 0;
  std::vector<uint8_t> f = {'B', 'M'};
  Put(f, 54 + table + row * height, 4);
  Put(f, 0, 4);
  Put(f, 54 + table, 4);
  for (uint32_t v : {40u, width, height}) Put(f, v, 4);
  Put(f, 1, 2);
  Put(f, bits, 2);
  for (int i = 0; i < 6; ++i) Put(f, 0, 4);
  for (uint32_t i = 0; i < table / 4; ++i) Put(f, i * 0x010101u, 4);
  for (uint32_t i = 0; i < row * height; ++i) f.push_back(static_cast<uint8_t>(i * 37 + 11));
  return f;
}

// The pixel rows the library parses from a file, top row first.
std::vector<uint8_t> ParsedRows(const uint8_t* file, size_t size) {
  ImageSurface root{};
  ImageInfo info{};
  std::vector<uint8_t> rows;
  if (ParseImage(&root, file, static_cast<int32_t>(size), &info) >= 0) {
    const uint32_t bytes = (root.format == 1 ? 3 : root.format == 12 ? 1 : 4) * info.width;
    for (uint32_t y = 0; y < info.height; ++y) {
      rows.insert(rows.end(), root.bits + y * root.pitch, root.bits + y * root.pitch + bytes);
    }
  }
  FreeImageTree(&root);
  return rows;
}

int32_t Height(const uint8_t* file) {
  return static_cast<int32_t>(file[22] | file[23] << 8 | file[24] << 16 | uint32_t{file[25]} << 24);
}

TEST(PlaceBitmap, MovesBitFieldFilesSoTheirMasksAreAligned) {
  std::vector<uint8_t> file = Bitmap(4, 2, 32);
  file[30] = 3;  // bit fields: masks follow the header
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) Put(file, mask, 4);
  for (size_t room : {size_t{0}, size_t{8}}) {
    std::vector<uint8_t> storage = file;
    storage.reserve(file.size() + room);
    const uint8_t* placed = PlaceBitmap(&storage);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(placed + 54) % 4, 0u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), placed));
  }
}

TEST(PlaceBitmap, TurnsPlainBottomUpFilesTopDownInPlaceWithTheSamePixels) {
  struct Case {
    uint32_t width, height, bits;
    bool turned;
  } cases[] = {
      {5, 3, 24, true}, {4, 6, 32, true}, {3, 301, 24, true}, {7, 1, 24, false}, {6, 4, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    const std::vector<uint8_t> original = Bitmap(c.width, c.height, c.bits);
    for (size_t room : {size_t{0}, size_t{8}}) {
      ThreadPool pool(3);
      if (room != 0) SetLibraryThreadPool(&pool);
      std::vector<uint8_t> storage;
      storage.reserve(original.size() + room);
      storage = original;
      storage.reserve(original.size() + room);
      const uint8_t* before = storage.data();
      const uint8_t* placed = PlaceBitmap(&storage);
      if (room != 0) {
        EXPECT_EQ(storage.data(), before) << "no second copy";
      }
      EXPECT_EQ(Height(placed),
                c.turned ? -static_cast<int32_t>(c.height) : static_cast<int32_t>(c.height));
      EXPECT_EQ(ParsedRows(placed, original.size()), ParsedRows(original.data(), original.size()));
    }
  }
}

}  // namespace
