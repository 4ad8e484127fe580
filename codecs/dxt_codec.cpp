#include "codecs/pixel_codec.h"

// The DXT codec is not built yet.
PixelCodec* CreateDxtCodec(const SurfaceDesc&) { return nullptr; }
