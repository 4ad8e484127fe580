#include "tools/textool/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "render/d3dm.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

namespace {

// Code points of a UTF-8 sequence that starts with `lead`: its length and the
// smallest code point that length may carry (shorter forms are not UTF-8).
bool SequenceOf(unsigned char lead, size_t* length, uint32_t* minimum, uint32_t* bits) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    *length = 2, *minimum = 0x80, *bits = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    *length = 3, *minimum = 0x800, *bits = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    *length = 4, *minimum = 0x10000, *bits = lead & 0x07u;
  } else {
    return false;
  }
  return true;
}

// The first reader, in the library's order, that takes the bytes.
const char* ContainerOf(const uint8_t* bytes, uint32_t length) {
  ImageSurface probe{};
  ClearImageSurface(&probe);
  const char* name = "bare bitmap";
  if (ParseBmpFile(&probe, bytes, length) >= 0) {
    name = "bitmap file";
  } else {
    FreeImageTree(&probe);
    ClearImageSurface(&probe);
    if (ParseDdsFile(&probe, bytes, length) >= 0) name = "DDS file";
  }
  FreeImageTree(&probe);
  return name;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  std::wstring wide;
  for (size_t i = 0; i < path.size();) {
    const unsigned char lead = static_cast<unsigned char>(path[i]);
    if (lead < 0x80) {
      wide += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t minimum = 0, cp = 0;
    bool valid = SequenceOf(lead, &length, &minimum, &cp) && i + length <= path.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(path[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    valid = valid && cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (valid) {
      wide += static_cast<wchar_t>(cp);
      i += length;
    } else {
      wide += static_cast<wchar_t>(0xDC00 + lead);
      ++i;
    }
  }
  return wide;
}

ImageFile::ImageFile() {
  ClearImageSurface(&root_);
}

ImageFile::~ImageFile() {
  FreeImageTree(&root_);
}

int32_t ImageFile::Open(const std::string& path, const DdsRewriteOptions& dds) {
  FreeImageTree(&root_);
  ClearImageSurface(&root_);
  file_.Close();
  rewritten_.clear();
  refusal_.clear();
  const std::wstring wide = WidePath(path);
  const int32_t opened = file_.Open(wide.c_str());
  if (opened < 0) return opened;
  bytes_ = file_.view;
  size_ = file_.size;
  std::string variant;
  if (size_ >= 4 && std::memcmp(bytes_, "DDS ", 4) == 0) {
    switch (RewriteDdsForLibrary(bytes_, size_, rewritten_, variant, dds)) {
      case DdsRewrite::Refused:
        refusal_ = variant;
        return ERR_INVALID_DATA;
      case DdsRewrite::Rewritten:
        if (rewritten_.size() > 0x7FFFFFFF) {
          refusal_ = "DDS: " + variant + " is too large to rewrite";
          return ERR_INVALID_DATA;
        }
        bytes_ = rewritten_.data();
        size_ = static_cast<uint32_t>(rewritten_.size());
        break;
      case DdsRewrite::AsIs:
        break;
    }
  }
  const int32_t parsed = ParseImage(&root_, bytes_, static_cast<int32_t>(size_), &info_);
  if (parsed < 0) return parsed;
  container_ = ContainerOf(bytes_, size_);
  if (!rewritten_.empty()) container_ += " (" + variant + ")";
  return 0;
}

std::string ImageFile::WhyRefused(const std::string& path) const {
  return refusal_.empty() ? WhyUnreadable(path) : refusal_;
}

uint32_t ImageFile::faceCount() const {
  uint32_t faces = 0;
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
  const uint64_t rows = blocks ? (uint64_t{NodeHeight(node)} + 3) / 4 : NodeHeight(node);
  return uint64_t{node.pitch} * rows;
}

std::string WhyUnreadable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "no such file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (access(path.c_str(), R_OK) != 0) return "the file can not be read";
  return "not a bitmap or DDS file the library reads (or cut short)";
}
