#include "platform/d3dm/pipeline/triangle_raster.h"

#include "platform/d3dm/pipeline/interpolate.h"

#include <utility>

namespace pipeline {
namespace {

// floor(a / b) for b > 0 and |a| below 2^52. A double quotient (exact operands, off by
// at most one after truncation) corrected by integer checks: cheaper than a 64-bit
// integer division, and just as exact.
// The quotient may come from a rounded reciprocal of b just as well (one division
// shared by two quotients): it is still within a step of the floor, and corrected.
inline int64_t FloorDiv(int64_t a, int64_t b, double reciprocal) {
  int64_t q = static_cast<int64_t>(static_cast<double>(a) * reciprocal);
  while (q * b > a) --q;
  while ((q + 1) * b <= a) ++q;
  return q;
}

inline int64_t CeilDiv(int64_t a, int64_t b, double reciprocal) {
  return -FloorDiv(-a, b, reciprocal);
}

static_assert((kSubPixel & (kSubPixel - 1)) == 0, "rows are found by shifting");
constexpr int kSubPixelBits = __builtin_ctz(kSubPixel);

struct SnappedVertex {
  int32_t x, y;
  const ScreenVertex* v;
};

// Walks one edge (top to bottom) row by row: x is the first pixel whose centre lies at
// or to the right of the edge on the current row. Exact: the edge's crossing is kept
// as x - r / d with 0 <= r < d.
struct EdgeWalker {
  int32_t x, r, d, q, m;

  void Init(const SnappedVertex& top, const SnappedVertex& bottom, int32_t row) {
    const int64_t dx = static_cast<int64_t>(bottom.x) - top.x;
    const int64_t dy = static_cast<int64_t>(bottom.y) - top.y;  // > 0
    const int64_t denom = dy * kSubPixel;
    const int64_t centreY = static_cast<int64_t>(row) * kSubPixel + kSubPixel / 2;
    // n / denom is the edge's x at the row's centre line, less half a pixel, in pixels.
    const int64_t n = (static_cast<int64_t>(top.x) - kSubPixel / 2) * dy + (centreY - top.y) * dx;
    const double reciprocal = 1.0 / static_cast<double>(denom);
    const int64_t xi = CeilDiv(n, denom, reciprocal);
    x = static_cast<int32_t>(xi);
    r = static_cast<int32_t>(xi * denom - n);
    d = static_cast<int32_t>(denom);
    const int64_t step = dx * kSubPixel;
    const int64_t qi = FloorDiv(step, denom, reciprocal);
    q = static_cast<int32_t>(qi);
    m = static_cast<int32_t>(step - qi * denom);
  }

