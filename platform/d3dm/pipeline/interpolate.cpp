#include "platform/d3dm/pipeline/interpolate.h"

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/wide_lanes.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Level of detail in 8.8 from rho^2, the larger squared texel footprint of a pixel step
// in x or in y. Builds with neither the scalar nor the wide pass (the browser) leave
// it unused.
[[maybe_unused]] inline int32_t LodFromRhoSquared(float rho2) {
  const int32_t l = Log2Fixed8(rho2);
  return l >> 1;  // log2(rho) = log2(rho^2) / 2
}

#if defined(GRAVELUX_SSE2)

// Four pixels at a time. Spills up to three pixels past the row's end, into storage
// the next row (or nothing) uses.
struct Lanes {
  __m128 a0, dx;  // value at the row's first pixel and per-pixel step
  __m128 At(__m128 i) const { return _mm_add_ps(a0, _mm_mul_ps(dx, i)); }
};

inline Lanes RowLanes(const Plane& p, float px, float py, float ox, float oy) {
  return {_mm_set1_ps(p.At(px, py, ox, oy)), _mm_set1_ps(p.dx)};
}

// Colour channels rounded and clamped to 0..255 (as ColorByte) and packed to 0xAARRGGBB,
// four pixels at once. Only the top needs a clamp before the truncating conversion:
// the saturating packs take everything below zero (and NaN, which converts to
// 0x80000000) to 0.
inline __m128i Rounded(__m128 c) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(255.0f), _mm_add_ps(c, _mm_set1_ps(0.5f))));
}

inline __m128i PackArgb(__m128 r, __m128 g, __m128 b, __m128 a) {
  // Bytes b0..b3 r0..r3 g0..g3 a0..a3, interleaved twice into b g r a per pixel.
  const __m128i x = _mm_packus_epi16(_mm_packs_epi32(Rounded(b), Rounded(r)),
                                     _mm_packs_epi32(Rounded(g), Rounded(a)));
  const __m128i bgra = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
  return _mm_unpacklo_epi16(bgra, _mm_srli_si128(bgra, 8));
}

// The 0.24 fraction of each coordinate, exactly as WrapFraction24: the coordinate in
// units of 2^-24 truncated, its low 24 bits kept. Scaling by 2^24 is exact, and while
// the product fits 32 bits one truncating conversion does it; lanes beyond that (and
// NaN) convert to 0x80000000 and take the one-pixel form.
inline __m128i Fraction24(__m128 u) {
  const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(u, _mm_set1_ps(16777216.0f)));
  const __m128i outside = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
  if (__builtin_expect(_mm_movemask_epi8(outside) != 0, 0)) {
    alignas(16) float lanes[4];
    alignas(16) uint32_t out[4];
    _mm_store_ps(lanes, u);
    for (int k = 0; k < 4; ++k) out[k] = WrapFraction24(lanes[k]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
  }
  return _mm_and_si128(t, _mm_set1_epi32(0xFFFFFF));
}

// Log2 in 8.8 as Log2Fixed8, halved: the level of detail from rho^2.
inline __m128i LodLanes(__m128 rho2) {
  const __m128i bits = _mm_castps_si128(rho2);
  const __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
  const __m128 m =
      _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)),
                                               _mm_set1_epi32(0x3F800000))),
                 _mm_set1_ps(1.0f));
  const __m128 l = _mm_add_ps(
      m, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.346607f), m), _mm_sub_ps(_mm_set1_ps(1.0f), m)));
  const __m128i log2 =
      _mm_add_epi32(_mm_slli_epi32(e, 8), _mm_cvttps_epi32(_mm_mul_ps(l, _mm_set1_ps(256.0f))));
  return _mm_srai_epi32(log2, 1);
}

