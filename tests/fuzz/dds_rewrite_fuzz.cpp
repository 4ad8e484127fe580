// Fuzz target: any bytes behind the "DDS " magic through the tool's rewriting of
// foreign DDS variants. A refusal names what it refused and hands nothing on; a
// file passed as it is, or rewritten, is one the library's DDS parser reads; and
// a rewritten file stays within a small multiple of the input (no header value
// makes it grow without the bytes to back it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "texlib/image_parse.h"
#include "tools/textool/dds_variants.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "dds_rewrite_fuzz: %s\n", what);
  std::abort();
}

// The library parses the bytes into one face or six.
void ExpectLibraryReads(const uint8_t* bytes, size_t size) {
  ImageSurface root{};
  ClearImageSurface(&root);
  if (ParseDdsFile(&root, bytes, static_cast<uint32_t>(size)) < 0) {
    Fail("a file handed on that the library does not read");
  }
  uint32_t faces = 0;
  for (const ImageSurface* f = &root; f != nullptr; f = f->nextFace) ++faces;
  if (faces != 1 && faces != 6) Fail("neither one face nor six");
  FreeImageTree(&root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x7FFFFFFF) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  std::memcpy(bytes.data(), "DDS ", 4);
  DdsRewriteOptions options;
  options.normalZ = (size & 1) != 0;
  std::vector<uint8_t> out;
  std::string message;
  switch (RewriteDdsForLibrary(bytes.data(), bytes.size(), out, message, options)) {
    case DdsRewrite::Refused:
      if (message.empty()) Fail("a refusal without a message");
      if (!out.empty()) Fail("a refusal that hands bytes on");
      break;
    case DdsRewrite::AsIs:
      if (!out.empty()) Fail("bytes handed on for a file read as it is");
      ExpectLibraryReads(bytes.data(), bytes.size());
      break;
    case DdsRewrite::Rewritten:
      if (message.empty()) Fail("a rewriting without a description");
      if (out.size() > 8 * size + 128) Fail("a rewritten file far larger than its input");
      ExpectLibraryReads(out.data(), out.size());
      break;
  }
  return 0;
}
