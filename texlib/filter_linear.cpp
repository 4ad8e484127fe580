// Bilinear and trilinear resampling for any ratio of sizes. The per-axis tap tables
// hold all position arithmetic; the loops only read rows and blend, keeping at most
// two source rows (pairs of rows in 3D) and reading a row again only when the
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

// A source-row slot: the same source row of one slice (2D) or of two slices (3D),
// and which row it holds.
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

// The horizontal blend of one source row at one destination column.
inline Color4 Blend(const Color4* row, const LinearTap& tx) {
  return AddColor(ScaleColor(row[tx.index0], tx.weight0), ScaleColor(row[tx.index1], tx.weight1));
}

// The vertical blend of two horizontally blended rows.
inline Color4 Blend(const Color4& upper, const Color4& lower, const LinearTap& ty) {
  return AddColor(ScaleColor(upper, ty.weight0), ScaleColor(lower, ty.weight1));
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
  const auto rowA = NewRow(source.width);
  const auto rowB = NewRow(source.width);
  if (!xTaps || !yTaps || !out || !rowA || !rowB) return E_OUTOFMEMORY;

  RowSlot a{rowA.get(), nullptr, kEmptySlot};
  RowSlot b{rowB.get(), nullptr, kEmptySlot};
  const auto read = [&source](int32_t row, RowSlot& slot) {
    source.ReadRow(static_cast<uint32_t>(row), 0, slot.first);
  };
  const LinearTap* const columns = xTaps.get();
  for (uint32_t y = 0; y < dest.height; ++y) {
    const LinearTap& ty = yTaps[y];
    FillSlots(a, b, ty.index0, ty.index1, read);
    const Color4* const upper = a.first;
    const Color4* const lower = b.first;
    Color4* const pixels = out.get();
    for (uint32_t x = 0; x < dest.width; ++x) {
      const LinearTap& tx = columns[x];
      pixels[x] = Blend(Blend(upper, tx), Blend(lower, tx), ty);
    }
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
  std::unique_ptr<Color4[]> rows[4];
  for (auto& row : rows) row = NewRow(source.width);
  if (!xTaps || !yTaps || !zTaps || !out || !rows[0] || !rows[1] || !rows[2] || !rows[3]) {
    return E_OUTOFMEMORY;
  }

  const LinearTap* const columns = xTaps.get();
  for (uint32_t z = 0; z < dest.depth; ++z) {
    const LinearTap& tz = zTaps[z];
    // Each slot holds one source row in both source slices of this destination slice.
    RowSlot a{rows[0].get(), rows[1].get(), kEmptySlot};
    RowSlot b{rows[2].get(), rows[3].get(), kEmptySlot};
    const auto read = [&source, &tz](int32_t row, RowSlot& slot) {
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index0), slot.first);
      source.ReadRow(static_cast<uint32_t>(row), static_cast<uint32_t>(tz.index1), slot.second);
    };
    for (uint32_t y = 0; y < dest.height; ++y) {
      const LinearTap& ty = yTaps[y];
      FillSlots(a, b, ty.index0, ty.index1, read);
      Color4* const pixels = out.get();
      for (uint32_t x = 0; x < dest.width; ++x) {
        const LinearTap& tx = columns[x];
        const Color4 front = Blend(Blend(a.first, tx), Blend(b.first, tx), ty);
        const Color4 back = Blend(Blend(a.second, tx), Blend(b.second, tx), ty);
        pixels[x] = Blend(front, back, tz);
      }
      dest.WriteRow(y, z, pixels);
    }
  }
  return 0;
}
