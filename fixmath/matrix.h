// 4 x 4 fixed-point matrices in the device's convention: row-major, row vectors
// multiplied from the left (v' = v * M), rows 0..2 the images of the axes, row 3
// the translation. The device takes these 16 values unchanged.
#pragma once

#include "fixmath/fixed.h"

struct FixedMatrix {
  Fixed m[16];  // element (r, c) is m[4 * r + c]
};

extern const FixedMatrix IdentityMatrix;

// M = R(a) * M: the rotation acts in M's own frame, before M.
void RotateX(FixedMatrix& m, Angle a);
void RotateY(FixedMatrix& m, Angle a);
void RotateZ(FixedMatrix& m, Angle a);
// As RotateY, but elements (0, 3) and (2, 3) keep their values.
void RotateY3(FixedMatrix& m, Angle a);

// M = T(dx, dy, dz) * M: moves the origin along M's own axes.
void TranslateLocal(FixedMatrix& m, Fixed dx, Fixed dy, Fixed dz);

// Inverse of a matrix whose upper 3 x 3 is orthonormal. out must not be m.
void InvertRigid(FixedMatrix& out, const FixedMatrix& m);

// v times M's upper 3 x 3 (row 3 and column 3 ignored).
FixedVec3 TransformDirection(const FixedVec3& v, const FixedMatrix& m);

// Left-handed perspective with a horizontal field of view (Fixed radians):
// x scaled by cot(f/2), y by cot(f/2) * width / height, depth zNear..zFar to 0..1.
void BuildPerspective(FixedMatrix& out, Fixed width, Fixed height, Fixed zNear, Fixed zFar,
                      Fixed fieldOfView);
