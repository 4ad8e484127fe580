/*
 * Computes the 16-bit depth of a batch's pixels from the triangle's depth plane, compares it with
 * the depth buffer and records the outcome as 0 or 1 in the batch's live bytes.
 * SelectDepthTestPass turns the run-time compare into a pointer to a function built for that
 * compare, and DepthTestFor picks its eight-wide or narrower form. Both forms go row by row:
 * SetUpDepthRow finds the addresses, and DepthRowFrom does the four-wide work and the row ends
 * that the eight-wide loop can't take. The depth buffer is only read here; new depths stay in
 * batch.depth, and a test returns false when no pixel survived.
 */
#include "platform/d3dm/pipeline/depth_stage.h"

#include <cstring>

#include "platform/d3dm/pipeline/simd.h"
#include "platform/d3dm/pipeline/wide_lanes.h"
#include "render/d3dm.h"

#if defined(GRAVELUX_WIDE_LANES)
#include <immintrin.h>
#endif

namespace pipeline {
namespace {

// Fills batch.depth from the triangle's depth plane; depth is affine on screen.
inline void ComputeRowDepth(const PixelContext& ctx, const BatchRow& row, uint16_t* out) {
  const TrianglePlanes& p = ctx.planes;
  // The half offsets sample the plane at the pixel's centre. Later pixels use z + dz * i instead
  // of a running sum, so rounding errors don't pile up along the row.
  float z = p.z.At(static_cast<float>(row.x) + 0.5f, static_cast<float>(row.y) + 0.5f, p.originX,
                   p.originY);
  const float dz = p.z.dx;
  for (int32_t i = 0; i < row.count; ++i) {
    out[i] = DepthToUnorm16(z + dz * static_cast<float>(i));
  }
}

template <DepthCompare C>
inline bool Passes(uint32_t value, uint32_t stored) {
  // C is a template constant, so the choice can be made at compile time. Both values are 16-bit
  // depths widened to 32 bits: with 100 against a stored 100, LessEqual, Equal and GreaterEqual
  // pass, while Less does not.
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

#if defined(GRAVELUX_SSE2)
// All-ones lanes where `value` passes against `stored` (32-bit lanes, 0..65535).
template <DepthCompare C>
inline __m128i Passes4(__m128i value, __m128i stored) {
  // SSE2 offers only signed greater-than and equality here, so the other compares swap operands or
  // invert a result with this mask. Signed compares are correct because both sides lie in
  // 0..65535.
  const __m128i ones = _mm_set1_epi32(-1);
  switch (C) {
    case DepthCompare::Never:
      return _mm_setzero_si128();
    case DepthCompare::Less:
      return _mm_cmpgt_epi32(stored, value);
    case DepthCompare::Equal:
      return _mm_cmpeq_epi32(value, stored);
    case DepthCompare::LessEqual:
      // value <= stored is the inverse of value > stored.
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

#if defined(GRAVELUX_SSE2)
// One row's depth values and test from pixel i on, four at a time, then one by one; ORs
// the passing lanes into *alive. The last, partial group reads past the row's end only
// where the buffer row still has room (never past the buffer); its extra lanes count
// for nothing and what they leave in the batch belongs to the next row, written after.
template <DepthCompare C>
__attribute__((always_inline)) inline void DepthRowFrom(int32_t i, float z0, float dz,
                                                        const uint16_t* stored, uint16_t* d,
                                                        uint8_t* live, int32_t count, int32_t room,
                                                        uint32_t* alive) {
  // Pixel indices of the four lanes as floats, starting at i because the eight-wide pass may
  // already have done the row's first pixels.
  __m128 i4 = _mm_add_ps(_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), _mm_set1_ps(static_cast<float>(i)));
  const __m128 step = _mm_set1_ps(dz);
  __m128i any = _mm_setzero_si128();
  // A partial group reaches at most three pixels past count. With count 6 and room 9 the end is 6,
  // so the groups at 0 and 4 cover the row; with room 8 it drops to 4, and pixels 4 and 5 go
  // through the scalar loop.
  const int32_t vectorEnd = count + 3 <= room ? count : count & ~3;
  for (; i < vectorEnd; i += 4, i4 = _mm_add_ps(i4, _mm_set1_ps(4.0f))) {
    const __m128 z = _mm_add_ps(_mm_set1_ps(z0), _mm_mul_ps(step, i4));
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f));
    // The clamp comes before the conversion because a float out of int range would convert to
    // 0x80000000. max returns its second operand for NaN, so NaN becomes 0 as in DepthToUnorm16. A
    // z of 0.5 scales to 32767.5, gains 0.5 and is stored as 32768.
    const __m128i value =
        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
    // Loads exactly four stored depths (8 bytes) and zero-extends them, so that 65535 doesn't turn
    // negative in the signed compares.
    const __m128i old = _mm_unpacklo_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored + i)), _mm_setzero_si128());
    // Lane k counts only while count - i > k: with count 6 and i 4, lanes 0 and 1 remain. Without
    // this mask a pixel beyond the row could set *alive.
    const __m128i inRow = _mm_cmpgt_epi32(_mm_set1_epi32(count - i), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i pass = _mm_and_si128(Passes4<C>(value, old), inRow);
    // Depths are stored for failing pixels too; only the live bytes tell which ones count.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), NarrowU16(value));
    // Signed saturation keeps -1 as -1 through both packs, so each lane mask shrinks to one byte,
    // and the AND turns it into the 0 or 1 that live holds.
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(pass, pass), _mm_setzero_si128());
    const int32_t mask = _mm_cvtsi128_si32(_mm_and_si128(bytes, _mm_set1_epi8(1)));
    std::memcpy(live + i, &mask, 4);
    any = _mm_or_si128(any, pass);
  }
  *alive |= static_cast<uint32_t>(_mm_movemask_epi8(any));
  // Runs only when the vector loop stopped short of count, and uses the same formula from z0 so
  // that pixels don't depend on which loop handled them.
  for (; i < count; ++i) {
    d[i] = DepthToUnorm16(z0 + dz * static_cast<float>(i));
    const uint8_t pass = Passes<C>(d[i], stored[i]) ? 1 : 0;
    live[i] = pass;
    *alive |= pass;
  }
}

