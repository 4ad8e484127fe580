#include "platform/d3dm/pipeline/interpolate.h"

namespace pipeline {
namespace {

inline uint32_t ColorByte(float c) {
  float v = c + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

// Level of detail in 8.8 from rho^2, the larger squared texel footprint of a pixel step
// in x or in y.
inline int32_t LodFromRhoSquared(float rho2) {
  const int32_t l = Log2Fixed8(rho2);
  return l >> 1;  // log2(rho) = log2(rho^2) / 2
}

template <uint32_t SET_MASK, int LODS>
bool Interpolate(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TrianglePlanes& p = ctx.planes;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const float px = static_cast<float>(row.x) + 0.5f;
    const float py = static_cast<float>(row.y) + 0.5f;
    const float q0 = p.q.At(px, py, p.originX, p.originY);
    float v0[kVaryingCount];
    for (int k = 0; k < kVaryingCount; ++k) {
      v0[k] = p.varying[k].At(px, py, p.originX, p.originY);
    }
    for (int32_t i = 0; i < row.count; ++i) {
      const int32_t o = row.first + i;
      const float fi = static_cast<float>(i);
      float q = q0 + p.q.dx * fi;
      if (!(q > 1e-30f)) q = 1e-30f;
      const float w = 1.0f / q;
      float v[kVaryingCount];
      for (int k = 0; k < kVaryingCount; ++k) v[k] = (v0[k] + p.varying[k].dx * fi) * w;
      b.diffuse[o] = ColorByte(v[kVaryingDiffuse + 3]) << 24 |
                     ColorByte(v[kVaryingDiffuse + 0]) << 16 |
                     ColorByte(v[kVaryingDiffuse + 1]) << 8 | ColorByte(v[kVaryingDiffuse + 2]);
      for (int s = 0; s < kTexSetCount; ++s) {
        if ((SET_MASK >> s) & 1u) {
          b.u[s][o] = WrapFraction24(v[kVaryingTexSet + 2 * s]);
          b.v[s][o] = WrapFraction24(v[kVaryingTexSet + 2 * s + 1]);
        }
      }
      for (int j = 0; j < LODS; ++j) {
        const LodJob& job = ctx.lodJobs[j];
        const int uk = kVaryingTexSet + 2 * job.texSet;
        const float u = v[uk], t = v[uk + 1];
        // d(U/q)/dx = (dU/dx - u dq/dx) / q, and likewise for v and for y.
        const float ux = job.width * (p.varying[uk].dx - u * p.q.dx);
        const float vx = job.height * (p.varying[uk + 1].dx - t * p.q.dx);
        const float uy = job.width * (p.varying[uk].dy - u * p.q.dy);
        const float vy = job.height * (p.varying[uk + 1].dy - t * p.q.dy);
        const float rx = ux * ux + vx * vx;
        const float ry = uy * uy + vy * vy;
        const float rho2 = (rx > ry ? rx : ry) * (w * w);
        b.lod[job.slot][o] = LodFromRhoSquared(rho2);
      }
    }
  }
  return true;
}

template <uint32_t SET_MASK>
PixelPass ForLods(int32_t lods) {
  switch (lods) {
    case 0:
      return &Interpolate<SET_MASK, 0>;
    case 1:
      return &Interpolate<SET_MASK, 1>;
    default:
      return &Interpolate<SET_MASK, 2>;
  }
}

}  // namespace

PixelPass SelectInterpolatePass(uint32_t setMask, int32_t lodCount) {
  switch (setMask & 3u) {
    case 0:
      return ForLods<0>(lodCount);
    case 1:
      return ForLods<1>(lodCount);
    case 2:
      return ForLods<2>(lodCount);
    default:
      return ForLods<3>(lodCount);
  }
}

}  // namespace pipeline
