// Present, and the device-loss cycle: lost while the display is away, not reset once
// it is back, usable after Reset with the same parameters, resources intact.
#include <cstring>

#include "tests/d3dm/device_fixture.h"

namespace {

using Loss = DeviceTest;

TEST_F(Loss, PresentShowsTheBackBuffer) {
  // Full red is 0xF800 in R5G6B5, the first pixel expected in the presented frame.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3DM_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DM_OK);
  EXPECT_EQ(D3dmPresentCount(device_), 1u);
  D3dmPixelView back, shown;
  ASSERT_TRUE(D3dmGetBackBuffer(device_, &back));
  ASSERT_TRUE(D3dmGetPresentedFrame(device_, &shown));
  // Comparing pitch x height bytes covers whole rows, including any padding at their ends.
  EXPECT_EQ(std::memcmp(back.bits, shown.bits, back.pitch * back.height), 0);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(shown.bits)[0], 0xF800);
  // Only whole-frame presents are taken: a source rectangle is refused, even one that lies inside
  // the buffer.
  const RECT part{0, 0, 4, 4};
  EXPECT_EQ(device_->Present(&part, nullptr, nullptr, nullptr), D3DMERR_INVALIDCALL);
  // With its window gone nothing can be shown, and Present says so.
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DMERR_INVALIDCALL);
  // Neither refused Present was counted; the one successful call is still the total.
  EXPECT_EQ(D3dmPresentCount(device_), 1u);
}

TEST_F(Loss, LostNotResetThenUsableWithContentsKept) {
  IDirect3DMobileTexture* texture = MakeTexture(4, 4, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_R5G6B5);
  IDirect3DMobileSurface* level = Level(texture, 0);
  D3DMLOCKED_RECT locked;
  ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3DM_OK);
  // The texture has four rows, and each is filled over its full pitch.
  std::memset(locked.pBits, 0x3C, 4 * size_t(locked.Pitch));
  level->UnlockRect();
  IDirect3DMobileVertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0x240, D3DMPOOL_VIDEOMEM, &vb), D3DM_OK);
  void* data;
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3DM_OK);
  std::memset(data, 0x77, 64);
  vb->Unlock();
  // Culling is off here because the default is D3DMCULL_CCW: a Reset that put the defaults back
  // would show up in the check at the end.
  ASSERT_EQ(device_->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_NONE), D3DM_OK);
  ASSERT_EQ(device_->TestCooperativeLevel(), D3DM_OK);

  D3dmForceDisplayLoss();
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DMERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICELOST);
  D3DMPRESENT_PARAMETERS params = ProgramPresentParameters(kWidth, kHeight);
  // Reset cannot succeed before the display returns, even with valid parameters, and the failed
  // attempt leaves the device lost.
  EXPECT_EQ(device_->Reset(&params), D3DMERR_DEVICELOST);  // not while the display is away
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICELOST);

  // The display's return does not revive the device by itself; it only moves it from lost to not
  // reset, the state in which Reset can work.
  D3dmForceDisplayRestore();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICENOTRESET);
  // Present gives DEVICELOST in both states, so a program has to ask TestCooperativeLevel to learn
  // when Reset is worth trying.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DMERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICENOTRESET);
  D3DMPRESENT_PARAMETERS wrong = params;
  // One unsupported field makes Reset fail, and the device must stay not reset so that a later
  // call with good parameters can still recover it.
  wrong.AutoDepthStencilFormat = D3DMFMT_D32;
  EXPECT_EQ(device_->Reset(&wrong), D3DMERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICENOTRESET);

  EXPECT_EQ(device_->Reset(&params), D3DM_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DM_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DM_OK);

  // The resources were neither released nor filled again across the cycle, so these bytes can only
  // be the ones written before the loss. Byte 5 lies in the texture's first row, and byte 63 is
  // the last of the vertex buffer.
  ASSERT_EQ(level->LockRect(&locked, nullptr, D3DMLOCK_READONLY), D3DM_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5], 0x3C);
  level->UnlockRect();
  ASSERT_EQ(vb->Lock(0, 0, &data, D3DMLOCK_READONLY), D3DM_OK);
  EXPECT_EQ(static_cast<uint8_t*>(data)[63], 0x77);
  vb->Unlock();
  DWORD cull = 0;
  ASSERT_EQ(device_->GetRenderState(D3DMRS_CULLMODE, &cull), D3DM_OK);
  EXPECT_EQ(cull, D3DMCULL_NONE);
  vb->Release();
  level->Release();
  texture->Release();
}

