#include "tools/datagen/materials.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/datagen/procedural.h"

namespace {

struct Rgb {
  float r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  return Rgb{Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

Rgb Scale(const Rgb& c, float s) {
  return Rgb{c.r * s, c.g * s, c.b * s};
}

Texel Opaque(const Rgb& c) {
  return Texel{Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), 1.0f};
}

float Coord(uint32_t i) {
  return (static_cast<float>(i) + 0.5f) / static_cast<float>(kMapSize);
}

// Fractional part for positive and negative values.
float Fract(float x) {
  return x - std::floor(x);
}

// A smooth periodic bump over [0, 1): 0 at the ends, 1 in the middle.
float Bump(float t) {
  const float s = 4.0f * t * (1.0f - t);
  return s * s;
}

}  // namespace

Material MakeWood() {
  Material m{FloatImage(kMapSize, kMapSize), HeightField(kMapSize, kMapSize)};
  const Rgb early{0.80f, 0.60f, 0.36f};
  const Rgb late{0.47f, 0.28f, 0.13f};
  constexpr int32_t kPlanks = 4;
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const float u = Coord(x), v = Coord(y);
      const int32_t plank = static_cast<int32_t>(v * kPlanks);
      const uint32_t seed = 11u + static_cast<uint32_t>(plank) * 7u;
      // Grain lines run along u, bent by low-frequency noise; each plank has
      // its own bend and ring spacing.
      const float bend = Fbm(u, v, 3, 4, 3, seed) - 0.5f;
      const float rings = 6.0f + 3.0f * HashUnit(plank, 0, 5u);
      const float t = Fract((v * kPlanks - static_cast<float>(plank)) * rings + bend * 2.5f);
      const float line = SmoothStep(0.55f, 0.95f, t) * (1.0f - SmoothStep(0.95f, 1.0f, t));
      // Fine fibres: noise stretched along u.
      const float fibre = Fbm(u, v, 4, 96, 3, seed + 100u);
      // A knot or two: darker rings around a few points.
      const CellSample knot = Cells(u, v, 2, seed + 200u);
      const float knotRing =
          (1.0f - SmoothStep(0.0f, 0.22f, knot.f1)) * (0.6f + 0.4f * Bump(Fract(knot.f1 * 18.0f)));
      const float shade = Clamp01(0.15f + 0.65f * line + 0.35f * (fibre - 0.5f) + 0.7f * knotRing);
      Rgb c = Mix(early, late, shade);
      // A thin dark seam between planks.
      const float inPlank = Fract(v * kPlanks);
      const float seam =
          SmoothStep(0.0f, 0.012f, inPlank) * SmoothStep(0.0f, 0.012f, 1.0f - inPlank);
      c = Scale(c, 0.45f + 0.55f * seam);
      c = Scale(c, 0.92f + 0.16f * HashUnit(plank, 1, 9u));
      m.color.at(x, y) = Opaque(c);
      m.height.at(x, y) = Clamp01(0.6f * seam + 0.1f * fibre - 0.15f * line);
    }
  }
  return m;
}

Material MakeStones() {
  Material m{FloatImage(kMapSize, kMapSize), HeightField(kMapSize, kMapSize)};
  const Rgb soil{0.20f, 0.17f, 0.13f};
  const Rgb palette[] = {{0.62f, 0.60f, 0.57f}, {0.55f, 0.50f, 0.44f}, {0.70f, 0.66f, 0.58f},
                         {0.45f, 0.44f, 0.45f}, {0.60f, 0.52f, 0.42f}, {0.52f, 0.55f, 0.56f}};
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const float u = Coord(x), v = Coord(y);
      const CellSample s = Cells(u, v, 7, 31u);
      const float edge = s.f2 - s.f1;
      const float stone = SmoothStep(0.04f, 0.16f, edge);
      // Each stone is a dome: highest at its feature point, sloping to its rim.
      const float dome = std::sqrt(Clamp01(1.0f - s.f1 * s.f1 * 2.2f));
      const float grit = Fbm(u, v, 16, 16, 3, 37u);
      const Rgb base = palette[s.cell % 6];
      const float speckle = 0.85f + 0.3f * Fbm(u, v, 64, 64, 2, 41u);
      // Light from the upper left picks out the domes a little.
      const float lit = 0.8f + 0.35f * Clamp01(-(s.dx + s.dy) * 0.9f + 0.3f);
      const Rgb stoneColor = Scale(base, speckle * lit * (0.75f + 0.25f * dome));
      const Rgb soilColor = Scale(soil, 0.8f + 0.4f * grit);
      m.color.at(x, y) = Opaque(Mix(soilColor, stoneColor, stone));
      m.height.at(x, y) = Clamp01(stone * (0.35f + 0.6f * dome) + 0.05f * grit);
    }
  }
  return m;
}

