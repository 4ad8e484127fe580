// Block encoders. The colour half fits a segment along the principal axis of the
// block's colours in a luminance-weighted space and cuts it into equal bins; the
// alpha halves are explicit nibbles (DXT2/DXT3) or interpolated alpha (DXT4/DXT5).
// Single precision throughout, every sum in the order written: the last bit of each
// step decides endpoints and indices.
#include <cmath>
#include <cstring>

#include "codecs/dxt_block.h"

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
inline uint16_t Quantize565(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint16_t>((red & 0xF8u) << 8 | (green & 0xFCu) << 3 | blue >> 3);
}

inline uint16_t Quantize565(uint32_t pixel) {
  return Quantize565(Red(pixel), Green(pixel), Blue(pixel));
}

inline uint16_t Quantize565(ColorBgr c) {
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

inline WeightedColor WeightPixel(uint32_t pixel) {
  return WeightedColor{
      {kWeighted.v[0][Blue(pixel)], kWeighted.v[1][Green(pixel)], kWeighted.v[2][Red(pixel)]}};
}

// Position along the segment (quarter or third) to stored index.
constexpr uint32_t kFourColorOrder[4] = {0, 2, 3, 1};
constexpr uint32_t kThreeColorOrder[4] = {0, 2, 1, 3};

}  // namespace

WeightedColor WeightColor(ColorBgr color) {
  return WeightedColor{
      {kWeighted.v[0][color.blue], kWeighted.v[1][color.green], kWeighted.v[2][color.red]}};
}

ColorBgr UnweightColor(const WeightedColor& v) {
  uint8_t out[3];
  for (int c = 0; c < 3; ++c) {
    // The clipped segment keeps v within 0 .. weight, so this lands in 0 .. 255; the
    // bounds only keep a stray value from wrapping.
    float x = (v.c[c] / kWeight[c]) * 255.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 255.0f ? x : 255.0f;
    out[c] = static_cast<uint8_t>(static_cast<int32_t>(x));
  }
  return ColorBgr{out[0], out[1], out[2]};
}

SymMatrix3 SquareSymmetric3(const SymMatrix3& m) {
  SymMatrix3 n;
  n.m00 = (m.m00 * m.m00 + m.m01 * m.m01) + m.m02 * m.m02;
  n.m01 = (m.m11 + m.m00) * m.m01 + m.m12 * m.m02;
  n.m02 = (m.m22 + m.m00) * m.m02 + m.m12 * m.m01;
  n.m11 = (m.m12 * m.m12 + m.m11 * m.m11) + m.m01 * m.m01;
  n.m12 = (m.m22 + m.m11) * m.m12 + m.m02 * m.m01;
  n.m22 = (m.m22 * m.m22 + m.m12 * m.m12) + m.m02 * m.m02;
  return n;
}

void ClipSegmentToBox(WeightedColor& p, WeightedColor& q) {
  for (int c = 0; c < 3; ++c) {
    // Through the plane channel c = 0.
    if ((p.c[c] < 0.0f) != (q.c[c] < 0.0f)) {
      float t = -(p.c[c] / (q.c[c] - p.c[c]));
      WeightedColor* m = &p;
      if (!(p.c[c] < 0.0f)) {
        m = &q;
        t = t - 1.0f;
      }
      for (int k = 0; k < 3; ++k) m->c[k] = (q.c[k] - p.c[k]) * t + m->c[k];
    }
    // Through the plane channel c = weight of c.
    const float w = kWeight[c];
    if ((p.c[c] > w) != (q.c[c] > w)) {
      float t = (w - p.c[c]) / (q.c[c] - p.c[c]);
      WeightedColor* m = &p;
      if (!(p.c[c] > w)) {
        m = &q;
        t = t - 1.0f;
      }
      for (int k = 0; k < 3; ++k) m->c[k] = (q.c[k] - p.c[k]) * t + m->c[k];
    }
  }
}

