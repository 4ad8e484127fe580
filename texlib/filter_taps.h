// Per-axis weight tables of the resampling filters. All position arithmetic (scale,
// floor, fractions, edge handling) happens here once per job, so the filter loops
// only look weights up, read rows and blend.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// An axis wraps (a neighbour beyond one edge is the pixel at the opposite edge) unless
// the filter word sets its mirror bit.
inline bool AxisWraps(uint32_t filter, uint32_t mirrorBit) {
  return (filter & mirrorBit) == 0;
}

// One destination position of a linear axis: its two source neighbours and weights.
struct LinearTap {
  int32_t index0;
  float weight0;
  int32_t index1;
  float weight1;
};

// The linear taps of one axis, one per destination index; null when either size is 0
// or the array can not be allocated. With wrap a neighbour beyond an edge is the pixel
// at the opposite edge, without it the edge pixel itself.
std::unique_ptr<LinearTap[]> BuildLinearTaps(uint32_t sourceSize, uint32_t destSize, bool wrap);

// The tent table of one axis, a block of 32-bit words. Word 0 holds the byte offset of
// the end of the used part; from byte 4 on follow the entries of source index 0, 1, ...
// back to back. An entry is its size in bytes (4 + 8 x taps) followed by its taps, each
// a destination index (signed) and a float weight. Null when either size is 0, the
// block can not be allocated or its offsets would not fit in 31 bits. Without wrap the
// tent is cut at the edges and the edge pixels keep full weight.
std::unique_ptr<uint32_t[]> BuildTentTable(uint32_t sourceSize, uint32_t destSize, bool wrap);

// Weights of 0.00001 or less are dropped from tent tables; a pending destination row
// counts as complete once its weight plus this reaches 1. Kept as its exact bits.
inline float TentEpsilon() {
  const uint32_t bits = 0x3727C5ACu;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct TentTap {
  int32_t index;
  float weight;
};

// One entry of a tent table: the taps of one source index.
struct TentEntry {
  const uint32_t* words;  // first word of the first tap
  uint32_t count;

  TentTap operator[](uint32_t k) const {
    TentTap tap;
    std::memcpy(&tap, words + 2 * k, sizeof tap);
    return tap;
  }
};

// Walks the entries of a tent table in source order.
class TentCursor {
 public:
  explicit TentCursor(const uint32_t* table) : table_(table), next_(table + 1) {}

  void Rewind() { next_ = table_ + 1; }

  // The entry of the next source index. Callers ask for at most sourceSize entries.
  TentEntry Next() {
    const uint32_t bytes = next_[0];
    TentEntry entry{next_ + 1, (bytes - 4) / 8};
    next_ += bytes / 4;
    return entry;
  }

 private:
  const uint32_t* table_;
  const uint32_t* next_;
};