// Where a row's depth values start, in the batch and in the depth buffer.
struct DepthRowSetup {
  // Unrounded depth at the centre of the row's first pixel; pixel i adds dz * i to it.
  float z0;
  const uint16_t* stored;
  uint16_t* d;
  uint8_t* live;
  int32_t room;  // pixels from the row's first to the end of its buffer row
};

// depthPitch is in bytes, so the row offset is added to a byte pointer before x is added in 16-bit
// pixels. With pitch 640, x 10 and y 2, the row starts at byte 1280 + 20 = 1300 and room is 320 -
// 10 = 310.
inline DepthRowSetup SetUpDepthRow(const PixelContext& ctx, PixelBatch& b, const BatchRow& row) {
  const TrianglePlanes& p = ctx.planes;
  return {p.z.At(static_cast<float>(row.x) + 0.5f, static_cast<float>(row.y) + 0.5f, p.originX,
                 p.originY),
          reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(ctx.depth) +
                                            static_cast<size_t>(row.y) * ctx.depthPitch) +
              row.x,
          b.depth + row.first, b.live + row.first,
          static_cast<int32_t>(ctx.depthPitch / 2) - row.x};
}
#endif

#if defined(GRAVELUX_WIDE_LANES)
// The four-wide depth test's groups eight at a time, each lane doing the four-wide
// operations; a row's last, partial group too where the buffer row has room for all
// eight, else the four-wide form finishes the row.
template <DepthCompare C>
GRAVELUX_WIDE bool DepthTestWide(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  const float dz = ctx.planes.z.dx;
  const __m256 step = _mm256_set1_ps(dz);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Gathers the passing lanes of all rows, while alive collects those of the four-wide row ends;
  // the two are merged after the last row.
  __m256i passed = _mm256_setzero_si256();
  uint32_t alive = 0;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
    const DepthRowSetup s = SetUpDepthRow(ctx, b, row);
    const int32_t count = row.count;
    // A partial group reaches at most seven pixels past count. With count 13 and room 20, groups
    // at 0 and 8 cover the row; with room 19 the loop ends at 8 and DepthRowFrom takes the last
    // five pixels.
    const int32_t end = count + 7 <= s.room ? count : count & ~7;
    __m256 i8 = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    int32_t i = 0;
    for (; i < end; i += 8, i8 = _mm256_add_ps(i8, _mm256_set1_ps(8.0f))) {
      const __m256 z = _mm256_add_ps(_mm256_set1_ps(s.z0), _mm256_mul_ps(step, i8));
      const __m256 scaled =
          _mm256_add_ps(_mm256_mul_ps(z, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f));
      const __m256i value = _mm256_cvttps_epi32(
          _mm256_min_ps(_mm256_max_ps(scaled, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f)));
      const __m256i old =
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.stored + i)));
      __m256i pass;
      // Must give the same answers as Passes4, since a row's end may go through that form; the
      // default arm is Always.
      switch (C) {
        case DepthCompare::Never:
          pass = _mm256_setzero_si256();
          break;
        case DepthCompare::Less:
          pass = _mm256_cmpgt_epi32(old, value);
          break;
        case DepthCompare::Equal:
          pass = _mm256_cmpeq_epi32(value, old);
          break;
        case DepthCompare::LessEqual:
          pass = _mm256_xor_si256(_mm256_cmpgt_epi32(value, old), _mm256_set1_epi32(-1));
          break;
        case DepthCompare::Greater:
          pass = _mm256_cmpgt_epi32(value, old);
          break;
        case DepthCompare::NotEqual:
          pass = _mm256_xor_si256(_mm256_cmpeq_epi32(value, old), _mm256_set1_epi32(-1));
          break;
        case DepthCompare::GreaterEqual:
          pass = _mm256_xor_si256(_mm256_cmpgt_epi32(old, value), _mm256_set1_epi32(-1));
          break;
        default:
          pass = _mm256_set1_epi32(-1);
          break;
      }
      // Clears the lanes past the row's end before they reach live or passed, so that a batch with
      // no surviving pixel still reports false.
      pass = _mm256_and_si256(pass, _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s.d + i), NarrowU16x8(value));
      const __m128i p16 = NarrowS16x8(pass);
      const __m128i p8 = _mm_and_si128(_mm_packs_epi16(p16, p16), _mm_set1_epi8(1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(s.live + i), p8);
      passed = _mm256_or_si256(passed, pass);
    }
    if (i < count) DepthRowFrom<C>(i, s.z0, dz, s.stored, s.d, s.live, count, s.room, &alive);
  }
  alive |= static_cast<uint32_t>(_mm256_movemask_epi8(passed));
  return alive != 0;
}
#endif

