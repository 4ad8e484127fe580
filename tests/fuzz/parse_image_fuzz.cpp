// Fuzz target: any bytes through the image parsers. Either no parser accepts them and
// the root is left empty, or every node of every face holds rows that can be read to
// the last byte: inside the input when the node points into it, inside a buffer of
// its own otherwise. The summary agrees with the tree, and freeing leaves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "parse_image_fuzz: %s\n", what);
  std::abort();
}

bool IsDxt(int32_t format) {
  return format >= 16 && format <= 20;
}

// Bytes that one row of the node's pixels uses (row of 4x4 blocks for DXT).
uint64_t RowBytes(const ImageSurface& node) {
  const uint64_t width = static_cast<uint64_t>(node.rect.right);
  switch (node.format) {
    case 1:
      return 3 * width;
    case 2:
    case 3:
      return 4 * width;
    case 4:
    case 5:
    case 6:
    case 7:
      return 2 * width;
    case 12:
      return width;
    case 16:
      return 8 * ((width + 3) / 4);
    case 17:
    case 18:
    case 19:
    case 20:
      return 16 * ((width + 3) / 4);
    default:
      Fail("a node in a format the parsers do not produce");
      return 0;
  }
}

// Reads every byte of the node's rows and palette; returns their sum so that the
// reads are not optimised away. The extent runs to the end of the last row's pixels,
// not of its padding, which a file may leave out.
uint32_t TouchNode(const ImageSurface& node, const uint8_t* data, size_t size) {
  if (node.rect.left != 0 || node.rect.top != 0 || node.rect.right <= 0 || node.rect.bottom <= 0) {
    Fail("a node whose rectangle is not 0, 0, width, height with both above 0");
  }
  const uint64_t height = static_cast<uint64_t>(node.rect.bottom);
  const uint64_t rows = IsDxt(node.format) ? (height + 3) / 4 : height;
  const uint64_t rowBytes = RowBytes(node);
  if (node.pitch < rowBytes) Fail("a pitch shorter than the row");
  const uint64_t extent = (rows - 1) * node.pitch + rowBytes;
  if (node.bits == nullptr) Fail("a node without pixels");
  if (!node.ownsBits) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(node.bits);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (first < begin || first - begin > size || extent > size - (first - begin)) {
      Fail("a node that points past the input");
    }
  }
  uint32_t sum = 0;
  for (uint64_t i = 0; i < extent; ++i) sum += node.bits[i];
  if (node.palette != nullptr) {
    for (int i = 0; i < 1024; ++i) sum += node.palette[i];
  } else if (node.format == 12) {
    Fail("a palette image without a palette");
  }
  return sum;
}

uint32_t TouchTree(const ImageSurface& root, const ImageInfo& info, const uint8_t* data,
                   size_t size) {
  uint32_t sum = 0;
  uint32_t faces = 0;
  for (const ImageSurface* face = &root; face != nullptr; face = face->nextFace, ++faces) {
    uint32_t levels = 0;
    for (const ImageSurface* node = face; node != nullptr; node = node->nextLevel, ++levels) {
      if (node->format != root.format) Fail("levels of different formats");
      if (node != face && node->nextFace != nullptr) Fail("a face link below level 0");
      sum += TouchNode(*node, data, size);
    }
    if (levels != info.mipLevels) Fail("faces with different level counts");
  }
  if (faces != 1 && faces != 6) Fail("neither one face nor six");
  if (info.width != static_cast<uint32_t>(root.rect.right) ||
      info.height != static_cast<uint32_t>(root.rect.bottom) || info.depth != 1 ||
      info.format != static_cast<uint32_t>(root.format)) {
    Fail("a summary that does not match the root");
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  ImageSurface root{};
  ImageInfo info{};
  const int32_t parsed = ParseImage(&root, data, static_cast<int32_t>(size), &info);
  if (parsed == 0) {
    volatile uint32_t sink = TouchTree(root, info, data, size);
    (void)sink;
  } else if (parsed != ERR_INVALID_DATA) {
    Fail("a failure other than invalid data");
  } else if (root.format != 0 || root.bits != nullptr || root.palette != nullptr ||
             root.nextLevel != nullptr || root.nextFace != nullptr) {
    Fail("a failed parse that leaves something hanging from the root");
  }
  FreeImageTree(&root);
  FreeImageTree(&root);  // freeing twice is harmless
  return 0;
}
