// Rewriting of foreign DDS variants into the forms the library reads.
#include "tools/textool/dds_variants.h"

DdsRewrite RewriteDdsForLibrary(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out,
                                std::string& message) {
  (void)bytes;
  (void)size;
  out.clear();
  message.clear();
  return DdsRewrite::AsIs;
}
