#include "codecs/pixel_codec.h"

// The YUV codec is not built yet.
PixelCodec* CreateYuvCodec(const SurfaceDesc&) { return nullptr; }
