// Block encoders of the device level. The colour half gathers the block's colour set,
// fits a segment along the principal axis of its colours in a luminance-weighted space
// and cuts it into equal bins for the block; the alpha halves (explicit nibbles for
// DXT2/DXT3, interpolated alpha for DXT4/DXT5) are in dxt_device_alpha.cpp.
// Single precision throughout, every sum in the order written: the last bit of each
// step decides endpoints and indices.
//
// The colour fit runs four blocks side by side, one per lane of a four-float vector.
// Each lane performs exactly the scalar operations of its block, so the results are
// those of encoding the blocks one at a time; the long dependent chains (the sums and
// the repeated squaring) simply run four times as wide.
#include <cmath>
#include <cstring>

#include "codecs/dxt_block.h"
#include "codecs/dxt_device_alpha.h"
#include "codecs/lanes.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
// Channel weights in the order blue, green, red.
constexpr float kWeight[3] = {0.0820f, 0.6094f, 0.3086f};

// Weighted value of every byte of every channel: (float(b) * weight) * (1/255).
struct WeightTables {
  float v[3][256];
};

constexpr WeightTables MakeWeightTables() {
  WeightTables t{};
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 256; ++b) t.v[c][b] = (static_cast<float>(b) * kWeight[c]) * kInv255;
  }
  return t;
}

constexpr WeightTables kWeighted = MakeWeightTables();

inline uint32_t Blue(uint32_t p) {
  return p & 255;
}
inline uint32_t Green(uint32_t p) {
  return (p >> 8) & 255;
}
inline uint32_t Red(uint32_t p) {
  return (p >> 16) & 255;
}
inline uint32_t Alpha(uint32_t p) {
  return p >> 24;
}

// 5:6:5 by truncation.
inline uint32_t Quantize565(uint32_t red, uint32_t green, uint32_t blue) {
  return (red & 0xF8u) << 8 | (green & 0xFCu) << 3 | blue >> 3;
}

inline uint32_t Quantize565(uint32_t pixel) {
  return Quantize565(Red(pixel), Green(pixel), Blue(pixel));
}

