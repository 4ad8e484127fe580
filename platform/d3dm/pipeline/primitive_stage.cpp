#include "platform/d3dm/pipeline/primitive_stage.h"

namespace pipeline {
namespace {

enum : uint32_t {
  kClipNear = 1u << 0,     // z < 0
  kClipFar = 1u << 1,      // z > w
  kClipLeft = 1u << 2,     // x < -guardX w
  kClipRight = 1u << 3,    // x > guardX w
  kClipTop = 1u << 4,      // y > guardY w
  kClipBottom = 1u << 5,   // y < -guardY w
  kClipW = 1u << 6,        // w too small to divide by
  kClipInvalid = 1u << 7,  // a coordinate that is not a finite number: drops the triangle
};
constexpr int kClipPlaneCount = 7;

constexpr float kMinW = 1e-6f;

// Signed distance of a vertex to plane `p`, non-negative inside.
inline float Distance(const ProjectionSetup& proj, const ClipVertex& v, int p) {
  switch (p) {
    case 0:
      return v.z;
    case 1:
      return v.w - v.z;
    case 2:
      return v.x + proj.guardX * v.w;
    case 3:
      return proj.guardX * v.w - v.x;
    case 4:
      return proj.guardY * v.w - v.y;
    case 5:
      return v.y + proj.guardY * v.w;
    default:
      return v.w - kMinW;
  }
}

inline ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex o;
  o.x = a.x + (b.x - a.x) * t;
  o.y = a.y + (b.y - a.y) * t;
  o.z = a.z + (b.z - a.z) * t;
  o.w = a.w + (b.w - a.w) * t;
  for (int k = 0; k < kVaryingCount; ++k)
    o.varying[k] = a.varying[k] + (b.varying[k] - a.varying[k]) * t;
  return o;
}

// A triangle clipped by up to seven planes has at most ten corners.
constexpr int kMaxPolygon = 3 + kClipPlaneCount;

// Clips the triangle against the planes in `planes` (Sutherland-Hodgman) and draws the
// resulting polygon as a fan, which keeps the triangle's orientation.
void ClipAndDraw(PixelContext& ctx, const TriangleJob& job, uint32_t planes, const ClipVertex& a,
                 const ClipVertex& b, const ClipVertex& c) {
  ClipVertex bufA[kMaxPolygon], bufB[kMaxPolygon];
  ClipVertex* in = bufA;
  ClipVertex* out = bufB;
  in[0] = a, in[1] = b, in[2] = c;
  int n = 3;
  for (int p = 0; p < kClipPlaneCount && n >= 3; ++p) {
    if (!(planes & (1u << p))) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& u = in[i];
      const ClipVertex& v = in[(i + 1) % n];
      const float du = Distance(*job.proj, u, p);
      const float dv = Distance(*job.proj, v, p);
      if (du >= 0.0f) out[m++] = u;
      if ((du >= 0.0f) != (dv >= 0.0f)) {
        // Interpolate from the inside vertex so both sides of a shared edge agree.
        out[m++] = du >= 0.0f ? Lerp(u, v, du / (du - dv)) : Lerp(v, u, dv / (dv - du));
      }
    }
    ClipVertex* t = in;
    in = out;
    out = t;
    n = m;
  }
  if (n < 3) return;
  ScreenVertex s[kMaxPolygon];
  for (int i = 0; i < n; ++i) {
    // Rounding can leave a clipped corner a hair outside; the divide is safe all the same.
    ClipVertex v = in[i];
    if (v.w < kMinW) v.w = kMinW;
    s[i] = Project(*job.proj, v);
  }
  for (int i = 1; i + 1 < n; ++i) RasterizeTriangle(ctx, job.clip, job.cull, s[0], s[i], s[i + 1]);
}

inline void DrawTriangle(PixelContext& ctx, const TriangleJob& job, uint32_t i0, uint32_t i1,
                         uint32_t i2) {
  if (i0 >= job.vertexCount || i1 >= job.vertexCount || i2 >= job.vertexCount) return;
  const uint32_t c0 = job.codes[i0], c1 = job.codes[i1], c2 = job.codes[i2];
  if (c0 & c1 & c2) return;  // wholly outside one plane
  if ((c0 | c1 | c2) & kClipInvalid) return;
  if ((c0 | c1 | c2) == 0) {
    RasterizeTriangle(ctx, job.clip, job.cull, job.screenVerts[i0], job.screenVerts[i1],
                      job.screenVerts[i2]);
    return;
  }
  ClipAndDraw(ctx, job, c0 | c1 | c2, job.clipVerts[i0], job.clipVerts[i1], job.clipVerts[i2]);
}

}  // namespace