// No device call happens while the display is away, so the loss has to be remembered until the
// next Present; looking only at the display's present state would miss it.
TEST_F(Loss, AwayAndBackBetweenTwoPresentsStillLoses) {
  D3dmForceDisplayLoss();
  D3dmForceDisplayRestore();
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DMERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICENOTRESET);
  D3DMPRESENT_PARAMETERS params = ProgramPresentParameters(kWidth, kHeight);
  EXPECT_EQ(device_->Reset(&params), D3DM_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DM_OK);
}

TEST_F(Loss, TheShellTakingTheDisplayLosesTheDevice) {
  // The same cycle is driven from the window system's side instead of the device's own hooks, and
  // it must give the same results at each step.
  wince_test::SetDisplayTakenAway(true);  // what minimising the window does
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DMERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICELOST);
  wince_test::SetDisplayTakenAway(false);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DMERR_DEVICENOTRESET);
  D3DMPRESENT_PARAMETERS params = ProgramPresentParameters(kWidth, kHeight);
  EXPECT_EQ(device_->Reset(&params), D3DM_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DM_OK);
}

// Reset is also accepted on a device that was never lost, and it may change the size of the
// target.
TEST_F(Loss, ResetToAnotherSizeRebuildsTheBuffers) {
  const D3DMVIEWPORT v{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&v), D3DM_OK);
  D3DMPRESENT_PARAMETERS params = ProgramPresentParameters(32, 16);
  ASSERT_EQ(device_->Reset(&params), D3DM_OK);
  // The state is fetched after the Reset, so the checks see the new buffers.
  const DeviceState* s = D3dmGetDeviceState(device_);
  EXPECT_EQ(s->targetWidth, 32u);
  EXPECT_EQ(s->viewport.width, 32u);  // the old one no longer fitted
  ASSERT_EQ(device_->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFFFFFFFF, 0.0f, 0),
            D3DM_OK);
  // Pixel 31,15 is the last one of a 32 x 16 target, so colour and depth must both have been
  // rebuilt at the new size. Depth 0.0 is stored as 0.
  EXPECT_EQ(D3dmReadBackPixel(device_, 31, 15), 0xFFFFFFFFu);
  EXPECT_EQ(D3dmReadDepth(device_, 31, 15), 0);
}

TEST_F(Loss, CreationChecksTheParameters) {
  struct Case {
    // The lambdas capture nothing, so they convert to plain function pointers; each spoils one
    // field.
    void (*change)(D3DMPRESENT_PARAMETERS&);
  };
  const Case cases[] = {
      {[](D3DMPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DMFMT_X8R8G8B8; }},
      {[](D3DMPRESENT_PARAMETERS& p) { p.MultiSampleType = static_cast<D3DMMULTISAMPLE_TYPE>(2); }},
      {[](D3DMPRESENT_PARAMETERS& p) { p.SwapEffect = static_cast<D3DMSWAPEFFECT>(0); }},
      {[](D3DMPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DMFMT_D24S8; }},
      {[](D3DMPRESENT_PARAMETERS& p) { p.Flags = 0x80; }},
      {[](D3DMPRESENT_PARAMETERS& p) { p.FullScreen_PresentationInterval = 7; }},
  };
  for (const Case& c : cases) {
    // Every case starts from fresh valid parameters, so a refusal can only come from the one field
    // changed.
    D3DMPRESENT_PARAMETERS p = ProgramPresentParameters(kWidth, kHeight);
    c.change(p);
    IDirect3DMobileDevice* device = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &p, &device),
              D3DMERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
  }
  D3DMPRESENT_PARAMETERS p = ProgramPresentParameters(kWidth, kHeight);
  IDirect3DMobileDevice* device = nullptr;
  EXPECT_EQ(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, nullptr, 0, &p, &device),
            D3DMERR_INVALIDCALL);
  // Adapter 0 is the only one; the null window above is refused in the same way.
  EXPECT_EQ(d3d_->CreateDevice(1, D3DMDEVTYPE_DEFAULT, window_, 0, &p, &device),
            D3DMERR_INVALIDCALL);
  // Size 0 takes the window's client size; the caller's record is left as it was.
  p.BackBufferWidth = p.BackBufferHeight = 0;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &p, &device), D3DM_OK);
  EXPECT_EQ(p.BackBufferWidth, 0u);
  RECT client;
  ASSERT_TRUE(GetClientRect(window_, &client));
  EXPECT_EQ(D3dmGetDeviceState(device)->targetWidth, UINT(client.right - client.left));
  // This second device shares the fixture's window and object, so it is released before the
  // fixture tears them down.
  device->Release();
}

}  // namespace
