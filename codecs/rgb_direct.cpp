// Direct conversion between the 8-bit-per-channel and the 16-bit RGB formats.
//
// The codecs read a channel as v x (1 / full scale) and write trunc(c x F + d),
// clamped to [0, F], in single precision, with d = j / 32 (j odd for the 4x4 ordered
// dither, 16 for rounding). For an 8-bit source channel b that is floor(b F / 255 +
// j / 32): the exact value is never closer to an integer than 1 / 8160, far more than
// the float error, so the float result is the exact one. In integers,
//   floor((32 b F + 255 j) / 8160) = floor((b F + floor(255 j / 32)) / 255),
// never above F (floor(255 j / 32) is below 255, so the clamp never acts), and
// floor(x / 255) = (y + (y >> 8)) >> 8 = (y * 257) >> 16 with y = x + 1 for x below
// 65535, so 16-bit lanes carry the whole computation: the narrowing direction runs on
// vectors of 16-bit lanes, as wide as the processor has. The widening direction (few
// source values) takes tables built per job from the codecs' own arithmetic. The tests
// hold both to the float path for every byte value and dither position.
#include "codecs/rgb_direct.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "codecs/channel_quantize.h"
#include "codecs/lanes.h"
#include "codecs/rgb_layouts.h"
#include "render/d3dm.h"

#if GRAVELUX_LANES && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#if defined(__GNUC__)
// The vector helpers below are internal and inlined; the ABI of passing 32-byte
// vectors without AVX that gcc and clang warn about never reaches a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using namespace rgb_layout;

// The per-row constants of the narrowing formula: floor(255 j / 32) + 1 for the
// dither entries of pixels x = 0..3 (mod 4) of a row.
struct RowTerms {
  uint16_t c[4];
};

RowTerms TermsOf(const float* entries) {
  RowTerms t{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t j = static_cast<uint32_t>(entries[i] * 32.0f);  // exact: entries are j / 32
    t.c[i] = static_cast<uint16_t>(((255u * j) >> 5) + 1);
  }
  return t;
}

// One slice of a narrowing job: row y at s + y sPitch and d + y dPitch, with the terms
// of row phase y & 3 (the writers take entry x & 3 of row y & 3 of the dither matrix,
// starting z & 3 further along its doubled rows for slice z).
struct Slice {
  const uint8_t* s;
  size_t sPitch;
  uint8_t* d;
  size_t dPitch;
  uint32_t width, height;
  RowTerms terms[4];
};

// One narrowed channel: floor((v F + c - 1) / 255) moved to its place. Works on
// scalars and on vectors of 16-bit lanes alike.
template <class D, class T>
inline T NarrowField(T v, T c) {
  if constexpr (D::kBits == 0) {
    return T{};
  } else {
    constexpr uint16_t kF = static_cast<uint16_t>(D::kMask);
    const T x = v * kF + c;
    return ((x + (x >> 8)) >> 8) << D::kShift;
  }
}

// An 8-bit source channel, or 255 (reads as 1.0) where the source has none.
template <class F>
inline uint32_t SourceByte(uint32_t w) {
  if constexpr (F::kBits == 0) {
    return 255u;
  } else {
    return (w >> F::kShift) & 255u;
  }
}

template <class S, class D>
inline uint32_t NarrowPixel(uint32_t w, uint32_t c) {
  return NarrowField<typename D::Red>(SourceByte<typename S::Red>(w), c) |
         NarrowField<typename D::Green>(SourceByte<typename S::Green>(w), c) |
         NarrowField<typename D::Blue>(SourceByte<typename S::Blue>(w), c) |
         NarrowField<typename D::Alpha>(SourceByte<typename S::Alpha>(w), c);
}

