#include "texlib/texture_create.h"

#include <cstring>

#include "texlib/image_parse.h"
#include "texlib/mapped_file.h"
#include "texlib/surface_desc.h"
#include "texlib/surface_jobs.h"
#include "texlib/texture_requirements.h"

namespace {

constexpr uint32_t kOpen = 0xFFFFFFFFu;
constexpr size_t kPaletteEntries = 256;
constexpr size_t kPaletteBytes = 4 * kPaletteEntries;

// The texture format for an image format when the caller leaves it open: 24-bit
// images widen to 32 bits, and a colour key needs an alpha channel to land in.
int32_t DeriveFormat(int32_t imageFormat, uint32_t colorKey) {
  const bool keyed = colorKey != 0;
  switch (imageFormat) {
    case D3DMFMT_R8G8B8:
      return keyed ? D3DMFMT_A8R8G8B8 : D3DMFMT_X8R8G8B8;
    case D3DMFMT_X8R8G8B8:
    case D3DMFMT_R5G6B5:
      return keyed ? D3DMFMT_A8R8G8B8 : imageFormat;
    case D3DMFMT_X1R5G5B5:
    case D3DMFMT_R3G3B2:
    case D3DMFMT_X4R4G4B4:
      return keyed ? D3DMFMT_A1R5G5B5 : imageFormat;
    default:
      return imageFormat;
  }
}

// Everything one creation holds; given back on every path. A texture that is
// handed to the caller is taken out first.
struct Holdings {
  ImageSurface root{};
  IDirect3DMobileTexture* texture = nullptr;
  IDirect3DMobileSurface* surface = nullptr;

  Holdings() = default;
  Holdings(const Holdings&) = delete;
  Holdings& operator=(const Holdings&) = delete;
  ~Holdings() {
    if (surface != nullptr) surface->Release();
    surface = nullptr;
    if (texture != nullptr) texture->Release();
    texture = nullptr;
    FreeImageTree(&root);
  }
};

// Converts one image node into one texture level.
int32_t WriteLevel(Holdings& held, uint32_t level, const ImageSurface& node,
                   const uint8_t* destPalette, const uint8_t* sourcePalette, uint32_t filter,
                   uint32_t colorKey, uint32_t dxtQuality) {
  const HRESULT got = held.texture->GetSurfaceLevel(level, &held.surface);
  if (got < 0 || held.surface == nullptr) {
    held.surface = nullptr;
    return got < 0 ? got : E_FAIL;
  }
  const RECT rect{node.rect.left, node.rect.top, node.rect.right, node.rect.bottom};
  const int32_t written =
      WritePixelsToSurface(held.surface, destPalette, nullptr, node.bits, node.format, node.pitch,
                           sourcePalette, &rect, filter, colorKey, dxtQuality);
  held.surface->Release();
  held.surface = nullptr;
  return written;
}

// Tells the observer (if any) of levels [from, to), each whole.
int32_t Tell(IDirect3DMobileTexture* texture, uint32_t from, uint32_t to, RowObserver* observer) {
  if (observer == nullptr) return 0;
  for (uint32_t level = from; level < to; ++level) {
    const int32_t told = TellWholeLevel(texture, level, observer);
    if (told < 0) return told;
  }
  return 0;
}

}  // namespace

