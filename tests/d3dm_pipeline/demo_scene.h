// The demo's own frame on the software device at 480 x 536, headless: the program's
// scene and overlay passes draw the teapot and the cube with stage 0 DOT3 on a
// 256 x 256 normal map and stage 1 MODULATE with a 256 x 256 colour map (bilinear,
// nearest mip level), vertex colours rewritten every frame, then the frame-rate
// line's blended glyphs. Only the textures are made here, procedurally, so neither
// the scene benchmark nor the frame checksum depends on the generated data files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/demo_app.h"
#include "app/wince.h"
#include "data/mesh_tables.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"
#include "render/mesh.h"
#include "render/render_device.h"
#include "render/text_overlay.h"

namespace demo_scene {

constexpr UINT kWidth = 480, kHeight = 536;

// 64-bit FNV-1a over a view's rows, the frame checksum the pipeline tests hold.
inline uint64_t HashPixels(const D3dmPixelView& view) {
  uint64_t h = 0xcbf29ce484222325u;
  const uint32_t rowBytes = view.width * (view.format == D3DMFMT_R5G6B5 ? 2 : 4);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + size_t{y} * view.pitch;
    for (uint32_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 0x100000001b3u;
  }
  return h;
}

// The hash of the device's back buffer; 0 when it cannot be read.
inline uint64_t HashBackBuffer(IDirect3DMobileDevice* device) {
  D3dmPixelView view;
  return D3dmGetBackBuffer(device, &view) ? HashPixels(view) : 0;
}

inline HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"demoScene";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"demoScene", L"scene", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// A texture with a full chain; level 0 from `texel`, smaller levels averaged 2 x 2.
inline IDirect3DMobileTexture* MakeTexture(IDirect3DMobileDevice* device, UINT size,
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
inline uint32_t NormalTexel(uint32_t x, uint32_t y) {
  const float a = 6.2831853f / 32.0f;
  const float dx = 0.6f * std::cos(a * static_cast<float>(x));
  const float dy = 0.6f * std::cos(a * static_cast<float>(y));
  const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
  auto byte = [](float v) { return static_cast<uint32_t>((v * 0.5f + 0.5f) * 255.0f + 0.5f); };
  return 0xFF000000u | byte(-dx / len) << 16 | byte(dy / len) << 8 | byte(1.0f / len);
}

inline uint32_t ColorTexel(uint32_t x, uint32_t y) {
  const uint32_t brick = ((y / 16) & 1) ? (x + 8) / 16 : x / 16;
  const bool mortar = (y % 16) < 2 || ((((y / 16) & 1) ? x + 8 : x) % 16) < 2;
  if (mortar) return 0xFFC0C0B0u;
  const uint32_t shade = 0x90 + (brick * 37 + y / 16 * 11) % 48;
  return 0xFF000000u | shade << 16 | (shade / 2) << 8 | (shade / 3);
}

inline uint32_t FontTexel(uint32_t x, uint32_t y) {
  // Blocky glyph-like marks in every 16 x 16 cell.
  const uint32_t cx = x % 16, cy = y % 16, cell = x / 16 + 16 * (y / 16);
  const bool on = cx > 2 && cx < 13 && cy > 1 && cy < 14 && ((cx * 7 + cy * 3 + cell) % 5) < 2;
  return on ? 0xFFFFFFFFu : 0xFF000000u;
}

// The application object as start-up leaves it, with both maps, spinning and the
// circling light on, and its device, meshes, textures and overlay made directly.
class SceneFixture {
 public:
  SceneFixture() {
    BuildSineTable();
    window_ = MakeWindow();
    app_.window = window_;
    app_.device = new RenderDevice();
    app_.device->Create(window_, kWidth, kHeight);
    IDirect3DMobileDevice* d = app_.device->device;
    if (!d) return;
    app_.normalMap = MakeTexture(d, 256, NormalTexel);
    app_.colorMap = MakeTexture(d, 256, ColorTexel);
    app_.meshes.push_back(
        new Mesh(TeapotVertices, TeapotVertexCount, TeapotIndices, TEAPOT_TRIANGLE_COUNT));
    app_.meshes.push_back(
        new Mesh(CubeVertices, CUBE_VERTEX_COUNT, CubeIndices, CUBE_TRIANGLE_COUNT));
    for (Mesh* mesh : app_.meshes) mesh->CreateBuffers(*app_.device);
    app_.overlay = new TextOverlay();
    app_.overlay->CreateBuffers(*app_.device, 1024);
    app_.overlay->texture = MakeTexture(d, 256, FontTexel);
    app_.overlay->SetScreenSize(480, 436);
    D3DMVIEWPORT viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    d->SetViewport(&viewport);
    BuildPerspective(app_.projection, static_cast<Fixed>(kWidth << 16),
                     static_cast<Fixed>(kHeight << 16), 0x10000, 1000 * 0x10000, 30 * 1143);
    app_.ResetCamera();
    app_.light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
    app_.flags = FLAG_COLOR_MAP | FLAG_NORMAL_MAP | FLAG_AUTO_ROTATE | FLAG_LIGHT_ROTATE;
    app_.fpsHundredths = 123456;  // "1234.56 fps": ten glyphs
  }

  ~SceneFixture() {
    app_.Shutdown();
    if (window_) DestroyWindow(window_);
  }

  SceneFixture(const SceneFixture&) = delete;
  SceneFixture& operator=(const SceneFixture&) = delete;

  bool ok() const {
    return app_.device && app_.device->device && app_.normalMap && app_.colorMap &&
           app_.overlay->HasBuffers() && app_.overlay->texture;
  }

  DemoApp& app() { return app_; }
  IDirect3DMobileDevice* device() const { return app_.device->device; }

  // One frame; without present it leaves what the device's drawing costs.
  void Frame(bool present) {
    if (present) {
      app_.RenderFrame();
      return;
    }
    IDirect3DMobileDevice* d = app_.device->device;
    d->BeginScene();
    d->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF140050u, 1.0f, 0);
    app_.DrawScene();
    app_.DrawOverlay();
    d->EndScene();
  }

 private:
  HWND window_ = nullptr;
  DemoApp app_;
};

}  // namespace demo_scene
