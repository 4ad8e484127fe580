// Builds the teapot's vertex and index tables from the bicubic patch data.
//
//   teapotgen <patches.txt> <out.cpp>     writes the tables as C++ source
//   teapotgen <patches.txt> --report      prints what the tessellation looks like
//
// Each patch is cut into 4 x 4 quads (5 x 5 grid points at parameters 0, 1/4, ...,
// 1), two triangles per quad, stored patch by patch. Positions are scaled by
// TEAPOT_SCALE with z negated (the program's frame has -z up). Every grid point
// gets a unit frame: N outward, T along increasing u, B = N x T along increasing v.
// Grid points of neighbouring patches that share position, texture coordinates
// and (nearly) the frame become one vertex; elsewhere the vertex is split.
// All arithmetic is double precision with correctly rounded operations only, so
// the output is the same on every IEEE machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double TEAPOT_SCALE = 0.22207;
constexpr int GRID = 4;  // quads per patch side
// Frames of coincident grid points closer than this (cosine of the angle
// between normals and between tangents) are averaged into one vertex.
constexpr double MERGE_COSINE = 0.9998;  // about 1.1 degrees

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(double k, V3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(V3 a) {
  return std::sqrt(Dot(a, a));
}
V3 Normalized(V3 a) {
  return (1.0 / Length(a)) * a;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "teapotgen: %s\n", message.c_str());
  std::exit(1);
}

struct Patch {
  std::string group;
  int index[16];  // row-major control point indices
};

// How one group of patches maps its parameters to texture coordinates. Rows
// (parameter s) run along v from vAtRow0 to vAtRow3; columns (parameter t) cover
// one of the two u ranges, alternating from patch to patch within the group.
struct GroupLayout {
  const char* name;
  int patchCount;
  double vAtRow0, vAtRow3;
  double uRanges[2][2];
};

// In patch order, as the patch file lists them.
const GroupLayout GROUPS[] = {
    {"rim", 4, -1.0, -0.9, {{1, 2}, {0, 1}}},
    {"body-upper", 4, -0.9, 0.0, {{1, 2}, {0, 1}}},
    {"body-lower", 4, 0.0, 0.6, {{1, 2}, {0, 1}}},
    {"bottom", 4, 1.0, 0.6, {{1, 2}, {0, 1}}},
    {"handle-upper", 2, 0.0, 0.5, {{0.5, 1}, {0, 0.5}}},
    {"handle-lower", 2, 0.5, 1.0, {{0.5, 1}, {0, 0.5}}},
    {"spout-body", 2, 1.0, 0.1, {{0.5, 1}, {0, 0.5}}},
    {"spout-tip", 2, 0.1, 0.0, {{0.5, 1}, {0, 0.5}}},
    {"lid-knob", 4, 0.0, 1.0, {{0.5, 1}, {0, 0.5}}},
    {"lid", 4, 0.0, 1.0, {{0.5, 1}, {0, 0.5}}},
};

void ReadPatchFile(const char* path, std::vector<V3>& points, std::vector<Patch>& patches) {
  std::ifstream in(path);
  if (!in) Fail(std::string("cannot open ") + path);
  std::stringstream body;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    body << line << '\n';
  }
  int count = 0;
  if (!(body >> count) || count <= 0 || count > 10000) Fail("bad point count");
  points.resize(count);
  for (V3& p : points) {
    if (!(body >> p.x >> p.y >> p.z)) Fail("bad point");
  }
  int patchCount = 0;
  if (!(body >> patchCount) || patchCount <= 0 || patchCount > 1000) Fail("bad patch count");
  patches.resize(patchCount);
  for (Patch& p : patches) {
    if (!(body >> p.group)) Fail("bad patch line");
    for (int& i : p.index) {
      if (!(body >> i) || i < 0 || i >= count) Fail("bad control point index");
    }
  }
}

// Cubic Bernstein weights and their derivatives at x.
void Bernstein(double x, double w[4], double d[4]) {
  const double y = 1.0 - x;
  w[0] = y * y * y;
  w[1] = 3.0 * x * y * y;
  w[2] = 3.0 * x * x * y;
  w[3] = x * x * x;
  d[0] = -3.0 * y * y;
  d[1] = 3.0 * y * y - 6.0 * x * y;
  d[2] = 6.0 * x * y - 3.0 * x * x;
  d[3] = 3.0 * x * x;
}

// Patch coordinates (z up) to the program's frame: scaled, z negated.
V3 ToModel(V3 p) {
  return {TEAPOT_SCALE * p.x, TEAPOT_SCALE * p.y, -TEAPOT_SCALE * p.z};
}

struct SurfacePoint {
  V3 position, dRow, dColumn;  // in the program's frame
};

