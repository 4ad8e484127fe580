// Four lanes of the compiler's portable vector types: the one set the codecs share.
// F4, I4 and U4 hold four floats, signed and unsigned 32-bit integers; Splat, SplatI
// and Select make and pick them; Transpose4x4 turns four rows of four into four
// columns; GRAVELUX_SHUFFLE4 is the two-vector shuffle that gcc before 12 and clang
// spell differently. Every operation runs lane by lane exactly as the one-value code
// does, so a vector path stores the same bytes as its plain half.
//
// GRAVELUX_LANES is 1 where the compiler has these types and the build has not asked
// for the plain paths (GRAVELUX_PLAIN_PATHS, the plain preset): codecs with a plain
// half choose it by this switch.
#pragma once

#include <cstdint>

#if defined(__GNUC__) && !defined(GRAVELUX_PLAIN_PATHS)
#define GRAVELUX_LANES 1
#else
#define GRAVELUX_LANES 0
#endif

#if defined(__GNUC__)

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));

#if defined(__clang__) || __GNUC__ >= 12
#define GRAVELUX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define GRAVELUX_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, I4{i0, i1, i2, i3})
#endif

inline F4 Splat(float v) {
  return F4{v, v, v, v};
}
inline I4 SplatI(int32_t v) {
  return I4{v, v, v, v};
}
// a where the mask lane is all ones, b where it is zero.
inline F4 Select(I4 mask, F4 a, F4 b) {
  return mask ? a : b;
}

// out[j] lane i = in[i] lane j, for any vector of four 32-bit lanes.
template <class V>
inline void Transpose4x4(const V in[4], V out[4]) {
  const V t0 = GRAVELUX_SHUFFLE4(in[0], in[1], 0, 4, 1, 5);
  const V t1 = GRAVELUX_SHUFFLE4(in[0], in[1], 2, 6, 3, 7);
  const V t2 = GRAVELUX_SHUFFLE4(in[2], in[3], 0, 4, 1, 5);
  const V t3 = GRAVELUX_SHUFFLE4(in[2], in[3], 2, 6, 3, 7);
  out[0] = GRAVELUX_SHUFFLE4(t0, t2, 0, 1, 4, 5);
  out[1] = GRAVELUX_SHUFFLE4(t0, t2, 2, 3, 6, 7);
  out[2] = GRAVELUX_SHUFFLE4(t1, t3, 0, 1, 4, 5);
  out[3] = GRAVELUX_SHUFFLE4(t1, t3, 2, 3, 6, 7);
}

#endif  // __GNUC__
