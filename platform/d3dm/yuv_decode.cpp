// YUV 4:2:2 decoding for the sampler copies: studio-range BT.601 in integers.
#include <cstdint>

#include "platform/d3dm/channel_expand.h"
#include "platform/d3dm/texel_decode.h"

namespace {

uint32_t Clamp255(int32_t v) {
  return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
}

uint32_t YuvToArgb(int32_t y, int32_t u, int32_t v) {
  // Coefficients are scaled by 256, and the 128 added below rounds. With u and v at 128, y 16
  // gives 0 and y 235 gives (298 * 219 + 128) / 256 = 255; values outside that range rely on the
  // clamp.
  const int32_t c = 298 * (y - 16), d = u - 128, e = v - 128;
  return PackArgb(255, Clamp255((c + 409 * e + 128) / 256),
                  Clamp255((c - 100 * d - 208 * e + 128) / 256),
                  Clamp255((c + 516 * d + 128) / 256));
}

}  // namespace

void DecodeYuvPair(D3DMFORMAT format, const uint8_t* pair, uint32_t texels[2]) {
  int32_t y0, y1, u, v;
  if (format == D3DMFMT_UYVY) {
    u = pair[0], y0 = pair[1], v = pair[2], y1 = pair[3];
  } else {
    // Every format other than UYVY is read in this order.
    y0 = pair[0], u = pair[1], y1 = pair[2], v = pair[3];
  }
  texels[0] = YuvToArgb(y0, u, v);
  texels[1] = YuvToArgb(y1, u, v);
}
