/*
 * Builds repeating noise from an integer hash of lattice cells. ValueNoise blends hashed values at
 * the four corners around a point, Fbm sums octaves of it, and Cells measures distances to hashed
 * feature points. No state is kept: the same arguments give the same result, and the patterns tile
 * because cell indices are wrapped to the period before they are hashed.
 */
#include "tools/datagen/procedural.h"

#include <cmath>

namespace {

// The remainder of a negative i is negative in C++, hence the second step: -1 with period 8 gives
// -1, then 7. period must be positive.
int32_t Wrap(int32_t i, int32_t period) {
  return ((i % period) + period) % period;
}

float Fade(float t) {
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

uint32_t HashCell(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float HashUnit(int32_t x, int32_t y, uint32_t seed) {
  // Keeps the top 24 bits, which a float holds exactly, so the largest result stays below 1;
  // converting all 32 bits could round up to it.
  return static_cast<float>(HashCell(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float ValueNoise(float u, float v, int32_t periodX, int32_t periodY, uint32_t seed) {
  const float x = u * static_cast<float>(periodX);
  const float y = v * static_cast<float>(periodY);
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const int32_t x0 = static_cast<int32_t>(fx);
  const int32_t y0 = static_cast<int32_t>(fy);
  const float tx = Fade(x - fx);
  const float ty = Fade(y - fy);
  // The right neighbour of the last column is column 0: u = 0.95 with period 4 gives x = 3.8,
  // corners 3 and 0.
  const int32_t xa = Wrap(x0, periodX), xb = Wrap(x0 + 1, periodX);
  const int32_t ya = Wrap(y0, periodY), yb = Wrap(y0 + 1, periodY);
  const float top = Lerp(HashUnit(xa, ya, seed), HashUnit(xb, ya, seed), tx);
  const float bottom = Lerp(HashUnit(xa, yb, seed), HashUnit(xb, yb, seed), tx);
  return Lerp(top, bottom, ty);
}

float Fbm(float u, float v, int32_t periodX, int32_t periodY, int32_t octaves, uint32_t seed) {
  float sum = 0.0f;
  float weight = 1.0f;
  float total = 0.0f;
  for (int32_t i = 0; i < octaves; ++i) {
    sum += weight * ValueNoise(u, v, periodX << i, periodY << i, seed + static_cast<uint32_t>(i));
    total += weight;
    weight *= 0.5f;
  }
  // Three octaves weigh 1 + 0.5 + 0.25 = 1.75. octaves must be at least 1, or this divides zero by
  // zero.
  return sum / total;
}

CellSample Cells(float u, float v, int32_t period, uint32_t seed) {
  const float x = u * static_cast<float>(period);
  const float y = v * static_cast<float>(period);
  const int32_t cx = static_cast<int32_t>(std::floor(x));
  const int32_t cy = static_cast<int32_t>(std::floor(y));
  CellSample best{1e9f, 1e9f, 0, 0.0f, 0.0f};
  // The 3 x 3 block is enough for f1: the cell's own point is at most about 1.13 away, while
  // points two cells off are at least 1.2 away.
  for (int32_t j = -1; j <= 1; ++j) {
    for (int32_t i = -1; i <= 1; ++i) {
      // The hash takes the wrapped cell but the position below the unwrapped one, so distances run
      // on smoothly across the tile's edge.
      const int32_t gx = Wrap(cx + i, period);
      const int32_t gy = Wrap(cy + j, period);
      // Points stay in the middle of their cells so stones keep a similar size.
      const float px = static_cast<float>(cx + i) + 0.2f + 0.6f * HashUnit(gx, gy, seed);
      const float py = static_cast<float>(cy + j) + 0.2f + 0.6f * HashUnit(gx, gy, seed ^ 0x55u);
      const float dx = x - px;
      const float dy = y - py;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < best.f1) {
        // The old nearest becomes the second nearest, so it must be saved before f1 is
        // overwritten.
        best.f2 = best.f1;
        best.f1 = d;
        best.cell = HashCell(gx, gy, seed ^ 0xA5A5u);
        best.dx = dx;
        best.dy = dy;
      } else if (d < best.f2) {
        best.f2 = d;
      }
    }
  }
  return best;
}

float Clamp01(float x) {
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float SmoothStep(float edge0, float edge1, float x) {
  // The edges must differ; with edge0 above edge1 the ramp falls instead of rising.
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
