// Separable tent resampling: every source pixel spreads its colour over the destination
// pixels under its tent, with the weights of the per-axis tent tables. Destination rows
// (whole slices in 3D) accumulate in pending nodes and are written as soon as their
// vertical (depth) weights complete, so only the rows in flight are held. Within a
// source row the horizontal sums are gathered per destination column, in exactly the
// order in which scattering would add them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "texlib/color_rows.h"
#include "texlib/converters.h"
#include "texlib/filter_taps.h"

namespace {

bool IsEmpty(const PixelCodec& codec) {
  return codec.width == 0 || codec.height == 0 || codec.depth == 0;
}

struct PendingRow {
  Color4* pixels;  // owning: one destination row (2D) or one destination slice (3D)
  float weight;    // vertical (depth) weight received so far
  PendingRow* next;
};

// The destination rows or slices in flight, by destination index, with a free list of
// emptied nodes that are reused before new ones are allocated. Owns every node.
class PendingMap {
 public:
  PendingMap(uint32_t count, size_t pixelCount)
      : map_(new (std::nothrow) PendingRow*[count]()), count_(count), pixelCount_(pixelCount) {}

  ~PendingMap() {
    if (map_) {
      for (uint32_t i = 0; i < count_; ++i) Free(map_[i]);
    }
    while (free_ != nullptr) {
      PendingRow* node = free_;
      free_ = node->next;
      Free(node);
    }
  }

  PendingMap(const PendingMap&) = delete;
  PendingMap& operator=(const PendingMap&) = delete;

  bool ok() const { return map_ != nullptr; }
  PendingRow* operator[](int32_t index) const { return map_[index]; }

  // Gives index a cleared node unless it has one; false when memory runs out.
  bool Open(int32_t index) {
    if (map_[index] != nullptr) return true;
    PendingRow* node = free_;
    if (node != nullptr) {
      free_ = node->next;
    } else {
      node = new (std::nothrow) PendingRow{nullptr, 0.0f, nullptr};
      if (node == nullptr) return false;
      node->pixels = new (std::nothrow) Color4[pixelCount_];
      if (node->pixels == nullptr) {
        delete node;
        return false;
      }
    }
    std::fill(node->pixels, node->pixels + pixelCount_, Color4{0.0f, 0.0f, 0.0f, 0.0f});
    node->weight = 0.0f;
    node->next = nullptr;
    map_[index] = node;
    return true;
  }

  // Takes index out of flight; its node goes onto the free list.
  void Retire(int32_t index) {
    PendingRow* node = map_[index];
    map_[index] = nullptr;
    node->next = free_;
    free_ = node;
  }

 private:
  static void Free(PendingRow* node) {
    if (node == nullptr) return;
    delete[] node->pixels;
    delete node;
  }

