// Bilinear and trilinear resampling for any ratio of sizes. The per-axis tap tables
// hold all position arithmetic; the loops only read rows and blend. Two row slots
// (pairs of rows in 3D) keep the source rows of the current vertical taps, already
// blended horizontally, so a source row is read and blended again only when the
// vertical taps move past it.
#include <utility>

#include "texlib/color_rows.h"
#include "texlib/converters.h"
#include "texlib/filter_taps.h"

namespace {

bool IsEmpty(const PixelCodec& codec) {
  return codec.width == 0 || codec.height == 0 || codec.depth == 0;
}

// A row slot: one source row of one slice (2D) or of two slices (3D), blended to the
// destination width, and which source row it holds.
struct RowSlot {
  Color4* first;
  Color4* second;
  int64_t row;
};
constexpr int64_t kEmptySlot = -1;

// Makes slot a hold row r0 and slot b row r1, reusing what either already holds.
template <typename ReadPair>
void FillSlots(RowSlot& a, RowSlot& b, int32_t r0, int32_t r1, ReadPair read) {
  if (a.row != r0) {
    if (b.row == r0) {
      std::swap(a, b);
      b.row = kEmptySlot;
    } else {
      read(r0, a);
      a.row = r0;
    }
  }
  if (b.row != r1) {
    read(r1, b);
    b.row = r1;
  }
}

// Blends a source row horizontally: out[x] = row[c0] x wx0 + row[c1] x wx1.
void BlendRow(const Color4* row, const LinearTap* columns, uint32_t width, Color4* out) {
  for (uint32_t x = 0; x < width; ++x) {
    const LinearTap& tx = columns[x];
    out[x] =
        AddColor(ScaleColor(row[tx.index0], tx.weight0), ScaleColor(row[tx.index1], tx.weight1));
  }
}

// The blend of two already blended values with the weights of one tap.
inline Color4 Blend(const Color4& first, const Color4& second, const LinearTap& tap) {
  return AddColor(ScaleColor(first, tap.weight0), ScaleColor(second, tap.weight1));
}

}  // namespace

int32_t FilterLinear2D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if (FilterType(job.filter) != FILTER_LINEAR || source.depth != 1 || dest.depth != 1) {
    return kDeclined;
  }
  if (IsEmpty(dest)) return 0;
  if (IsEmpty(source)) return kDeclined;

  const auto xTaps =
      BuildLinearTaps(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTaps =
      BuildLinearTaps(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  // The output row, the source row and the rows of slots a and b.
  const ColorRows rows({dest.width, source.width, dest.width, dest.width});
  if (!xTaps || !yTaps || !rows.ok()) return E_OUTOFMEMORY;
  Color4* const pixels = rows[0];
  Color4* const sourceRow = rows[1];

  RowSlot a{rows[2], nullptr, kEmptySlot};
  RowSlot b{rows[3], nullptr, kEmptySlot};
  const auto read = [&](int32_t row, RowSlot& slot) {
    source.ReadRow(static_cast<uint32_t>(row), 0, sourceRow);
    BlendRow(sourceRow, xTaps.get(), dest.width, slot.first);
  };
  for (uint32_t y = 0; y < dest.height; ++y) {
    const LinearTap& ty = yTaps[y];
    FillSlots(a, b, ty.index0, ty.index1, read);
    for (uint32_t x = 0; x < dest.width; ++x) pixels[x] = Blend(a.first[x], b.first[x], ty);
    dest.WriteRow(y, 0, pixels);
  }
  return 0;
}

int32_t FilterLinear3D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if (FilterType(job.filter) != FILTER_LINEAR) return kDeclined;
  if (IsEmpty(dest)) return 0;
  if (IsEmpty(source)) return kDeclined;

  const auto xTaps =
      BuildLinearTaps(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTaps =
      BuildLinearTaps(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  const auto zTaps =
      BuildLinearTaps(source.depth, dest.depth, AxisWraps(job.filter, FILTER_MIRROR_W));
  // The output row, the source row and the two rows of slots a and b.
  const ColorRows rows({dest.width, source.width, dest.width, dest.width, dest.width, dest.width});
  if (!xTaps || !yTaps || !zTaps || !rows.ok()) return E_OUTOFMEMORY;
  Color4* const pixels = rows[0];
  Color4* const sourceRow = rows[1];

  for (uint32_t z = 0; z < dest.depth; ++z) {
    const LinearTap& tz = zTaps[z];
    // Each slot holds one source row in both source slices of this destination slice.
    RowSlot a{rows[2], rows[3], kEmptySlot};
    RowSlot b{rows[4], rows[5], kEmptySlot};
    const auto read = [&](int32_t row, RowSlot& slot) {
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index0), sourceRow);
      BlendRow(sourceRow, xTaps.get(), dest.width, slot.first);
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index1), sourceRow);
      BlendRow(sourceRow, xTaps.get(), dest.width, slot.second);
    };
    for (uint32_t y = 0; y < dest.height; ++y) {
      const LinearTap& ty = yTaps[y];
      FillSlots(a, b, ty.index0, ty.index1, read);
      for (uint32_t x = 0; x < dest.width; ++x) {
        const Color4 front = Blend(a.first[x], b.first[x], ty);
        const Color4 back = Blend(a.second[x], b.second[x], ty);
        pixels[x] = Blend(front, back, tz);
      }
      dest.WriteRow(y, z, pixels);
    }
  }
  return 0;
}
