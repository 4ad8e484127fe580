// Exact values of the running program where a one-step slip shows on screen: the
// arrow keys, the world matrix of a spinning mesh, the light vector in each vertex's
// frame, the overlay's indices and glyphs, and the frame-rate sums past 32 bits.
// Expected values come from the geometry (rotations, dot products) worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/frame_timer.h"
#include "render/mesh.h"
#include "render/text_overlay.h"
#include "tests/app/app_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST_F(RunningApp, EachArrowKeyMovesTheSceneItsWayByOneStep) {
  ASSERT_TRUE(started);
  // Row 3 of the view after one key from the start pose: x right, y up, 6553 a step.
  struct Case {
    WPARAM key;
    Fixed x, y;
  };
  const Case cases[] = {
      {VK_LEFT, -6553, 0}, {VK_RIGHT, 6553, 0}, {VK_UP, 0, 6553}, {VK_DOWN, 0, -6553}};
  for (const Case& c : cases) {
    app->ResetCamera();
    EXPECT_EQ(MainWindowProc(app->window, WM_KEYDOWN, c.key, 0), 0);
    const FixedMatrix& v = app->view;
    EXPECT_EQ(v.m[12], c.x) << c.key;
    EXPECT_EQ(v.m[13], c.y) << c.key;
    EXPECT_EQ(v.m[14], 8 * FIXED_ONE) << c.key;
    EXPECT_EQ(v.m[15], FIXED_ONE) << c.key;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v.m[i], IdentityMatrix.m[i]) << c.key << " " << i;
  }
}

// ---- World matrix ----------------------------------------------------------------

struct Mat {
  double m[4][4];
};

Mat Identity4() {
  Mat r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Mat Mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return r;
}

// Rotations of the device's left-handed row-vector convention, by table angle units
// (32768 a turn); T moves along x.
Mat Rot(int axis, int64_t units) {
  const double t = 2 * kPi * static_cast<double>(units) / 32768.0;
  const double c = std::cos(t), s = std::sin(t);
  Mat r = Identity4();
  const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
  r.m[a][a] = c, r.m[b][b] = c;
  r.m[a][b] = axis == 1 ? -s : s;
  r.m[b][a] = axis == 1 ? s : -s;
  return r;
}

Mat Translate(double x) {
  Mat r = Identity4();
  r.m[3][0] = x;
  return r;
}

// The mesh at x turned in its own frame: first the tilt or the spin, then the place.
Mat ExpectedWorld(bool spinning, int64_t spin, double x) {
  const Mat place = Translate(x);
  if (!spinning) return Mul(Rot(0, 8190), place);
  return Mul(Rot(2, spin >> 1), Mul(Rot(1, spin), place));
}

// Largest difference in raw 16.16 units between the device's world and m.
double Distance(const D3DMMATRIX& world, const Mat& m) {
  double worst = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      worst = std::max(worst, std::fabs(world.fixed[r][c] - m.m[r][c] * 65536.0));
    }
  }
  return worst;
}

// The table's sines are rounded to a raw unit; two rotations and a translation
// stay within a few.
constexpr double kTolerance = 4;

TEST_F(RunningApp, WorldMatrixFollowsTheSpinCounterAndTheMeshPlace) {
  ASSERT_TRUE(started);
  app->ResetCamera();
  std::vector<Mesh*> all = app->meshes;
  ASSERT_EQ(all.size(), 2u);
  IDirect3DMobileDevice* d = Device();
  auto frame = [&](std::vector<Mesh*> drawn) {
    app->meshes = drawn;
    d->BeginScene();
    app->DrawScene();
    d->EndScene();
    app->meshes = all;
    D3DMMATRIX world;
    EXPECT_EQ(d->GetTransform(D3DMTS_WORLD, &world, D3DMFMT_D3DMVALUE_FIXED), D3DM_OK);
    return world;
  };
  // At rest: the tilt about x, the teapot at x = -1, the cube at x = +1.
  app->flags &= ~FLAG_AUTO_ROTATE;
  EXPECT_LE(Distance(frame({all[0]}), ExpectedWorld(false, 0, -1)), kTolerance);
  EXPECT_LE(Distance(frame(all), ExpectedWorld(false, 0, 1)), kTolerance);

  // Spinning: the counter grows by 91 a frame from wherever it stands (this process may
  // have drawn before), so find the one counter (mod 65536: the z turn takes half of it)
  // that the first frame shows, then every later frame must show 91 more.
  app->flags |= FLAG_AUTO_ROTATE;
  const D3DMMATRIX first = frame({all[0]});
  int64_t spin = -1;
  for (int64_t s = 0; s < 65536 && spin < 0; ++s) {
    if (Distance(first, ExpectedWorld(true, s, -1)) <= kTolerance) spin = s;
  }
  ASSERT_GE(spin, 0) << "no spin counter gives the first frame's world";
  for (int k = 1; k <= 4; ++k) {
    spin += 91;
    EXPECT_LE(Distance(frame(k % 2 ? all : std::vector<Mesh*>{all[0]}),
                       ExpectedWorld(true, spin, k % 2 ? 1 : -1)),
              kTolerance)
        << "frame " << k;
  }
  app->flags &= ~FLAG_AUTO_ROTATE;
}

