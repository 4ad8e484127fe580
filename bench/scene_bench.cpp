// One frame like the demo's, on the software device at 480 x 536, headless: clear, the
// teapot and the cube with stage 0 DOT3 on a 256 x 256 normal map and stage 1
// MODULATE with a 256 x 256 colour map (bilinear, nearest mip level), vertex colours
// rewritten every frame, twelve blended glyph quads, present.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/wince.h"
#include "data/mesh_tables.h"
#include "fixmath/fixed.h"
#include "fixmath/matrix.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"

namespace {

constexpr UINT kWidth = 480, kHeight = 536;

struct DeviceVertex {
  float x, y, z;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};

struct TextVertex {
  int32_t x, y, z;
  uint32_t diffuse;
  float u, v;
};

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"sceneBench";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"sceneBench", L"scene", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// A texture with a full chain; level 0 from `texel`, smaller levels averaged 2 x 2.
IDirect3DMobileTexture* MakeTexture(IDirect3DMobileDevice* device, UINT size,
                                    uint32_t (*texel)(uint32_t x, uint32_t y)) {
  IDirect3DMobileTexture* t = nullptr;
  if (device->CreateTexture(size, size, 0, D3DMUSAGE_LOCKABLE, D3DMFMT_A8R8G8B8, D3DMPOOL_VIDEOMEM,
                            &t) < 0) {
    return nullptr;
  }
  std::vector<uint32_t> level(size * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) level[y * size + x] = texel(x, y);
  }
  for (UINT l = 0, s = size; l<t->GetLevelCount(); ++l, s = s> 1 ? s / 2 : 1) {
    if (l > 0) {
      std::vector<uint32_t> next(s * s);
      for (uint32_t y = 0; y < s; ++y) {
        for (uint32_t x = 0; x < s; ++x) {
          uint32_t out = 0;
          for (int c = 0; c < 32; c += 8) {
            uint32_t sum = 0;
            for (uint32_t k = 0; k < 4; ++k) {
              sum += (level[(2 * y + (k >> 1)) * (2 * s) + 2 * x + (k & 1)] >> c) & 255u;
            }
            out |= ((sum + 2) / 4) << c;
          }
          next[y * s + x] = out;
        }
      }
      level.swap(next);
    }
    IDirect3DMobileSurface* surface = nullptr;
    t->GetSurfaceLevel(l, &surface);
    D3DMLOCKED_RECT rect;
    if (surface && surface->LockRect(&rect, nullptr, 0) >= 0) {
      for (uint32_t y = 0; y < s; ++y) {
        std::memcpy(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch, &level[y * s], s * 4);
      }
      surface->UnlockRect();
    }
    if (surface) surface->Release();
  }
  return t;
}

// Bumps: tangent-space normals of a field of sine hills, mapped to 0..255.
uint32_t NormalTexel(uint32_t x, uint32_t y) {
  const float a = 6.2831853f / 32.0f;
  const float dx = 0.6f * std::cos(a * static_cast<float>(x));
  const float dy = 0.6f * std::cos(a * static_cast<float>(y));
  const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
  auto byte = [](float v) { return static_cast<uint32_t>((v * 0.5f + 0.5f) * 255.0f + 0.5f); };
  return 0xFF000000u | byte(-dx / len) << 16 | byte(dy / len) << 8 | byte(1.0f / len);
}

uint32_t ColorTexel(uint32_t x, uint32_t y) {
  const uint32_t brick = ((y / 16) & 1) ? (x + 8) / 16 : x / 16;
  const bool mortar = (y % 16) < 2 || ((((y / 16) & 1) ? x + 8 : x) % 16) < 2;
  if (mortar) return 0xFFC0C0B0u;
  const uint32_t shade = 0x90 + (brick * 37 + y / 16 * 11) % 48;
  return 0xFF000000u | shade << 16 | (shade / 2) << 8 | (shade / 3);
}

uint32_t FontTexel(uint32_t x, uint32_t y) {
  // Blocky glyph-like marks in every 16 x 16 cell.
  const uint32_t cx = x % 16, cy = y % 16, cell = x / 16 + 16 * (y / 16);
  const bool on = cx > 2 && cx < 13 && cy > 1 && cy < 14 && ((cx * 7 + cy * 3 + cell) % 5) < 2;
  return on ? 0xFFFFFFFFu : 0xFF000000u;
}

