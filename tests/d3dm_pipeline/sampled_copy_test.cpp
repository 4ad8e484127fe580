// The sampler's decoded copy of a texture level through the device's own interface:
// none is made when a texture is created or written, the first draw that samples a
// level makes it, writes (unlock, CopyRects) mark it out of date until the next draw
// that samples the level, and the pixels drawn are those of the stored level decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/wince.h"
#include "platform/d3dm/channel_expand.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/d3dm/texel_decode.h"
#include "render/d3dm.h"

namespace {

constexpr UINT kWidth = 32, kHeight = 32;

struct QuadVertex {
  float x, y, z;
  float u, v;
};
constexpr DWORD kQuadFvf = D3DMFVF_XYZ_FLOAT | D3DMFVF_TEX1;

// Stored bytes of a level as its lock hands them out, rows of whole units.
struct StoredLevel {
  std::vector<uint8_t> bytes;
  uint32_t pitch, width, height;
};

class SampledCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default profile plus the 4:2:2 formats, on a 32-bit display so that the
    // back buffer holds the sampled texels as they are.
    D3dmProfile profile = D3dmDefaultProfile();
    profile.displayFormat = D3DMFMT_A8R8G8B8;
    profile.textureFormats |= D3dmFormatBit(D3DMFMT_UYVY) | D3dmFormatBit(D3DMFMT_YUY2);
    d3d_ = D3dmCreateWithProfile(profile);
    ASSERT_NE(d3d_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"sampledCopyWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"sampledCopyWindow", L"sampled copy", WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    params_.BackBufferWidth = kWidth;
    params_.BackBufferHeight = kHeight;
    params_.BackBufferFormat = D3DMFMT_A8R8G8B8;
    params_.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    params_.Windowed = 1;
    params_.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &params_, &device_), D3DM_OK);
    ASSERT_EQ(
        device_->CreateVertexBuffer(4 * sizeof(QuadVertex), 0, kQuadFvf, D3DMPOOL_VIDEOMEM, &vb_),
        D3DM_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DMFMT_INDEX16, D3DMPOOL_VIDEOMEM, &ib_), D3DM_OK);
    void* p = nullptr;
    ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3DM_OK);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, indices, sizeof indices);
    ib_->Unlock();
  }

  void TearDown() override {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
  }

  // Writes `fill(byte index)` into every stored byte of a level, through a lock.
  static void Fill(IDirect3DMobileTexture* texture, UINT level, uint8_t (*fill)(size_t i)) {
    IDirect3DMobileSurface* s = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(level, &s), D3DM_OK);
    D3DMSURFACE_DESC desc;
    s->GetDesc(&desc);
    D3DMLOCKED_RECT r;
    ASSERT_EQ(s->LockRect(&r, nullptr, 0), D3DM_OK);
    for (size_t i = 0; i < desc.Size; ++i) static_cast<uint8_t*>(r.pBits)[i] = fill(i);
    s->UnlockRect();
    s->Release();
  }

  // The level decoded from its stored bytes, as a reference.
  static std::vector<uint32_t> Reference(IDirect3DMobileTexture* texture, UINT level) {
    IDirect3DMobileSurface* s = nullptr;
    texture->GetSurfaceLevel(level, &s);
    D3DMSURFACE_DESC desc;
    s->GetDesc(&desc);
    D3DMLOCKED_RECT r;
    s->LockRect(&r, nullptr, D3DMLOCK_READONLY);
    std::vector<uint32_t> out(size_t{desc.Width} * desc.Height);
    const DecodeRegion region{static_cast<const uint8_t*>(r.pBits),
                              static_cast<uint32_t>(r.Pitch),
                              desc.Width,
                              desc.Height,
                              0,
                              0,
                              desc.Width,
                              desc.Height};
    DecodeTexels(desc.Format, region, out.data());
    s->UnlockRect();
    s->Release();
    return out;
  }

  // Samples `texture` with point filters onto a size x size square at the top left,
  // its coordinates spanning the texture once: at 1:1 each pixel shows one texel of
  // level 0; smaller squares minify.
  HRESULT DrawSquare(IDirect3DMobileTexture* texture, float size, DWORD mipFilter) {
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
    device_->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DMTSS_ALPHAARG1, D3DMTA_TEXTURE);
    device_->SetTextureStageState(0, D3DMTSS_ALPHAOP, D3DMTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DMTSS_MAGFILTER, D3DMTEXF_POINT);
    device_->SetTextureStageState(0, D3DMTSS_MINFILTER, D3DMTEXF_POINT);
    device_->SetTextureStageState(0, D3DMTSS_MIPFILTER, mipFilter);
    device_->SetTextureStageState(1, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
    device_->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_NONE);
    device_->SetRenderState(D3DMRS_ZENABLE, 0);
    // x and y in pixels: clip space from a scale and an offset.
    D3DMMATRIX projection{};
    float* m = reinterpret_cast<float*>(&projection);
    m[0] = 2.0f / kWidth, m[5] = -2.0f / kHeight, m[10] = 1.0f, m[15] = 1.0f;
    m[12] = -1.0f, m[13] = 1.0f;
    D3DMMATRIX identity{};
    float* e = reinterpret_cast<float*>(&identity);
    e[0] = e[5] = e[10] = e[15] = 1.0f;
    device_->SetTransform(D3DMTS_PROJECTION, &projection, D3DMFMT_D3DMVALUE_FLOAT);
    device_->SetTransform(D3DMTS_VIEW, &identity, D3DMFMT_D3DMVALUE_FLOAT);
    device_->SetTransform(D3DMTS_WORLD, &identity, D3DMFMT_D3DMVALUE_FLOAT);
    void* p = nullptr;
    if (vb_->Lock(0, 0, &p, 0) != D3DM_OK) return D3DMERR_INVALIDCALL;
    const QuadVertex v[4] = {
        {0, 0, 0.5f, 0, 0}, {size, 0, 0.5f, 1, 0}, {0, size, 0.5f, 0, 1}, {size, size, 0.5f, 1, 1}};
    std::memcpy(p, v, sizeof v);
    vb_->Unlock();
    device_->SetStreamSource(0, vb_, sizeof(QuadVertex));
    device_->SetIndices(ib_);
    device_->BeginScene();
    device_->Clear(0, nullptr, D3DMCLEAR_TARGET, 0, 1.0f, 0);
    const HRESULT hr = device_->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device_->EndScene();
    return hr;
  }

  // Which levels of the texture bound to stage 0 have a decoded copy, bit per level.
  uint32_t LevelsWithCopy() {
    const SampledTexture* t = D3dmGetDeviceState(device_)->textures[0];
    uint32_t mask = 0;
    for (uint32_t l = 0; t && l < t->levelCount; ++l) {
      if (t->levels[l].texels) mask |= 1u << l;
    }
    return mask;
  }

  // The pixels a 1:1 square drew, compared with a level's reference texels.
  void ExpectDrawn(const std::vector<uint32_t>& want, UINT size, const char* what) {
    D3dmPixelView view;
    ASSERT_TRUE(D3dmGetBackBuffer(device_, &view));
    for (UINT y = 0; y < size; ++y) {
      for (UINT x = 0; x < size; ++x) {
        uint32_t got;
        std::memcpy(&got, view.bits + size_t{y} * view.pitch + 4 * x, 4);
        ASSERT_EQ(got, want[y * size + x]) << what << " at " << x << "," << y;
      }
    }
  }

  IDirect3DMobile* d3d_ = nullptr;
  HWND window_ = nullptr;
  D3DMPRESENT_PARAMETERS params_{};
  IDirect3DMobileDevice* device_ = nullptr;
  IDirect3DMobileVertexBuffer* vb_ = nullptr;
  IDirect3DMobileIndexBuffer* ib_ = nullptr;
};