// ---- Light vector ----------------------------------------------------------------

using Ivec = int64_t[3];

// One byte of the tangent-frame encoding: [-1, 1] onto [0, 255], 1.0 = 65536.
uint32_t SignedByte(int64_t c) {
  return static_cast<uint32_t>(std::floor((static_cast<double>(c) / 65536.0 + 1.0) * 127.5));
}

TEST_F(RunningApp, LightVectorComponentsForVerticesFacingEachAxis) {
  ASSERT_TRUE(started);
  Mesh& cube = *app->meshes[1];
  // Rigid worlds whose rotations are exact: none, a quarter turn about y, and that
  // followed by a quarter turn about x. None but the first is its own transpose, so a
  // light carried into the mesh's frame the wrong way round shows.
  std::vector<FixedMatrix> worlds(3, IdentityMatrix);
  RotateY(worlds[1], 8192);
  RotateY(worlds[2], 8192);
  RotateX(worlds[2], 8192);
  const Fixed one = FIXED_ONE;
  const FixedVec3 lights[] = {{one, 0, 0},  {-one, 0, 0}, {0, one, 0},
                              {0, -one, 0}, {0, 0, one},  {0, 0, -one}};
  for (size_t w = 0; w < worlds.size(); ++w) {
    FixedMatrix inverse;
    InvertRigid(inverse, worlds[w]);
    for (const FixedVec3& light : lights) {
      // Toward the light in the world, then in the mesh's frame: a direction d of the
      // mesh appears as d . W in the world, so the world vector L is L . W^T there.
      const int64_t world[3] = {-light.x, -light.y, -light.z};
      int64_t l[3];
      for (int j = 0; j < 3; ++j) {
        l[j] = 0;
        for (int i = 0; i < 3; ++i) l[j] += world[i] * worlds[w].m[4 * j + i] / 65536;
      }
      for (bool tangent : {true, false}) {
        app->flags = tangent ? (app->flags | FLAG_NORMAL_MAP) : (app->flags & ~FLAG_NORMAL_MAP);
        app->light = light;
        app->UpdateVertexLighting(cube, inverse);
        void* memory = nullptr;
        ASSERT_EQ(cube.vertexBuffer->Lock(0, 0, &memory, 0), 0);
        const DeviceVertex* out = static_cast<const DeviceVertex*>(memory);
        for (int32_t k = 0; k < cube.vertexCount; ++k) {
          const SourceVertex& s = cube.sourceVertices[k];
          auto dot = [&](Fixed x, Fixed y, Fixed z) {
            return (x * l[0] + y * l[1] + z * l[2]) / 65536;
          };
          const int64_t t = dot(s.tx, s.ty, s.tz), b = dot(s.bx, s.by, s.bz),
                        n = dot(s.nx, s.ny, s.nz);
          uint32_t want;
          if (tangent) {
            // Red along the tangent, green along the reversed binormal, blue along N.
            want = SignedByte(t) << 16 | SignedByte(-b) << 8 | SignedByte(n);
          } else {
            const uint32_t g = n <= 0 ? 0u : static_cast<uint32_t>(n * 255 / 65536);
            want = g * 0x010101u;
          }
          EXPECT_EQ(out[k].color, want)
              << "world " << w << " light " << light.x << "," << light.y << "," << light.z
              << " vertex " << k << (tangent ? " tangent" : " grey") << std::hex << " got "
              << out[k].color;
        }
        cube.vertexBuffer->Unlock();
      }
    }
  }
  app->flags |= FLAG_NORMAL_MAP;
}

// ---- Overlay ---------------------------------------------------------------------

TEST_F(RunningApp, OverlayIndicesAreTwoTrianglesPerGlyphForTheWholeCapacity) {
  ASSERT_TRUE(started);
  ASSERT_NE(app->overlay, nullptr);
  ASSERT_NE(app->overlay->indexBuffer, nullptr);
  void* memory = nullptr;
  ASSERT_EQ(app->overlay->indexBuffer->Lock(0, 0, &memory, 0), 0);
  const uint16_t* idx = static_cast<const uint16_t*>(memory);
  ASSERT_EQ(app->overlay->capacity, 1024);
  for (uint32_t g = 0; g < 1024; ++g) {
    // Corners 4g (top left), 4g+1 (top right), 4g+2 (bottom left), 4g+3 (bottom right):
    // the two triangles share the diagonal from top right to bottom left.
    const uint32_t want[6] = {4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 2, 4 * g + 1, 4 * g + 3};
    for (int k = 0; k < 6; ++k) ASSERT_EQ(idx[6 * g + k], want[k]) << "glyph " << g << " " << k;
  }
  app->overlay->indexBuffer->Unlock();
}