  std::unique_ptr<PendingRow*[]> map_;
  uint32_t count_;
  size_t pixelCount_;
  PendingRow* free_ = nullptr;
};

// One (destination pixels, weight) pair that a source row feeds: a pending row with
// its vertical weight (2D), or a row of a pending slice with the product of its
// vertical and depth weights (3D).
struct RowTarget {
  Color4* pixels;
  float weight;
};

uint32_t MaxTaps(const uint32_t* table, uint32_t entries) {
  TentCursor cursor(table);
  uint32_t most = 0;
  for (uint32_t i = 0; i < entries; ++i) most = std::max(most, cursor.Next().count);
  return most;
}

// Scatters one source row into its targets, source pixel by source pixel, each pixel
// over every target and then every horizontal tap. This is the order in which every
// destination pixel receives its contributions.
void ScatterRow(const Color4* row, uint32_t width, TentCursor& columns, const RowTarget* targets,
                uint32_t targetCount) {
  columns.Rewind();
  for (uint32_t i = 0; i < width; ++i) {
    const TentEntry taps = columns.Next();
    const Color4 s = row[i];
    for (uint32_t p = 0; p < targetCount; ++p) {
      Color4* const acc = targets[p].pixels;
      const float wy = targets[p].weight;
      for (uint32_t q = 0; q < taps.count; ++q) {
        const TentTap tx = taps[q];
        const float w = wy * tx.weight;
        acc[tx.index] = AddColor(ScaleColor(s, w), acc[tx.index]);
      }
    }
  }
}

// One source pixel feeding a destination column, with its horizontal weight.
struct ColumnFeed {
  uint32_t source;
  float weight;
};

// The horizontal tent table turned round: for each destination column the source
// pixels that feed it, in the order of the scatter (source index, then table order).
// Summing a column's feeds in a register gives the scatter's sums bit for bit without
// a store and reload per contribution. Every column holds the same number of feeds so
// the inner loop has a fixed length; short columns are padded with weight-0 feeds,
// which add +0 or -0 to a sum that starts at +0 and so never change it (for the finite
// colours that codecs read).
class ColumnGather {
 public:
  bool Build(const uint32_t* table, uint32_t sourceWidth, uint32_t destWidth) {
    const std::unique_ptr<uint32_t[]> count(new (std::nothrow) uint32_t[destWidth]());
    if (!count) return false;
    TentCursor cursor(table);
    for (uint32_t i = 0; i < sourceWidth; ++i) {
      const TentEntry taps = cursor.Next();
      for (uint32_t q = 0; q < taps.count; ++q) ++count[taps[q].index];
    }
    stride_ = std::max(1u, *std::max_element(count.get(), count.get() + destWidth));
    feeds_.reset(new (std::nothrow) ColumnFeed[size_t{destWidth} * stride_]);
    if (!feeds_) return false;
    std::fill(count.get(), count.get() + destWidth, 0u);
    cursor.Rewind();
    for (uint32_t i = 0; i < sourceWidth; ++i) {
      const TentEntry taps = cursor.Next();
      for (uint32_t q = 0; q < taps.count; ++q) {
        const TentTap tap = taps[q];
        feeds_[size_t{static_cast<uint32_t>(tap.index)} * stride_ + count[tap.index]++] =
            ColumnFeed{i, tap.weight};
      }
    }
    for (uint32_t x = 0; x < destWidth; ++x) {
      ColumnFeed* const column = &feeds_[size_t{x} * stride_];
      const uint32_t source = count[x] > 0 ? column[count[x] - 1].source : 0;
      for (uint32_t f = count[x]; f < stride_; ++f) column[f] = ColumnFeed{source, 0.0f};
    }
    destWidth_ = destWidth;
    return true;
  }

  // Adds one source row into distinct targets: the same sums as ScatterRow when no
  // two targets share pixels.
  void GatherRow(const Color4* row, const RowTarget* targets, uint32_t targetCount) const {
    switch (stride_) {
      case 1:
        return Gather<1>(row, targets, targetCount);
      case 2:
        return Gather<2>(row, targets, targetCount);
      case 3:
        return Gather<3>(row, targets, targetCount);
      case 4:
        return Gather<4>(row, targets, targetCount);
      case 5:
        return Gather<5>(row, targets, targetCount);
      case 6:
        return Gather<6>(row, targets, targetCount);
      default:
        return Gather<0>(row, targets, targetCount);
    }
  }

 private:
  // kStride 0: the stride of the table, for wide reductions. Four columns run side by
  // side so that their independent sums overlap; each column still adds its feeds in
  // its own order.
  template <uint32_t kStride>
  void Gather(const Color4* row, const RowTarget* targets, uint32_t targetCount) const {
    const uint32_t stride = kStride != 0 ? kStride : stride_;
    for (uint32_t p = 0; p < targetCount; ++p) {
      Color4* const acc = targets[p].pixels;
      const float wy = targets[p].weight;
      const ColumnFeed* column = feeds_.get();
      uint32_t x = 0;
      for (; x + 4 <= destWidth_; x += 4, column += 4 * stride) {
        Color4 s0 = acc[x], s1 = acc[x + 1], s2 = acc[x + 2], s3 = acc[x + 3];
        const ColumnFeed* const c1 = column + stride;
        const ColumnFeed* const c2 = c1 + stride;
        const ColumnFeed* const c3 = c2 + stride;
        for (uint32_t f = 0; f < stride; ++f) {
          s0 = AddColor(ScaleColor(row[column[f].source], wy * column[f].weight), s0);
          s1 = AddColor(ScaleColor(row[c1[f].source], wy * c1[f].weight), s1);
          s2 = AddColor(ScaleColor(row[c2[f].source], wy * c2[f].weight), s2);
          s3 = AddColor(ScaleColor(row[c3[f].source], wy * c3[f].weight), s3);
        }
        acc[x] = s0;
        acc[x + 1] = s1;
        acc[x + 2] = s2;
        acc[x + 3] = s3;
      }
      for (; x < destWidth_; ++x, column += stride) {
        Color4 sum = acc[x];
        for (uint32_t f = 0; f < stride; ++f) {
          sum = AddColor(ScaleColor(row[column[f].source], wy * column[f].weight), sum);
        }
        acc[x] = sum;
      }
    }
  }