SurfacePoint Evaluate(const std::vector<V3>& points, const Patch& patch, double s, double t) {
  double ws[4], ds[4], wt[4], dt[4];
  Bernstein(s, ws, ds);
  Bernstein(t, wt, dt);
  V3 p{0, 0, 0}, ps{0, 0, 0}, pt{0, 0, 0};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const V3 q = points[patch.index[4 * r + c]];
      p = p + (ws[r] * wt[c]) * q;
      ps = ps + (ds[r] * wt[c]) * q;
      pt = pt + (ws[r] * dt[c]) * q;
    }
  }
  return {ToModel(p), ToModel(ps), ToModel(pt)};
}

struct Vertex {
  float position[3];
  V3 n, t, b;
  float u, v;
  int mergedCount;  // grid points folded into it
};

struct Frame {
  V3 n, t, b;
  bool nudged;
};

// The frame at (s, t). The mirror in z turns the patch data's outward
// column x row into an outward row x column. Where a derivative vanishes (the
// poles at the bottom's centre and the knob's top, where a whole row of control
// points is one point) the frame is the limit taken from just inside the patch.
Frame FrameAt(const std::vector<V3>& points, const Patch& patch, double s, double t, double uSign,
              double vSign) {
  const double nudge = 1e-6;
  const double sIn = s < 0.5 ? s + nudge : s - nudge;
  const double tIn = t < 0.5 ? t + nudge : t - nudge;
  const double tries[4][2] = {{s, t}, {sIn, t}, {s, tIn}, {sIn, tIn}};
  for (const auto& at : tries) {
    const SurfacePoint p = Evaluate(points, patch, at[0], at[1]);
    const double ls = Length(p.dRow), lt = Length(p.dColumn);
    const V3 n = Cross(p.dRow, p.dColumn);
    if (ls < 1e-12 || lt < 1e-12 || Length(n) < 1e-9 * ls * lt) continue;
    Frame f;
    f.n = Normalized(n);
    const V3 along = uSign * p.dColumn;
    f.t = Normalized(along - Dot(along, f.n) * f.n);
    f.b = Cross(f.n, f.t);
    if (Dot(f.b, vSign * p.dRow) <= 0) Fail("binormal does not point along increasing v");
    f.nudged = &at != &tries[0];
    return f;
  }
  Fail("no sound frame at a grid point");
}

double Lerp(double a, double b, double f) {
  return a * (1.0 - f) + b * f;
}

// Rounded to single precision; adding zero turns -0 into +0.
float ModelFloat(double x) {
  return static_cast<float>(x) + 0.0f;
}

struct Tessellation {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  int nudgedPoints = 0;
  int mergedPoints = 0;
  int distinctPositions = 0;
};

bool SamePosition(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
  }
  return true;
}

Tessellation Tessellate(const std::vector<V3>& points, const std::vector<Patch>& patches) {
  Tessellation out;
  size_t next = 0;
  for (const GroupLayout& g : GROUPS) {
    for (int k = 0; k < g.patchCount; ++k, ++next) {
      if (next >= patches.size() || patches[next].group != g.name) {
        Fail("patch " + std::to_string(next + 1) + " is not in group " + g.name);
      }
    }
  }
  if (next != patches.size()) Fail("more patches than the layout knows");

  int patchNumber = 0;
  for (const GroupLayout& g : GROUPS) {
    // u runs against the column parameter when v runs with the row, and with it
    // otherwise, so that (dP/du x dP/dv) points along the outward normal.
    const double vSign = g.vAtRow3 > g.vAtRow0 ? 1.0 : -1.0;
    const double uSign = -vSign;
    for (int k = 0; k < g.patchCount; ++k, ++patchNumber) {
      const Patch& patch = patches[patchNumber];
      const double* uRange = g.uRanges[k % 2];
      const double uAtCol0 = uSign > 0 ? uRange[0] : uRange[1];
      const double uAtCol3 = uSign > 0 ? uRange[1] : uRange[0];
      int grid[GRID + 1][GRID + 1];
      for (int i = 0; i <= GRID; ++i) {
        for (int j = 0; j <= GRID; ++j) {
          const double s = double(i) / GRID, t = double(j) / GRID;
          const SurfacePoint p = Evaluate(points, patch, s, t);
          const Frame f = FrameAt(points, patch, s, t, uSign, vSign);
          out.nudgedPoints += f.nudged;
          Vertex v;
          v.position[0] = ModelFloat(p.position.x);
          v.position[1] = ModelFloat(p.position.y);
          v.position[2] = ModelFloat(p.position.z);
          v.n = f.n;
          v.t = f.t;
          v.b = f.b;
          v.u = static_cast<float>(Lerp(uAtCol0, uAtCol3, t));
          v.v = static_cast<float>(Lerp(g.vAtRow0, g.vAtRow3, s));
          v.mergedCount = 1;
          int found = -1;
          for (size_t e = 0; e < out.vertices.size(); ++e) {
            Vertex& o = out.vertices[e];
            if (!SamePosition(o.position, v.position) || o.u != v.u || o.v != v.v) continue;
            if (Dot(Normalized(o.n), v.n) < MERGE_COSINE) continue;
            if (Dot(Normalized(o.t), v.t) < MERGE_COSINE) continue;
            found = int(e);
            break;
          }
          if (found < 0) {
            out.vertices.push_back(v);
            found = int(out.vertices.size() - 1);
          } else {
            // Accumulate; the sums are re-orthonormalised once all points are in.
            Vertex& o = out.vertices[found];
            o.n = o.n + v.n;
            o.t = o.t + v.t;
            o.mergedCount++;
          }
          grid[i][j] = found;
        }
      }
      // Two triangles per quad, wound so that (P1 - P0) x (P2 - P0) follows the
      // outward row x column: (a, d, c) and (a, c, b) with a = (i, j), b one column
      // on, c diagonally across, d one row on.
      for (int i = 0; i < GRID; ++i) {
        for (int j = 0; j < GRID; ++j) {
          const int a = grid[i][j], b = grid[i][j + 1], c = grid[i + 1][j + 1], d = grid[i + 1][j];
          for (int idx : {a, d, c, a, c, b}) out.indices.push_back(uint16_t(idx));
        }
      }
    }
  }
  if (out.vertices.size() > 65535) Fail("too many vertices for 16-bit indices");

  for (Vertex& v : out.vertices) {
    v.n = Normalized(v.n);
    const V3 t = v.t - Dot(v.t, v.n) * v.n;
    v.t = Normalized(t);
    v.b = Cross(v.n, v.t);
  }
  for (size_t i = 0; i < out.vertices.size(); ++i) {
    bool first = true;
    for (size_t j = 0; j < i && first; ++j) {
      first = !SamePosition(out.vertices[i].position, out.vertices[j].position);
    }
    out.distinctPositions += first;
    out.mergedPoints += out.vertices[i].mergedCount - 1;
  }
  return out;
}