// Pixels x to width - 1 of a row, one at a time.
template <class S, class D>
inline void NarrowTail(const uint8_t* s, uint8_t* d, uint32_t x, uint32_t width,
                       const RowTerms& terms) {
  for (; x < width; ++x, s += S::kBytes, d += 2) {
    const uint32_t w = S::kBytes == 3 ? LoadPixel<3>(s) : LoadPixel<4>(s);
    StorePixel<2>(d, NarrowPixel<S, D>(w, terms.c[x & 3]));
  }
}

#if GRAVELUX_LANES
#define GRAVELUX_ALWAYS_INLINE inline __attribute__((always_inline))
// Sixteen pixels side by side in the compiler's portable vector types.
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint32_t U32x16 __attribute__((vector_size(64)));

// Bytes C, C + 3, ..., C + 45 of 48 consecutive bytes (one channel of 16 R8G8B8
// pixels): two shuffles of the first 32 bytes and the last 16.
template <int C, int... I>
GRAVELUX_ALWAYS_INLINE U8x16 PickEveryThird(U8x16 s0, U8x16 s1, U8x16 s2,
                                            std::integer_sequence<int, I...>) {
  const U8x16 first = __builtin_shufflevector(s0, s1, (3 * I + C < 32 ? 3 * I + C : 0)...);
  return __builtin_shufflevector(first, s2, (3 * I + C < 32 ? I : 3 * I + C - 16)...);
}

typedef uint8_t U8x32 __attribute__((vector_size(32)));

// Sixteen bytes zero-extended to 16-bit lanes, as an interleave with zeros: compilers
// make one widening instruction of it where the plain conversion takes four.
template <int... I>
GRAVELUX_ALWAYS_INLINE U16x16 WidenBytes(U8x16 b, std::integer_sequence<int, I...>) {
  const U8x32 pairs = __builtin_shufflevector(b, U8x16{}, (I % 2 == 0 ? I / 2 : 16 + I / 2)...);
  U16x16 w;
  std::memcpy(&w, &pairs, 32);
  return w;
}

template <class F>
GRAVELUX_ALWAYS_INLINE U16x16 SourceBytes16(const U32x16& w) {
  if constexpr (F::kBits == 0) {
    return U16x16{} + 255;
  } else {
    return __builtin_convertvector((w >> F::kShift) & 255u, U16x16);
  }
}

// The 16 source pixels at p as four channel vectors of 16-bit lanes.
struct Wide16 {
  U16x16 r, g, b, a;
};

template <class S>
GRAVELUX_ALWAYS_INLINE Wide16 LoadWide16(const uint8_t* p) {
  if constexpr (S::kBytes == 3) {
    U8x16 s0, s1, s2;
    std::memcpy(&s0, p, 16);
    std::memcpy(&s1, p + 16, 16);
    std::memcpy(&s2, p + 32, 16);
    const auto lanes = std::make_integer_sequence<int, 16>{};
    const auto bytes = std::make_integer_sequence<int, 32>{};
    // R8G8B8 bytes are blue, green, red.
    return Wide16{WidenBytes(PickEveryThird<2>(s0, s1, s2, lanes), bytes),
                  WidenBytes(PickEveryThird<1>(s0, s1, s2, lanes), bytes),
                  WidenBytes(PickEveryThird<0>(s0, s1, s2, lanes), bytes), U16x16{} + 255};
  } else {
    U32x16 w;
    std::memcpy(&w, p, 64);
    return Wide16{SourceBytes16<typename S::Red>(w), SourceBytes16<typename S::Green>(w),
                  SourceBytes16<typename S::Blue>(w), SourceBytes16<typename S::Alpha>(w)};
  }
}

