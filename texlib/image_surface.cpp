#include "texlib/image_surface.h"

#include <new>

namespace {

void FreeNodeBuffers(ImageSurface* node) {
  if (node->ownsBits) delete[] node->bits;
  if (node->ownsPalette) delete[] node->palette;
  node->bits = nullptr;
  node->palette = nullptr;
  node->ownsBits = 0;
  node->ownsPalette = 0;
}

// Deletes a whole subtree without recursion: a node with a nextLevel child is
// rotated so that the child takes its place and the node hangs on the child's
// nextFace side; a node without one is deleted and its nextFace side goes next.
void DeleteSubtree(ImageSurface* node) {
  while (node != nullptr) {
    ImageSurface* level = node->nextLevel;
    if (level != nullptr) {
      node->nextLevel = level->nextFace;
      level->nextFace = node;
      node = level;
    } else {
      ImageSurface* face = node->nextFace;
      FreeNodeBuffers(node);
      delete node;
      node = face;
    }
  }
}

}  // namespace

void FreeImageTree(ImageSurface* root) {
  if (root == nullptr) return;
  FreeNodeBuffers(root);
  DeleteSubtree(root->nextLevel);
  DeleteSubtree(root->nextFace);
  root->nextLevel = nullptr;
  root->nextFace = nullptr;
}

void ClearImageSurface(ImageSurface* node) {
  if (node == nullptr) return;
  node->format = 0;
  node->bits = nullptr;
  node->palette = nullptr;
  node->ownsBits = 0;
  node->ownsPalette = 0;
  node->nextLevel = nullptr;
  node->nextFace = nullptr;
}

ImageSurface* NewImageSurface() {
  return new (std::nothrow) ImageSurface{};
}

uint32_t CountImageLevels(const ImageSurface* node) {
  uint32_t count = 0;
  for (; node != nullptr; node = node->nextLevel) ++count;
  return count;
}
