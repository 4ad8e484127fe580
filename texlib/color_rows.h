// The colour rows of one conversion, taken from the heap in one allocation and given
// back on every path when the holder goes. The filters ask for all their rows at once,
// so an out-of-memory is one test and there is nothing to free by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

#include "codecs/pixel_codec.h"

class ColorRows {
 public:
  static constexpr size_t kMaxRows = 8;

  // Rows of the given widths, back to back, cleared to transparent black. At most
  // kMaxRows rows; more leave the holder empty.
  explicit ColorRows(std::initializer_list<uint32_t> widths) {
    if (widths.size() > kMaxRows) return;
    size_t total = 0;
    for (uint32_t width : widths) total += width;
    block_.reset(new (std::nothrow) Color4[total == 0 ? 1 : total]());
    if (block_ == nullptr) return;
    size_t offset = 0;
    size_t i = 0;
    for (uint32_t width : widths) {
      rows_[i++] = block_.get() + offset;
      offset += width;
    }
  }

  // False when the block could not be allocated; then no row may be used.
  bool ok() const { return block_ != nullptr; }

  Color4* operator[](size_t i) const { return rows_[i]; }

 private:
  std::unique_ptr<Color4[]> block_;
  Color4* rows_[kMaxRows] = {};
};