  // Without a branch: the carry depends on the slope's digits and would mispredict.
  void Step() {
    x += q;
    r -= m;
    const int32_t borrow = r >> 31;  // -1 when r went negative
    r += d & borrow;
    x -= borrow;
  }
};

// Nearest sub-pixel step (halves up). Positions lie inside the guard band here.
inline int32_t Snap(float v) {
  const float s = v * kSubPixel + 0.5f;
  const int32_t t = static_cast<int32_t>(s);
  return static_cast<float>(t) > s ? t - 1 : t;
}

// First row whose centre lies at or below the sub-pixel y.
inline int32_t FirstRow(int32_t y) {
  // ceil(a / 2^k) = -floor(-a / 2^k), the floor an arithmetic shift.
  return static_cast<int32_t>(-((kSubPixel / 2 - static_cast<int64_t>(y)) >> kSubPixelBits));
}

void SetUpPlanes(PixelContext& ctx, const SnappedVertex& s0, const SnappedVertex& s1,
                 const SnappedVertex& s2) {
  constexpr float inv = 1.0f / kSubPixel;
  const float x0 = static_cast<float>(s0.x) * inv, y0 = static_cast<float>(s0.y) * inv;
  const float dx1 = static_cast<float>(s1.x) * inv - x0, dy1 = static_cast<float>(s1.y) * inv - y0;
  const float dx2 = static_cast<float>(s2.x) * inv - x0, dy2 = static_cast<float>(s2.y) * inv - y0;
  const float invDet = 1.0f / (dx1 * dy2 - dx2 * dy1);
  TrianglePlanes& p = ctx.planes;
  p.originX = x0;
  p.originY = y0;
  p.cornerX[0] = x0, p.cornerY[0] = y0;
  p.cornerX[1] = x0 + dx1, p.cornerY[1] = y0 + dy1;
  p.cornerX[2] = x0 + dx2, p.cornerY[2] = y0 + dy2;
  auto plane = [&](float a0, float a1, float a2) {
    const float d1 = a1 - a0, d2 = a2 - a0;
    return Plane{a0, (d1 * dy2 - d2 * dy1) * invDet, (d2 * dx1 - d1 * dx2) * invDet};
  };
  const ScreenVertex& v0 = *s0.v;
  const ScreenVertex& v1 = *s1.v;
  const ScreenVertex& v2 = *s2.v;
  p.z = plane(v0.z, v1.z, v2.z);
  p.q = plane(v0.q, v1.q, v2.q);
  for (int k = 0; k < kVaryingCount; ++k) {
    p.varying[k] = plane(v0.varying[k], v1.varying[k], v2.varying[k]);
  }
}

inline void Flush(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  if (b.pixelCount > 0) ctx.Shade();
  b.rowCount = 0;
  b.pixelCount = 0;
}

// A span that does not fit the batch: the batch is shaded as it fills.
__attribute__((noinline)) void EmitSplitSpan(PixelContext& ctx, int32_t y, int32_t x,
                                             int32_t count) {
  PixelBatch& b = *ctx.batch;
  while (count > 0) {
    if (b.pixelCount == kBatchPixels) Flush(ctx);
    int32_t n = kBatchPixels - b.pixelCount;
    if (n > count) n = count;
    b.rows[b.rowCount++] = BatchRow{y, x, n, b.pixelCount};
    b.pixelCount += n;
    x += n;
    count -= n;
  }
}

// The spans of rows [from, to) between the left and the right edge, cut to the clip,
// both edges stepping every row. The edges and the batch's counts stay in locals
// through the loop (stores into the batch's rows could otherwise alias them).
void WalkRows(PixelContext& ctx, const RasterClip& clip, EdgeWalker& left, EdgeWalker& right,
              int32_t from, int32_t to) {
  PixelBatch& b = *ctx.batch;
  DeviceState::DrawnSpan* const drawn = ctx.drawnRows;
  const int32_t clipX0 = clip.x0, clipX1 = clip.x1;
  EdgeWalker l = left, r = right;
  int32_t rowCount = b.rowCount, pixelCount = b.pixelCount;
  for (int32_t row = from; row < to; ++row) {
    const int32_t x0 = l.x < clipX0 ? clipX0 : l.x;
    const int32_t x1 = r.x > clipX1 ? clipX1 : r.x;
    if (x0 < x1) {
      const int32_t count = x1 - x0;
      if (drawn) {
        DeviceState::DrawnSpan& d = drawn[row];
        if (x0 < d.x0) d.x0 = x0;
        if (x1 > d.x1) d.x1 = x1;
      }
      if (pixelCount + count <= kBatchPixels) {  // the span fits the batch: one row
        b.rows[rowCount++] = BatchRow{row, x0, count, pixelCount};
        pixelCount += count;
      } else {
        b.rowCount = rowCount, b.pixelCount = pixelCount;
        EmitSplitSpan(ctx, row, x0, count);
        rowCount = b.rowCount, pixelCount = b.pixelCount;
      }
    }
    l.Step();
    r.Step();
  }
  b.rowCount = rowCount, b.pixelCount = pixelCount;
  left = l, right = r;
}

}  // namespace

void RasterizeTriangle(PixelContext& ctx, const RasterClip& clip, Cull cull, const ScreenVertex& a,
                       const ScreenVertex& b, const ScreenVertex& c) {
  SnappedVertex s[3] = {
      {Snap(a.x), Snap(a.y), &a}, {Snap(b.x), Snap(b.y), &b}, {Snap(c.x), Snap(c.y), &c}};
  // Positive: clockwise on screen (y grows downwards).
  const int64_t cross =
      (static_cast<int64_t>(s[1].x) - s[0].x) * (static_cast<int64_t>(s[2].y) - s[0].y) -
      (static_cast<int64_t>(s[1].y) - s[0].y) * (static_cast<int64_t>(s[2].x) - s[0].x);
  if (cross == 0) return;
  if (cull == Cull::Clockwise && cross > 0) return;
  if (cull == Cull::CounterClockwise && cross < 0) return;

  // Sort top to bottom.
  if (s[1].y < s[0].y) std::swap(s[0], s[1]);
  if (s[2].y < s[1].y) std::swap(s[1], s[2]);
  if (s[1].y < s[0].y) std::swap(s[0], s[1]);

  const int32_t rowTop = FirstRow(s[0].y);
  const int32_t rowMid = FirstRow(s[1].y);
  const int32_t rowBottom = FirstRow(s[2].y);
  const int32_t rowStart = rowTop > clip.y0 ? rowTop : clip.y0;
  const int32_t rowEnd = rowBottom < clip.y1 ? rowBottom : clip.y1;
  if (rowStart >= rowEnd) return;

  // The middle vertex is right of the long edge (top to bottom) when the sorted
  // triangle turns clockwise.
  const int64_t sortedCross =
      (static_cast<int64_t>(s[1].x) - s[0].x) * (static_cast<int64_t>(s[2].y) - s[0].y) -
      (static_cast<int64_t>(s[1].y) - s[0].y) * (static_cast<int64_t>(s[2].x) - s[0].x);
  const bool longIsLeft = sortedCross > 0;

  SetUpPlanes(ctx, s[0], s[1], s[2]);
  if (ctx.lodJobCount > 0) UpdateTriangleLod(ctx);
  PixelBatch& batch = *ctx.batch;
  batch.rowCount = 0;
  batch.pixelCount = 0;

  // The rows above the middle vertex between the long edge and the top short edge, the
  // rest between the long edge and the bottom one; an empty part's edge (a flat top or
  // bottom) is never set up.
  EdgeWalker longEdge, shortEdge;
  longEdge.Init(s[0], s[2], rowStart);
  auto walk = [&](int32_t from, int32_t to) {
    if (longIsLeft) {
      WalkRows(ctx, clip, longEdge, shortEdge, from, to);
    } else {
      WalkRows(ctx, clip, shortEdge, longEdge, from, to);
    }
  };
  const int32_t upperEnd = rowMid < rowEnd ? rowMid : rowEnd;
  if (rowStart < upperEnd) {
    shortEdge.Init(s[0], s[1], rowStart);
    walk(rowStart, upperEnd);
  }
  const int32_t lowerStart = rowStart > rowMid ? rowStart : rowMid;
  if (lowerStart < rowEnd) {
    shortEdge.Init(s[1], s[2], lowerStart);
    walk(lowerStart, rowEnd);
  }
  Flush(ctx);
}

}  // namespace pipeline