  std::unique_ptr<ColumnFeed[]> feeds_;
  uint32_t stride_ = 1;
  uint32_t destWidth_ = 0;
};

// Per source index, whether its entry names a destination index twice (a tent wider
// than the image wrapping onto itself). Such rows feed one target twice per source
// pixel and keep the scatter order.
std::unique_ptr<bool[]> FindRepeats(const uint32_t* table, uint32_t sourceSize, uint32_t destSize) {
  std::unique_ptr<bool[]> repeats(new (std::nothrow) bool[sourceSize]());
  std::unique_ptr<uint32_t[]> seenIn(new (std::nothrow) uint32_t[destSize]);
  if (!repeats || !seenIn) return nullptr;
  std::fill(seenIn.get(), seenIn.get() + destSize, UINT32_MAX);
  TentCursor cursor(table);
  for (uint32_t i = 0; i < sourceSize; ++i) {
    const TentEntry taps = cursor.Next();
    for (uint32_t k = 0; k < taps.count; ++k) {
      const int32_t index = taps[k].index;
      if (seenIn[index] == i) repeats[i] = true;
      seenIn[index] = i;
    }
  }
  return repeats;
}

}  // namespace

int32_t FilterTriangle2D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if (source.depth != 1 || dest.depth != 1) return kDeclined;
  if (IsEmpty(dest)) return 0;

  const auto xTable =
      BuildTentTable(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTable =
      BuildTentTable(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  // No table for an empty source or sizes whose offsets do not fit; the 3D form
  // declines them too.
  if (!xTable || !yTable) return kDeclined;
  PendingMap pending(dest.height, dest.width);
  const ColorRows row({source.width});
  const uint32_t maxRowTaps = MaxTaps(yTable.get(), source.height);
  const std::unique_ptr<RowTarget[]> targets(new (std::nothrow) RowTarget[maxRowTaps + 1]);
  const auto rowRepeats = FindRepeats(yTable.get(), source.height, dest.height);
  ColumnGather gather;
  if (!pending.ok() || !row.ok() || !targets || !rowRepeats ||
      !gather.Build(xTable.get(), source.width, dest.width)) {
    return E_OUTOFMEMORY;
  }

  const float epsilon = TentEpsilon();
  TentCursor rows(yTable.get());
  TentCursor columns(xTable.get());
  for (uint32_t j = 0; j < source.height; ++j) {
    const TentEntry rowTaps = rows.Next();
    for (uint32_t k = 0; k < rowTaps.count; ++k) {
      if (!pending.Open(rowTaps[k].index)) return E_OUTOFMEMORY;
    }
    for (uint32_t k = 0; k < rowTaps.count; ++k) {
      const TentTap ty = rowTaps[k];
      targets[k] = RowTarget{pending[ty.index]->pixels, ty.weight};
    }
    source.ReadRow(j, 0, row[0]);
    if (rowRepeats[j]) {
      ScatterRow(row[0], source.width, columns, targets.get(), rowTaps.count);
    } else {
      gather.GatherRow(row[0], targets.get(), rowTaps.count);
    }

    for (uint32_t k = 0; k < rowTaps.count; ++k) {
      const TentTap ty = rowTaps[k];
      PendingRow* const node = pending[ty.index];
      // A row that appears twice in one entry may already have completed and been
      // written with both contributions at its first appearance.
      if (node == nullptr) continue;
      node->weight = node->weight + ty.weight;
      if (node->weight + epsilon >= 1.0f) {
        dest.WriteRow(static_cast<uint32_t>(ty.index), 0, node->pixels);
        pending.Retire(ty.index);
      }
    }
  }

  // Rows whose weight never completed (rounding) are written with the sums they hold.
  for (uint32_t y = 0; y < dest.height; ++y) {
    const int32_t index = static_cast<int32_t>(y);
    if (pending[index] == nullptr) continue;
    dest.WriteRow(y, 0, pending[index]->pixels);
    pending.Retire(index);
  }
  return 0;
}

int32_t FilterTriangle3D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if (IsEmpty(dest)) return 0;

  const auto xTable =
      BuildTentTable(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTable =
      BuildTentTable(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  const auto zTable =
      BuildTentTable(source.depth, dest.depth, AxisWraps(job.filter, FILTER_MIRROR_W));
  if (!xTable || !yTable || !zTable) return kDeclined;
  const size_t destWidth = dest.width;
  PendingMap pending(dest.depth, destWidth * dest.height);
  const ColorRows row({source.width});
  const size_t maxTargets = static_cast<size_t>(MaxTaps(zTable.get(), source.depth)) *
                            MaxTaps(yTable.get(), source.height);
  const std::unique_ptr<RowTarget[]> targets(new (std::nothrow) RowTarget[maxTargets + 1]);
  const auto rowRepeats = FindRepeats(yTable.get(), source.height, dest.height);
  const auto sliceRepeats = FindRepeats(zTable.get(), source.depth, dest.depth);
  ColumnGather gather;
  if (!pending.ok() || !row.ok() || !targets || !rowRepeats || !sliceRepeats ||
      !gather.Build(xTable.get(), source.width, dest.width)) {
    return E_OUTOFMEMORY;
  }

  const float epsilon = TentEpsilon();
  TentCursor slices(zTable.get());
  TentCursor rows(yTable.get());
  TentCursor columns(xTable.get());
  for (uint32_t k = 0; k < source.depth; ++k) {
    const TentEntry sliceTaps = slices.Next();
    for (uint32_t s = 0; s < sliceTaps.count; ++s) {
      if (!pending.Open(sliceTaps[s].index)) return E_OUTOFMEMORY;
    }
    rows.Rewind();
    for (uint32_t j = 0; j < source.height; ++j) {
      const TentEntry rowTaps = rows.Next();
      // Targets in the order slice tap, then row tap; the weight is wy x wz.
      uint32_t targetCount = 0;
      for (uint32_t s = 0; s < sliceTaps.count; ++s) {
        const TentTap tz = sliceTaps[s];
        Color4* const slice = pending[tz.index]->pixels;
        for (uint32_t r = 0; r < rowTaps.count; ++r) {
          const TentTap ty = rowTaps[r];
          targets[targetCount++] =
              RowTarget{slice + static_cast<size_t>(ty.index) * destWidth, ty.weight * tz.weight};
        }
      }
      source.ReadRow(j, k, row[0]);
      if (sliceRepeats[k] || rowRepeats[j]) {
        ScatterRow(row[0], source.width, columns, targets.get(), targetCount);
      } else {
        gather.GatherRow(row[0], targets.get(), targetCount);
      }
    }

    for (uint32_t s = 0; s < sliceTaps.count; ++s) {
      const TentTap tz = sliceTaps[s];
      PendingRow* const node = pending[tz.index];
      if (node == nullptr) continue;  // completed at an earlier appearance in this entry
      node->weight = node->weight + tz.weight;
      if (node->weight + epsilon >= 1.0f) {
        for (uint32_t y = 0; y < dest.height; ++y) {
          dest.WriteRow(y, static_cast<uint32_t>(tz.index), node->pixels + y * destWidth);
        }
        pending.Retire(tz.index);
      }
    }
  }

  for (uint32_t z = 0; z < dest.depth; ++z) {
    const int32_t index = static_cast<int32_t>(z);
    PendingRow* const node = pending[index];
    if (node == nullptr) continue;
    for (uint32_t y = 0; y < dest.height; ++y) dest.WriteRow(y, z, node->pixels + y * destWidth);
    pending.Retire(index);
  }
  return 0;
}
