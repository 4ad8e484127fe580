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
};

}  // namespace dxt

// Pieces of the wide functions are inlined into each width's own function, which is
// compiled for that width's instructions.
#define DXT_ALWAYS_INLINE inline __attribute__((always_inline))

// Whether the processor runs the 8-lane forms.
inline bool DxtHasEightLanes() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
