// An image file read the way the library reads it: mapped through the shell,
// parsed into a tree of levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texlib/image_surface.h"
#include "texlib/mapped_file.h"
#include "tools/textool/dds_variants.h"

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
  // file that can not be read or parsed). DDS files other writers produce are
  // first rewritten into a form the library reads (dds_variants.h).
  int32_t Open(const std::string& path, const DdsRewriteOptions& dds = {});
  // Why Open refused the file: the DDS variant it holds, or what the host can tell.
  std::string WhyRefused(const std::string& path) const;
  // The bytes the library parsed: the file's own, or their rewritten form.
  const uint8_t* bytes() const { return bytes_; }
  uint32_t size() const { return size_; }

  const ImageSurface& root() const { return root_; }
  const ImageInfo& info() const { return info_; }
  // Which reader accepted the bytes: "bitmap file", "DDS file" or "bare bitmap",
  // and for a rewritten DDS file what it held and became.
  const char* container() const { return container_.c_str(); }
  uint32_t faceCount() const;
  // Level `level` of face `face`, or null when the image has no such node.
  const ImageSurface* Node(uint32_t face, uint32_t level) const;

 private:
  MappedFile file_;
  ImageSurface root_{};
  ImageInfo info_{};
  std::string container_;
  std::vector<uint8_t> rewritten_;
  std::string refusal_;
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
};

// Why a file that the library refused as unreadable data was refused, as far as
// the host can tell: missing, not readable, or bytes no reader takes.
std::string WhyUnreadable(const std::string& path);

// Width and height of a node, and the bytes its rows span (rows of 4x4 blocks for DXT).
uint32_t NodeWidth(const ImageSurface& node);
uint32_t NodeHeight(const ImageSurface& node);
uint64_t NodeBytes(const ImageSurface& node);