void EncodeSolidColorBlock(const BlockPixels& pixels, uint8_t* block, uint32_t mask) {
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

void EncodeColorBlock(const BlockPixels& pixels, uint8_t* block, ColorBgr lo, ColorBgr hi) {
  const uint32_t* px = pixels.pixels;

  uint32_t mask = 0;
  int count = 0;
  bool allEqual = true;
  for (int i = 0; i < 16; ++i) {
    const uint32_t r = Red(px[i]), g = Green(px[i]), b = Blue(px[i]);
    if (r < lo.red || r > hi.red || g < lo.green || g > hi.green || b < lo.blue || b > hi.blue) {
      mask |= 1u << i;
      ++count;
    }
    if (i > 0 && ((px[i] ^ px[i - 1]) & 0x00FFFFFFu) != 0) allEqual = false;
  }
  if (count == 0) {
    StoreColorBlock(block, 0x0000, 0xFFFF, 0xFFFFFFFFu);
    return;
  }
  if (allEqual) {
    EncodeSolidColorBlock(pixels, block, mask);
    return;
  }

  // Weighted colours of the included pixels, in pixel order, compacted to the front.
  // The sums below run over these in that order, as over the included pixels.
  float v[3][16];
  int list[16];
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    if ((mask >> i) & 1) list[n++] = i;
  }
  for (int j = 0; j < n; ++j) {
    const uint32_t p = px[list[j]];
    v[0][j] = kWeighted.v[0][Blue(p)];
    v[1][j] = kWeighted.v[1][Green(p)];
    v[2][j] = kWeighted.v[2][Red(p)];
  }

  float mean[3];
  const float inv = 1.0f / static_cast<float>(count);
  for (int c = 0; c < 3; ++c) {
    float s = 0.0f;
    for (int j = 0; j < n; ++j) s = v[c][j] + s;
    mean[c] = inv * s;
  }
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < n; ++j) v[c][j] = v[c][j] - mean[c];
  }

  SymMatrix3 m{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < n; ++j) {
    const float b = v[0][j], g = v[1][j], r = v[2][j];
    m.m00 = m.m00 + b * b;
    m.m01 = m.m01 + b * g;
    m.m02 = m.m02 + b * r;
    m.m11 = m.m11 + g * g;
    m.m12 = m.m12 + g * r;
    m.m22 = m.m22 + r * r;
  }

  // Principal axis by repeated squaring, the trace brought back to 3 each round.
  for (int round = 0; round < 9; ++round) {
    m = SquareSymmetric3(SquareSymmetric3(m));
    const float tr = (m.m22 + m.m11) + m.m00;
    if (tr == 0.0f) {
      EncodeSolidColorBlock(pixels, block, mask);
      return;
    }
    const float f = 3.0f / tr;
    m.m00 = m.m00 * f;
    m.m01 = m.m01 * f;
    m.m02 = m.m02 * f;
    m.m11 = m.m11 * f;
    m.m12 = m.m12 * f;
    m.m22 = m.m22 * f;
  }
  const float full[3][3] = {{m.m00, m.m01, m.m02}, {m.m01, m.m11, m.m12}, {m.m02, m.m12, m.m22}};
  float best = 0.0f;
  int chosen = 0;
  for (int k = 0; k < 3; ++k) {
    if (full[k][k] > best) {
      best = full[k][k];
      chosen = k;
    }
  }
  // The trace is 3, so some diagonal entry is positive; a matrix that lost its values
  // to rounding has no axis and is one colour.
  if (!(best > 0.0f)) {
    EncodeSolidColorBlock(pixels, block, mask);
    return;
  }
  const float root = static_cast<float>(std::sqrt(static_cast<double>(best)));
  const float f = 1.0f / root;
  float axis[3];
  for (int c = 0; c < 3; ++c) axis[c] = f * full[c][chosen];

  const float len = (axis[0] * axis[0] + axis[1] * axis[1]) + axis[2] * axis[2];
  if (len == 0.0f) {
    EncodeSolidColorBlock(pixels, block, mask);
    return;
  }

  float tmin = 99999.0f, tmax = -99999.0f;
  for (int j = 0; j < n; ++j) {
    const float t = ((v[0][j] * axis[0] + v[1][j] * axis[1]) + v[2][j] * axis[2]) / len;
    if (t < tmin) tmin = t;
    if (t > tmax) tmax = t;
  }
  WeightedColor e0, e1;
  for (int c = 0; c < 3; ++c) {
    e0.c[c] = tmin * axis[c] + mean[c];
    e1.c[c] = tmax * axis[c] + mean[c];
  }
  ClipSegmentToBox(e0, e1);

  uint32_t color0 = Quantize565(UnweightColor(e0));
  uint32_t color1 = Quantize565(UnweightColor(e1));
  const bool fourColor = count == 16;
  if ((color0 > color1) != fourColor) {
    const uint32_t t = color0;
    color0 = color1;
    color1 = t;
  }

  const WeightedColor q0 = WeightPixel(Expand565(static_cast<uint16_t>(color0)));
  const WeightedColor q1 = WeightPixel(Expand565(static_cast<uint16_t>(color1)));
  float dq[3];
  for (int c = 0; c < 3; ++c) dq[c] = q1.c[c] - q0.c[c];
  const float d = (dq[0] * dq[0] + dq[1] * dq[1]) + dq[2] * dq[2];
  if (d == 0.0f) {
    EncodeSolidColorBlock(pixels, block, mask);
    return;
  }

  // Bin of every included pixel along colour0 .. colour1; excluded pixels keep index 3.
  uint32_t index[16];
  for (int i = 0; i < 16; ++i) index[i] = 3;
  const float scale = fourColor ? 4.0f : 3.0f;
  const uint32_t lastBin = fourColor ? 3 : 2;
  const uint32_t* order = fourColor ? kFourColorOrder : kThreeColorOrder;
  for (int j = 0; j < n; ++j) {
    float diff[3];
    for (int c = 0; c < 3; ++c) diff[c] = (v[c][j] + mean[c]) - q0.c[c];
    const float t = ((dq[0] * diff[0] + dq[1] * diff[1]) + dq[2] * diff[2]) / d;
    const float s = scale * t;
    uint32_t bin;
    if (s < 0.0f) {
      bin = 0;
    } else if (s >= scale) {
      bin = lastBin;
    } else {
      bin = static_cast<uint32_t>(static_cast<int32_t>(s));
    }
    index[list[j]] = order[bin];
  }
  uint32_t word = 0;
  for (int i = 15; i >= 0; --i) word = word << 2 | index[i];
  StoreColorBlock(block, color0, color1, word);
}