// Bytes that make varied blocks: every colour, index and alpha field differs.
uint8_t Mixed(size_t i) {
  return static_cast<uint8_t>(i * 37 + (i >> 3) * 11 + 5);
}
uint8_t Other(size_t i) {
  return static_cast<uint8_t>(i * 101 + 77);
}

TEST_F(SampledCopy, MadeByTheFirstDrawThatSamplesEachLevel) {
  // A 16 x 16 texture has levels of 16, 8, 4, 2 and 1 texels.
  for (D3DMFORMAT format :
       {D3DMFMT_DXT1, D3DMFMT_DXT3, D3DMFMT_DXT5, D3DMFMT_UYVY, D3DMFMT_YUY2, D3DMFMT_R5G6B5}) {
    SCOPED_TRACE(format);
    IDirect3DMobileTexture* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 0, D3DMUSAGE_LOCKABLE, format, D3DMPOOL_VIDEOMEM, &t),
              D3DM_OK);
    const UINT levels = t->GetLevelCount();
    for (UINT l = 0; l < levels; ++l) Fill(t, l, Mixed);
    device_->SetTexture(0, t);
    EXPECT_EQ(LevelsWithCopy(), 0u);  // written and bound, never drawn: no copy

    // Without mip selection only level 0 is read.
    ASSERT_EQ(DrawSquare(t, 16, D3DMTEXF_NONE), D3DM_OK);
    EXPECT_EQ(LevelsWithCopy(), 1u);
    ExpectDrawn(Reference(t, 0), 16, "level 0");

    // Minified with mip selection: every level may be read.
    ASSERT_EQ(DrawSquare(t, 4, D3DMTEXF_POINT), D3DM_OK);
    EXPECT_EQ(LevelsWithCopy(), (1u << levels) - 1);
    ExpectDrawn(Reference(t, 2), 4, "level 2");
    device_->SetTexture(0, nullptr);
    t->Release();
  }
}