// The squared texel footprint of four pixels at texture coordinates u, v with 1/q = w:
// d(U/q)/dx = (dU/dx - u dq/dx) / q, likewise for v and y, scaled to texels; the
// larger of the x and y footprints (max(rx, ry) is rx > ry ? rx : ry, NaN included).
inline __m128 FootprintSquared(const TrianglePlanes& p, const LodJob& job, __m128 u, __m128 v,
                               __m128 w) {
  const int uk = kVaryingTexSet + 2 * job.texSet;
  const __m128 qdx = _mm_set1_ps(p.q.dx), qdy = _mm_set1_ps(p.q.dy);
  const __m128 width = _mm_set1_ps(job.width), height = _mm_set1_ps(job.height);
  const __m128 ux =
      _mm_mul_ps(width, _mm_sub_ps(_mm_set1_ps(p.varying[uk].dx), _mm_mul_ps(u, qdx)));
  const __m128 vx =
      _mm_mul_ps(height, _mm_sub_ps(_mm_set1_ps(p.varying[uk + 1].dx), _mm_mul_ps(v, qdx)));
  const __m128 uy =
      _mm_mul_ps(width, _mm_sub_ps(_mm_set1_ps(p.varying[uk].dy), _mm_mul_ps(u, qdy)));
  const __m128 vy =
      _mm_mul_ps(height, _mm_sub_ps(_mm_set1_ps(p.varying[uk + 1].dy), _mm_mul_ps(v, qdy)));
  const __m128 rx = _mm_add_ps(_mm_mul_ps(ux, ux), _mm_mul_ps(vx, vx));
  const __m128 ry = _mm_add_ps(_mm_mul_ps(uy, uy), _mm_mul_ps(vy, vy));
  return _mm_mul_ps(_mm_max_ps(rx, ry), _mm_mul_ps(w, w));
}

// Each row starts from the planes rewritten as base + dx x + dy y, all varyings four
// at a time: colours in the first four, both coordinate sets in the last four.
struct RowPlanes {
  alignas(16) float base[kVaryingCount], ddx[kVaryingCount], ddy[kVaryingCount];
  // No perspective (the overlay's): the same q, so the same 1/q, at every pixel.
  bool flat;
  // No perspective and one colour at every corner (the overlay's glyphs): every pixel
  // gets the same diffuse value, packed once. The per-pixel sums add only zero steps
  // to it, which leave the packed bytes as they are.
  bool flatColor;
};

inline void RewritePlanes(const TrianglePlanes& p, RowPlanes* rows) {
  bool colorSteps = false;
  for (int k = 0; k < kVaryingCount; ++k) {
    const Plane& pl = p.varying[k];
    rows->base[k] = pl.a0 - pl.dx * p.originX - pl.dy * p.originY;
    rows->ddx[k] = pl.dx, rows->ddy[k] = pl.dy;
    if (k < 4 && (pl.dx != 0.0f || pl.dy != 0.0f)) colorSteps = true;
  }
  rows->flat = p.q.dx == 0.0f && p.q.dy == 0.0f;
  rows->flatColor = rows->flat && !colorSteps;
}