void EncodeOpaqueColorBlock(const BlockPixels& pixels, uint8_t* block) {
  EncodeColorBlock(pixels, block, ColorBgr{255, 255, 255}, ColorBgr{0, 0, 0});
}

void EncodeDxt1Block(BlockPixels& pixels, uint8_t* block) {
  uint32_t* px = pixels.pixels;
  bool anyTransparent = false;
  for (int i = 0; i < 16; ++i) anyTransparent |= Alpha(px[i]) < 128;
  if (!anyTransparent) {
    EncodeOpaqueColorBlock(pixels, block);
    return;
  }
  // A colour that no opaque pixel has (at most 15 are opaque, so one of 0 .. 15 is
  // free) marks the transparent pixels, which the colour fit then leaves out.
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
  EncodeColorBlock(pixels, block, marker, marker);
}

void EncodeDxt3Block(const BlockPixels& pixels, uint8_t* block) {
  for (int r = 0; r < 4; ++r) {
    uint32_t row = 0;
    for (int c = 0; c < 4; ++c) row += (Alpha(pixels.pixels[4 * r + c]) >> 4) << (4 * c);
    Store16(block + 2 * r, row);
  }
  EncodeOpaqueColorBlock(pixels, block + 8);
}

void EncodeDxt5Block(const BlockPixels& pixels, uint8_t* block) {
  uint32_t alpha[16];
  uint32_t hi = 0, lo = 255;
  for (int i = 0; i < 16; ++i) {
    alpha[i] = Alpha(pixels.pixels[i]);
    if (alpha[i] > hi) hi = alpha[i];
    if (alpha[i] < lo) lo = alpha[i];
  }

  // Six-value mode keeps 0 and 255 exact and spends its six steps on the values in
  // between; it is chosen only when both extremes occur and something lies between.
  bool sixValue = false;
  int32_t alpha0 = static_cast<int32_t>(hi), alpha1 = static_cast<int32_t>(lo);
  if (hi == 255 && lo == 0) {
    uint32_t s = 255, l = 0;
    for (int i = 0; i < 16; ++i) {
      if (alpha[i] != 0 && alpha[i] < s) s = alpha[i];
      if (alpha[i] != 255 && alpha[i] > l) l = alpha[i];
    }
    if (s < l) {
      sixValue = true;
      alpha0 = static_cast<int32_t>(s);
      alpha1 = static_cast<int32_t>(l);
    } else {
      alpha0 = 255;
      alpha1 = 0;
    }
  }
  block[0] = static_cast<uint8_t>(alpha0);
  block[1] = static_cast<uint8_t>(alpha1);

  if (alpha0 == alpha1) {
    std::memset(block + 2, 0, 6);
  } else {
    const int32_t steps = sixValue ? 5 : 7;
    const int32_t span = alpha0 - alpha1;
    const int32_t half = span >> 1;  // arithmetic shift, rounding toward minus infinity
    uint32_t groups[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
      const int32_t a = static_cast<int32_t>(alpha[i]);
      uint32_t index;
      if (sixValue && a == 0) {
        index = 6;
      } else if (sixValue && a == 255) {
        index = 7;
      } else {
        const int32_t q = ((alpha0 - a) * steps + half) / span;
        index = q >= steps ? 1u : q > 0 ? static_cast<uint32_t>(q + 1) : 0u;
      }
      groups[i >> 3] |= index << (3 * (i & 7));
    }
    for (int g = 0; g < 2; ++g) {
      block[2 + 3 * g] = static_cast<uint8_t>(groups[g]);
      block[3 + 3 * g] = static_cast<uint8_t>(groups[g] >> 8);
      block[4 + 3 * g] = static_cast<uint8_t>(groups[g] >> 16);
    }
  }
  EncodeOpaqueColorBlock(pixels, block + 8);
}
