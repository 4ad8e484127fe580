#include "data/mesh_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct D3 {
  double x, y, z;
};
D3 operator-(D3 a, D3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator+(D3 a, D3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator*(double k, D3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double Dot(D3 a, D3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(D3 a, D3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(D3 a) {
  return std::sqrt(Dot(a, a));
}

D3 Position(const SourceVertex& v) {
  return {v.x, v.y, v.z};
}
// Frame vectors in raw Fixed units (65536 = 1.0).
D3 Normal(const SourceVertex& v) {
  return {double(v.nx), double(v.ny), double(v.nz)};
}
D3 Tangent(const SourceVertex& v) {
  return {double(v.tx), double(v.ty), double(v.tz)};
}
D3 Binormal(const SourceVertex& v) {
  return {double(v.bx), double(v.by), double(v.bz)};
}

struct MeshTable {
  const char* name;
  const SourceVertex* vertices;
  int32_t vertexCount;
  const uint16_t* indices;
  int32_t triangleCount;
};

std::vector<MeshTable> Tables() {
  return {{"teapot", TeapotVertices, TeapotVertexCount, TeapotIndices, TEAPOT_TRIANGLE_COUNT},
          {"cube", CubeVertices, CUBE_VERTEX_COUNT, CubeIndices, CUBE_TRIANGLE_COUNT}};
}

// Rounding each component to a raw unit leaves lengths, dot products and the
// cross product within a couple of units; a wrong or unnormalised frame misses
// by thousands.
constexpr double FRAME_TOLERANCE = 3.0;

TEST(MeshTables, FramesAreUnitOrthogonalAndRightHanded) {
  for (const MeshTable& mesh : Tables()) {
    for (int i = 0; i < mesh.vertexCount; ++i) {
      const SourceVertex& v = mesh.vertices[i];
      const D3 n = Normal(v), t = Tangent(v), b = Binormal(v);
      SCOPED_TRACE(std::string(mesh.name) + " vertex " + std::to_string(i));
      EXPECT_NEAR(Length(n), 65536.0, FRAME_TOLERANCE);
      EXPECT_NEAR(Length(t), 65536.0, FRAME_TOLERANCE);
      EXPECT_NEAR(Length(b), 65536.0, FRAME_TOLERANCE);
      EXPECT_NEAR(Dot(n, t) / 65536.0, 0.0, FRAME_TOLERANCE);
      EXPECT_NEAR(Dot(n, b) / 65536.0, 0.0, FRAME_TOLERANCE);
      EXPECT_NEAR(Dot(t, b) / 65536.0, 0.0, FRAME_TOLERANCE);
      const D3 nxt = (1.0 / 65536.0) * Cross(n, t);
      EXPECT_NEAR(nxt.x, b.x, FRAME_TOLERANCE);
      EXPECT_NEAR(nxt.y, b.y, FRAME_TOLERANCE);
      EXPECT_NEAR(nxt.z, b.z, FRAME_TOLERANCE);
    }
  }
}

// Over each triangle, the normal of its winding follows the vertex normals, and
// the tangent and binormal follow the directions in which u and v grow over it.
// Where the surface turns by more than a right angle within one quad (the curled
// lip at the front and back of the spout's tip) no flat triangle can follow every
// vertex; those few may miss single vertices but must follow their average. A
// flipped or swapped frame vector misses on nearly every triangle.
TEST(MeshTables, WindingAndTextureDirectionsFollowTheFrames) {
  auto cosine = [](D3 a, D3 b) { return Dot(a, b) / (Length(a) * Length(b)); };
  for (const MeshTable& mesh : Tables()) {
    int checked = 0;
    std::vector<int> folded;
    for (int k = 0; k < mesh.triangleCount; ++k) {
      const uint16_t* tri = mesh.indices + 3 * k;
      ASSERT_LT(std::max({tri[0], tri[1], tri[2]}), mesh.vertexCount) << mesh.name;
      const SourceVertex* v[3] = {&mesh.vertices[tri[0]], &mesh.vertices[tri[1]],
                                  &mesh.vertices[tri[2]]};
      const D3 e1 = Position(*v[1]) - Position(*v[0]), e2 = Position(*v[2]) - Position(*v[0]);
      const D3 area = Cross(e1, e2);
      if (Length(area) < 1e-7) continue;  // a quad collapsed at a pole
      ++checked;
      SCOPED_TRACE(std::string(mesh.name) + " triangle " + std::to_string(k));
      // Position gradients along u and v over the triangle.
      const double du1 = v[1]->u - v[0]->u, dv1 = v[1]->v - v[0]->v;
      const double du2 = v[2]->u - v[0]->u, dv2 = v[2]->v - v[0]->v;
      const double det = du1 * dv2 - du2 * dv1;
      ASSERT_GT(std::fabs(det), 1e-9) << "no uv area";
      const D3 dPdu = (1.0 / det) * (dv2 * e1 + -dv1 * e2);
      const D3 dPdv = (1.0 / det) * (-du2 * e1 + du1 * e2);
      D3 n{0, 0, 0}, t{0, 0, 0}, b{0, 0, 0};
      bool followsEach = true;
      for (const SourceVertex* p : v) {
        n = n + Normal(*p);
        t = t + Tangent(*p);
        b = b + Binormal(*p);
        followsEach = followsEach && cosine(area, Normal(*p)) > 0 &&
                      cosine(dPdu, Tangent(*p)) > 0 && cosine(dPdv, Binormal(*p)) > 0;
      }
      EXPECT_GT(cosine(area, n), 0.0);
      EXPECT_GT(cosine(dPdu, t), 0.0);
      EXPECT_GT(cosine(dPdv, b), 0.0);
      if (!followsEach) folded.push_back(k);
    }
    EXPECT_GT(checked, mesh.triangleCount * 9 / 10) << mesh.name;
    EXPECT_LE(folded.size(), 8u) << mesh.name;
    for (int k : folded) {
      // Patches 23 and 24, the spout's tip.
      EXPECT_TRUE(mesh.name == std::string("teapot") && k / 32 >= 22 && k / 32 <= 23)
          << mesh.name << " triangle " << k << " does not follow its vertex frames";
    }
  }
}

// Winding toward the normals must also mean outward: the enclosed volume,
// summed from the triangles' winding, is positive.
TEST(MeshTables, WindingEnclosesPositiveVolume) {
  for (const MeshTable& mesh : Tables()) {
    double volume = 0;
    for (int k = 0; k < mesh.triangleCount; ++k) {
      const uint16_t* tri = mesh.indices + 3 * k;
      volume += Dot(Position(mesh.vertices[tri[0]]),
                    Cross(Position(mesh.vertices[tri[1]]), Position(mesh.vertices[tri[2]]))) /
                6.0;
    }
    EXPECT_GT(volume, 0.0) << mesh.name;
    if (std::string(mesh.name) == "cube") {
      EXPECT_NEAR(volume, 1.0, 1e-6);
    }
  }
}

TEST(MeshTables, EveryVertexIsUsedAndNoneIsADuplicate) {
  for (const MeshTable& mesh : Tables()) {
    std::vector<bool> used(mesh.vertexCount, false);
    for (int i = 0; i < mesh.triangleCount * 3; ++i) {
      if (mesh.indices[i] < mesh.vertexCount) used[mesh.indices[i]] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << mesh.name;
    for (int i = 0; i < mesh.vertexCount; ++i) {
      for (int j = 0; j < i; ++j) {
        const SourceVertex &a = mesh.vertices[i], &b = mesh.vertices[j];
        const bool same = Length(Position(a) - Position(b)) < 1e-6 && a.u == b.u && a.v == b.v &&
                          Length(Normal(a) - Normal(b)) < 100 &&
                          Length(Tangent(a) - Tangent(b)) < 100;
        EXPECT_FALSE(same) << mesh.name << " vertices " << j << " and " << i;
      }
    }
  }
}

constexpr double TEAPOT_SCALE = 0.22207;

TEST(TeapotTable, ExtentsAndDistinctPositions) {
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  std::vector<D3> positions;
  for (int i = 0; i < TeapotVertexCount; ++i) {
    const SourceVertex& v = TeapotVertices[i];
    const double p[3] = {v.x, v.y, v.z};
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], p[c]);
      hi[c] = std::max(hi[c], p[c]);
    }
    const D3 q = Position(v);
    if (std::none_of(positions.begin(), positions.end(),
                     [&](const D3& o) { return Length(o - q) < 1e-6; })) {
      positions.push_back(q);
    }
  }
  EXPECT_NEAR(lo[0], -0.6662, 1e-4);  // handle
  EXPECT_NEAR(hi[0], 0.7613, 1e-4);   // spout tip
  EXPECT_NEAR(lo[1], -0.4441, 1e-4);
  EXPECT_NEAR(hi[1], 0.4441, 1e-4);
  EXPECT_NEAR(lo[2], -0.6995, 1e-4);  // top of the lid knob
  EXPECT_EQ(hi[2], 0.0f);             // the base
  // 32 patches of 5 x 5 grid points, shared along patch edges.
  EXPECT_EQ(positions.size(), 529u);
}

// The triangles come patch by patch, 32 per patch, in the order of the parts
// below; within a four-patch group the quadrants run (+x, -y), (-x, -y),
// (-x, +y), (+x, +y), and a two-patch group has its -y half first.
TEST(TeapotTable, PatchOrderHeightsAndTextureRanges) {
  const struct {
    int patches;
    double heightLo, heightHi;  // in patch units
    double uRanges[2][2];       // alternating from patch to patch
    double vLo, vHi;
  } groups[] = {
      {4, 2.4, 2.5, {{1, 2}, {0, 1}}, -1.0, -0.9},     // rim
      {4, 0.9, 2.4, {{1, 2}, {0, 1}}, -0.9, 0.0},      // upper body
      {4, 0.15, 0.9, {{1, 2}, {0, 1}}, 0.0, 0.6},      // lower body
      {4, 0.0, 0.15, {{1, 2}, {0, 1}}, 0.6, 1.0},      // bottom
      {2, 1.8, 2.25, {{0.5, 1}, {0, 0.5}}, 0.0, 0.5},  // upper handle
      {2, 0.6, 1.8, {{0.5, 1}, {0, 0.5}}, 0.5, 1.0},   // lower handle
      {2, 0.6, 2.4, {{0.5, 1}, {0, 0.5}}, 0.1, 1.0},   // spout body
      {2, 2.4, 2.48, {{0.5, 1}, {0, 0.5}}, 0.0, 0.1},  // spout tip
      {4, 2.7, 3.15, {{0.5, 1}, {0, 0.5}}, 0.0, 1.0},  // lid knob
      {4, 2.4, 2.7, {{0.5, 1}, {0, 0.5}}, 0.0, 1.0},   // lid
  };
  const double quadrantSign[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
  const double eps = 1e-5;
  int patch = 0;
  for (const auto& g : groups) {
    for (int k = 0; k < g.patches; ++k, ++patch) {
      SCOPED_TRACE("patch " + std::to_string(patch + 1));
      double uMin = 1e9, uMax = -1e9, vMin = 1e9, vMax = -1e9;
      for (int i = 0; i < 32 * 3; ++i) {
        const SourceVertex& v = TeapotVertices[TeapotIndices[patch * 96 + i]];
        const double height = -v.z / TEAPOT_SCALE;
        EXPECT_GE(height, g.heightLo - eps);
        EXPECT_LE(height, g.heightHi + eps);
        if (g.patches == 4) {
          EXPECT_GE(v.x * quadrantSign[k][0], -eps);
          EXPECT_GE(v.y * quadrantSign[k][1], -eps);
        } else {
          EXPECT_GE(v.y * (k == 0 ? -1 : 1), -eps);
        }
        uMin = std::min(uMin, double(v.u));
        uMax = std::max(uMax, double(v.u));
        vMin = std::min(vMin, double(v.v));
        vMax = std::max(vMax, double(v.v));
      }
      EXPECT_NEAR(uMin, g.uRanges[k % 2][0], 1e-6);
      EXPECT_NEAR(uMax, g.uRanges[k % 2][1], 1e-6);
      EXPECT_NEAR(vMin, g.vLo, 1e-6);
      EXPECT_NEAR(vMax, g.vHi, 1e-6);
    }
  }
  EXPECT_EQ(patch, 32);
}

// Where a whole row of control points is one point, the frame still has to be
// sound: straight up at the top of the knob, straight down at the bottom's centre.
TEST(TeapotTable, PolesHaveAxialNormals) {
  int top = 0, bottom = 0;
  for (int i = 0; i < TeapotVertexCount; ++i) {
    const SourceVertex& v = TeapotVertices[i];
    if (std::hypot(v.x, v.y) > 1e-6) continue;
    if (v.z < -0.69f) {
      ++top;
      EXPECT_LT(v.nz, -65530) << "vertex " << i;
    } else if (v.z == 0.0f) {
      ++bottom;
      EXPECT_GT(v.nz, 65530) << "vertex " << i;
    }
  }
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
}

TEST(CubeTable, FacesInOrderWithCornerTextureCoordinates) {
  const D3 faceNormals[6] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < CUBE_VERTEX_COUNT; ++i) {
    const SourceVertex& v = CubeVertices[i];
    const D3 n = faceNormals[i / 4];
    SCOPED_TRACE("vertex " + std::to_string(i));
    EXPECT_EQ(Normal(v).x, n.x * 65536);
    EXPECT_EQ(Normal(v).y, n.y * 65536);
    EXPECT_EQ(Normal(v).z, n.z * 65536);
    EXPECT_DOUBLE_EQ(Dot(Position(v), n), 0.5);  // on its face
    for (float c : {v.x, v.y, v.z}) EXPECT_EQ(std::fabs(c), 0.5f);
    for (float c : {v.u, v.v}) EXPECT_TRUE(c == 0.0f || c == 1.0f);
  }
  for (int k = 0; k < 6; ++k) {
    const int b = 4 * k;
    const uint16_t want[6] = {uint16_t(b),     uint16_t(b + 1), uint16_t(b + 2),
                              uint16_t(b + 2), uint16_t(b + 3), uint16_t(b)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(CubeIndices[6 * k + i], want[i]) << "face " << k;
  }
}

}  // namespace
