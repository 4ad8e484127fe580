// Drawing through the software device's own interface, as the program does: shell
// window, device, buffers, textures, states, DrawIndexedPrimitive, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/wince.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"

namespace {

// Renders small scenes through the device interface and compares colour and depth pixel by pixel.
// The fixture builds window, Direct3D object and device in that order for each test and takes them
// down in reverse, with the textures and buffers it collected going first. A test sets its states
// and projection, then Draw uploads vertices and indices and issues the call, and the read-back
// hooks fetch the result. Device states last until they are set again, so a test that draws
// several cases has to rewrite what an earlier case changed.
constexpr UINT kWidth = 96, kHeight = 64;

// A 16.16 matrix as SetTransform takes it with format 31.
struct FixedMatrix4 {
  // Row-major with row vectors: m[0], m[5], m[10] and m[15] are the diagonal, m[12] and m[13] the
  // x and y translation.
  int32_t m[16];
};

FixedMatrix4 FixedIdentity() {
  FixedMatrix4 f{};
  // 0x10000 is 1.0 in 16.16; a step of 5 walks the diagonal of the flat array.
  for (int i = 0; i < 4; ++i) f.m[5 * i] = 0x10000;
  return f;
}

class DeviceDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because SetUp runs for each test while a window class stays registered for the whole
    // process; registering the name twice would fail. A failed attempt leaves it false, so the
    // next test tries again.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"pipelineTestWindow";
      registered = RegisterClassW(&wc) != 0;
    }
    window_ = CreateWindowExW(0, L"pipelineTestWindow", L"pipeline", WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown, which is why
    // that checks each pointer for null.
    ASSERT_NE(window_, nullptr);
    d3d_ = Direct3DMobileCreate(D3DM_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DMPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DMFMT_UNKNOWN;
    p.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    // Sixteen bits of depth set the values expected later: 0.25 becomes 0.25 * 65535 + 0.5, cut to
    // 16384, and the far value 1.0 becomes 0xFFFF.
    p.AutoDepthStencilFormat = D3DMFMT_D16;
    p.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &p, &device_), D3DM_OK);
    D3DMVIEWPORT vp{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    device_->SetViewport(&vp);
  }

  void TearDown() override {
    // Children go before the device, the device before the object that created it, and the window
    // last because the device was created on it. The list holds no null, since Texture adds a
    // pointer only after checking it.
    for (IDirect3DMobileTexture* t : textures_) t->Release();
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
  }

  // A lockable texture of one level filled with `texels` (A8R8G8B8 or R5G6B5 values).
  IDirect3DMobileTexture* Texture(UINT w, UINT h, D3DMFORMAT format,
                                  const std::vector<uint32_t>& texels) {
    IDirect3DMobileTexture* t = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a pointer.
    EXPECT_EQ(device_->CreateTexture(w, h, 1, D3DMUSAGE_LOCKABLE, format, D3DMPOOL_VIDEOMEM, &t),
              D3DM_OK);
    if (!t) return nullptr;
    // The fixture owns the reference from here on; a test uses the returned pointer but must not
    // release it.
    textures_.push_back(t);
    IDirect3DMobileSurface* s = nullptr;
    // GetSurfaceLevel hands out a reference of its own, which is released below once the texels
    // are written.
    t->GetSurfaceLevel(0, &s);
    D3DMLOCKED_RECT r;
    EXPECT_EQ(s->LockRect(&r, nullptr, 0), D3DM_OK);
    for (UINT y = 0; y < h; ++y) {
      for (UINT x = 0; x < w; ++x) {
        // Rows are stepped by the locked pitch, not by w times the texel size, since a surface may
        // pad its rows.
        uint8_t* p = static_cast<uint8_t*>(r.pBits) + y * r.Pitch;
        if (format == D3DMFMT_R5G6B5) {
          // A 5-6-5 texel sits in the low 16 bits of its entry; the upper half is dropped.
          const uint16_t v = static_cast<uint16_t>(texels[y * w + x]);
          std::memcpy(p + 2 * x, &v, 2);
        } else {
          std::memcpy(p + 4 * x, &texels[y * w + x], 4);
        }
      }
    }
    s->UnlockRect();
    s->Release();
    return t;
  }

  // Fills fresh buffers with the vertices and indices and draws them as a list.
  void Draw(const void* vertices, UINT bytes, UINT stride, DWORD fvf,
            const std::vector<uint16_t>& indices) {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    // Cleared at once, so that a creation failing below leaves no stale pointer for TearDown to
    // release a second time.
    vb_ = nullptr, ib_ = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(bytes, 0xA0, fvf, D3DMPOOL_VIDEOMEM, &vb_), D3DM_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), 0, D3DMFMT_INDEX16,
                                         D3DMPOOL_VIDEOMEM, &ib_),
              D3DM_OK);
    void* p = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &p, 0), D3DM_OK);
    // The data is copied into the buffer, so callers may pass local arrays.
    std::memcpy(p, vertices, bytes);
    vb_->Unlock();
    ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3DM_OK);
    std::memcpy(p, indices.data(), indices.size() * 2);
    ib_->Unlock();
    // The stride travels apart from the vertex format, so the struct size and the format code
    // given to Draw have to describe the same layout.
    device_->SetStreamSource(0, vb_, stride);
    device_->SetIndices(ib_);
    // Both counts are derived: four TextVertex of 24 bytes give 96 / 24 = 4 vertices, and six
    // indices give 6 / 3 = 2 triangles.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, bytes / stride, 0,
                                            static_cast<UINT>(indices.size() / 3)),
              D3DM_OK);
  }

  void SetFixed(D3DMTRANSFORMSTATETYPE which, const FixedMatrix4& f) {
    D3DMMATRIX m;
    // The integer bits are copied unconverted into the matrix; the format argument below is what
    // tells the device to read them as 16.16 instead of float.
    std::memcpy(&m, f.m, sizeof f.m);
    device_->SetTransform(which, &m, D3DMFMT_D3DMVALUE_FIXED);
  }

  // The overlay's projection: w x h units, origin top-left, y down, onto the viewport.
  void ScreenProjection(int32_t w, int32_t h) {
    FixedMatrix4 p = FixedIdentity();
    // This is 2 / w in 16.16, since 2^32 / (w * 2^15) = 2^17 / w. The numerator needs 64 bits, and
    // w must be positive and below 65536 for the 32-bit product to hold. For w = 192 it gives 682,
    // cut from 682.67.
    p.m[0] = static_cast<int32_t>((int64_t{1} << 32) / (w * 32768));
    // Negative because clip space points up while the units count down; h = 128 gives exactly
    // -1024.
    p.m[5] = static_cast<int32_t>(-(int64_t{1} << 32) / (h * 32768));
    // Moves the origin to clip (-1, 1), the top left corner. Depth passes through, as the z row
    // stays identity.
    p.m[12] = -0x10000;
    p.m[13] = 0x10000;
    SetFixed(D3DMTS_PROJECTION, p);
    SetFixed(D3DMTS_VIEW, FixedIdentity());
    SetFixed(D3DMTS_WORLD, FixedIdentity());
  }

  HWND window_ = nullptr;
  IDirect3DMobile* d3d_ = nullptr;
  // Every resource below is created from this device.
  IDirect3DMobileDevice* device_ = nullptr;
  IDirect3DMobileVertexBuffer* vb_ = nullptr;
  IDirect3DMobileIndexBuffer* ib_ = nullptr;
  // Kept in creation order, so a test can also reach its first texture as textures_[0].
  std::vector<IDirect3DMobileTexture*> textures_;
};

