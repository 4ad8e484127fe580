#include "render/vertex_lighting.h"

namespace {
// Bytes are clamped: values in range are unchanged, and rounding that takes a dot
// product marginally past +-1.0 cannot wrap a byte.
uint32_t ClampByte(int64_t v) {
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Maps a component from [-1.0, 1.0] to [0, 255]: ((c + 1.0) * 255) >> 17.
uint32_t SignedToByte(Fixed c) {
  return ClampByte(((static_cast<int64_t>(c) + FIXED_ONE) * 255) >> 17);
}

Fixed Dot(Fixed ax, Fixed ay, Fixed az, const FixedVec3& l) {
  return FixedDot3(ax, l.x, ay, l.y, az, l.z);
}
}  // namespace

uint32_t EncodeTangentLight(const SourceVertex& v, const FixedVec3& l) {
  const Fixed t = Dot(v.tx, v.ty, v.tz, l);
  const Fixed b = Dot(v.bx, v.by, v.bz, l);
  const Fixed n = Dot(v.nx, v.ny, v.nz, l);
  const uint32_t red = SignedToByte(t);
  const uint32_t green = SignedToByte(FixedNeg(b));
  const uint32_t blue = SignedToByte(n);
  return (red << 16) | (green << 8) | blue;
}

uint32_t EncodeDiffuseGrey(const SourceVertex& v, const FixedVec3& l) {
  const Fixed n = Dot(v.nx, v.ny, v.nz, l);
  const uint32_t grey = ClampByte((static_cast<int64_t>(n) * 255) >> 16);
  return (grey << 16) | (grey << 8) | grey;
}
