// An image file as the library reads it: read and prepared by the tool's input
// layer (image_source.h), parsed into a tree of levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texlib/image_surface.h"
#include "tools/textool/image_source.h"

class ImageFile {
 public:
  ImageFile();
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Reads and parses the file. False with `why` set to the cause: the input
  // layer's, or what the library's refusal means.
  bool Open(const std::string& path, const DdsRewriteOptions& dds, std::string* why);
  // The first bytes of the file as it was (also after a refusal).
  const std::vector<uint8_t>& head() const { return source_.head; }

  const ImageSurface& root() const { return root_; }
  const ImageInfo& info() const { return info_; }
  // What the file is: "bitmap file", "DDS file", "PNG picture (8-bit RGB)", ...
  const std::string& container() const { return source_.kind; }
  uint32_t faceCount() const;
  // Level `level` of face `face`, or null when the image has no such node.
  const ImageSurface* Node(uint32_t face, uint32_t level) const;

 private:
  ImageSource source_;
  ImageSurface root_{};
  ImageInfo info_{};
};

// Width and height of a node, and the bytes its rows span (rows of 4x4 blocks for DXT).
uint32_t NodeWidth(const ImageSurface& node);
uint32_t NodeHeight(const ImageSurface& node);
uint64_t NodeBytes(const ImageSurface& node);

// The node's pixels as 0xAARRGGBB words, top row first, converted by the library's
// codecs without filtering: 0, or the library's code.
int32_t DecodeToArgb(const ImageSurface& node, std::vector<uint32_t>* pixels);