inline uint32_t Quantize565(ColorBgr c) {
  return Quantize565(c.red, c.green, c.blue);
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreColorBlock(uint8_t* block, uint32_t color0, uint32_t color1, uint32_t indices) {
  Store16(block, color0);
  Store16(block + 2, color1);
  Store16(block + 4, indices);
  Store16(block + 6, indices >> 16);
}

inline F4 KeepWhere(I4 mask, F4 v) {
  return reinterpret_cast<F4>(reinterpret_cast<I4>(v) & mask);
}

struct SymMatrix4 {
  F4 m00, m01, m02, m11, m12, m22;
};

template <typename M>
inline M Square(const M& m) {
  M n;
  n.m00 = (m.m00 * m.m00 + m.m01 * m.m01) + m.m02 * m.m02;
  n.m01 = (m.m11 + m.m00) * m.m01 + m.m12 * m.m02;
  n.m02 = (m.m22 + m.m00) * m.m02 + m.m12 * m.m01;
  n.m11 = (m.m12 * m.m12 + m.m11 * m.m11) + m.m01 * m.m01;
  n.m12 = (m.m22 + m.m11) * m.m12 + m.m02 * m.m01;
  n.m22 = (m.m22 * m.m22 + m.m12 * m.m12) + m.m02 * m.m02;
  return n;
}

inline ColorBgr Unweight(const float v[3]) {
  uint8_t out[3];
  for (int c = 0; c < 3; ++c) {
    // The clipped segment keeps v within 0 .. weight, so this lands in 0 .. 255; the
    // bounds only keep a stray value from wrapping.
    float x = (v[c] / kWeight[c]) * 255.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 255.0f ? x : 255.0f;
    out[c] = static_cast<uint8_t>(static_cast<int32_t>(x));
  }
  return ColorBgr{out[0], out[1], out[2]};
}

inline void MoveAlong(const float p[3], const float q[3], float t, float m[3]) {
  for (int k = 0; k < 3; ++k) m[k] = (q[k] - p[k]) * t + m[k];
}

inline void Clip(float p[3], float q[3]) {
  for (int c = 0; c < 3; ++c) {
    // Through the plane channel c = 0.
    if ((p[c] < 0.0f) != (q[c] < 0.0f)) {
      const float t = -(p[c] / (q[c] - p[c]));
      if (p[c] < 0.0f) {
        MoveAlong(p, q, t, p);
      } else {
        MoveAlong(p, q, t - 1.0f, q);
      }
    }
    // Through the plane channel c = weight of c.
    const float w = kWeight[c];
    if ((p[c] > w) != (q[c] > w)) {
      const float t = (w - p[c]) / (q[c] - p[c]);
      if (p[c] > w) {
        MoveAlong(p, q, t, p);
      } else {
        MoveAlong(p, q, t - 1.0f, q);
      }
    }
  }
}

void SolidColorBlock(const BlockPixels& pixels, uint8_t* block, uint32_t mask) {
  uint32_t color = Quantize565(pixels.pixels[0]);
  uint32_t indices = 0;
  if (mask != 0xFFFFu) {
    for (int i = 0; i < 16; ++i) {
      if ((mask >> i) & 1) {
        color = Quantize565(pixels.pixels[i]);
      } else {
        indices |= 3u << (2 * i);
      }
    }
  }
  StoreColorBlock(block, color, color, indices);
}

// One colour half to encode: the pixels, where the 8 bytes go, and the box of colours
// whose pixels are left out of the fit.
struct ColorJob {
  const BlockPixels* pixels;
  uint8_t* block;
  ColorBgr lo, hi;
};

// The four steps of EncodeColorBlocks, each called once and compiled into it: one
// body keeps the lanes' values in registers across the steps.
#define DXT_ENCODE_INLINE inline __attribute__((always_inline))

// The colour set of up to four blocks, block b in lane b: which pixels take part (the
// mask, the count, the included lanes) and their weighted colours, zero outside the
// fit. fit[b] is false for a block written without a fit (none, or one colour).
struct LaneSet {
  uint32_t mask[4] = {0, 0, 0, 0};
  int count[4] = {1, 1, 1, 1};
  bool fit[4] = {false, false, false, false};
  I4 included[16];
  F4 w[3][16];
};

// The fit of a lane set: the mean and the deviations from it, the segment's two ends
// along the principal axis, and the lanes that turned out one colour (solid).
struct LaneFit {
  F4 mean[3];
  F4 dev[3][16];
  F4 e0[3], e1[3];
  I4 solid;
};

// Chooses which pixels of each block take part; writes the blocks that need no fit
// at once. False when no block is left to fit.
DXT_ENCODE_INLINE bool GatherLaneSet(const ColorJob* jobs, int n, LaneSet& set) {
  bool any = false;
  for (int b = 0; b < n; ++b) {
    const ColorJob& job = jobs[b];
    const uint32_t* px = job.pixels->pixels;
    // Included: some channel below lo or above hi. Four pixels at a time.
    const I4 loR = SplatI(job.lo.red), loG = SplatI(job.lo.green), loB = SplatI(job.lo.blue);
    const I4 hiR = SplatI(job.hi.red), hiG = SplatI(job.hi.green), hiB = SplatI(job.hi.blue);
    const I4 first = SplatI(static_cast<int32_t>(px[0] & 0x00FFFFFFu));
    I4 bits = SplatI(0), differs = SplatI(0);
    for (int j = 0; j < 4; ++j) {
      I4 p;
      std::memcpy(&p, px + 4 * j, sizeof p);
      const I4 r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
      const I4 in = (r < loR) | (r > hiR) | (g < loG) | (g > hiG) | (bl < loB) | (bl > hiB);
      bits |= in & (I4{1, 2, 4, 8} << (4 * j));
      differs |= (p & 0x00FFFFFF) ^ first;
    }
    const uint32_t m = static_cast<uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
    const bool allEqual = (differs[0] | differs[1] | differs[2] | differs[3]) == 0;
    int k = 0;
    for (uint32_t v = m; v != 0; v &= v - 1) ++k;
    if (k == 0) {
      StoreColorBlock(job.block, 0x0000, 0xFFFF, 0xFFFFFFFFu);
    } else if (allEqual) {
      SolidColorBlock(*job.pixels, job.block, m);
    } else {
      set.mask[b] = m;
      set.count[b] = k;
      set.fit[b] = true;
      any = true;
    }
  }
  return any;
}

// The weighted colours of the included pixels, one block per lane.
DXT_ENCODE_INLINE void WeighLaneSet(const ColorJob* jobs, LaneSet& set) {
  // Lane b holds block b. Pixels outside the fit (and lanes without a block) carry
  // zeros through the sums: adding +0 or -0 to a sum that is never -0 leaves it exactly
  // as it was, so each sum equals the one over the included pixels in pixel order.
  static const BlockPixels kNoBlock = {};
  const uint32_t* src[4];
  for (int b = 0; b < 4; ++b) src[b] = set.fit[b] ? jobs[b].pixels->pixels : kNoBlock.pixels;
  const I4 maskV = I4{static_cast<int32_t>(set.mask[0]), static_cast<int32_t>(set.mask[1]),
                      static_cast<int32_t>(set.mask[2]), static_cast<int32_t>(set.mask[3])};
  for (int j = 0; j < 4; ++j) {
    // Pixels 4j .. 4j + 3 of the four blocks, turned so that each vector holds one
    // pixel of every block.
    I4 rows[4];
    for (int b = 0; b < 4; ++b) std::memcpy(&rows[b], src[b] + 4 * j, sizeof rows[b]);
    I4 cols[4];
    Transpose4x4(rows, cols);
    for (int k = 0; k < 4; ++k) {
      const int i = 4 * j + k;
      set.included[i] = -((maskV >> i) & 1);
      // (float(byte) * weight) * (1/255), the weighting of every channel.
      for (int c = 0; c < 3; ++c) {
        const F4 byte = __builtin_convertvector((cols[k] >> (8 * c)) & 255, F4);
        set.w[c][i] = KeepWhere(set.included[i], (byte * Splat(kWeight[c])) * Splat(kInv255));
      }
    }
  }
}

// The principal axis of each lane's colours and the extent of its pixels along it.
DXT_ENCODE_INLINE void FitLanes(const LaneSet& set, LaneFit& fit) {
  F4 inv;
  for (int b = 0; b < 4; ++b) inv[b] = 1.0f / static_cast<float>(set.count[b]);
  for (int c = 0; c < 3; ++c) {
    F4 s = Splat(0.0f);
    for (int i = 0; i < 16; ++i) s = set.w[c][i] + s;
    fit.mean[c] = inv * s;
  }

  // Deviations from the mean, zero outside the fit.
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 16; ++i) {
      fit.dev[c][i] = KeepWhere(set.included[i], set.w[c][i] - fit.mean[c]);
    }
  }

  SymMatrix4 m{Splat(0.0f), Splat(0.0f), Splat(0.0f), Splat(0.0f), Splat(0.0f), Splat(0.0f)};
  for (int i = 0; i < 16; ++i) {
    const F4 b = fit.dev[0][i], g = fit.dev[1][i], r = fit.dev[2][i];
    m.m00 = m.m00 + b * b;
    m.m01 = m.m01 + b * g;
    m.m02 = m.m02 + b * r;
    m.m11 = m.m11 + g * g;
    m.m12 = m.m12 + g * r;
    m.m22 = m.m22 + r * r;
  }

  // Principal axis by repeated squaring, the trace brought back to 3 each round. A
  // block whose trace reaches 0 has no axis: it becomes one colour (its lane goes on
  // with values that are not used).
  I4& solid = fit.solid;
  solid = I4{0, 0, 0, 0};
  for (int round = 0; round < 9; ++round) {
    m = Square(Square(m));
    const F4 tr = (m.m22 + m.m11) + m.m00;
    solid |= (tr == Splat(0.0f));
    const F4 f = Splat(3.0f) / tr;
    m.m00 = m.m00 * f;
    m.m01 = m.m01 * f;
    m.m02 = m.m02 * f;
    m.m11 = m.m11 * f;
    m.m12 = m.m12 * f;
    m.m22 = m.m22 * f;
  }

  // The column of the largest diagonal entry (the first of equal ones), scaled by the
  // reciprocal of that entry's square root, is the axis. The trace is 3, so some
  // diagonal entry is positive; a matrix that lost its values to rounding has no axis.
  F4 best = Splat(0.0f);
  F4 column[3] = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
  {
    const F4 diag[3] = {m.m00, m.m11, m.m22};
    const F4 cols[3][3] = {{m.m00, m.m01, m.m02}, {m.m01, m.m11, m.m12}, {m.m02, m.m12, m.m22}};
    for (int k = 0; k < 3; ++k) {
      const I4 take = diag[k] > best;
      best = Select(take, diag[k], best);
      for (int c = 0; c < 3; ++c) column[c] = Select(take, cols[k][c], column[c]);
    }
  }
  solid |= ~(best > Splat(0.0f));
  F4 root;
  for (int b = 0; b < 4; ++b) {
    root[b] = static_cast<float>(std::sqrt(static_cast<double>(best[b] > 0.0f ? best[b] : 1.0f)));
  }
  const F4 f = Splat(1.0f) / root;
  F4 axis[3];
  for (int c = 0; c < 3; ++c) axis[c] = f * column[c];
  const F4 len = (axis[0] * axis[0] + axis[1] * axis[1]) + axis[2] * axis[2];
  solid |= (len == Splat(0.0f));

  // Extent of the included pixels along the axis; minimum and maximum do not depend on
  // the order in which they are taken.
  F4 tmin = Splat(99999.0f), tmax = Splat(-99999.0f);
  for (int i = 0; i < 16; ++i) {
    const F4 t =
        ((fit.dev[0][i] * axis[0] + fit.dev[1][i] * axis[1]) + fit.dev[2][i] * axis[2]) / len;
    tmin = Select(set.included[i] & (t < tmin), t, tmin);
    tmax = Select(set.included[i] & (t > tmax), t, tmax);
  }
  for (int c = 0; c < 3; ++c) {
    fit.e0[c] = tmin * axis[c] + fit.mean[c];
    fit.e1[c] = tmax * axis[c] + fit.mean[c];
  }
}