template <class S, class D>
GRAVELUX_ALWAYS_INLINE void NarrowRowBody(const uint8_t* s, uint8_t* d, uint32_t width,
                                          const RowTerms& terms) {
  uint32_t x = 0;
  U16x16 c;
  for (int i = 0; i < 16; ++i) c[i] = terms.c[i & 3];
  for (; x + 16 <= width; x += 16, s += 16 * S::kBytes, d += 32) {
    const Wide16 v = LoadWide16<S>(s);
    const U16x16 out =
        NarrowField<typename D::Red>(v.r, c) | NarrowField<typename D::Green>(v.g, c) |
        NarrowField<typename D::Blue>(v.b, c) | NarrowField<typename D::Alpha>(v.a, c);
    std::memcpy(d, &out, 32);
  }
  NarrowTail<S, D>(s, d, x, width, terms);
}

template <class S, class D>
GRAVELUX_ALWAYS_INLINE void NarrowSliceBody(const Slice& slice) {
  for (uint32_t y = 0; y < slice.height; ++y) {
    NarrowRowBody<S, D>(slice.s + y * slice.sPitch, slice.d + y * slice.dPitch, slice.width,
                        slice.terms[y & 3]);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define GRAVELUX_NARROW_X86 1
// ---- Narrowing on 256-bit lanes ----
//
// Sixteen pixels a step, one 16-bit lane each. Byte shuffles put the blue and green
// bytes of a pixel side by side as one word, and red (with alpha, for the 32-bit
// sources) as another; a multiply-add of byte pairs then scales one byte of a word by
// its field's full scale and drops the other. With x = v F + c (the row term c holds
// the + 1), the narrowed field is the high half of x * 257, one multiply; a field below
// bit 8 is taken from the high half of x * (257 << shift) under a mask, which puts it
// in place without a shift (the bits below it are the fraction).
//
// R8G8B8: a group is 48 bytes; `lo` holds bytes 0..31 and `hi` bytes 16..47, so the
// 128-bit half that carries pixels 0..7 (bytes 0..23) finds them in the low halves of
// both loads and the half that carries pixels 8..15 (bytes 24..47) in their high
// halves. Two shuffles (one per load) and an OR gather each word. Red alone is taken
// zero-extended and scaled by a shift and a subtraction, which keeps it off the
// multiplier the other fields share.
//
// X8R8G8B8 and A8R8G8B8: a group is two loads of eight pixels. One shuffle per load
// moves, within each 128-bit half, the blue-green words of its four pixels to the low
// 64 bits and the red-alpha words to the high 64; interleaving the two loads' 64-bit
// halves gives the words of pixels 0-3, 8-11, 4-7, 12-15, put in order before the
// store. The terms have period 4, so every quarter of the vector sees the same ones.

// Shuffle indices for the 32 bytes of a vector, 0x80 for a zero byte.
struct GatherMask {
  alignas(32) uint8_t index[32];
};

// R8G8B8: output byte `at` is byte `channel` of pixel at / 2 (byte channel + 1 for the
// high byte when `word`), taken from `lo` (second = false) or, when it is not there,
// from `hi`. 128-bit half h of `lo` holds bytes 16 h to 16 h + 15 of the group, and of
// `hi` the 16 bytes from 16 h + hiOffset (16 on 256-bit lanes, 8 on 128-bit ones).
constexpr GatherMask MaskOf(uint32_t channel, bool word, bool second, uint32_t hiOffset) {
  GatherMask m{};
  for (uint32_t at = 0; at < 32; ++at) {
    const uint32_t half = at / 16, pixel = 8 * half + (at % 16) / 2;
    m.index[at] = 0x80;
    if (at % 2 == 1 && !word) continue;
    const uint32_t byte = 3 * pixel + channel + at % 2;  // in the group
    const uint32_t loFirst = 16 * half, hiFirst = 16 * half + hiOffset;
    const bool inLo = byte >= loFirst && byte < loFirst + 16;
    if (!second && inLo) m.index[at] = static_cast<uint8_t>(byte - loFirst);
    if (second && !inLo && byte >= hiFirst && byte < hiFirst + 16) {
      m.index[at] = static_cast<uint8_t>(byte - hiFirst);
    }
  }
  return m;
}

// 32-bit pixels (bytes blue, green, red, alpha): in each 128-bit half, the words
// blue | green << 8 of its four pixels, then the words red | alpha << 8.
constexpr GatherMask SplitWords() {
  GatherMask m{};
  for (uint32_t at = 0; at < 32; ++at) {
    const uint32_t inHalf = at % 16, pixel = (inHalf % 8) / 2;
    m.index[at] = static_cast<uint8_t>(4 * pixel + (inHalf < 8 ? 0 : 2) + at % 2);
  }
  return m;
}

// R8G8B8 bytes are blue, green, red.
constexpr GatherMask kBlueGreenLo = MaskOf(0, true, false, 16);
constexpr GatherMask kBlueGreenHi = MaskOf(0, true, true, 16);
constexpr GatherMask kRedLo = MaskOf(2, false, false, 16), kRedHi = MaskOf(2, false, true, 16);
constexpr GatherMask kBlueGreenLo128 = MaskOf(0, true, false, 8);
constexpr GatherMask kBlueGreenHi128 = MaskOf(0, true, true, 8);
constexpr GatherMask kRedLo128 = MaskOf(2, false, false, 8);
constexpr GatherMask kRedHi128 = MaskOf(2, false, true, 8);
constexpr GatherMask kSplitWords = SplitWords();

__attribute__((target("avx2"))) inline __m256i LoadMask(const GatherMask& m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m.index));
}

