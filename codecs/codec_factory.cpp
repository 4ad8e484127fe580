// The factory: one codec class per format number, null for numbers without one.
#include <new>

#include "codecs/per_pixel_codecs.h"

PixelCodec* CreatePixelCodec(const SurfaceDesc& desc) {
  switch (desc.format) {
    case 1:
      return new (std::nothrow) R8G8B8Codec(desc);
    case 2:
      return new (std::nothrow) A8R8G8B8Codec(desc);
    case 3:
      return new (std::nothrow) X8R8G8B8Codec(desc);
    case 4:
      return new (std::nothrow) R5G6B5Codec(desc);
    case 5:
      return new (std::nothrow) X1R5G5B5Codec(desc);
    case 6:
      return new (std::nothrow) A1R5G5B5Codec(desc);
    case 7:
      return new (std::nothrow) A4R4G4B4Codec(desc);
    case 8:
      return new (std::nothrow) R3G3B2Codec(desc);
    case 9:
      return new (std::nothrow) A8R3G3B2Codec(desc);
    case 10:
      return new (std::nothrow) X4R4G4B4Codec(desc);
    case 11:
      return new (std::nothrow) A8P8Codec(desc);
    case 12:
      return new (std::nothrow) P8Codec(desc);
    case 13:
      return new (std::nothrow) A8Codec(desc);
    case 14:
    case 15:
      return CreateYuvCodec(desc);
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      return CreateDxtCodec(desc);
    default:
      return nullptr;
  }
}