// Endpoints quantised and ordered, every pixel's index, and the 8 bytes of each block.
DXT_ENCODE_INLINE void WriteLaneBlocks(const ColorJob* jobs, LaneSet& set, const LaneFit& fit) {
  // Endpoints per block: clipped to the colour box, quantised, ordered.
  uint32_t color0[4] = {0, 0, 0, 0}, color1[4] = {0, 0, 0, 0};
  F4 q0[3] = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
  F4 dq[3] = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
  F4 scale = Splat(4.0f);
  for (int b = 0; b < 4; ++b) {
    if (!set.fit[b]) continue;
    if (fit.solid[b]) {
      SolidColorBlock(*jobs[b].pixels, jobs[b].block, set.mask[b]);
      set.fit[b] = false;
      continue;
    }
    float p[3] = {fit.e0[0][b], fit.e0[1][b], fit.e0[2][b]};
    float q[3] = {fit.e1[0][b], fit.e1[1][b], fit.e1[2][b]};
    Clip(p, q);
    uint32_t c0 = Quantize565(Unweight(p));
    uint32_t c1 = Quantize565(Unweight(q));
    const bool fourColor = set.count[b] == 16;
    if ((c0 > c1) != fourColor) {
      const uint32_t t = c0;
      c0 = c1;
      c1 = t;
    }
    const uint32_t x0 = Expand565(static_cast<uint16_t>(c0));
    const uint32_t x1 = Expand565(static_cast<uint16_t>(c1));
    const float w0[3] = {kWeighted.v[0][Blue(x0)], kWeighted.v[1][Green(x0)],
                         kWeighted.v[2][Red(x0)]};
    const float w1[3] = {kWeighted.v[0][Blue(x1)], kWeighted.v[1][Green(x1)],
                         kWeighted.v[2][Red(x1)]};
    float diff[3];
    for (int c = 0; c < 3; ++c) diff[c] = w1[c] - w0[c];
    const float d = (diff[0] * diff[0] + diff[1] * diff[1]) + diff[2] * diff[2];
    if (d == 0.0f) {
      // Both endpoints quantise to one colour.
      SolidColorBlock(*jobs[b].pixels, jobs[b].block, set.mask[b]);
      set.fit[b] = false;
      continue;
    }
    color0[b] = c0;
    color1[b] = c1;
    for (int c = 0; c < 3; ++c) {
      q0[c][b] = w0[c];
      dq[c][b] = diff[c];
    }
    scale[b] = fourColor ? 4.0f : 3.0f;
  }

  // Bin of every included pixel along color0 .. color1 (equal quarters or thirds);
  // excluded pixels take index 3. Lanes without a fit divide by 1 and are not used.
  F4 dd = (dq[0] * dq[0] + dq[1] * dq[1]) + dq[2] * dq[2];
  for (int b = 0; b < 4; ++b) {
    if (!set.fit[b]) dd[b] = 1.0f;
  }
  // Bin to stored index: [0, 2, 3, 1] in four-colour lanes, [0, 2, 1, 3] in three-colour
  // ones; index 3 outside the fit. The words are assembled pixel 15 first, so pixel i
  // ends at bit 2i.
  const F4 last = scale - Splat(1.0f);
  const I4 four = scale == Splat(4.0f);
  U4 word = U4{0, 0, 0, 0};
  for (int i = 15; i >= 0; --i) {
    const F4 t = ((dq[0] * ((fit.dev[0][i] + fit.mean[0]) - q0[0]) +
                   dq[1] * ((fit.dev[1][i] + fit.mean[1]) - q0[1])) +
                  dq[2] * ((fit.dev[2][i] + fit.mean[2]) - q0[2])) /
                 dd;
    F4 s = scale * t;
    s = Select(s < Splat(0.0f), Splat(0.0f), s);
    s = Select(s >= scale, last, s);
    const I4 bin = __builtin_convertvector(s, I4);
    const I4 one = I4{1, 1, 1, 1}, two = I4{2, 2, 2, 2}, three = I4{3, 3, 3, 3};
    I4 index = bin == one     ? two
               : bin == two   ? (four ? three : one)
               : bin == three ? (four ? one : three)
                              : bin;
    index = set.included[i] ? index : three;
    word = word << 2 | reinterpret_cast<U4>(index);
  }
  for (int b = 0; b < 4; ++b) {
    if (set.fit[b]) StoreColorBlock(jobs[b].block, color0[b], color1[b], word[b]);
  }
}