TEST_F(SampledCopy, WritesReachTheNextDrawThatSamples) {
  IDirect3DMobileTexture* t = nullptr;
  ASSERT_EQ(
      device_->CreateTexture(16, 16, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_DXT1, D3DMPOOL_VIDEOMEM, &t),
      D3DM_OK);
  Fill(t, 0, Mixed);
  ASSERT_EQ(DrawSquare(t, 16, D3DMTEXF_NONE), D3DM_OK);
  const std::vector<uint32_t> before = Reference(t, 0);
  ExpectDrawn(before, 16, "first fill");

  // An unlock leaves the copy as it was until a draw samples the level again.
  Fill(t, 0, Other);
  const SampledTexture* sampled = D3dmGetDeviceState(device_)->textures[0];
  EXPECT_EQ(std::memcmp(sampled->levels[0].texels, before.data(), before.size() * 4), 0);
  ASSERT_EQ(DrawSquare(t, 16, D3DMTEXF_NONE), D3DM_OK);
  ExpectDrawn(Reference(t, 0), 16, "after the unlock");

  // A locked part written, then a copy into another part: each reaches the sampler.
  IDirect3DMobileSurface* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  const RECT block{4, 8, 8, 12};
  D3DMLOCKED_RECT r;
  ASSERT_EQ(level->LockRect(&r, &block, 0), D3DM_OK);
  std::memset(r.pBits, 0xF0, 8);
  level->UnlockRect();
  IDirect3DMobileSurface* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(16, 16, D3DMFMT_DXT1, &image), D3DM_OK);
  ASSERT_EQ(image->LockRect(&r, nullptr, 0), D3DM_OK);
  for (int i = 0; i < 128; ++i) static_cast<uint8_t*>(r.pBits)[i] = Mixed(i + 3);
  image->UnlockRect();
  const RECT from{0, 0, 8, 4};
  const POINT to{8, 0};
  ASSERT_EQ(device_->CopyRects(image, &from, 1, level, &to), D3DM_OK);
  ASSERT_EQ(DrawSquare(t, 16, D3DMTEXF_NONE), D3DM_OK);
  const std::vector<uint32_t> written = Reference(t, 0);
  ExpectDrawn(written, 16, "after the lock and the copy");

  // A device reset keeps resource contents, and with them the copy.
  ASSERT_EQ(device_->Reset(&params_), D3DM_OK);
  ASSERT_EQ(DrawSquare(t, 16, D3DMTEXF_NONE), D3DM_OK);
  ExpectDrawn(written, 16, "after a reset");

  image->Release();
  level->Release();
  device_->SetTexture(0, nullptr);
  t->Release();
}

}  // namespace