Material MakeRocks() {
  Material m{FloatImage(kMapSize, kMapSize), HeightField(kMapSize, kMapSize)};
  const Rgb dark{0.20f, 0.19f, 0.18f};
  const Rgb light{0.72f, 0.68f, 0.62f};
  const Rgb rust{0.58f, 0.42f, 0.28f};
  std::vector<float> stains(size_t{kMapSize} * kMapSize);
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const float u = Coord(x), v = Coord(y);
      // Ridged noise gives sharp crests.
      float ridged = 0.0f;
      float weight = 0.5f;
      for (int32_t i = 0; i < 6; ++i) {
        const float n = ValueNoise(u, v, 3 << i, 3 << i, 51u + static_cast<uint32_t>(i));
        const float r = 1.0f - std::fabs(2.0f * n - 1.0f);
        ridged += weight * r * r;
        weight *= 0.5f;
      }
      ridged /= 0.984375f;
      // Cracks between blocks, bent by noise so they do not run straight.
      const float wu = u + 0.12f * (Fbm(u, v, 4, 4, 3, 53u) - 0.5f);
      const float wv = v + 0.12f * (Fbm(u, v, 4, 4, 3, 55u) - 0.5f);
      const CellSample block = Cells(wu - std::floor(wu), wv - std::floor(wv), 4, 57u);
      const float crack = SmoothStep(0.0f, 0.12f, block.f2 - block.f1);
      // Each block leans a little, so neighbours stand at different heights.
      const float lean = (HashUnit(static_cast<int32_t>(block.cell % 997), 0, 59u) - 0.5f);
      m.height.at(x, y) =
          Clamp01(0.1f + (0.75f * ridged + 0.25f * (0.5f + lean)) * (0.3f + 0.7f * crack));
      stains[size_t{y} * kMapSize + x] = SmoothStep(0.5f, 0.8f, Fbm(u, v, 5, 5, 4, 61u));
    }
  }
  // Colour by height, then lit from the upper left so the crags read in the
  // colour map as well as in the normal map.
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const int64_t ix = x, iy = y;
      const float h = m.height.at(x, y);
      const float dx = m.height.wrapped(ix + 1, iy) - m.height.wrapped(ix - 1, iy);
      const float dy = m.height.wrapped(ix, iy + 1) - m.height.wrapped(ix, iy - 1);
      const float light01 = Clamp01(0.65f - 6.0f * (dx + dy));
      Rgb c = Mix(dark, light, SmoothStep(0.05f, 0.85f, h));
      c = Mix(c, rust, 0.4f * stains[size_t{y} * kMapSize + x]);
      m.color.at(x, y) = Opaque(Scale(c, 0.55f + 0.75f * light01));
    }
  }
  return m;
}

Material MakeWall() {
  Material m{FloatImage(kMapSize, kMapSize), HeightField(kMapSize, kMapSize)};
  constexpr uint32_t kBrickW = 64, kBrickH = 32, kMortar = 4;
  const Rgb brickBase{0.60f, 0.24f, 0.15f};
  const Rgb mortar{0.74f, 0.71f, 0.66f};
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const float u = Coord(x), v = Coord(y);
      const uint32_t row = y / kBrickH;
      const uint32_t shifted = (x + (row % 2) * (kBrickW / 2)) % kMapSize;
      const uint32_t column = shifted / kBrickW;
      const uint32_t bx = shifted % kBrickW;
      const uint32_t by = y % kBrickH;
      // Distance in texels to the brick's edge; mortar lies along the top and left.
      const float ex = std::fmin(static_cast<float>(bx) - kMortar + 0.5f,
                                 static_cast<float>(kBrickW - bx) - 0.5f);
      const float ey = std::fmin(static_cast<float>(by) - kMortar + 0.5f,
                                 static_cast<float>(kBrickH - by) - 0.5f);
      const float edge = std::fmin(ex, ey);
      const float inBrick = SmoothStep(-0.5f, 0.5f, edge);
      const float bevel = SmoothStep(0.0f, 3.0f, edge);
      const int32_t id = static_cast<int32_t>(row * 8 + column);
      const float tone = HashUnit(id, 3, 71u);
      const float grain = Fbm(u, v, 32, 32, 3, 73u);
      const float chips = SmoothStep(0.72f, 0.8f, Fbm(u, v, 24, 24, 2, 79u));
      Rgb brick = Scale(brickBase, 0.75f + 0.45f * tone);
      brick.g += 0.05f * HashUnit(id, 4, 71u);
      brick = Scale(brick, 0.8f + 0.35f * grain);
      brick = Mix(brick, Scale(brickBase, 0.45f), 0.6f * chips);
      const Rgb mortarColor = Scale(mortar, 0.85f + 0.25f * grain);
      m.color.at(x, y) = Opaque(Mix(mortarColor, brick, inBrick));
      m.height.at(x, y) =
          Clamp01(0.15f + 0.05f * grain + inBrick * (0.55f * bevel + 0.2f - 0.25f * chips));
    }
  }
  return m;
}

HeightField MakeFourTiles() {
  HeightField h(kMapSize, kMapSize);
  constexpr float kTile = kMapSize / 2.0f;
  constexpr float kGap = 10.0f;    // flat ground around each tile, in texels
  constexpr float kBevel = 14.0f;  // width of the slope up to the plateau
  for (uint32_t y = 0; y < kMapSize; ++y) {
    for (uint32_t x = 0; x < kMapSize; ++x) {
      const float fx = std::fmod(static_cast<float>(x) + 0.5f, kTile);
      const float fy = std::fmod(static_cast<float>(y) + 0.5f, kTile);
      const float edge = std::fmin(std::fmin(fx, kTile - fx), std::fmin(fy, kTile - fy)) - kGap;
      h.at(x, y) = SmoothStep(0.0f, kBevel, edge);
    }
  }
  return h;
}