// Encodes n (1 to 4) colour halves: the set, the fit, the blocks.
void EncodeColorBlocks(const ColorJob* jobs, int n) {
  LaneSet set;
  if (!GatherLaneSet(jobs, n, set)) return;
  WeighLaneSet(jobs, set);
  LaneFit fit;
  FitLanes(set, fit);
  WriteLaneBlocks(jobs, set, fit);
}

constexpr ColorBgr kWhite{255, 255, 255};
constexpr ColorBgr kBlack{0, 0, 0};

// The colour job of a DXT1 block: every pixel when all are opaque; otherwise the
// transparent pixels are given a colour that no opaque pixel has (at most 15 are
// opaque, so one of 0 .. 15 is free) and left out of the fit by it.
ColorJob Dxt1ColorJob(BlockPixels& pixels, uint8_t* block) {
  uint32_t* px = pixels.pixels;
  bool anyTransparent = false;
  for (int i = 0; i < 16; ++i) anyTransparent |= Alpha(px[i]) < 128;
  if (!anyTransparent) return ColorJob{&pixels, block, kWhite, kBlack};
  uint32_t used = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = px[i] & 0x00FFFFFFu;
    if (Alpha(px[i]) >= 128 && rgb < 16) used |= 1u << rgb;
  }
  uint32_t key = 0;
  while ((used >> key) & 1) ++key;
  for (int i = 0; i < 16; ++i) {
    if (Alpha(px[i]) < 128) px[i] = key;
  }
  const ColorBgr marker{static_cast<uint8_t>(key), 0, 0};
  return ColorJob{&pixels, block, marker, marker};
}