// One narrowed field of x = v F + c (16-bit lanes) in place.
template <class F>
__attribute__((target("avx2"))) inline __m256i PlaceField(__m256i x) {
  if constexpr (F::kShift < 8) {
    const __m256i q =
        _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(257u << F::kShift)));
    if constexpr (F::kShift == 0) return q;  // the quotient is at most F: nothing above it
    return _mm256_and_si256(q, _mm256_set1_epi16(static_cast<short>(F::kMask << F::kShift)));
  } else {
    return _mm256_slli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(257)), F::kShift);
  }
}

// Byte-pair weights that take the low (High = false) or high byte of each word times F.
template <class F, bool High>
__attribute__((target("avx2"))) inline __m256i WeightOf() {
  return _mm256_set1_epi16(static_cast<short>(High ? F::kMask << 8 : F::kMask));
}

// The four 16-bit lanes of a pattern of period 4, repeated: lane k of a group is pixel
// x + k with x a multiple of 16, so its term is c[k & 3].
__attribute__((target("avx2"))) inline __m256i Period4(const uint16_t (&v)[4]) {
  const uint64_t pattern =
      v[0] | uint64_t{v[1]} << 16 | uint64_t{v[2]} << 32 | uint64_t{v[3]} << 48;
  return _mm256_set1_epi64x(static_cast<long long>(pattern));
}