struct Mesh {
  const SourceVertex* source;
  int32_t vertexCount;
  const uint16_t* indices;
  int32_t triangleCount;
  IDirect3DMobileVertexBuffer* vb = nullptr;
  IDirect3DMobileIndexBuffer* ib = nullptr;
};

void CreateBuffers(IDirect3DMobileDevice* device, Mesh& m) {
  device->CreateVertexBuffer(static_cast<UINT>(m.vertexCount) * 32, 0xA0, 0x240, D3DMPOOL_VIDEOMEM,
                             &m.vb);
  device->CreateIndexBuffer(static_cast<UINT>(m.triangleCount) * 6, 0, D3DMFMT_INDEX16,
                            D3DMPOOL_VIDEOMEM, &m.ib);
  void* p = nullptr;
  if (m.ib && m.ib->Lock(0, 0, &p, 0) >= 0) {
    std::memcpy(p, m.indices, static_cast<size_t>(m.triangleCount) * 6);
    m.ib->Unlock();
  }
}

inline int32_t Dot(Fixed ax, Fixed ay, Fixed az, const FixedVec3& l) {
  return static_cast<int32_t>((static_cast<int64_t>(ax) * l.x + static_cast<int64_t>(ay) * l.y +
                               static_cast<int64_t>(az) * l.z) >>
                              16);
}

// The per-frame vertex rewrite: positions and coordinates copied, the light in each
// vertex's tangent frame packed into the colour.
void WriteVertices(Mesh& m, const FixedVec3& l) {
  void* p = nullptr;
  if (!m.vb || m.vb->Lock(0, 0, &p, D3DMLOCK_NOSYSLOCK) < 0) return;
  DeviceVertex* out = static_cast<DeviceVertex*>(p);
  for (int32_t k = 0; k < m.vertexCount; ++k) {
    const SourceVertex& s = m.source[k];
    const int32_t t = Dot(s.tx, s.ty, s.tz, l), b = Dot(s.bx, s.by, s.bz, l),
                  n = Dot(s.nx, s.ny, s.nz, l);
    auto byte = [](int32_t v) {
      const int32_t c = ((v + 65536) * 255) >> 17;
      return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
    };
    out[k] = {s.x, s.y, s.z, byte(t) << 16 | byte(-b) << 8 | byte(n), s.u, s.v, s.u, s.v};
  }
  m.vb->Unlock();
}

D3DMMATRIX ToDevice(const FixedMatrix& m) {
  D3DMMATRIX d;
  std::memcpy(d.fixed, m.m, sizeof m.m);
  return d;
}

class SceneFixture {
 public:
  SceneFixture() {
    BuildSineTable();
    window_ = MakeWindow();
    d3d_ = Direct3DMobileCreate(D3DM_SDK_VERSION);
    D3DMPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DMFMT_UNKNOWN;
    pp.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DMFMT_D16;
    pp.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
    if (!d3d_ || d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &pp, &device_) < 0) return;
    normalMap_ = MakeTexture(device_, 256, NormalTexel);
    colorMap_ = MakeTexture(device_, 256, ColorTexel);
    font_ = MakeTexture(device_, 256, FontTexel);
    meshes_[0] = {TeapotVertices, TeapotVertexCount, TeapotIndices, TEAPOT_TRIANGLE_COUNT};
    meshes_[1] = {CubeVertices, CUBE_VERTEX_COUNT, CubeIndices, CUBE_TRIANGLE_COUNT};
    for (Mesh& m : meshes_) CreateBuffers(device_, m);
    CreateText();
    D3DMVIEWPORT vp{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    device_->SetViewport(&vp);
    BuildPerspective(projection_, static_cast<Fixed>(kWidth << 16),
                     static_cast<Fixed>(kHeight << 16), 0x10000, 1000 * 0x10000, 30 * 1143);
    view_ = IdentityMatrix;
    TranslateLocal(view_, 0, 0, 0x80000);
  }

  ~SceneFixture() {
    for (Mesh& m : meshes_) {
      if (m.ib) m.ib->Release();
      if (m.vb) m.vb->Release();
    }
    for (IDirect3DMobileTexture* t : {normalMap_, colorMap_, font_}) {
      if (t) t->Release();
    }
    if (textVb_) textVb_->Release();
    if (textIb_) textIb_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
  }

  bool ok() const { return device_ && normalMap_ && colorMap_ && font_ && textVb_ && textIb_; }

