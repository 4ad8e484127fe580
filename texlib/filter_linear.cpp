// Bilinear and trilinear resampling for any ratio of sizes. The per-axis tap tables
// hold all position arithmetic; the loops only read rows and blend. Two row slots
// (pairs of rows in 3D) keep the source rows of the current vertical taps, already
// blended horizontally, so a source row is read and blended again only when the
// vertical taps move past it.
#include <memory>
#include <new>
#include <utility>

#include "texlib/converters.h"
#include "texlib/filter_taps.h"

namespace {

bool IsEmpty(const PixelCodec& codec) {
  return codec.width == 0 || codec.height == 0 || codec.depth == 0;
}

std::unique_ptr<Color4[]> NewRow(uint32_t width) {
  return std::unique_ptr<Color4[]>(new (std::nothrow) Color4[width]);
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
  if ((job.filter & 0xFF) != FILTER_LINEAR || source.depth != 1 || dest.depth != 1) return E_FAIL;
  if (IsEmpty(dest)) return 0;
  if (IsEmpty(source)) return E_FAIL;

  const auto xTaps =
      BuildLinearTaps(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTaps =
      BuildLinearTaps(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  const auto out = NewRow(dest.width);
  const auto sourceRow = NewRow(source.width);
  const auto rowA = NewRow(dest.width);
  const auto rowB = NewRow(dest.width);
  if (!xTaps || !yTaps || !out || !sourceRow || !rowA || !rowB) return E_OUTOFMEMORY;

  RowSlot a{rowA.get(), nullptr, kEmptySlot};
  RowSlot b{rowB.get(), nullptr, kEmptySlot};
  const auto read = [&](int32_t row, RowSlot& slot) {
    source.ReadRow(static_cast<uint32_t>(row), 0, sourceRow.get());
    BlendRow(sourceRow.get(), xTaps.get(), dest.width, slot.first);
  };
  for (uint32_t y = 0; y < dest.height; ++y) {
    const LinearTap& ty = yTaps[y];
    FillSlots(a, b, ty.index0, ty.index1, read);
    Color4* const pixels = out.get();
    for (uint32_t x = 0; x < dest.width; ++x) pixels[x] = Blend(a.first[x], b.first[x], ty);
    dest.WriteRow(y, 0, pixels);
  }
  return 0;
}

int32_t FilterLinear3D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if ((job.filter & 0xFF) != FILTER_LINEAR) return E_FAIL;
  if (IsEmpty(dest)) return 0;
  if (IsEmpty(source)) return E_FAIL;

  const auto xTaps =
      BuildLinearTaps(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTaps =
      BuildLinearTaps(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  const auto zTaps =
      BuildLinearTaps(source.depth, dest.depth, AxisWraps(job.filter, FILTER_MIRROR_W));
  const auto out = NewRow(dest.width);
  const auto sourceRow = NewRow(source.width);
  std::unique_ptr<Color4[]> rows[4];
  for (auto& row : rows) row = NewRow(dest.width);
  if (!xTaps || !yTaps || !zTaps || !out || !sourceRow || !rows[0] || !rows[1] || !rows[2] ||
      !rows[3]) {
    return E_OUTOFMEMORY;
  }

  for (uint32_t z = 0; z < dest.depth; ++z) {
    const LinearTap& tz = zTaps[z];
    // Each slot holds one source row in both source slices of this destination slice.
    RowSlot a{rows[0].get(), rows[1].get(), kEmptySlot};
    RowSlot b{rows[2].get(), rows[3].get(), kEmptySlot};
    const auto read = [&](int32_t row, RowSlot& slot) {
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index0), sourceRow.get());
      BlendRow(sourceRow.get(), xTaps.get(), dest.width, slot.first);
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index1), sourceRow.get());
      BlendRow(sourceRow.get(), xTaps.get(), dest.width, slot.second);
    };
    for (uint32_t y = 0; y < dest.height; ++y) {
      const LinearTap& ty = yTaps[y];
      FillSlots(a, b, ty.index0, ty.index1, read);
      Color4* const pixels = out.get();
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