template <class S, class D>
__attribute__((target("avx2"))) void NarrowSliceAvx2(const Slice& slice) {
  static_assert(S::Blue::kShift == 0 && S::Green::kShift == 8 && S::Red::kShift == 16 &&
                    (S::Alpha::kBits == 0 || S::Alpha::kShift == 24),
                "the wide formats keep blue, green, red and alpha in bytes 0 to 3");
  static_assert(D::Red::kBits != 0 && D::Green::kBits != 0 && D::Blue::kBits != 0,
                "the 16-bit formats have all three colour fields");
  constexpr bool kAlphaFromSource = S::Alpha::kBits != 0 && D::Alpha::kBits != 0;
  __m256i terms[4], alphas[4];
  for (int phase = 0; phase < 4; ++phase) {
    terms[phase] = Period4(slice.terms[phase].c);
    // Without a source alpha (it reads as 1.0) the alpha field is the same in every group.
    uint16_t alpha[4];
    for (int i = 0; i < 4; ++i) {
      alpha[i] =
          static_cast<uint16_t>(kAlphaFromSource ? 0u
                                                 : NarrowField<typename D::Alpha>(
                                                       255u, uint32_t{slice.terms[phase].c[i]}));
    }
    alphas[phase] = Period4(alpha);
  }
  const __m256i blueGreenLo = LoadMask(kBlueGreenLo), blueGreenHi = LoadMask(kBlueGreenHi);
  const __m256i redLo = LoadMask(kRedLo), redHi = LoadMask(kRedHi);
  const __m256i split = LoadMask(kSplitWords);
  // Locals: the stores through d could otherwise alias the slice description.
  const uint32_t width = slice.width, height = slice.height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = slice.s + y * slice.sPitch;
    uint8_t* d = slice.d + y * slice.dPitch;
    const __m256i c = terms[y & 3], constantAlpha = alphas[y & 3];
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16, s += 16 * S::kBytes, d += 32) {
      __m256i blueGreen, red;
      if constexpr (S::kBytes == 3) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16));
        blueGreen = _mm256_or_si256(_mm256_shuffle_epi8(lo, blueGreenLo),
                                    _mm256_shuffle_epi8(hi, blueGreenHi));
        const __m256i redBytes =
            _mm256_or_si256(_mm256_shuffle_epi8(lo, redLo), _mm256_shuffle_epi8(hi, redHi));
        // v F as (v << n) - v for F = 2^n - 1.
        red = _mm256_sub_epi16(_mm256_slli_epi16(redBytes, D::Red::kBits), redBytes);
      } else {
        const __m256i first =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), split);
        const __m256i second = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), split);
        blueGreen = _mm256_unpacklo_epi64(first, second);
        const __m256i redAlpha = _mm256_unpackhi_epi64(first, second);
        red = _mm256_maddubs_epi16(redAlpha, WeightOf<typename D::Red, false>());
        if constexpr (kAlphaFromSource) {
          const __m256i alpha = _mm256_add_epi16(
              _mm256_maddubs_epi16(redAlpha, WeightOf<typename D::Alpha, true>()), c);
          (void)constantAlpha;
          red = _mm256_or_si256(PlaceField<typename D::Red>(_mm256_add_epi16(red, c)),
                                PlaceField<typename D::Alpha>(alpha));
        }
      }
      const __m256i blue =
          _mm256_add_epi16(_mm256_maddubs_epi16(blueGreen, WeightOf<typename D::Blue, false>()), c);
      const __m256i green =
          _mm256_add_epi16(_mm256_maddubs_epi16(blueGreen, WeightOf<typename D::Green, true>()), c);
      __m256i redAndAlpha;
      if constexpr (kAlphaFromSource) {
        redAndAlpha = red;  // both fields in place already
      } else {
        redAndAlpha =
            _mm256_or_si256(PlaceField<typename D::Red>(_mm256_add_epi16(red, c)), constantAlpha);
      }
      __m256i out = _mm256_or_si256(
          _mm256_or_si256(PlaceField<typename D::Blue>(blue), PlaceField<typename D::Green>(green)),
          redAndAlpha);
      if constexpr (S::kBytes == 4)
        out = _mm256_permute4x64_epi64(out, 0xD8);  // quarters 0, 2, 1, 3
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    NarrowTail<S, D>(s, d, x, width, slice.terms[y & 3]);
  }
}

// ---- The same on 128-bit lanes (SSSE3), eight pixels a step ----
//
// R8G8B8: `lo` holds bytes 0..15 of the 24 and `hi` bytes 8..23. The 32-bit sources
// need no reordering: one 128-bit half per load already holds four whole pixels.

__attribute__((target("ssse3"))) inline __m128i LoadMask128(const GatherMask& m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m.index));
}

template <class F>
__attribute__((target("ssse3"))) inline __m128i PlaceField128(__m128i x) {
  if constexpr (F::kShift < 8) {
    const __m128i q = _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(257u << F::kShift)));
    if constexpr (F::kShift == 0) return q;
    return _mm_and_si128(q, _mm_set1_epi16(static_cast<short>(F::kMask << F::kShift)));
  } else {
    return _mm_slli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(257)), F::kShift);
  }
}

