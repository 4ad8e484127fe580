// Hands FixedMatrix values to the device unchanged, as 16.16 matrices.
#pragma once

#include <cstring>

#include "fixmath/matrix.h"
#include "render/d3dm.h"

inline void SetFixedTransform(IDirect3DMobileDevice* device, D3DMTRANSFORMSTATETYPE state,
                              const FixedMatrix& m) {
  D3DMMATRIX matrix;
  static_assert(sizeof matrix.fixed == sizeof m.m, "16 Fixed values");
  std::memcpy(matrix.fixed, m.m, sizeof m.m);
  device->SetTransform(state, &matrix, D3DMFMT_D3DMVALUE_FIXED);
}
