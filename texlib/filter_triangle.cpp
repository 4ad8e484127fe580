// Separable tent resampling by scattering: every source pixel spreads its colour over
// the destination pixels under its tent, with the weights of the per-axis tent tables.
// Destination rows (whole slices in 3D) accumulate in pending nodes and are written as
// soon as their vertical (depth) weights complete, so only the rows in flight are held.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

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
// over every target and then every horizontal tap.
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

}  // namespace

int32_t FilterTriangle2D(BlitJob& job) {
  PixelCodec& source = *job.source;
  PixelCodec& dest = *job.dest;
  if (source.depth != 1 || dest.depth != 1) return E_FAIL;
  if (IsEmpty(dest)) return 0;

  const auto xTable =
      BuildTentTable(source.width, dest.width, AxisWraps(job.filter, FILTER_MIRROR_U));
  const auto yTable =
      BuildTentTable(source.height, dest.height, AxisWraps(job.filter, FILTER_MIRROR_V));
  if (!xTable || !yTable) return E_FAIL;
  PendingMap pending(dest.height, dest.width);
  const std::unique_ptr<Color4[]> row(new (std::nothrow) Color4[source.width]);
  const uint32_t maxRowTaps = MaxTaps(yTable.get(), source.height);
  const std::unique_ptr<RowTarget[]> targets(new (std::nothrow) RowTarget[maxRowTaps + 1]);
  if (!pending.ok() || !row || !targets) return E_OUTOFMEMORY;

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
    source.ReadRow(j, 0, row.get());
    ScatterRow(row.get(), source.width, columns, targets.get(), rowTaps.count);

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
  if (!xTable || !yTable || !zTable) return E_FAIL;
  const size_t destWidth = dest.width;
  PendingMap pending(dest.depth, destWidth * dest.height);
  const std::unique_ptr<Color4[]> row(new (std::nothrow) Color4[source.width]);
  const size_t maxTargets = static_cast<size_t>(MaxTaps(zTable.get(), source.depth)) *
                            MaxTaps(yTable.get(), source.height);
  const std::unique_ptr<RowTarget[]> targets(new (std::nothrow) RowTarget[maxTargets + 1]);
  if (!pending.ok() || !row || !targets) return E_OUTOFMEMORY;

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
      source.ReadRow(j, k, row.get());
      ScatterRow(row.get(), source.width, columns, targets.get(), targetCount);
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
