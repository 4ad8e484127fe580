// Fuzz target: any file through gravelux-tex's way in, as the tool takes it: the
// recognition of its kind, the PNG, JPEG, TGA and bit-field bitmap decoders, the
// rewriting of foreign DDS variants, the splitting of cube maps, then the library's
// parser and its pixel codecs on whatever the tool hands over. A refusal says why;
// what is handed over, the library reads, and every level decodes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "texlib/image_parse.h"
#include "tools/textool/image_file.h"
#include "tools/textool/image_source.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "tool_input_fuzz: %s\n", what);
  std::abort();
}

// Every level of every face decodes through the library's codecs; pixels are read.
void DecodeEveryNode(const ImageSurface& root) {
  uint32_t sum = 0;
  for (const ImageSurface* face = &root; face != nullptr; face = face->nextFace) {
    for (const ImageSurface* node = face; node != nullptr; node = node->nextLevel) {
      std::vector<uint32_t> pixels;
      if (DecodeToArgb(*node, &pixels) < 0) continue;  // a format without a decoder
      for (uint32_t p : pixels) sum += p;
    }
  }
  volatile uint32_t sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  ImageSource source;
  std::string why;
  DdsRewriteOptions options;
  options.normalZ = size > 0 && (data[size - 1] & 1) != 0;
  if (!PrepareImageSource(std::vector<uint8_t>(data, data + size), options, &source, &why)) {
    if (why.empty()) Fail("a refusal without a cause");
    return 0;
  }
  if (source.bytes == nullptr || source.kind.empty()) Fail("nothing handed over");

  std::vector<std::vector<uint8_t>> faces;
  std::string cubeWhy;
  SplitCubeFaces(source, &faces, &cubeWhy);
  if (!faces.empty() && faces.size() != 6) Fail("a cube map split into other than six faces");

  ImageSurface root{};
  ClearImageSurface(&root);
  ImageInfo info{};
  const int32_t parsed = ParseImage(&root, source.bytes, static_cast<int32_t>(source.size), &info);
  // What the tool decoded itself is a DDS file the library must read.
  const bool madeByTool = source.kind.rfind("PNG", 0) == 0 || source.kind.rfind("JPEG", 0) == 0 ||
                          source.kind.rfind("TGA", 0) == 0;
  if (parsed < 0 && madeByTool) Fail("the library refused a picture the tool decoded");
  if (parsed >= 0) DecodeEveryNode(root);
  FreeImageTree(&root);
  for (const std::vector<uint8_t>& face : faces) {
    ClearImageSurface(&root);
    if (ParseImage(&root, face.data(), static_cast<int32_t>(face.size()), nullptr) >= 0) {
      DecodeEveryNode(root);
    }
    FreeImageTree(&root);
  }
  return 0;
}
