// libFuzzer target: any bytes either fail to parse, leaving an empty root, or
// give a tree whose every node's rows lie inside memory the parse may touch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "texlib/image_parse.h"

namespace {

// Rows a node's pitch steps over: rows of 4x4 blocks for the DXT formats.
uint64_t NodeRows(const ImageSurface& node) {
  const uint64_t height = static_cast<uint64_t>(node.rect.bottom);
  return node.format >= 16 && node.format <= 20 ? (height + 3) / 4 : height;
}

uint32_t TouchTree(const ImageSurface* root) {
  uint32_t sum = 0;
  for (const ImageSurface* face = root; face != nullptr; face = face->nextFace) {
    for (const ImageSurface* node = face; node != nullptr; node = node->nextLevel) {
      if (node->rect.left != 0 || node->rect.top != 0 || node->rect.right < 0 ||
          node->rect.bottom < 0) {
        std::abort();
      }
      const uint64_t bytes = uint64_t{node->pitch} * NodeRows(*node);
      for (uint64_t i = 0; i < bytes; i += 61) sum += node->bits[i];
      if (bytes > 0) sum += node->bits[bytes - 1];
      if (node->palette != nullptr) sum += node->palette[0] + node->palette[1023];
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  ImageSurface root{};
  ImageInfo info{};
  if (ParseImage(&root, data, static_cast<int32_t>(size), &info) == 0) {
    volatile uint32_t sink = TouchTree(&root);
    (void)sink;
  } else if (root.bits != nullptr || root.palette != nullptr || root.nextLevel != nullptr ||
             root.nextFace != nullptr || root.format != 0) {
    std::abort();
  }
  FreeImageTree(&root);
  return 0;
}