struct TextVertex {
  // Positions are 16.16 integers while the coordinates are floats. Field order and size are what
  // the format code in the Draw call must match.
  int32_t x, y, z;
  uint32_t color;
  float u, v;
};

TEST_F(DeviceDraw, OverlayGlyphBlendsOntoTheSceneAndBlackLeavesIt) {
  // A 2 x 1 font: a black texel and a white one, as the overlay's 5-6-5 font.
  Texture(2, 1, D3DMFMT_R5G6B5, {0x0000, 0xFFFF});
  device_->BeginScene();
  // The background is not black, so a black texel that overwrote the scene would show up.
  device_->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF140050u, 1.0f, 0);
  device_->SetRenderState(D3DMRS_ZENABLE, 0);
  device_->SetTexture(0, textures_[0]);
  device_->SetTextureStageState(0, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
  device_->SetTextureStageState(0, D3DMTSS_COLORARG2, D3DMTA_DIFFUSE);
  // The vertices are white, so the product is the texel itself.
  device_->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_MODULATE);
  device_->SetTextureStageState(0, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
  // Point sampling keeps a hard edge between the two texels; a linear filter would give greys
  // along it.
  device_->SetTextureStageState(0, D3DMTSS_MAGFILTER, D3DMTEXF_POINT);
  device_->SetTextureStageState(0, D3DMTSS_MINFILTER, D3DMTEXF_POINT);
  device_->SetTextureStageState(0, D3DMTSS_MIPFILTER, D3DMTEXF_NONE);
  device_->SetTextureStageState(1, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
  device_->SetRenderState(D3DMRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DMRS_SRCBLEND, D3DMBLEND_ONE);
  // The result is source + destination * (1 - source): a black texel leaves the destination as it
  // was, a white one replaces it with white.
  device_->SetRenderState(D3DMRS_DESTBLEND, D3DMBLEND_INVSRCCOLOR);
  device_->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_NONE);
  // Units of 1/2 pixel across and down: a quad from (16, 16) to (80, 48) units covers
  // pixels 8..39 by 8..23; its left half samples black, its right half white.
  ScreenProjection(2 * kWidth, 2 * kHeight);
  // The truncated scale of 682 puts the right edge near pixel 39.96 and the left near 7.99. Both
  // stay on the intended side of the pixel centres 39.5 and 7.5, so the covered columns do not
  // change.
  const int32_t x0 = 16 << 16, x1 = 80 << 16, y0 = 16 << 16, y1 = 48 << 16;
  const TextVertex v[4] = {{x0, y0, 0, 0xFFFFFFFFu, 0.0f, 0.0f},
                           {x1, y0, 0, 0xFFFFFFFFu, 1.0f, 0.0f},
                           {x0, y1, 0, 0xFFFFFFFFu, 0.0f, 1.0f},
                           {x1, y1, 0, 0xFFFFFFFFu, 1.0f, 1.0f}};
  Draw(v, sizeof v, sizeof(TextVertex), 0x141, {0, 1, 2, 2, 1, 3});
  device_->EndScene();
  // The clear colour is read back from a corner outside the quad rather than written as a
  // constant, because the back buffer stores it with fewer bits.
  const uint32_t clear = D3dmReadBackPixel(device_, 0, 0);
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const bool white = x >= 24 && x < 40 && y >= 8 && y < 24;
      ASSERT_EQ(D3dmReadBackPixel(device_, x, y), white ? 0xFFFFFFFFu : clear) << x << "," << y;
    }
  }
}