template <class F, bool High>
__attribute__((target("ssse3"))) inline __m128i WeightOf128() {
  return _mm_set1_epi16(static_cast<short>(High ? F::kMask << 8 : F::kMask));
}

__attribute__((target("ssse3"))) inline __m128i Period4x128(const uint16_t (&v)[4]) {
  const uint64_t pattern =
      v[0] | uint64_t{v[1]} << 16 | uint64_t{v[2]} << 32 | uint64_t{v[3]} << 48;
  return _mm_set1_epi64x(static_cast<long long>(pattern));
}

template <class S, class D>
__attribute__((target("ssse3"))) void NarrowSliceSsse3(const Slice& slice) {
  constexpr bool kAlphaFromSource = S::Alpha::kBits != 0 && D::Alpha::kBits != 0;
  __m128i terms[4], alphas[4];
  for (int phase = 0; phase < 4; ++phase) {
    terms[phase] = Period4x128(slice.terms[phase].c);
    uint16_t alpha[4];
    for (int i = 0; i < 4; ++i) {
      alpha[i] =
          static_cast<uint16_t>(kAlphaFromSource ? 0u
                                                 : NarrowField<typename D::Alpha>(
                                                       255u, uint32_t{slice.terms[phase].c[i]}));
    }
    alphas[phase] = Period4x128(alpha);
  }
  const __m128i blueGreenLo = LoadMask128(kBlueGreenLo128);
  const __m128i blueGreenHi = LoadMask128(kBlueGreenHi128);
  const __m128i redLo = LoadMask128(kRedLo128), redHi = LoadMask128(kRedHi128);
  const __m128i split = LoadMask128(kSplitWords);
  const uint32_t width = slice.width, height = slice.height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = slice.s + y * slice.sPitch;
    uint8_t* d = slice.d + y * slice.dPitch;
    const __m128i c = terms[y & 3], constantAlpha = alphas[y & 3];
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8, s += 8 * S::kBytes, d += 16) {
      __m128i blueGreen, red;
      if constexpr (S::kBytes == 3) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        blueGreen =
            _mm_or_si128(_mm_shuffle_epi8(lo, blueGreenLo), _mm_shuffle_epi8(hi, blueGreenHi));
        const __m128i redBytes =
            _mm_or_si128(_mm_shuffle_epi8(lo, redLo), _mm_shuffle_epi8(hi, redHi));
        red = _mm_sub_epi16(_mm_slli_epi16(redBytes, D::Red::kBits), redBytes);
      } else {
        const __m128i first =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), split);
        const __m128i second =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)), split);
        blueGreen = _mm_unpacklo_epi64(first, second);
        const __m128i redAlpha = _mm_unpackhi_epi64(first, second);
        red = _mm_maddubs_epi16(redAlpha, WeightOf128<typename D::Red, false>());
        if constexpr (kAlphaFromSource) {
          const __m128i alpha =
              _mm_add_epi16(_mm_maddubs_epi16(redAlpha, WeightOf128<typename D::Alpha, true>()), c);
          red = _mm_or_si128(PlaceField128<typename D::Red>(_mm_add_epi16(red, c)),
                             PlaceField128<typename D::Alpha>(alpha));
        }
      }
      const __m128i blue =
          _mm_add_epi16(_mm_maddubs_epi16(blueGreen, WeightOf128<typename D::Blue, false>()), c);
      const __m128i green =
          _mm_add_epi16(_mm_maddubs_epi16(blueGreen, WeightOf128<typename D::Green, true>()), c);
      __m128i redAndAlpha;
      if constexpr (kAlphaFromSource) {
        (void)constantAlpha;
        redAndAlpha = red;
      } else {
        redAndAlpha =
            _mm_or_si128(PlaceField128<typename D::Red>(_mm_add_epi16(red, c)), constantAlpha);
      }
      const __m128i out = _mm_or_si128(_mm_or_si128(PlaceField128<typename D::Blue>(blue),
                                                    PlaceField128<typename D::Green>(green)),
                                       redAndAlpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
    }
    NarrowTail<S, D>(s, d, x, width, slice.terms[y & 3]);
  }
}