TEST_F(RunningApp, GlyphsAreDrawnWholeFromTheirCellOfTheFont) {
  ASSERT_TRUE(started);
  TextOverlay& overlay = *app->overlay;
  ASSERT_NE(overlay.texture, nullptr);
  D3DMSURFACE_DESC desc;
  ASSERT_EQ(overlay.texture->GetLevelDesc(0, &desc), D3DM_OK);
  ASSERT_EQ(desc.Format, D3DMFMT_R5G6B5);
  const uint32_t cw = desc.Width / 16, ch = desc.Height / 8;
  IDirect3DMobileSurface* level = nullptr;
  ASSERT_EQ(overlay.texture->GetSurfaceLevel(0, &level), D3DM_OK);
  D3DMLOCKED_RECT font;
  ASSERT_EQ(level->LockRect(&font, nullptr, D3DMLOCK_READONLY), D3DM_OK);

  // One overlay unit a pixel: a 256 x 256 viewport and screen size, where 2 / 256 is
  // exact in 16.16. Each glyph quad is one cell wide and high, so every pixel shows
  // exactly one texel of its cell.
  IDirect3DMobileDevice* d = Device();
  D3DMVIEWPORT saved;
  d->GetViewport(&saved);
  D3DMVIEWPORT vp{0, 0, 256, 256, 0.0f, 1.0f};
  d->SetViewport(&vp);
  overlay.SetScreenSize(256, 256);
  const wchar_t* text = L"A@g|Q";
  const uint32_t x0 = 8, y0 = 8;
  d->BeginScene();
  d->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  overlay.color = 0xFFFFFFFFu;
  overlay.Begin();
  overlay.AddText(static_cast<Fixed>(x0 << 16), static_cast<Fixed>(y0 << 16), 0,
                  static_cast<Fixed>(cw << 16), static_cast<Fixed>(ch << 16), text);
  overlay.End();
  overlay.Draw(*app->device);
  d->EndScene();
  D3dmPixelView back;
  ASSERT_TRUE(D3dmGetBackBuffer(d, &back));
  ASSERT_EQ(back.format, D3DMFMT_R5G6B5);
  auto pixel = [&](uint32_t x, uint32_t y) {
    uint16_t p;
    std::memcpy(&p, back.bits + y * back.pitch + 2 * x, 2);
    return p;
  };
  const size_t n = std::wcslen(text);
  uint32_t lit = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t cell = static_cast<uint32_t>(text[i]) - 32;
    const uint32_t u0 = (cell % 16) * cw, v0 = (cell / 16) * ch;
    for (uint32_t y = 0; y < ch; ++y) {
      for (uint32_t x = 0; x < cw; ++x) {
        uint16_t texel;
        std::memcpy(&texel,
                    static_cast<const uint8_t*>(font.pBits) + (v0 + y) * font.Pitch + 2 * (u0 + x),
                    2);
        // White times the texel, added to black: the texel itself.
        ASSERT_EQ(pixel(x0 + static_cast<uint32_t>(i) * cw + x, y0 + y), texel)
            << "glyph " << i << " at " << x << "," << y;
        lit += texel != 0;
      }
    }
  }
  EXPECT_GT(lit, 0u);
  // Nothing beyond the glyphs' cells: the rows just above and below and the columns
  // just left and right of the line stay black.
  const uint32_t x1 = x0 + static_cast<uint32_t>(n) * cw;
  for (uint32_t x = x0 - 1; x <= x1; ++x) {
    EXPECT_EQ(pixel(x, y0 - 1), 0) << x;
    EXPECT_EQ(pixel(x, y0 + ch), 0) << x;
  }
  for (uint32_t y = y0; y < y0 + ch; ++y) {
    EXPECT_EQ(pixel(x0 - 1, y), 0) << y;
    EXPECT_EQ(pixel(x1, y), 0) << y;
  }
  level->UnlockRect();
  level->Release();
  d->SetViewport(&saved);
  overlay.SetScreenSize(480, 436);
}

// ---- Frame-rate report -------------------------------------------------------------

TEST(FrameRateReport, SumAndCountGoPastThirtyTwoBits) {
  struct Case {
    int64_t sum, reports;  // before the report
    int32_t rate;
  };
  const Case cases[] = {
      {2147483647 - 1000, 700000, 3000},               // the sum crosses 2^31
      {4294967296 - 500, 1400000, 3063},               // and 2^32
      {int64_t{3000} * 4294967301, 4294967301, 3000},  // the count is past 2^32 too
  };
  for (const Case& c : cases) {
    FrameTimer timer;
    timer.fps100 = c.rate;
    FrameRateReport report;
    report.sum = c.sum;
    report.reports = c.reports;
    report.calls = 63;  // the next call is the 64th
    int32_t shown = 0;
    FrameRateTrace trace{};
    ASSERT_TRUE(ReportFrameRate(timer, report, shown, &trace));
    const int64_t sum = c.sum + c.rate, count = c.reports + 1;
    EXPECT_EQ(report.sum, sum);
    EXPECT_EQ(report.reports, count);
    EXPECT_EQ(trace.average, sum / count);
    EXPECT_EQ(trace.frameMilliseconds,
              static_cast<int32_t>(100000.0 / static_cast<double>(sum / count)));
    EXPECT_EQ(shown, c.rate);
  }
}

}  // namespace
