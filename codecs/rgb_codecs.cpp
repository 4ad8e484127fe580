// The RGB and alpha codecs: one row loop per direction, instantiated per layout so the
// channel shifts, masks and reciprocals are constants inside the loop.
#include <cstddef>
#include <cstring>

#include "codecs/channel_quantize.h"
#include "codecs/lanes.h"
#include "codecs/per_pixel_codecs.h"
#include "codecs/rgb_layouts.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

// float(b) x (1/255) for every byte, the same products the reader would form.
struct ByteToFloat {
  float v[256];
};
constexpr ByteToFloat MakeByteToFloat() {
  ByteToFloat t{};
  for (int b = 0; b < 256; ++b) t.v[b] = static_cast<float>(b) * kInv255;
  return t;
}
constexpr ByteToFloat kByteToFloat = MakeByteToFloat();

using namespace rgb_layout;

// A channel's value times the single-precision reciprocal of full scale, so full
// scale reads exactly 1.0; a channel the format lacks reads 1.0.
template <class F>
inline float ReadChannel(uint32_t v) {
  if constexpr (F::kBits == 0) {
    return 1.0f;
  } else if constexpr (F::kBits == 8) {
    return kByteToFloat.v[(v >> F::kShift) & 255u];
  } else {
    return static_cast<float>((v >> F::kShift) & F::kMask) * F::kReciprocal;
  }
}

// A quantised channel value moved to its place in the pixel word.
template <class F>
inline uint32_t PlaceChannel(uint32_t q) {
  if constexpr (F::kBits == 0) {
    return 0;
  } else {
    return q << F::kShift;
  }
}

#if GRAVELUX_LANES
// Four pixels side by side in the shared lane types: the same single-precision
// operations lane by lane as the one-pixel loop, so the stored values are identical;
// only the number of instructions per pixel changes.
#define GRAVELUX_FOUR_PIXELS 1
typedef uint16_t Uint16x4 __attribute__((vector_size(8)));
typedef uint8_t Uint8x4 __attribute__((vector_size(4)));
typedef uint64_t Uint64x2 __attribute__((vector_size(16)));

// Four colours in, their four channels out as vectors of four lanes (pixel order).
struct Channels4 {
  F4 r, g, b, a;
};
inline Channels4 Transpose(const Color4* in) {
  F4 p[4], c[4];
  std::memcpy(p, in, sizeof p);
  Transpose4x4(p, c);
  return Channels4{c[0], c[1], c[2], c[3]};
}

// QuantizeChannel on four lanes, the field moved to its place; 0 for a field the
// format lacks.
template <class F>
inline U4 QuantizePlace4(F4 c, F4 d) {
  if constexpr (F::kMask == 0) {
    return U4{};
  } else {
    const F4 scale = {F::kFullScale, F::kFullScale, F::kFullScale, F::kFullScale};
    const F4 zero = {};
    F4 v = c * scale;
    v = v + d;
    v = zero < v ? v : zero;    // std::max(0, v): NaN becomes 0
    v = scale < v ? scale : v;  // std::min(v, fullScale)
    const U4 q = __builtin_convertvector(__builtin_convertvector(v, I4), U4);
    return q << F::kShift;
  }
}

template <uint32_t Bytes>
inline void StorePixels4(uint8_t* p, U4 w) {
  if constexpr (Bytes == 4) {
    std::memcpy(p, &w, 16);
  } else if constexpr (Bytes == 2) {
    // Words below 2^16: each 64-bit lane folds its two into its low half.
    Uint64x2 pairs;
    std::memcpy(&pairs, &w, 16);
    pairs = pairs | (pairs >> 16);
    U4 folded;
    std::memcpy(&folded, &pairs, 16);
    const U4 packed = GRAVELUX_SHUFFLE4(folded, folded, 0, 2, 0, 2);
    std::memcpy(p, &packed, 8);
  } else if constexpr (Bytes == 1) {
    const Uint8x4 b = __builtin_convertvector(w, Uint8x4);
    std::memcpy(p, &b, 4);
  } else {
    for (int i = 0; i < 4; ++i) StorePixel<Bytes>(p + Bytes * i, w[i]);
  }
}

// The inverse of Transpose: four channel vectors back into four colours.
inline void StoreColors4(const Channels4& c, Color4* out) {
  const F4 channels[4] = {c.r, c.g, c.b, c.a};
  F4 p[4];
  Transpose4x4(channels, p);
  std::memcpy(out, p, sizeof p);
}

// Four pixel words, assembled in registers (a detour through memory would stall on
// the wide reload).
template <uint32_t Bytes>
inline U4 LoadPixels4(const uint8_t* p) {
  if constexpr (Bytes == 4) {
    U4 w;
    std::memcpy(&w, p, 16);
    return w;
  } else if constexpr (Bytes == 3) {
    // Bytes 0-7 and 4-11 as two words; two pixels per 64-bit lane.
    uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 4, 8);
    constexpr uint64_t kLow = 0xFFFFFFu, kHigh = kLow << 32;
    const Uint64x2 pairs = {(lo & kLow) | ((lo << 8) & kHigh),
                            ((hi >> 16) & kLow) | ((hi >> 8) & kHigh)};
    U4 w;
    std::memcpy(&w, &pairs, 16);
    return w;
  } else if constexpr (Bytes == 2) {
    Uint16x4 h;
    std::memcpy(&h, p, 8);
    return __builtin_convertvector(h, U4);
  } else {
    Uint8x4 b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(b, U4);
  }
}