// A run of blocks of BlockBytes each, four colour halves fitted side by side. `half`
// writes block b's alpha half (if it has one) and returns the job of its colour half.
template <uint32_t BlockBytes, class Pixels, class AlphaAndJob>
void EncodeRun(Pixels* pixels, uint32_t count, uint8_t* blocks, AlphaAndJob half) {
  for (uint32_t first = 0; first < count; first += 4) {
    const int n = count - first < 4 ? static_cast<int>(count - first) : 4;
    ColorJob jobs[4];
    for (int b = 0; b < n; ++b)
      jobs[b] = half(pixels[first + b], blocks + BlockBytes * (first + b));
    EncodeColorBlocks(jobs, n);
  }
}

}  // namespace

WeightedColor WeightColor(ColorBgr color) {
  return WeightedColor{
      {kWeighted.v[0][color.blue], kWeighted.v[1][color.green], kWeighted.v[2][color.red]}};
}

ColorBgr UnweightColor(const WeightedColor& v) {
  return Unweight(v.c);
}

SymMatrix3 SquareSymmetric3(const SymMatrix3& m) {
  return Square(m);
}

void ClipSegmentToBox(WeightedColor& p, WeightedColor& q) {
  Clip(p.c, q.c);
}

void EncodeSolidColorBlock(const BlockPixels& pixels, uint8_t* block, uint32_t mask) {
  SolidColorBlock(pixels, block, mask);
}