  void Frame(bool present) {
    IDirect3DMobileDevice* d = device_;
    d->BeginScene();
    d->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF140050u, 1.0f, 0);
    d->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_CCW);
    d->SetRenderState(D3DMRS_LIGHTING, 0);
    d->SetRenderState(D3DMRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DMRS_ZENABLE, 1);
    d->SetRenderState(D3DMRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DMRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DMRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DMRS_SRCBLEND, D3DMBLEND_SRCALPHA);
    d->SetRenderState(D3DMRS_DESTBLEND, D3DMBLEND_INVSRCALPHA);
    d->SetTexture(0, normalMap_);
    TexturedStage(0, D3DMTA_DIFFUSE, D3DMTOP_DOTPRODUCT3);
    d->SetTexture(1, colorMap_);
    TexturedStage(1, D3DMTA_CURRENT, D3DMTOP_MODULATE);
    D3DMMATRIX p = ToDevice(projection_), v = ToDevice(view_);
    d->SetTransform(D3DMTS_PROJECTION, &p, D3DMFMT_D3DMVALUE_FIXED);
    d->SetTransform(D3DMTS_VIEW, &v, D3DMFMT_D3DMVALUE_FIXED);
    // Angles wrap freely: step them in unsigned arithmetic.
    spin_ = static_cast<Angle>(static_cast<uint32_t>(spin_) + 91u);
    lightAngle_ = static_cast<Angle>(static_cast<uint32_t>(lightAngle_) + 273u);
    const FixedVec3 light{FixedSin(lightAngle_), 0, FixedCos(lightAngle_)};
    for (int i = 0; i < 2; ++i) {
      FixedMatrix w = IdentityMatrix;
      TranslateLocal(w, i == 0 ? -0x10000 : 0x10000, 0, 0);
      RotateY(w, spin_);
      RotateZ(w, spin_ >> 1);
      D3DMMATRIX dw = ToDevice(w);
      d->SetTransform(D3DMTS_WORLD, &dw, D3DMFMT_D3DMVALUE_FIXED);
      FixedMatrix inv;
      InvertRigid(inv, w);
      const FixedVec3 o = TransformDirection(light, inv);
      const FixedVec3 n = NormalizeFixed3(o.x, o.y, o.z);
      WriteVertices(meshes_[i], FixedVec3{-n.x, -n.y, -n.z});
      d->SetIndices(meshes_[i].ib);
      d->SetStreamSource(0, meshes_[i].vb, 32);
      d->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, static_cast<UINT>(meshes_[i].vertexCount),
                              0, static_cast<UINT>(meshes_[i].triangleCount));
    }
    DrawText();
    d->EndScene();
    if (present) d->Present(nullptr, nullptr, nullptr, nullptr);
  }

 private:
  void TexturedStage(DWORD s, DWORD arg, DWORD op) {
    IDirect3DMobileDevice* d = device_;
    d->SetTextureStageState(s, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
    d->SetTextureStageState(s, D3DMTSS_COLORARG2, arg);
    d->SetTextureStageState(s, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
    d->SetTextureStageState(s, D3DMTSS_COLOROP, op);
    d->SetTextureStageState(s, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
    d->SetTextureStageState(s, D3DMTSS_MAGFILTER, D3DMTEXF_LINEAR);
    d->SetTextureStageState(s, D3DMTSS_MINFILTER, D3DMTEXF_LINEAR);
    d->SetTextureStageState(s, D3DMTSS_MIPFILTER, D3DMTEXF_POINT);
    d->SetTextureStageState(s, D3DMTSS_TEXCOORDINDEX, 0);
  }

  static constexpr int kGlyphs = 12;

  void CreateText() {
    device_->CreateVertexBuffer(kGlyphs * 4 * sizeof(TextVertex), 0xA0, 0x141, D3DMPOOL_VIDEOMEM,
                                &textVb_);
    device_->CreateIndexBuffer(kGlyphs * 12, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &textIb_);
    void* p = nullptr;
    if (textIb_ && textIb_->Lock(0, 0, &p, 0) >= 0) {
      uint16_t* idx = static_cast<uint16_t*>(p);
      for (uint16_t g = 0; g < kGlyphs; ++g) {
        const uint16_t b = static_cast<uint16_t>(4 * g);
        const uint16_t six[6] = {b,
                                 static_cast<uint16_t>(b + 1),
                                 static_cast<uint16_t>(b + 2),
                                 static_cast<uint16_t>(b + 2),
                                 static_cast<uint16_t>(b + 1),
                                 static_cast<uint16_t>(b + 3)};
        std::memcpy(idx + 6 * g, six, sizeof six);
      }
      textIb_->Unlock();
    }
    // The overlay's projection: 480 x 436 units onto the viewport.
    text_ = IdentityMatrix;
    text_.m[0] = static_cast<Fixed>((int64_t{1} << 32) / (480 * 32768));
    text_.m[5] = static_cast<Fixed>(-(int64_t{1} << 32) / (436 * 32768));
    text_.m[12] = -0x10000;
    text_.m[13] = 0x10000;
  }

  void DrawText() {
    IDirect3DMobileDevice* d = device_;
    void* p = nullptr;
    if (textVb_->Lock(0, 0, &p, D3DMLOCK_NOOVERWRITE) < 0) return;
    TextVertex* v = static_cast<TextVertex*>(p);
    for (int g = 0; g < kGlyphs; ++g) {
      const int32_t x = (8 + 16 * g) << 16, y = 8 << 16, x2 = x + (16 << 16), y2 = y + (32 << 16);
      const int t = 16 + g;
      const float u = static_cast<float>(t % 16) * 0.0625f, w = static_cast<float>(t / 16) * 0.125f;
      v[4 * g + 0] = {x, y, 0, 0xFFFFFFFFu, u, w};
      v[4 * g + 1] = {x2, y, 0, 0xFFFFFFFFu, u + 0.0625f, w};
      v[4 * g + 2] = {x, y2, 0, 0xFFFFFFFFu, u, w + 0.125f};
      v[4 * g + 3] = {x2, y2, 0, 0xFFFFFFFFu, u + 0.0625f, w + 0.125f};
    }
    textVb_->Unlock();
    d->SetRenderState(D3DMRS_ZENABLE, 0);
    d->SetTexture(0, font_);
    d->SetTextureStageState(0, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
    d->SetTextureStageState(0, D3DMTSS_COLORARG2, D3DMTA_DIFFUSE);
    d->SetTextureStageState(0, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
    d->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_MODULATE);
    d->SetTextureStageState(0, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
    d->SetTextureStageState(0, D3DMTSS_MAGFILTER, D3DMTEXF_POINT);
    d->SetTextureStageState(0, D3DMTSS_MINFILTER, D3DMTEXF_POINT);
    d->SetTextureStageState(0, D3DMTSS_MIPFILTER, D3DMTEXF_NONE);
    d->SetTextureStageState(0, D3DMTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
    d->SetTextureStageState(1, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
    d->SetRenderState(D3DMRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DMRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DMRS_SRCBLEND, D3DMBLEND_ONE);
    d->SetRenderState(D3DMRS_DESTBLEND, D3DMBLEND_INVSRCCOLOR);
    D3DMMATRIX p2 = ToDevice(text_), id = ToDevice(IdentityMatrix);
    d->SetTransform(D3DMTS_PROJECTION, &p2, D3DMFMT_D3DMVALUE_FIXED);
    d->SetTransform(D3DMTS_VIEW, &id, D3DMFMT_D3DMVALUE_FIXED);
    d->SetTransform(D3DMTS_WORLD, &id, D3DMFMT_D3DMVALUE_FIXED);
    d->SetStreamSource(0, textVb_, sizeof(TextVertex));
    d->SetIndices(textIb_);
    d->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, kGlyphs * 4, 0, kGlyphs * 2);
  }

  HWND window_ = nullptr;
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;
  IDirect3DMobileTexture *normalMap_ = nullptr, *colorMap_ = nullptr, *font_ = nullptr;
  IDirect3DMobileVertexBuffer* textVb_ = nullptr;
  IDirect3DMobileIndexBuffer* textIb_ = nullptr;
  Mesh meshes_[2];
  FixedMatrix projection_, view_, text_;
  Angle spin_ = 0, lightAngle_ = 0;
};

void BM_SceneFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  SceneFixture scene;
  if (!scene.ok()) {
    state.SkipWithError("could not create the device or its resources");
    return;
  }
  const bool present = state.range(0) != 0;
  for (auto _ : state) scene.Frame(present);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The whole frame (argument 1), and the same without the present (argument 0), which
// leaves what the device's drawing costs.
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