template <uint32_t SET_MASK, int LODS>
bool Interpolate(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TrianglePlanes& p = ctx.planes;
  const __m128 step4 = _mm_set1_ps(4.0f);
  const bool uniform = ctx.lodUniform;  // the samplers take the triangle's level
  RowPlanes rows;
  RewritePlanes(p, &rows);
  const float* base = rows.base;
  const float* ddx = rows.ddx;
  const float* ddy = rows.ddy;
  const bool flat = rows.flat, flatColor = rows.flatColor;
  // One division for all of a flat triangle's pixels, the very value each would compute.
  const __m128 flatW =
      _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(p.q.a0), _mm_set1_ps(1e-30f)));
  const __m128 baseC = _mm_load_ps(base), dxC = _mm_load_ps(ddx), dyC = _mm_load_ps(ddy);
  const __m128 baseT = _mm_load_ps(base + 4), dxT = _mm_load_ps(ddx + 4),
               dyT = _mm_load_ps(ddy + 4);
  __m128i flatArgb = _mm_setzero_si128();
  if (flatColor) {
    flatArgb =
        PackArgb(_mm_mul_ps(_mm_set1_ps(base[0]), flatW), _mm_mul_ps(_mm_set1_ps(base[1]), flatW),
                 _mm_mul_ps(_mm_set1_ps(base[2]), flatW), _mm_mul_ps(_mm_set1_ps(base[3]), flatW));
  }
  Lanes c[4], t[kTexSetCount][2];
  for (int k = 0; k < 4; ++k) c[k].dx = _mm_set1_ps(ddx[k]);
  for (int k = 0; k < 4; ++k) t[k >> 1][k & 1].dx = _mm_set1_ps(ddx[4 + k]);
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const float px = static_cast<float>(row.x) + 0.5f;
    const float py = static_cast<float>(row.y) + 0.5f;
    const Lanes q = RowLanes(p.q, px, py, p.originX, p.originY);
    const __m128 vx = _mm_set1_ps(px), vy = _mm_set1_ps(py);
    const __m128 startC = _mm_add_ps(_mm_add_ps(baseC, _mm_mul_ps(dxC, vx)), _mm_mul_ps(dyC, vy));
    const __m128 startT = _mm_add_ps(_mm_add_ps(baseT, _mm_mul_ps(dxT, vx)), _mm_mul_ps(dyT, vy));
    c[0].a0 = _mm_shuffle_ps(startC, startC, _MM_SHUFFLE(0, 0, 0, 0));
    c[1].a0 = _mm_shuffle_ps(startC, startC, _MM_SHUFFLE(1, 1, 1, 1));
    c[2].a0 = _mm_shuffle_ps(startC, startC, _MM_SHUFFLE(2, 2, 2, 2));
    c[3].a0 = _mm_shuffle_ps(startC, startC, _MM_SHUFFLE(3, 3, 3, 3));
    t[0][0].a0 = _mm_shuffle_ps(startT, startT, _MM_SHUFFLE(0, 0, 0, 0));
    t[0][1].a0 = _mm_shuffle_ps(startT, startT, _MM_SHUFFLE(1, 1, 1, 1));
    t[1][0].a0 = _mm_shuffle_ps(startT, startT, _MM_SHUFFLE(2, 2, 2, 2));
    t[1][1].a0 = _mm_shuffle_ps(startT, startT, _MM_SHUFFLE(3, 3, 3, 3));
    __m128 i4 = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    for (int32_t i = 0; i < row.count; i += 4, i4 = _mm_add_ps(i4, step4)) {
      const int32_t o = row.first + i;
      const __m128 w =
          flat ? flatW : _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(q.At(i4), _mm_set1_ps(1e-30f)));
      const __m128i argb = flatColor
                               ? flatArgb
                               : PackArgb(_mm_mul_ps(c[0].At(i4), w), _mm_mul_ps(c[1].At(i4), w),
                                          _mm_mul_ps(c[2].At(i4), w), _mm_mul_ps(c[3].At(i4), w));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b.diffuse + o), argb);
      __m128 uu[kTexSetCount] = {_mm_setzero_ps(), _mm_setzero_ps()};
      __m128 vv[kTexSetCount] = {_mm_setzero_ps(), _mm_setzero_ps()};
      for (int s = 0; s < kTexSetCount; ++s) {
        if ((SET_MASK >> s) & 1u) {
          uu[s] = _mm_mul_ps(t[s][0].At(i4), w);
          vv[s] = _mm_mul_ps(t[s][1].At(i4), w);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(b.u[s] + o), Fraction24(uu[s]));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(b.v[s] + o), Fraction24(vv[s]));
        }
      }
      for (int j = 0; j < (uniform ? 0 : LODS); ++j) {
        const LodJob& job = ctx.lodJobs[j];
        const __m128 rho2 = FootprintSquared(p, job, uu[job.texSet], vv[job.texSet], w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b.lod[job.slot] + o), LodLanes(rho2));
      }
    }
  }
  return true;
}