ProjectionSetup MakeProjection(const StateViewport& viewport) {
  ProjectionSetup p;
  const float w = static_cast<float>(viewport.width);
  const float h = static_cast<float>(viewport.height);
  p.scaleX = w * 0.5f;
  p.offsetX = static_cast<float>(viewport.x) + p.scaleX;
  p.scaleY = -h * 0.5f;
  p.offsetY = static_cast<float>(viewport.y) - p.scaleY;
  p.scaleZ = viewport.maxZ - viewport.minZ;
  p.offsetZ = viewport.minZ;
  // The guard band in clip units: the largest |x / w| whose pixel stays inside
  // +-kGuardBand on both sides of the viewport.
  auto guard = [](float offset, float scale) {
    if (scale == 0.0f) return 1.0f;
    const float a = scale < 0.0f ? -scale : scale;
    const float o = offset < 0.0f ? -offset : offset;
    const float g = (kGuardBand - o) / a;
    return g > 1.0f ? g : 1.0f;
  };
  p.guardX = guard(p.offsetX, p.scaleX);
  p.guardY = guard(p.offsetY, p.scaleY);
  return p;
}

uint32_t ClipCodes(const ProjectionSetup& proj, const ClipVertex& v) {
  // NaN and infinities would poison clipping and the conversion to pixels.
  const float big = 3.0e38f;
  if (!(v.x > -big && v.x < big && v.y > -big && v.y < big && v.z > -big && v.z < big &&
        v.w > -big && v.w < big)) {
    return kClipInvalid;
  }
  uint32_t c = 0;
  if (v.z < 0.0f) c |= kClipNear;
  if (v.z > v.w) c |= kClipFar;
  if (v.x < -proj.guardX * v.w) c |= kClipLeft;
  if (v.x > proj.guardX * v.w) c |= kClipRight;
  if (v.y > proj.guardY * v.w) c |= kClipTop;
  if (v.y < -proj.guardY * v.w) c |= kClipBottom;
  if (!(v.w >= kMinW)) c |= kClipW;  // NaN lands here too
  return c;
}

ScreenVertex Project(const ProjectionSetup& proj, const ClipVertex& v) {
  ScreenVertex s;
  const float q = 1.0f / v.w;
  s.x = proj.offsetX + v.x * q * proj.scaleX;
  s.y = proj.offsetY + v.y * q * proj.scaleY;
  s.z = proj.offsetZ + v.z * q * proj.scaleZ;
  s.q = q;
  for (int k = 0; k < kVaryingCount; ++k) s.varying[k] = v.varying[k] * q;
  return s;
}

void DrawPrimitives(PixelContext& ctx, const TriangleJob& job, Topology topology,
                    const uint16_t* indices, uint32_t primCount, uint32_t minIndex) {
  // Index values are relative to the draw's first transformed vertex; an index below
  // minIndex wraps to a huge value and is dropped with the out-of-range ones.
  auto slot = [&](uint32_t k) { return static_cast<uint32_t>(indices[k]) - minIndex; };
  switch (topology) {
    case Topology::List:
      for (uint32_t t = 0; t < primCount; ++t)
        DrawTriangle(ctx, job, slot(3 * t), slot(3 * t + 1), slot(3 * t + 2));
      break;
    case Topology::Strip:
      // Every second triangle of a strip is reversed to keep one orientation.
      for (uint32_t t = 0; t < primCount; ++t) {
        if (t & 1u) {
          DrawTriangle(ctx, job, slot(t + 1), slot(t), slot(t + 2));
        } else {
          DrawTriangle(ctx, job, slot(t), slot(t + 1), slot(t + 2));
        }
      }
      break;
    case Topology::Fan:
      for (uint32_t t = 0; t < primCount; ++t)
        DrawTriangle(ctx, job, slot(0), slot(t + 1), slot(t + 2));
      break;
  }
}

}  // namespace pipeline