int32_t TextureFromImageBytes(IDirect3DMobileDevice* device, const void* bytes, int32_t length,
                              uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              int32_t format, uint32_t pool, uint32_t filter, uint32_t mipFilter,
                              uint32_t colorKey, ImageInfo* info, uint8_t* palette,
                              IDirect3DMobileTexture** texture, uint32_t dxtQuality,
                              RowObserver* observer) {
  Holdings held;
  if (device == nullptr || bytes == nullptr || length == 0 || texture == nullptr) {
    return D3DMERR_INVALIDCALL;
  }
  const int32_t parsed = ParseImage(&held.root, static_cast<const uint8_t*>(bytes), length, info);
  if (parsed < 0) return parsed;
  const ImageSurface& root = held.root;

  // Only the first face is used; further cube faces are ignored.
  const uint32_t imageLevels = CountImageLevels(&root);

  if (width == 0 || width == kOpen) width = static_cast<uint32_t>(root.rect.right);
  if (height == 0 || height == kOpen) height = static_cast<uint32_t>(root.rect.bottom);
  if (format == 0) format = DeriveFormat(root.format, colorKey);
  if (filter == FILTER_DEFAULT) filter = FILTER_TRIANGLE | FILTER_DITHER;
  if (mipFilter == FILTER_DEFAULT) mipFilter = FILTER_BOX;
  // The usage the device is asked about and creates with; open means none.
  if (usage == kOpen) usage = 0;

  // Point and box chains are built level from level by the mip generation (GenerateMipLevels);
  // other filters convert every generated level straight from the file's last level.
  const uint32_t mipType = FilterType(mipFilter);
  const bool chained =
      FilterType(filter) == FILTER_NONE || mipType == FILTER_POINT || mipType == FILTER_BOX;

  // The palette the conversions read. A colour key is folded into it (the keyed
  // entry becomes transparent black), so it is not applied a second time.
  uint8_t sourcePalette[kPaletteBytes];
  if (root.palette != nullptr) {
    const uint8_t key[4] = {static_cast<uint8_t>(colorKey >> 16),
                            static_cast<uint8_t>(colorKey >> 8), static_cast<uint8_t>(colorKey),
                            static_cast<uint8_t>(colorKey >> 24)};
    for (size_t i = 0; i < kPaletteEntries; ++i) {
      const uint8_t* entry = root.palette + 4 * i;
      if (std::memcmp(entry, key, 4) == 0) {
        std::memset(sourcePalette + 4 * i, 0, 4);
      } else {
        std::memcpy(sourcePalette + 4 * i, entry, 4);
      }
    }
    colorKey = 0;
  } else {
    std::memset(sourcePalette, 0xFF, kPaletteBytes);
  }

  if (palette != nullptr) {
    std::memcpy(palette, sourcePalette, kPaletteBytes);
  } else if (format == D3DMFMT_A8P8) {
    format = D3DMFMT_A8R8G8B8;
  } else if (format == D3DMFMT_P8) {
    bool translucent = false;
    for (size_t i = 0; i < kPaletteEntries; ++i) translucent |= sourcePalette[4 * i + 3] != 0xFF;
    format = translucent ? D3DMFMT_A8R8G8B8 : D3DMFMT_X8R8G8B8;
  }

  const int32_t resolved =
      ResolveTextureParams(device, &width, &height, nullptr, &levels, usage, &format, pool);
  if (resolved < 0) return resolved;

  const HRESULT created =
      device->CreateTexture(width, height, levels, usage, static_cast<D3DMFORMAT>(format),
                            static_cast<D3DMPOOL>(pool), &held.texture);
  if (created < 0 || held.texture == nullptr) {
    held.texture = nullptr;
    return created < 0 ? created : E_FAIL;
  }
  const uint32_t textureLevels = held.texture->GetLevelCount();

  // The levels the file holds. With a box chain below them, the last of them and the
  // chain are made together, overlapping on the library's pool where there is one.
  const bool boxChain = textureLevels > imageLevels && chained && mipType == FILTER_BOX;
  const ImageSurface* node = &root;
  const ImageSurface* last = node;
  uint32_t level = 0;
  for (; level < textureLevels && level < imageLevels; ++level, node = node->nextLevel) {
    if (boxChain && level + 1 == imageLevels) {
      const RECT rect{node->rect.left, node->rect.top, node->rect.right, node->rect.bottom};
      const int32_t made = WriteLevelAndBoxChain(
          held.texture, level, palette, node->bits, node->format, node->pitch, sourcePalette, &rect,
          filter, colorKey, sourcePalette, mipFilter, dxtQuality, observer);
      if (made < 0) return made;
      if (made != kChainDeclined) {
        *texture = held.texture;
        held.texture = nullptr;
        return 0;
      }
    }
    const int32_t written =
        WriteLevel(held, level, *node, palette, sourcePalette, filter, colorKey, dxtQuality);
    if (written < 0) return written;
    const int32_t told = Tell(held.texture, level, level + 1, observer);
    if (told < 0) return told;
    last = node;
  }

  // The levels it does not.
  if (textureLevels > imageLevels) {
    if (chained) {
      const int32_t generated =
          GenerateMipLevels(held.texture, sourcePalette, imageLevels - 1, mipFilter, dxtQuality);
      if (generated < 0) return generated;
      const int32_t told = Tell(held.texture, imageLevels, textureLevels, observer);
      if (told < 0) return told;
    } else {
      for (; level < textureLevels; ++level) {
        const int32_t written =
            WriteLevel(held, level, *last, palette, sourcePalette, mipFilter, colorKey, dxtQuality);
        if (written < 0) return written;
        const int32_t told = Tell(held.texture, level, level + 1, observer);
        if (told < 0) return told;
      }
    }
  }

  *texture = held.texture;
  held.texture = nullptr;
  return 0;
}

int32_t TextureFromImageFile(IDirect3DMobileDevice* device, LPCWSTR path, uint32_t width,
                             uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                             uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                             ImageInfo* info, uint8_t* palette, IDirect3DMobileTexture** texture,
                             uint32_t dxtQuality) {
  MappedFile file;
  const int32_t opened = file.Open(path);
  if (opened < 0) {
    file.Close();
    return opened;
  }
  const int32_t result = TextureFromImageBytes(
      device, file.view, static_cast<int32_t>(file.size), width, height, levels, usage, format,
      pool, filter, mipFilter, colorKey, info, palette, texture, dxtQuality);
  // The texture holds its own copy of the pixels; the view is no longer needed.
  file.Close();
  return result;
}