int32_t ToFixed(double x) {
  return static_cast<int32_t>(std::lround(x * 65536.0));
}

std::string FloatLiteral(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", double(f));
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

// Written beside the target and renamed into place, so a failed run never
// leaves a partial table that the build would take as up to date.
void WriteSource(const Tessellation& tess, const char* path) {
  const std::string temporary = std::string(path) + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) Fail("cannot write " + temporary);
  std::fprintf(f,
               "// The teapot tables, generated by tools/teapotgen from data/teapot_patches.txt,\n"
               "// the classic public teapot patch data. Do not edit.\n"
               "#include \"data/mesh_tables.h\"\n\n"
               "const int32_t TeapotVertexCount = %zu;\n\n"
               "const SourceVertex TeapotVertices[] = {\n",
               tess.vertices.size());
  for (const Vertex& v : tess.vertices) {
    std::fprintf(f, "    {%s, %s, %s, %d, %d, %d, %d, %d, %d, %d, %d, %d, %s, %s},\n",
                 FloatLiteral(v.position[0]).c_str(), FloatLiteral(v.position[1]).c_str(),
                 FloatLiteral(v.position[2]).c_str(), ToFixed(v.n.x), ToFixed(v.n.y),
                 ToFixed(v.n.z), ToFixed(v.t.x), ToFixed(v.t.y), ToFixed(v.t.z), ToFixed(v.b.x),
                 ToFixed(v.b.y), ToFixed(v.b.z), FloatLiteral(v.u).c_str(),
                 FloatLiteral(v.v).c_str());
  }
  std::fprintf(f, "};\n\nconst uint16_t TeapotIndices[TEAPOT_TRIANGLE_COUNT * 3] = {\n");
  for (size_t i = 0; i < tess.indices.size(); i += 6) {
    std::fprintf(f, "    %d, %d, %d, %d, %d, %d,\n", tess.indices[i], tess.indices[i + 1],
                 tess.indices[i + 2], tess.indices[i + 3], tess.indices[i + 4],
                 tess.indices[i + 5]);
  }
  std::fprintf(f, "};\n");
  const bool written = !std::ferror(f);
  if (std::fclose(f) != 0 || !written) {
    std::remove(temporary.c_str());
    Fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    Fail(std::string("cannot rename into ") + path);
  }
}

void Report(const Tessellation& tess) {
  std::printf(
      "vertices %zu, distinct positions %d, triangles %zu, grid points merged into a "
      "neighbour's vertex %d, frames taken from inside the patch %d\n",
      tess.vertices.size(), tess.distinctPositions, tess.indices.size() / 3, tess.mergedPoints,
      tess.nudgedPoints);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: teapotgen <patches.txt> <out.cpp | --report>");
  std::vector<V3> points;
  std::vector<Patch> patches;
  ReadPatchFile(argv[1], points, patches);
  const Tessellation tess = Tessellate(points, patches);
  if (tess.indices.size() != 1024 * 3) Fail("expected 1024 triangles");
  if (std::strcmp(argv[2], "--report") == 0) {
    Report(tess);
  } else {
    WriteSource(tess, argv[2]);
  }
  return 0;
}
