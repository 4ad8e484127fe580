// The factory: one codec class per format number, null for numbers without one.
#include <new>

#include "codecs/per_pixel_codecs.h"
#include "render/d3dm.h"

// Switches on desc.format alone, then hands the whole descriptor to one codec's constructor or to
// a family's own factory. The direct cases allocate with new (std::nothrow), so null can also mean
// that memory ran out, and a caller must test the result before using it. No pointer is kept here.
PixelCodec* CreatePixelCodec(const SurfaceDesc& desc) {
  switch (desc.format) {
    case D3DMFMT_R8G8B8:
      return new (std::nothrow) R8G8B8Codec(desc);
    case D3DMFMT_A8R8G8B8:
      return new (std::nothrow) A8R8G8B8Codec(desc);
    case D3DMFMT_X8R8G8B8:
      return new (std::nothrow) X8R8G8B8Codec(desc);
    case D3DMFMT_R5G6B5:
      return new (std::nothrow) R5G6B5Codec(desc);
    case D3DMFMT_X1R5G5B5:
      return new (std::nothrow) X1R5G5B5Codec(desc);
    case D3DMFMT_A1R5G5B5:
      return new (std::nothrow) A1R5G5B5Codec(desc);
    case D3DMFMT_A4R4G4B4:
      return new (std::nothrow) A4R4G4B4Codec(desc);
    case D3DMFMT_R3G3B2:
      return new (std::nothrow) R3G3B2Codec(desc);
    case D3DMFMT_A8R3G3B2:
      return new (std::nothrow) A8R3G3B2Codec(desc);
    case D3DMFMT_X4R4G4B4:
      return new (std::nothrow) X4R4G4B4Codec(desc);
    case D3DMFMT_A8P8:
      return new (std::nothrow) A8P8Codec(desc);
    case D3DMFMT_P8:
      return new (std::nothrow) P8Codec(desc);
    case D3DMFMT_A8:
      return new (std::nothrow) A8Codec(desc);
    // Both packed YUV formats share one call; desc still carries the format, so the callee can
    // tell them apart.
    case D3DMFMT_UYVY:
    case D3DMFMT_YUY2:
      return CreateYuvCodec(desc);
    case D3DMFMT_DXT1:
    case D3DMFMT_DXT2:
    case D3DMFMT_DXT3:
    case D3DMFMT_DXT4:
    case D3DMFMT_DXT5:
      return CreateDxtCodec(desc);
    // A format added elsewhere ends here as null until it gets a case above.
    default:
      return nullptr;
  }
}