// The widest lanes the processor has, at most the ones asked for.
uint32_t g_lanesWanted = 256;

uint32_t LanesTaken() {
  static const uint32_t available = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return 256u;
    return __builtin_cpu_supports("ssse3") ? 128u : 0u;
  }();
  return g_lanesWanted < available ? (g_lanesWanted >= 128 ? 128u : 0u) : available;
}
#endif
#endif

template <class S, class D>
void NarrowSlice(const Slice& slice) {
#if defined(GRAVELUX_NARROW_X86)
  switch (LanesTaken()) {
    case 256:
      NarrowSliceAvx2<S, D>(slice);
      return;
    case 128:
      NarrowSliceSsse3<S, D>(slice);
      return;
    default:
      break;
  }
#endif
#if GRAVELUX_LANES
  NarrowSliceBody<S, D>(slice);
#else
  for (uint32_t y = 0; y < slice.height; ++y) {
    NarrowTail<S, D>(slice.s + y * slice.sPitch, slice.d + y * slice.dPitch, 0, slice.width,
                     slice.terms[y & 3]);
  }
#endif
}

template <class S, class D>
void Narrow(const PixelCodec& src, const PixelCodec& dst) {
  for (uint32_t z = 0; z < dst.depth; ++z) {
    Slice slice{src.bits + static_cast<size_t>(z) * src.slicePitch,
                src.rowPitch,
                dst.bits + static_cast<size_t>(z) * dst.slicePitch,
                dst.rowPitch,
                dst.width,
                dst.height,
                {}};
    for (uint32_t phase = 0; phase < 4; ++phase) {
      slice.terms[phase] = TermsOf(dst.ditherTable + phase * 8 + (z & 3));
    }
    NarrowSlice<S, D>(slice);
  }
}

// ---- Widening: 16-bit source channels to bytes ----

// The codecs' read of a field: v x (1 / full scale); 1.0 for a missing field.
template <class F>
float ReadField(uint32_t v) {
  if constexpr (F::kBits == 0) {
    return 1.0f;
  } else {
    constexpr float kReciprocal = 1.0f / static_cast<float>(F::kMask);
    return static_cast<float>(v) * kReciprocal;
  }
}

template <class F>
uint32_t FieldOf(uint32_t w) {
  return (w >> F::kShift) & F::kMask;
}

// For one dither entry: every value of each source field to its destination bits.
struct WidenTables {
  uint32_t r[64], g[64], b[64], a[64];
};

template <class From, class To>
void FillTable(uint32_t* table, float d) {
  for (uint32_t v = 0; v <= From::kMask; ++v) {
    table[v] = To::kBits == 0
                   ? 0
                   : QuantizeChannel(ReadField<From>(v), static_cast<float>(To::kMask), d)
                         << To::kShift;
  }
}