#else

inline uint32_t ColorByte(float c) {
  float v = c + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

template <uint32_t SET_MASK, int LODS>
bool Interpolate(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TrianglePlanes& p = ctx.planes;
  // Each row starts from the planes rewritten as base + dx x + dy y, in the order of the
  // vector half's sums, so that both halves give every pixel the same bits.
  float base[kVaryingCount];
  for (int k = 0; k < kVaryingCount; ++k) {
    const Plane& pl = p.varying[k];
    base[k] = pl.a0 - pl.dx * p.originX - pl.dy * p.originY;
  }
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const float px = static_cast<float>(row.x) + 0.5f;
    const float py = static_cast<float>(row.y) + 0.5f;
    const float q0 = p.q.At(px, py, p.originX, p.originY);
    float v0[kVaryingCount];
    for (int k = 0; k < kVaryingCount; ++k) {
      v0[k] = (base[k] + p.varying[k].dx * px) + p.varying[k].dy * py;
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
      for (int j = 0; j < (ctx.lodUniform ? 0 : LODS); ++j) {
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

#endif  // GRAVELUX_SSE2

// Level of detail at the three corners of the triangle, as the per-pixel passes
// compute it.
#if defined(GRAVELUX_SSE2)
// The three corners side by side in the lanes, every operation as the one-pixel
// form below does it.
void CornerLods(const TrianglePlanes& p, const LodJob& job, int32_t out[3]) {
  const int uk = kVaryingTexSet + 2 * job.texSet;
  const __m128 x = _mm_setr_ps(p.cornerX[0], p.cornerX[1], p.cornerX[2], p.cornerX[2]);
  const __m128 y = _mm_setr_ps(p.cornerY[0], p.cornerY[1], p.cornerY[2], p.cornerY[2]);
  const __m128 ox = _mm_sub_ps(x, _mm_set1_ps(p.originX));
  const __m128 oy = _mm_sub_ps(y, _mm_set1_ps(p.originY));
  auto at = [&](const Plane& pl) {
    return _mm_add_ps(_mm_add_ps(_mm_set1_ps(pl.a0), _mm_mul_ps(_mm_set1_ps(pl.dx), ox)),
                      _mm_mul_ps(_mm_set1_ps(pl.dy), oy));
  };
  // max keeps its second operand for NaN, as LodAt's clamp does.
  const __m128 q = _mm_max_ps(at(p.q), _mm_set1_ps(1e-30f));
  const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), q);
  const __m128 u = _mm_mul_ps(at(p.varying[uk]), w);
  const __m128 t = _mm_mul_ps(at(p.varying[uk + 1]), w);
  // LodLanes is LodFromRhoSquared lane by lane where rho^2 is above zero; zero and
  // negatives (sign set) take the smallest value, as Log2Fixed8 gives them.
  const __m128 rho2 = FootprintSquared(p, job, u, t, w);
  const __m128i bits = _mm_castps_si128(rho2);
  const __m128i none =
      _mm_or_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()), _mm_srai_epi32(bits, 31));
  const __m128i lods = _mm_or_si128(_mm_andnot_si128(none, LodLanes(rho2)),
                                    _mm_and_si128(none, _mm_set1_epi32(-32768 >> 1)));
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lods);
  for (int c = 0; c < 3; ++c) out[c] = lanes[c];
}
#else
int32_t LodAt(const TrianglePlanes& p, const LodJob& job, float x, float y) {
  const int uk = kVaryingTexSet + 2 * job.texSet;
  float q = p.q.At(x, y, p.originX, p.originY);
  if (!(q > 1e-30f)) q = 1e-30f;
  const float w = 1.0f / q;
  const float u = p.varying[uk].At(x, y, p.originX, p.originY) * w;
  const float t = p.varying[uk + 1].At(x, y, p.originX, p.originY) * w;
  const float ux = job.width * (p.varying[uk].dx - u * p.q.dx);
  const float vx = job.height * (p.varying[uk + 1].dx - t * p.q.dx);
  const float uy = job.width * (p.varying[uk].dy - u * p.q.dy);
  const float vy = job.height * (p.varying[uk + 1].dy - t * p.q.dy);
  const float rx = ux * ux + vx * vx;
  const float ry = uy * uy + vy * vy;
  return LodFromRhoSquared((rx > ry ? rx : ry) * (w * w));
}

