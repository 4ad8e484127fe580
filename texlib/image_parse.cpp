// Tries the three image parsers in a fixed order.
#include "texlib/image_parse.h"

#include "texlib/surface_desc.h"

int32_t ParseImage(ImageSurface* root, const uint8_t* bytes, int32_t length, ImageInfo* info) {
  if (root == nullptr) return D3DMERR_INVALIDCALL;
  using Parser = int32_t (*)(ImageSurface*, const uint8_t*, uint32_t);
  static constexpr Parser kParsers[] = {ParseBmpFile, ParseDdsFile, ParseDib};
  const uint32_t size = static_cast<uint32_t>(length);

  bool parsed = false;
  for (Parser parse : kParsers) {
    if (parse(root, bytes, size) >= 0) {
      parsed = true;
      break;
    }
    // Whatever the failed parser built goes before the next one starts.
    FreeImageTree(root);
  }
  if (!parsed) {
    ClearImageSurface(root);
    return ERR_INVALID_DATA;
  }

  if (info != nullptr) {
    *info = ImageInfo{};
    info->width = static_cast<uint32_t>(root->rect.right);
    info->height = static_cast<uint32_t>(root->rect.bottom);
    info->depth = 1;
    info->mipLevels = CountImageLevels(root);
    info->format = static_cast<uint32_t>(root->format);
  }
  return 0;
}
