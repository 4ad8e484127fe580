#include "texlib/filter_taps.h"

#include <cmath>
#include <cstddef>
#include <new>

std::unique_ptr<LinearTap[]> BuildLinearTaps(uint32_t sourceSize, uint32_t destSize, bool wrap) {
  // An empty side has no neighbours to name and its size would be a divisor.
  if (sourceSize == 0 || destSize == 0 || sourceSize > INT32_MAX) return nullptr;
  std::unique_ptr<LinearTap[]> taps(new (std::nothrow) LinearTap[destSize]);
  if (!taps) return nullptr;

  const float scale = static_cast<float>(sourceSize) / static_cast<float>(destSize);
  const int64_t last = static_cast<int64_t>(sourceSize) - 1;
  for (uint32_t i = 0; i < destSize; ++i) {
    // Destination pixel i sits on the left edge of the source span it covers, so a
    // 2:1 reduction blends source pixels 2i - 1 and 2i.
    const float product = static_cast<float>(i) * scale;
    const float x = product - 0.5f;
    const float f = std::floor(x);
    int64_t e = static_cast<int64_t>(f);  // never below -1
    if (e > last) e = last;               // only sizes beyond float precision get here
    LinearTap& tap = taps[i];
    tap.index0 = static_cast<int32_t>(e >= 0 ? e : (wrap ? last : 0));
    tap.index1 = static_cast<int32_t>(e + 1 <= last ? e + 1 : (wrap ? 0 : last));
    tap.weight0 = 1.0f - (x - f);
    tap.weight1 = 1.0f - tap.weight0;
  }
  return taps;
}

namespace {

// Appends taps to a tent block whose size was fixed up front; refuses to run past it.
class TentWriter {
 public:
  TentWriter(uint32_t* words, size_t capacity) : words_(words), capacity_(capacity) {}

  bool OpenEntry() {
    if (pos_ + 1 > capacity_) return false;
    entry_ = pos_++;
    return true;
  }
  bool Append(int32_t index, float weight) {
    if (pos_ + 2 > capacity_) return false;
    const TentTap tap{index, weight};
    std::memcpy(words_ + pos_, &tap, sizeof tap);
    pos_ += 2;
    return true;
  }
  void CloseEntry() { words_[entry_] = static_cast<uint32_t>((pos_ - entry_) * 4); }
  void CloseTable() { words_[0] = static_cast<uint32_t>(pos_ * 4); }

 private:
  uint32_t* words_;
  size_t capacity_;
  size_t pos_ = 1;  // word 0 is the total
  size_t entry_ = 0;
};

}  // namespace

std::unique_ptr<uint32_t[]> BuildTentTable(uint32_t sourceSize, uint32_t destSize, bool wrap) {
  if (sourceSize == 0 || destSize == 0) return nullptr;
  const float c = static_cast<float>(destSize) / static_cast<float>(sourceSize);
  const float half = 0.5f / c;
  const float extra = wrap ? 1.0f : 0.0f;

  // The worst case, sized once: a tent covers about 2c destination cells, plus one
  // more on each side when it wraps round. Offsets are signed 32-bit byte counts.
  uint64_t bytes = 16;
  for (uint32_t i = 0; i < sourceSize; ++i) {
    const float start = (static_cast<float>(i) - 0.5f) * c;
    const float width = (start + c) - start;
    bytes += 12 + 16 * static_cast<uint64_t>(std::floor(width + 1.0f + extra));
    if (bytes > INT32_MAX) return nullptr;
  }
  const size_t capacity = static_cast<size_t>(bytes / 4);
  std::unique_ptr<uint32_t[]> block(new (std::nothrow) uint32_t[capacity]);
  if (!block) return nullptr;

  const float epsilon = TentEpsilon();
  const float destLimit = static_cast<float>(destSize);
  const float sourceLimit = static_cast<float>(sourceSize);
  const int64_t dest = destSize;
  TentWriter out(block.get(), capacity);

  // The running tap carries across entries: cells that map to the same destination
  // index merge into one tap, also where one source pixel's tent meets the next.
  int64_t cur = 0;
  float acc = 0.0f;
  for (uint32_t i = 0; i < sourceSize; ++i) {
    if (!out.OpenEntry()) return nullptr;
    // Pass 0 is the rising half of the tent, pass 1 the falling half; the tent is
    // centred on the source pixel's centre (i + 0.5)c with half-width c.
    for (int l = 0; l < 2; ++l) {
      const float o = (static_cast<float>(l) + static_cast<float>(i)) - 0.5f;
      float r = o * c;
      float t = r + c;
      if (!wrap) {
        if (r < 0.0f) r = 0.0f;
        if (t > destLimit) t = destLimit;
      }
      int64_t m = static_cast<int64_t>(std::floor(r));
      float u = static_cast<float>(m);
      while (u < t) {
        const float nu = u + 1.0f;
        int64_t idx = m < 0 ? m + dest : (m < dest ? m : m - dest);
        // One period of wrap always suffices; the clamp only guards float rounding.
        if (idx < 0) idx = 0;
        if (idx >= dest) idx = dest - 1;
        if (idx != cur) {
          if (acc > epsilon && !out.Append(static_cast<int32_t>(cur), acc)) return nullptr;
          acc = 0.0f;
          cur = idx;
        }
        // The part of destination cell [m, m + 1) inside this pass, and the tent's
        // height at its middle.
        const float a = u < r ? r : u;
        const float b = nu > t ? t : nu;
        float v = (a + b) * half - o;
        if (!wrap) {
          // Cut at the edges: the outer halves of the first and last source pixels
          // keep full weight instead of running off the image.
          if (o < 0.0f) {
            v = 1.0f;
          } else if (o + 1.0f >= sourceLimit) {
            v = 0.0f;
          }
        }
        if (l == 1) v = 1.0f - v;
        acc = (b - a) * v + acc;
        ++m;
        u = static_cast<float>(m);
      }
    }
    if (acc > epsilon && !out.Append(static_cast<int32_t>(cur), acc)) return nullptr;
    acc = 0.0f;
    out.CloseEntry();
  }
  out.CloseTable();
  return block;
}