// Field::Read on four lanes: the value times the reciprocal of full scale, or 1.0.
template <class F>
inline F4 Read4(U4 w) {
  if constexpr (F::kMask == 0) {
    return F4{1.0f, 1.0f, 1.0f, 1.0f};
  } else {
    const F4 k = {F::kReciprocal, F::kReciprocal, F::kReciprocal, F::kReciprocal};
    const I4 v = __builtin_convertvector((w >> F::kShift) & F::kMask, I4);
    return __builtin_convertvector(v, F4) * k;
  }
}
#endif

template <class L>
void ReadPixels(const PixelCodec& codec, uint32_t y, uint32_t z, Color4* out) {
  const uint8_t* p = codec.bits + static_cast<size_t>(y) * codec.rowPitch +
                     static_cast<size_t>(z) * codec.slicePitch;
  const uint32_t width = codec.width;
  uint32_t x = 0;
#if GRAVELUX_FOUR_PIXELS
  for (; x + 4 <= width; x += 4, p += 4 * L::kBytes) {
    const U4 w = LoadPixels4<L::kBytes>(p);
    StoreColors4(Channels4{Read4<typename L::Red>(w), Read4<typename L::Green>(w),
                           Read4<typename L::Blue>(w), Read4<typename L::Alpha>(w)},
                 out + x);
  }
#endif
  for (; x < width; ++x, p += L::kBytes) {
    const uint32_t v = LoadPixel<L::kBytes>(p);
    out[x] = Color4{ReadChannel<typename L::Red>(v), ReadChannel<typename L::Green>(v),
                    ReadChannel<typename L::Blue>(v), ReadChannel<typename L::Alpha>(v)};
  }
  if (codec.hasColorKey) ApplyColorKey(codec, out);
}

template <class L>
void WritePixels(const PixelCodec& codec, uint32_t y, uint32_t z, const Color4* in) {
  using R = typename L::Red;
  using G = typename L::Green;
  using B = typename L::Blue;
  using A = typename L::Alpha;
  // The four channels side by side, so the compiler can quantise them as one vector;
  // a channel the format lacks has full scale 0 and quantises to 0.
  constexpr float kScale[4] = {R::kFullScale, G::kFullScale, B::kFullScale, A::kFullScale};
  uint8_t* p = codec.bits + static_cast<size_t>(y) * codec.rowPitch +
               static_cast<size_t>(z) * codec.slicePitch;
  // Four consecutive dither terms for this row and slice; pixel x takes entry x & 3.
  const float* t = codec.ditherTable + (y & 3) * 8 + (z & 3);
  const uint32_t width = codec.width;
  uint32_t x = 0;
#if GRAVELUX_FOUR_PIXELS
  // Groups of four start at multiples of four, so lane i takes dither entry i.
  const F4 d4 = {t[0], t[1], t[2], t[3]};
  for (; x + 4 <= width; x += 4, p += 4 * L::kBytes) {
    const Channels4 c = Transpose(in + x);
    const U4 w = QuantizePlace4<R>(c.r, d4) | QuantizePlace4<G>(c.g, d4) |
                 QuantizePlace4<B>(c.b, d4) | QuantizePlace4<A>(c.a, d4);
    StorePixels4<L::kBytes>(p, w);
  }
#endif
  for (; x < width; ++x, p += L::kBytes) {
    const float d = t[x & 3];
    const float c[4] = {in[x].r, in[x].g, in[x].b, in[x].a};
    uint32_t q[4];
    for (int i = 0; i < 4; ++i) q[i] = QuantizeChannel(c[i], kScale[i], d);
    const uint32_t v = PlaceChannel<R>(q[0]) | PlaceChannel<G>(q[1]) | PlaceChannel<B>(q[2]) |
                       PlaceChannel<A>(q[3]);
    StorePixel<L::kBytes>(p, v);
  }
}

}  // namespace

#define GRAVELUX_RGB_CODEC(Name, L, Bits)                         \
  Name::Name(const SurfaceDesc& desc) : PixelCodec(desc, Bits) {} \
  void Name::ReadRow(uint32_t y, uint32_t z, Color4* out) {       \
    ReadPixels<L>(*this, y, z, out);                              \
  }                                                               \
  void Name::WriteRow(uint32_t y, uint32_t z, const Color4* in) { \
    WritePixels<L>(*this, y, z, in);                              \
  }

GRAVELUX_RGB_CODEC(R8G8B8Codec, R8G8B8, 24)
GRAVELUX_RGB_CODEC(A8R8G8B8Codec, A8R8G8B8, 32)
GRAVELUX_RGB_CODEC(X8R8G8B8Codec, X8R8G8B8, 32)
GRAVELUX_RGB_CODEC(R5G6B5Codec, R5G6B5, 16)
GRAVELUX_RGB_CODEC(X1R5G5B5Codec, X1R5G5B5, 16)
GRAVELUX_RGB_CODEC(A1R5G5B5Codec, A1R5G5B5, 16)
GRAVELUX_RGB_CODEC(A4R4G4B4Codec, A4R4G4B4, 16)
GRAVELUX_RGB_CODEC(R3G3B2Codec, R3G3B2, 8)
GRAVELUX_RGB_CODEC(A8R3G3B2Codec, A8R3G3B2, 16)
GRAVELUX_RGB_CODEC(X4R4G4B4Codec, X4R4G4B4, 16)
GRAVELUX_RGB_CODEC(A8Codec, A8, 8)

#undef GRAVELUX_RGB_CODEC
