#include "platform/d3dm/pipeline/depth_stage.h"

#include <cstring>

#include "platform/d3dm/pipeline/simd.h"

namespace pipeline {
namespace {

// Fills batch.depth from the triangle's depth plane; depth is affine on screen.
inline void ComputeRowDepth(const PixelContext& ctx, const BatchRow& row, uint16_t* out) {
  const TrianglePlanes& p = ctx.planes;
  float z = p.z.At(static_cast<float>(row.x) + 0.5f, static_cast<float>(row.y) + 0.5f, p.originX,
                   p.originY);
  const float dz = p.z.dx;
  for (int32_t i = 0; i < row.count; ++i) {
    out[i] = DepthToUnorm16(z + dz * static_cast<float>(i));
  }
}

template <DepthCompare C>
inline bool Passes(uint32_t value, uint32_t stored) {
  switch (C) {
    case DepthCompare::Never:
      return false;
    case DepthCompare::Less:
      return value < stored;
    case DepthCompare::Equal:
      return value == stored;
    case DepthCompare::LessEqual:
      return value <= stored;
    case DepthCompare::Greater:
      return value > stored;
    case DepthCompare::NotEqual:
      return value != stored;
    case DepthCompare::GreaterEqual:
      return value >= stored;
    case DepthCompare::Always:
      return true;
  }
  return false;
}

#if defined(__SSE2__)
// All-ones lanes where `value` passes against `stored` (32-bit lanes, 0..65535).
template <DepthCompare C>
inline __m128i Passes4(__m128i value, __m128i stored) {
  const __m128i ones = _mm_set1_epi32(-1);
  switch (C) {
    case DepthCompare::Never:
      return _mm_setzero_si128();
    case DepthCompare::Less:
      return _mm_cmpgt_epi32(stored, value);
    case DepthCompare::Equal:
      return _mm_cmpeq_epi32(value, stored);
    case DepthCompare::LessEqual:
      return _mm_xor_si128(_mm_cmpgt_epi32(value, stored), ones);
    case DepthCompare::Greater:
      return _mm_cmpgt_epi32(value, stored);
    case DepthCompare::NotEqual:
      return _mm_xor_si128(_mm_cmpeq_epi32(value, stored), ones);
    case DepthCompare::GreaterEqual:
      return _mm_xor_si128(_mm_cmpgt_epi32(stored, value), ones);
    case DepthCompare::Always:
      return ones;
  }
  return ones;
}
#endif

template <DepthCompare C>
bool DepthTest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t alive = 0;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    uint16_t* d = b.depth + row.first;
    uint8_t* live = b.live + row.first;
#if defined(__SSE2__)
    const uint16_t* stored4 =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(ctx.depth) +
                                          static_cast<size_t>(row.y) * ctx.depthPitch) +
        row.x;
    const TrianglePlanes& p = ctx.planes;
    const float z0 = p.z.At(static_cast<float>(row.x) + 0.5f, static_cast<float>(row.y) + 0.5f,
                            p.originX, p.originY);
    const __m128 dz = _mm_set1_ps(p.z.dx);
    __m128 i4 = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    int32_t i = 0;
    __m128i any = _mm_setzero_si128();
    // Groups of four. The last, partial group reads past the row's end only where the
    // buffer row still has room (never past the buffer); its extra lanes count for
    // nothing and what they leave in the batch belongs to the next row, written after.
    const int32_t room = static_cast<int32_t>(ctx.depthPitch / 2) - row.x;
    const int32_t vectorEnd = row.count + 3 <= room ? row.count : row.count & ~3;
    for (; i < vectorEnd; i += 4, i4 = _mm_add_ps(i4, _mm_set1_ps(4.0f))) {
      const __m128 z = _mm_add_ps(_mm_set1_ps(z0), _mm_mul_ps(dz, i4));
      const __m128 scaled = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f));
      const __m128i value =
          _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
      const __m128i stored = _mm_unpacklo_epi16(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored4 + i)), _mm_setzero_si128());
      const __m128i inRow =
          _mm_cmpgt_epi32(_mm_set1_epi32(row.count - i), _mm_setr_epi32(0, 1, 2, 3));
      const __m128i pass = _mm_and_si128(Passes4<C>(value, stored), inRow);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), NarrowU16(value));
      const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(pass, pass), _mm_setzero_si128());
      const int32_t mask = _mm_cvtsi128_si32(_mm_and_si128(bytes, _mm_set1_epi8(1)));
      std::memcpy(live + i, &mask, 4);
      any = _mm_or_si128(any, pass);
    }
    alive |= static_cast<uint32_t>(_mm_movemask_epi8(any));
    for (; i < row.count; ++i) {
      d[i] = DepthToUnorm16(z0 + p.z.dx * static_cast<float>(i));
      const uint8_t pass = Passes<C>(d[i], stored4[i]) ? 1 : 0;
      live[i] = pass;
      alive |= pass;
    }
#else
    ComputeRowDepth(ctx, row, d);
    const uint16_t* stored =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(ctx.depth) +
                                          static_cast<size_t>(row.y) * ctx.depthPitch) +
        row.x;
    for (int32_t i = 0; i < row.count; ++i) {
      const uint8_t pass = Passes<C>(d[i], stored[i]) ? 1 : 0;
      live[i] = pass;
      alive |= pass;
    }
#endif
  }
  return alive != 0;
}

}  // namespace

PixelPass SelectDepthTestPass(DepthCompare compare) {
  switch (compare) {
    case DepthCompare::Never:
      return &DepthTest<DepthCompare::Never>;
    case DepthCompare::Less:
      return &DepthTest<DepthCompare::Less>;
    case DepthCompare::Equal:
      return &DepthTest<DepthCompare::Equal>;
    case DepthCompare::LessEqual:
      return &DepthTest<DepthCompare::LessEqual>;
    case DepthCompare::Greater:
      return &DepthTest<DepthCompare::Greater>;
    case DepthCompare::NotEqual:
      return &DepthTest<DepthCompare::NotEqual>;
    case DepthCompare::GreaterEqual:
      return &DepthTest<DepthCompare::GreaterEqual>;
    case DepthCompare::Always:
      return &DepthTest<DepthCompare::Always>;
  }
  return &DepthTest<DepthCompare::LessEqual>;
}

bool DepthComputePass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    ComputeRowDepth(ctx, b.rows[r], b.depth + b.rows[r].first);
  }
  std::memset(b.live, 1, static_cast<size_t>(b.pixelCount));
  return true;
}

bool AllLivePass(PixelContext& ctx) {
  std::memset(ctx.batch->live, 1, static_cast<size_t>(ctx.batch->pixelCount));
  return true;
}

}  // namespace pipeline
