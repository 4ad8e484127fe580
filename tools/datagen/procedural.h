// Deterministic, tileable noise for the generated maps. Everything is a function
// of integer hashes and single-precision arithmetic, so every build writes the
// same bytes. Coordinates u, v run over [0, 1) and the patterns repeat at 1.
#pragma once

#include <cstdint>

uint32_t HashCell(int32_t x, int32_t y, uint32_t seed);

// A hash mapped to [0, 1).
float HashUnit(int32_t x, int32_t y, uint32_t seed);

// Smoothly interpolated lattice noise in [0, 1) with periodX x periodY cells
// across the unit square.
float ValueNoise(float u, float v, int32_t periodX, int32_t periodY, uint32_t seed);

// Octaves of value noise, each twice the cells and half the weight of the last,
// normalised back to [0, 1].
float Fbm(float u, float v, int32_t periodX, int32_t periodY, int32_t octaves, uint32_t seed);

// Cellular noise: one jittered feature point per cell of a period x period grid.
struct CellSample {
  float f1;       // distance to the nearest point, in cells
  float f2;       // distance to the second nearest
  uint32_t cell;  // hash of the nearest point's cell
  float dx, dy;   // offset from the nearest point, in cells
};
CellSample Cells(float u, float v, int32_t period, uint32_t seed);

float Clamp01(float x);
float SmoothStep(float edge0, float edge1, float x);
float Lerp(float a, float b, float t);
