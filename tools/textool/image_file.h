// An image file read the way the library reads it: mapped through the shell,
// parsed into a tree of levels.
#pragma once

#include <cstdint>
#include <string>

#include "texlib/image_surface.h"
#include "texlib/mapped_file.h"

// A host path (UTF-8 bytes) as the program's wide path. Bytes that are not UTF-8
// become the code points 0xDC80 to 0xDCFF, which the shell turns back into them.
std::wstring WidePath(const std::string& path);

class ImageFile {
 public:
  ImageFile();
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Maps and parses the file: 0, or the library's code (ERR_INVALID_DATA for a
  // file that can not be read or parsed).
  int32_t Open(const std::string& path);

  const ImageSurface& root() const { return root_; }
  const ImageInfo& info() const { return info_; }
  // Which reader accepted the bytes: "bitmap file", "DDS file" or "bare bitmap".
  const char* container() const { return container_; }
  uint32_t faceCount() const;
  // Level `level` of face `face`, or null when the image has no such node.
  const ImageSurface* Node(uint32_t face, uint32_t level) const;

 private:
  MappedFile file_;
  ImageSurface root_{};
  ImageInfo info_{};
  const char* container_ = "";
};

// Why a file that the library refused as unreadable data was refused, as far as
// the host can tell: missing, not readable, or bytes no reader takes.
std::string WhyUnreadable(const std::string& path);

// Width and height of a node, and the bytes its rows span (rows of 4x4 blocks for DXT).
uint32_t NodeWidth(const ImageSurface& node);
uint32_t NodeHeight(const ImageSurface& node);
uint64_t NodeBytes(const ImageSurface& node);
