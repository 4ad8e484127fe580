/*
 * Turns a file into a tree of image nodes and converts single nodes to plain 32-bit pixels. Open
 * has the input layer load and prepare the bytes, then passes them to ParseImage, which fills
 * root_ and info_. Node and faceCount walk that tree by its nextFace and nextLevel links, while
 * the free functions work on one node alone.
 */
#include "tools/textool/image_file.h"

#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"
#include "tools/textool/names.h"

namespace {

SurfaceBox WholeBox(uint32_t width, uint32_t height) {
  return SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
}

}  // namespace

ImageFile::ImageFile() {
  ClearImageSurface(&root_);
}

ImageFile::~ImageFile() {
  FreeImageTree(&root_);
}

bool ImageFile::Open(const std::string& path, const DdsRewriteOptions& dds, std::string* why) {
  // The old tree is freed before source_ is refilled, and root_ is cleared so that the destructor
  // meets an empty node if loading fails.
  FreeImageTree(&root_);
  ClearImageSurface(&root_);
  if (!LoadImageSource(path, dds, &source_, why)) return false;
  // ParseImage takes a signed 32-bit size; this is the largest value that survives the cast below.
  if (source_.size > 0x7FFFFFFF) {
    *why = "a file of " + std::to_string(source_.size) + " bytes, more than the library reads";
    return false;
  }
  const int32_t parsed =
      ParseImage(&root_, source_.bytes, static_cast<int32_t>(source_.size), &info_);
  // Tested before the general case: this code is negative too and would otherwise be reported as a
  // refusal of the file.
  if (parsed == E_OUTOFMEMORY) {
    *why = "out of memory";
    return false;
  }
  if (parsed < 0) {
    *why = source_.refusal + " (" + ResultName(parsed) + ")";
    return false;
  }
  return true;
}

uint32_t ImageFile::faceCount() const {
  uint32_t faces = 0;
  // Counting starts at the root itself, so the result is at least 1.
  for (const ImageSurface* f = &root_; f != nullptr; f = f->nextFace) ++faces;
  return faces;
}

const ImageSurface* ImageFile::Node(uint32_t face, uint32_t level) const {
  const ImageSurface* node = &root_;
  for (uint32_t f = 0; node != nullptr && f < face; ++f) node = node->nextFace;
  for (uint32_t l = 0; node != nullptr && l < level; ++l) node = node->nextLevel;
  return node;
}

uint32_t NodeWidth(const ImageSurface& node) {
  return static_cast<uint32_t>(node.rect.right - node.rect.left);
}

uint32_t NodeHeight(const ImageSurface& node) {
  return static_cast<uint32_t>(node.rect.bottom - node.rect.top);
}

uint64_t NodeBytes(const ImageSurface& node) {
  const bool blocks = node.format >= D3DMFMT_DXT1 && node.format <= D3DMFMT_DXT5;
  // Block rows round up: a DXT node 5 pixels high has (5 + 3) / 4 = 2 rows of blocks, each `pitch`
  // bytes long.
  const uint64_t rows = blocks ? (uint64_t{NodeHeight(node)} + 3) / 4 : NodeHeight(node);
  return uint64_t{node.pitch} * rows;
}

int32_t DecodeToArgb(const ImageSurface& node, std::vector<uint32_t>* pixels) {
  const uint32_t width = NodeWidth(node), height = NodeHeight(node);
  pixels->assign(static_cast<size_t>(width) * height, 0);
  SurfaceDesc source{};
  source.bits = node.bits;
  source.format = node.format;
  source.rowPitch = node.pitch;
  source.surfaceBox = WholeBox(width, height);
  source.rectBox = source.surfaceBox;
  source.palette = node.palette;
  SurfaceDesc dest{};
  dest.bits = reinterpret_cast<uint8_t*>(pixels->data());
  dest.format = D3DMFMT_A8R8G8B8;
  // Rows are packed without padding, so pixel (x, y) ends up at index y * width + x.
  dest.rowPitch = width * 4;
  dest.surfaceBox = WholeBox(width, height);
  dest.rectBox = dest.surfaceBox;
  BlitJob job{nullptr, nullptr, 0};
  return RunBlitJob(job, dest, source, FILTER_NONE);
}