void CornerLods(const TrianglePlanes& p, const LodJob& job, int32_t out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = LodAt(p, job, p.cornerX[c], p.cornerY[c]);
}
#endif

#if defined(GRAVELUX_WIDE_LANES)
// The same interpolation eight pixels at a time. Every lane does the operations of the
// four-wide form above in the same order, so each pixel gets the very same bits; the
// 256-bit packs work within 128-bit halves, which keeps pixels 0-3 and 4-7 apart as
// two four-wide packs would.
#define WIDE GRAVELUX_WIDE

struct Lanes8 {
  __m256 a0, dx;
};

WIDE inline __m256 At8(const Lanes8& l, __m256 i) {
  return _mm256_add_ps(l.a0, _mm256_mul_ps(l.dx, i));
}

WIDE inline __m256i Rounded8(__m256 c) {
  return _mm256_cvttps_epi32(
      _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_add_ps(c, _mm256_set1_ps(0.5f))));
}

// The rounded channels are at most 255, so the four-wide form's saturating packs come
// down to a floor at zero (which NaN's 0x80000000 meets too); the bytes then go in
// place by shifts, without the packs' and unpacks' shuffles.
WIDE inline __m256i PackArgb8(__m256 r, __m256 g, __m256 b, __m256 a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rb = _mm256_or_si256(_mm256_slli_epi32(_mm256_max_epi32(Rounded8(r), zero), 16),
                                     _mm256_max_epi32(Rounded8(b), zero));
  const __m256i ag = _mm256_or_si256(_mm256_slli_epi32(_mm256_max_epi32(Rounded8(a), zero), 24),
                                     _mm256_slli_epi32(_mm256_max_epi32(Rounded8(g), zero), 8));
  return _mm256_or_si256(rb, ag);
}

WIDE inline __m256i Fraction24x8(__m256 u) {
  const __m256i t = _mm256_cvttps_epi32(_mm256_mul_ps(u, _mm256_set1_ps(16777216.0f)));
  const __m256i outside = _mm256_cmpeq_epi32(t, _mm256_set1_epi32(INT32_MIN));
  if (__builtin_expect(_mm256_movemask_epi8(outside) != 0, 0)) {
    alignas(32) float lanes[8];
    alignas(32) uint32_t out[8];
    _mm256_store_ps(lanes, u);
    for (int k = 0; k < 8; ++k) out[k] = WrapFraction24(lanes[k]);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
  }
  return _mm256_and_si256(t, _mm256_set1_epi32(0xFFFFFF));
}

WIDE inline __m256i LodLanes8(__m256 rho2) {
  const __m256i bits = _mm256_castps_si256(rho2);
  const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
  const __m256 m = _mm256_sub_ps(
      _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)),
                                          _mm256_set1_epi32(0x3F800000))),
      _mm256_set1_ps(1.0f));
  const __m256 l = _mm256_add_ps(m, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.346607f), m),
                                                  _mm256_sub_ps(_mm256_set1_ps(1.0f), m)));
  const __m256i log2 = _mm256_add_epi32(
      _mm256_slli_epi32(e, 8), _mm256_cvttps_epi32(_mm256_mul_ps(l, _mm256_set1_ps(256.0f))));
  return _mm256_srai_epi32(log2, 1);
}