// Returns false for a batch without rows as well as for one in which every pixel fails.
template <DepthCompare C>
bool DepthTest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t alive = 0;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    const BatchRow& row = b.rows[r];
#if defined(GRAVELUX_SSE2)
    const DepthRowSetup s = SetUpDepthRow(ctx, b, row);
    DepthRowFrom<C>(0, s.z0, ctx.planes.z.dx, s.stored, s.d, s.live, row.count, s.room, &alive);
#else
    uint16_t* d = b.depth + row.first;
    uint8_t* live = b.live + row.first;
    ComputeRowDepth(ctx, row, d);
    const uint16_t* stored =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(ctx.depth) +
                                          static_cast<size_t>(row.y) * ctx.depthPitch) +
        row.x;
    // Writes every live byte, failures included, because the batch may still hold results from
    // earlier use.
    for (int32_t i = 0; i < row.count; ++i) {
      const uint8_t pass = Passes<C>(d[i], stored[i]) ? 1 : 0;
      live[i] = pass;
      alive |= pass;
    }
#endif
  }
  return alive != 0;
}

// The test for one comparison: eight at a time where WideLanes().
template <DepthCompare C>
PixelPass DepthTestFor() {
#if defined(GRAVELUX_WIDE_LANES)
  // Asked when the pass is selected, so the per-batch call carries no check of its own.
  if (WideLanes()) return &DepthTestWide<C>;
#endif
  return &DepthTest<C>;
}

}  // namespace

PixelPass SelectDepthTestPass(DepthCompare compare) {
  switch (compare) {
    case DepthCompare::Never:
      return DepthTestFor<DepthCompare::Never>();
    case DepthCompare::Less:
      return DepthTestFor<DepthCompare::Less>();
    case DepthCompare::Equal:
      return DepthTestFor<DepthCompare::Equal>();
    case DepthCompare::LessEqual:
      return DepthTestFor<DepthCompare::LessEqual>();
    case DepthCompare::Greater:
      return DepthTestFor<DepthCompare::Greater>();
    case DepthCompare::NotEqual:
      return DepthTestFor<DepthCompare::NotEqual>();
    case DepthCompare::GreaterEqual:
      return DepthTestFor<DepthCompare::GreaterEqual>();
    case DepthCompare::Always:
      return DepthTestFor<DepthCompare::Always>();
  }
  // Reached only by a value outside the enumeration, which is treated as LessEqual.
  return DepthTestFor<DepthCompare::LessEqual>();
}

bool DepthComputePass(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    ComputeRowDepth(ctx, b.rows[r], b.depth + b.rows[r].first);
  }
  // live holds one byte per pixel, so a single fill over pixelCount marks all rows at once. Depths
  // are not compared, and the pass returns true even for an empty batch.
  std::memset(b.live, 1, static_cast<size_t>(b.pixelCount));
  return true;
}

// Leaves batch.depth unwritten, so a stage that runs after this pass can't take depths from the
// batch.
bool AllLivePass(PixelContext& ctx) {
  std::memset(ctx.batch->live, 1, static_cast<size_t>(ctx.batch->pixelCount));
  return true;
}

// Maps by named constant instead of casting, so the result doesn't rely on the enumeration and the
// device states sharing numbers.
DepthCompare DepthCompareFromState(uint32_t func, DepthCompare fallback) {
  switch (func) {
    case D3DMCMP_NEVER:
      return DepthCompare::Never;
    case D3DMCMP_LESS:
      return DepthCompare::Less;
    case D3DMCMP_EQUAL:
      return DepthCompare::Equal;
    case D3DMCMP_LESSEQUAL:
      return DepthCompare::LessEqual;
    case D3DMCMP_GREATER:
      return DepthCompare::Greater;
    case D3DMCMP_NOTEQUAL:
      return DepthCompare::NotEqual;
    case D3DMCMP_GREATEREQUAL:
      return DepthCompare::GreaterEqual;
    case D3DMCMP_ALWAYS:
      return DepthCompare::Always;
    default:
      return fallback;
  }
}

}  // namespace pipeline