template <class S, class D>
void Widen(const PixelCodec& src, const PixelCodec& dst) {
  // The 16 entries of the 4x4 matrix: entry (row phase, column) at [4 * row + column];
  // row phase y & 3 of slice z starts (z & 3) further along its doubled row. Where all
  // 16 are the same (rounding, no dither) one set of tables serves every position.
  bool uniform = true;
  for (uint32_t i = 1; i < 16; ++i) {
    uniform = uniform && dst.ditherTable[(i / 4) * 8 + (i % 4)] == dst.ditherTable[0];
  }
  WidenTables tables[16];
  for (uint32_t i = 0; i < (uniform ? 1u : 16u); ++i) {
    const float d = dst.ditherTable[(i / 4) * 8 + (i % 4)];
    FillTable<typename S::Red, typename D::Red>(tables[i].r, d);
    FillTable<typename S::Green, typename D::Green>(tables[i].g, d);
    FillTable<typename S::Blue, typename D::Blue>(tables[i].b, d);
    FillTable<typename S::Alpha, typename D::Alpha>(tables[i].a, d);
  }
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      const uint8_t* s = src.bits + static_cast<size_t>(y) * src.rowPitch +
                         static_cast<size_t>(z) * src.slicePitch;
      uint8_t* d = dst.bits + static_cast<size_t>(y) * dst.rowPitch +
                   static_cast<size_t>(z) * dst.slicePitch;
      const WidenTables* row[4];
      for (uint32_t i = 0; i < 4; ++i) {
        row[i] = &tables[uniform ? 0 : 4 * (y & 3) + ((z & 3) + i) % 4];
      }
      for (uint32_t x = 0; x < dst.width; ++x, s += 2, d += D::kBytes) {
        const uint32_t w = LoadPixel<2>(s);
        const WidenTables& t = *row[x & 3];
        const uint32_t out = t.r[FieldOf<typename S::Red>(w)] | t.g[FieldOf<typename S::Green>(w)] |
                             t.b[FieldOf<typename S::Blue>(w)] | t.a[FieldOf<typename S::Alpha>(w)];
        if constexpr (D::kBytes == 3) {
          StorePixel<3>(d, out);
        } else {
          StorePixel<4>(d, out);
        }
      }
    }
  }
}

using Routine = void (*)(const PixelCodec&, const PixelCodec&);

template <class W>
Routine Pick(uint32_t narrowFormat, bool narrowing) {
  switch (narrowFormat) {
    case D3DMFMT_R5G6B5:
      return narrowing ? Narrow<W, R5G6B5> : Widen<R5G6B5, W>;
    case D3DMFMT_X1R5G5B5:
      return narrowing ? Narrow<W, X1R5G5B5> : Widen<X1R5G5B5, W>;
    case D3DMFMT_A1R5G5B5:
      return narrowing ? Narrow<W, A1R5G5B5> : Widen<A1R5G5B5, W>;
    case D3DMFMT_A4R4G4B4:
      return narrowing ? Narrow<W, A4R4G4B4> : Widen<A4R4G4B4, W>;
    default:
      return nullptr;
  }
}

Routine Find(uint32_t wideFormat, uint32_t narrowFormat, bool narrowing) {
  switch (wideFormat) {
    case D3DMFMT_R8G8B8:
      return Pick<R8G8B8>(narrowFormat, narrowing);
    case D3DMFMT_A8R8G8B8:
      return Pick<A8R8G8B8>(narrowFormat, narrowing);
    case D3DMFMT_X8R8G8B8:
      return Pick<X8R8G8B8>(narrowFormat, narrowing);
    default:
      return nullptr;
  }
}

}  // namespace

bool ConvertRgbDirect(const PixelCodec& source, const PixelCodec& dest) {
  if (source.hasColorKey || !source.rebased || !dest.rebased) return false;
  if (dest.ditherTable != kDitherTable && dest.ditherTable != kRoundingTable) return false;
  if (source.width != dest.width || source.height != dest.height || source.depth != dest.depth) {
    return false;
  }
  Routine routine = Find(source.format, dest.format, true);
  if (routine == nullptr) routine = Find(dest.format, source.format, false);
  if (routine == nullptr) return false;
  routine(source, dest);
  return true;
}

uint32_t UseRgbLanes(uint32_t bits) {
#if defined(GRAVELUX_NARROW_X86)
  g_lanesWanted = bits;
  return LanesTaken();
#else
  (void)bits;
  return 0;
#endif
}
