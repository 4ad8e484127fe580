// Vectors of W lanes for the fits that run at the width the processor offers (4
// everywhere, 8 where it has 256-bit lanes): the same operations in every lane, so
// every width gives the same results.
#pragma once

#include <cstdint>

namespace dxt {

template <int W>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * W)));
  typedef int32_t I __attribute__((vector_size(4 * W)));
  typedef uint32_t U __attribute__((vector_size(4 * W)));
  typedef uint8_t C __attribute__((vector_size(W)));
  // The same lanes at any address: one unaligned load.
  typedef float FAnywhere __attribute__((vector_size(4 * W), aligned(4)));
};

}  // namespace dxt

// Pieces of the wide functions are inlined into each width's own function, which is
// compiled for that width's instructions.
#define DXT_ALWAYS_INLINE inline __attribute__((always_inline))

namespace dxt {

// Whether the fits take their 8-lane forms: where the processor runs them, unless a
// test has turned them off to compare the widths.
bool EightLanes();

// Turns the 8-lane forms off (false) or back on where the processor runs them; returns
// EightLanes(). The widths give the same bytes, so this only changes the speed.
bool UseEightLanes(bool on);

typedef int32_t DxtI4 __attribute__((vector_size(16)));
typedef int64_t DxtL2 __attribute__((vector_size(16)));
typedef uint8_t DxtB16 __attribute__((vector_size(16)));
typedef uint8_t DxtB32 __attribute__((vector_size(32)));

// W floats from p, read as one vector (a copy through memory may be split in halves
// that the vector load can not take over from the stores).
template <int W>
DXT_ALWAYS_INLINE void LoadLanes(const float* p, typename Lanes<W>::F& out) {
  out = *reinterpret_cast<const typename Lanes<W>::FAnywhere*>(p);
}

// Whether any lane of a comparison's mask is set, by halving the vector rather than
// taking it apart lane by lane.
template <int W>
DXT_ALWAYS_INLINE bool AnyLane(const typename Lanes<W>::I& mask) {
  DxtI4 half;
  if constexpr (W == 8) {
    half = __builtin_shufflevector(mask, mask, 0, 1, 2, 3) |
           __builtin_shufflevector(mask, mask, 4, 5, 6, 7);
  } else {
    static_assert(W == 4, "4 or 8 lanes");
    half = mask;
  }
  const DxtL2 pair = reinterpret_cast<DxtL2>(half);
  return (pair[0] | pair[1]) != 0;
}

// The least lane.
template <int W>
DXT_ALWAYS_INLINE float MinLane(const typename Lanes<W>::F& v) {
  typedef float F4 __attribute__((vector_size(16)));
  F4 m;
  if constexpr (W == 8) {
    const F4 lo = __builtin_shufflevector(v, v, 0, 1, 2, 3),
             hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    m = lo < hi ? lo : hi;
  } else {
    static_assert(W == 4, "4 or 8 lanes");
    m = v;
  }
  const F4 swapped = __builtin_shufflevector(m, m, 2, 3, 0, 1);
  m = m < swapped ? m : swapped;
  const F4 next = __builtin_shufflevector(m, m, 1, 0, 3, 2);
  m = m < next ? m : next;
  return m[0];
}

// The low byte of every lane, in lane order: small integers (indices) packed for
// storing by one byte shuffle rather than lane by lane.
template <int W>
DXT_ALWAYS_INLINE typename Lanes<W>::C LowBytes(const typename Lanes<W>::I& v) {
  if constexpr (W == 8) {
    const DxtB32 b = reinterpret_cast<DxtB32>(v);
    return __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
  } else {
    static_assert(W == 4, "4 or 8 lanes");
    const DxtB16 b = reinterpret_cast<DxtB16>(v);
    return __builtin_shufflevector(b, b, 0, 4, 8, 12);
  }
}

}  // namespace dxt