WIDE inline __m256 FootprintSquared8(const TrianglePlanes& p, const LodJob& job, __m256 u, __m256 v,
                                     __m256 w) {
  const int uk = kVaryingTexSet + 2 * job.texSet;
  const __m256 qdx = _mm256_set1_ps(p.q.dx), qdy = _mm256_set1_ps(p.q.dy);
  const __m256 width = _mm256_set1_ps(job.width), height = _mm256_set1_ps(job.height);
  const __m256 ux =
      _mm256_mul_ps(width, _mm256_sub_ps(_mm256_set1_ps(p.varying[uk].dx), _mm256_mul_ps(u, qdx)));
  const __m256 vx = _mm256_mul_ps(
      height, _mm256_sub_ps(_mm256_set1_ps(p.varying[uk + 1].dx), _mm256_mul_ps(v, qdx)));
  const __m256 uy =
      _mm256_mul_ps(width, _mm256_sub_ps(_mm256_set1_ps(p.varying[uk].dy), _mm256_mul_ps(u, qdy)));
  const __m256 vy = _mm256_mul_ps(
      height, _mm256_sub_ps(_mm256_set1_ps(p.varying[uk + 1].dy), _mm256_mul_ps(v, qdy)));
  const __m256 rx = _mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(vx, vx));
  const __m256 ry = _mm256_add_ps(_mm256_mul_ps(uy, uy), _mm256_mul_ps(vy, vy));
  return _mm256_mul_ps(_mm256_max_ps(rx, ry), _mm256_mul_ps(w, w));
}