void EncodeColorBlock(const BlockPixels& pixels, uint8_t* block, ColorBgr lo, ColorBgr hi) {
  const ColorJob job{&pixels, block, lo, hi};
  EncodeColorBlocks(&job, 1);
}

void EncodeOpaqueColorBlock(const BlockPixels& pixels, uint8_t* block) {
  EncodeColorBlock(pixels, block, kWhite, kBlack);
}

void EncodeDxt1Block(BlockPixels& pixels, uint8_t* block) {
  const ColorJob job = Dxt1ColorJob(pixels, block);
  EncodeColorBlocks(&job, 1);
}

void EncodeDxt3Block(const BlockPixels& pixels, uint8_t* block) {
  dxt::EncodeExplicitAlphaHalf(pixels, block);
  EncodeOpaqueColorBlock(pixels, block + 8);
}

void EncodeDxt5Block(const BlockPixels& pixels, uint8_t* block) {
  dxt::EncodeInterpolatedAlphaHalf(pixels, block);
  EncodeOpaqueColorBlock(pixels, block + 8);
}

void EncodeDxt1Blocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks) {
  EncodeRun<8>(pixels, count, blocks,
               [](BlockPixels& p, uint8_t* block) { return Dxt1ColorJob(p, block); });
}

void EncodeDxt3Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks) {
  EncodeRun<16>(pixels, count, blocks, [](const BlockPixels& p, uint8_t* block) {
    dxt::EncodeExplicitAlphaHalf(p, block);
    return ColorJob{&p, block + 8, kWhite, kBlack};
  });
}

void EncodeDxt5Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks) {
  EncodeRun<16>(pixels, count, blocks, [](const BlockPixels& p, uint8_t* block) {
    dxt::EncodeInterpolatedAlphaHalf(p, block);
    return ColorJob{&p, block + 8, kWhite, kBlack};
  });
}
