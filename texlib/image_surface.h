// A parsed image: a tree of nodes, one per mip level of every cube face, each
// describing its pixels in one of the device's format numbers. Nodes point into
// the parsed bytes wherever the rows can be used as they stand; only rows that
// had to be reordered or unpacked live in buffers of the node's own.
#pragma once

#include <cstdint>

struct ImageRect {
  int32_t left, top, right, bottom;
};

struct ImageSurface {
  int32_t format;    // device format number, 0 while empty
  uint8_t* bits;     // the top row (for DXT the top row of 4x4 blocks)
  uint32_t pitch;    // bytes from one row (row of blocks) to the next
  ImageRect rect;    // 0, 0, width, height of this node
  uint8_t* palette;  // 256 entries of R, G, B, A bytes, or null
  uint32_t ownsBits;
  uint32_t ownsPalette;
  ImageSurface* nextLevel;  // next smaller level of the same face
  ImageSurface* nextFace;   // on level-0 nodes: level 0 of the next cube face
};

// Summary of a parsed image as handed to callers of texture creation.
struct ImageInfo {
  uint32_t width, height, depth, mipLevels, format;
};

// Frees the owned buffers of the root and every node below it and deletes those
// nodes; the root itself is kept, with its pointers, ownership flags and links
// reset, so freeing twice is harmless. Iterative: a long level chain from a
// hostile file can not exhaust the stack.
void FreeImageTree(ImageSurface* root);

// Sets format to 0 and bits, palette, both ownership flags and both links to zero.
// Frees nothing.
void ClearImageSurface(ImageSurface* node);

// A new cleared node, or null when memory is short.
ImageSurface* NewImageSurface();

// Number of nodes along the nextLevel chain, the node itself included.
uint32_t CountImageLevels(const ImageSurface* node);