template <uint32_t SET_MASK, int LODS>
WIDE bool InterpolateWide(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const TrianglePlanes& p = ctx.planes;
  const __m256 step8 = _mm256_set1_ps(8.0f);
  const bool uniform = ctx.lodUniform;
  RowPlanes rows;
  RewritePlanes(p, &rows);
  const float* base = rows.base;
  const float* ddx = rows.ddx;
  const float* ddy = rows.ddy;
  const bool flat = rows.flat, flatColor = rows.flatColor;
  const __m256 flatW = _mm256_div_ps(_mm256_set1_ps(1.0f),
                                     _mm256_max_ps(_mm256_set1_ps(p.q.a0), _mm256_set1_ps(1e-30f)));
  const __m128 baseC = _mm_load_ps(base), dxC = _mm_load_ps(ddx), dyC = _mm_load_ps(ddy);
  const __m128 baseT = _mm_load_ps(base + 4), dxT = _mm_load_ps(ddx + 4),
               dyT = _mm_load_ps(ddy + 4);
  __m256i flatArgb = _mm256_setzero_si256();
  if (flatColor) {
    flatArgb = PackArgb8(_mm256_mul_ps(_mm256_set1_ps(base[0]), flatW),
                         _mm256_mul_ps(_mm256_set1_ps(base[1]), flatW),
                         _mm256_mul_ps(_mm256_set1_ps(base[2]), flatW),
                         _mm256_mul_ps(_mm256_set1_ps(base[3]), flatW));
  }
  Lanes8 c[4], t[kTexSetCount][2];
  for (int k = 0; k < 4; ++k) c[k].dx = _mm256_set1_ps(ddx[k]);
  for (int k = 0; k < 4; ++k) t[k >> 1][k & 1].dx = _mm256_set1_ps(ddx[4 + k]);
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const float px = static_cast<float>(row.x) + 0.5f;
    const float py = static_cast<float>(row.y) + 0.5f;
    const Lanes8 q{_mm256_set1_ps(p.q.At(px, py, p.originX, p.originY)), _mm256_set1_ps(p.q.dx)};
    const __m128 vx = _mm_set1_ps(px), vy = _mm_set1_ps(py);
    alignas(16) float startC[4], startT[4];
    _mm_store_ps(startC, _mm_add_ps(_mm_add_ps(baseC, _mm_mul_ps(dxC, vx)), _mm_mul_ps(dyC, vy)));
    _mm_store_ps(startT, _mm_add_ps(_mm_add_ps(baseT, _mm_mul_ps(dxT, vx)), _mm_mul_ps(dyT, vy)));
    for (int k = 0; k < 4; ++k) c[k].a0 = _mm256_set1_ps(startC[k]);
    for (int k = 0; k < 4; ++k) t[k >> 1][k & 1].a0 = _mm256_set1_ps(startT[k]);
    __m256 i8 = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    for (int32_t i = 0; i < row.count; i += 8, i8 = _mm256_add_ps(i8, step8)) {
      const int32_t o = row.first + i;
      const __m256 w = flat ? flatW
                            : _mm256_div_ps(_mm256_set1_ps(1.0f),
                                            _mm256_max_ps(At8(q, i8), _mm256_set1_ps(1e-30f)));
      const __m256i argb =
          flatColor ? flatArgb
                    : PackArgb8(_mm256_mul_ps(At8(c[0], i8), w), _mm256_mul_ps(At8(c[1], i8), w),
                                _mm256_mul_ps(At8(c[2], i8), w), _mm256_mul_ps(At8(c[3], i8), w));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.diffuse + o), argb);
      __m256 uu[kTexSetCount] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
      __m256 vv[kTexSetCount] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
      for (int s = 0; s < kTexSetCount; ++s) {
        if ((SET_MASK >> s) & 1u) {
          uu[s] = _mm256_mul_ps(At8(t[s][0], i8), w);
          vv[s] = _mm256_mul_ps(At8(t[s][1], i8), w);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.u[s] + o), Fraction24x8(uu[s]));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.v[s] + o), Fraction24x8(vv[s]));
        }
      }
      for (int j = 0; j < (uniform ? 0 : LODS); ++j) {
        const LodJob& job = ctx.lodJobs[j];
        const __m256 rho2 = FootprintSquared8(p, job, uu[job.texSet], vv[job.texSet], w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.lod[job.slot] + o), LodLanes8(rho2));
      }
    }
  }
  return true;
}
#undef WIDE

template <uint32_t SET_MASK>
PixelPass ForLodsWide(int32_t lods) {
  switch (lods) {
    case 0:
      return &InterpolateWide<SET_MASK, 0>;
    case 1:
      return &InterpolateWide<SET_MASK, 1>;
    default:
      return &InterpolateWide<SET_MASK, 2>;
  }
}
#endif  // GRAVELUX_WIDE_LANES

template <uint32_t SET_MASK>
PixelPass ForLods(int32_t lods) {
#if defined(GRAVELUX_WIDE_LANES)
  if (WideLanes()) return ForLodsWide<SET_MASK>(lods);
#endif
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

void UpdateTriangleLod(PixelContext& ctx) {
  const TrianglePlanes& p = ctx.planes;
  bool all = ctx.nearestMip;
  for (int32_t j = 0; j < ctx.lodJobCount; ++j) {
    const LodJob& job = ctx.lodJobs[j];
    int32_t level[3];
    bool magnified[3];
    int32_t lods[3];
    CornerLods(p, job, lods);
    for (int c = 0; c < 3; ++c) {
      const int32_t lod = lods[c];
      magnified[c] = lod <= 0;
      level[c] = lod <= 0 ? 0 : (lod + 128) >> 8;
    }
    const bool same = ctx.nearestMip && level[0] == level[1] && level[1] == level[2] &&
                      magnified[0] == magnified[1] && magnified[1] == magnified[2];
    ctx.uniformLevel[job.slot] = same ? level[0] : -1;
    ctx.uniformMagnified[job.slot] = magnified[0];
    all = all && same;
  }
  ctx.lodUniform = all;
}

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