struct SceneVertex {
  // Float positions with two coordinate sets, 32 bytes in all.
  float x, y, z;
  uint32_t color;
  float u0, v0, u1, v1;
};

TEST_F(DeviceDraw, BumpStagesOnConstantColors) {
  // Stage 0: normal map (0.5, 0.5, 1) dotted with the vertex colour; stage 1: times the
  // colour map. With the light along the normal the colour map shows unchanged.
  IDirect3DMobileTexture* normal = Texture(1, 1, D3DMFMT_A8R8G8B8, {0xFF7F7FFFu});
  IDirect3DMobileTexture* color = Texture(1, 1, D3DMFMT_A8R8G8B8, {0xFFC08040u});
  struct Case {
    // A light direction packed as a colour: each channel maps 0..255 to about -1..1, so 7F is
    // nearly 0 and FF is 1.
    uint32_t vertexColor;
    bool colorMap;
    uint32_t expected;  // widened from the 5-6-5 back buffer
  };
  // Widening example: red C0 keeps its top five bits, 24, and 24 * 255 / 31 = 197.4 gives C5.
  // Green 80 keeps 32 of 63 and gives 82. In the last case the dot product comes out slightly
  // below zero and clamps to black.
  const Case cases[] = {
      {0x007F7FFFu, true, 0xFFC58242u},   // DOT3 = 1: the colour map
      {0x007F7FFFu, false, 0xFFFFFFFFu},  // stage 1 off: DOT3 = 1 alone
      {0x00FF7F7Fu, true, 0xFF000000u},   // light along the tangent: dark
  };
  for (const Case& c : cases) {
    device_->BeginScene();
    device_->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF140050u, 1.0f, 0);
    device_->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_CCW);
    device_->SetRenderState(D3DMRS_ZENABLE, 1);
    device_->SetRenderState(D3DMRS_ZWRITEENABLE, 1);
    device_->SetRenderState(D3DMRS_ALPHABLENDENABLE, 0);
    // All stage states are written again for each case, since the second case turns stage 1 off
    // and the third needs it back.
    for (DWORD s = 0; s < 2; ++s) {
      device_->SetTexture(s, s == 0 ? normal : color);
      device_->SetTextureStageState(s, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
      // CURRENT hands the result of stage 0 to stage 1, which multiplies it by the colour map.
      device_->SetTextureStageState(s, D3DMTSS_COLORARG2, s == 0 ? D3DMTA_DIFFUSE : D3DMTA_CURRENT);
      device_->SetTextureStageState(s, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
      device_->SetTextureStageState(s, D3DMTSS_COLOROP,
                                    s == 0 ? D3DMTOP_DOTPRODUCT3 : D3DMTOP_MODULATE);
      device_->SetTextureStageState(s, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
      device_->SetTextureStageState(s, D3DMTSS_MAGFILTER, D3DMTEXF_LINEAR);
      device_->SetTextureStageState(s, D3DMTSS_MINFILTER, D3DMTEXF_LINEAR);
      device_->SetTextureStageState(s, D3DMTSS_MIPFILTER, D3DMTEXF_POINT);
      device_->SetTextureStageState(s, D3DMTSS_TEXCOORDINDEX, 0);
    }
    // Has to follow the loop, which would otherwise set stage 1 back to MODULATE.
    if (!c.colorMap) device_->SetTextureStageState(1, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
    ScreenProjection(kWidth, kHeight);
    // Clockwise on screen, so culling of counter-clockwise triangles keeps it.
    const SceneVertex v[4] = {{10, 10, 0.5f, c.vertexColor, 0, 0, 0, 0},
                              {50, 10, 0.5f, c.vertexColor, 1, 0, 1, 0},
                              {10, 50, 0.5f, c.vertexColor, 0, 1, 0, 1},
                              {50, 50, 0.5f, c.vertexColor, 1, 1, 1, 1}};
    Draw(v, sizeof v, sizeof(SceneVertex), 0x240, {0, 1, 2, 2, 1, 3});
    device_->EndScene();
    EXPECT_EQ(D3dmReadBackPixel(device_, 30, 30), c.expected) << std::hex << c.vertexColor;
    // Pixel 60 lies right of the quad's edge at 50, so it must still hold the clear colour.
    EXPECT_EQ(D3dmReadBackPixel(device_, 60, 30), D3dmReadBackPixel(device_, 0, 0));
    // Depth was written where the quad was drawn.
    EXPECT_EQ(D3dmReadDepth(device_, 30, 30), static_cast<uint16_t>(0.5f * 65535.0f + 0.5f));
  }
}

// The clear fills each rectangle's rows from a short run of its pattern: every width
// from one pixel to the whole row keeps the pattern's phase and stops at the edge.
TEST_F(DeviceDraw, ClearOfEveryWidthFillsExactlyItsRectangle) {
  // In 5-6-5 these are 0x2210 and 0x07E1, so a fill that started on the wrong byte would give a
  // different colour.
  const uint32_t background = 0xFF204080u, paint = 0xFF00FF08u;  // unequal bytes in 5-6-5
  for (LONG width = 1; width <= static_cast<LONG>(kWidth); ++width) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, background, 1.0f, 0),
              D3DM_OK);
    // The left edge cycles through 1, 2, 0, so runs start at different alignments. Width 95 starts
    // at 2 and would end at 97, which the next line cuts to 96.
    const LONG left = width % 3;
    const LONG right = std::min<LONG>(left + width, kWidth);
    const D3DMRECT r{left, 2, right, 5};
    ASSERT_EQ(device_->Clear(1, &r, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, paint, 0.25f, 0),
              D3DM_OK);
    // Sampled inside the rectangle, while (0, 0) lies above its first row. Requiring the two to
    // differ keeps the loop below from passing on a clear that did nothing.
    const uint32_t painted = D3dmReadBackPixel(device_, static_cast<UINT>(left), 2);
    const uint32_t kept = D3dmReadBackPixel(device_, 0, 0);
    ASSERT_NE(painted, kept);
    // Rows 1 and 5 are the neighbours just outside the rectangle, where a fill of too many rows
    // would show.
    for (UINT y = 1; y < 6; ++y) {
      for (UINT x = 0; x < kWidth; ++x) {
        const bool inside =
            y >= 2 && y < 5 && static_cast<LONG>(x) >= left && static_cast<LONG>(x) < right;
        ASSERT_EQ(D3dmReadBackPixel(device_, x, y), inside ? painted : kept)
            << width << ": " << x << "," << y;
        ASSERT_EQ(D3dmReadDepth(device_, x, y), inside ? 16384 : 0xFFFF)
            << width << ": " << x << "," << y;
      }
    }
  }
}

}  // namespace
