/*
 * Runs a RenderDevice against a real window and steers the display, device profile and Sleep
 * through test hooks. Present reports a lost display and sets STATE_LOST; IsReady then either
 * waits 33 ms and returns false, or resets the device and lets drawing go on. Other tests cover
 * releasing, the choice of buffer pools, and a failed texture load. The hooks are global, so the
 * fixture puts them back after each test.
 */
#include <cstring>

#include "render/render_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"

namespace {
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

// A real device on a real shell window, with Sleep recorded instead of slept.
struct RenderDeviceOnWindow : ::testing::Test {
  RenderDeviceOnWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"RenderDeviceTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"RenderDeviceTest", L"t", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    // Waits are noted in sleeps and return at once, so tests can count them without losing time.
    wince_test::SetSleep([this](DWORD ms) { sleeps.push_back(ms); });
  }
  // The device goes before the window and the hooks it uses. The display and profile are restored
  // so that a loss or changed caps cannot reach the next test, and the Sleep hook is removed
  // because it captures this fixture.
  ~RenderDeviceOnWindow() override {
    device.Release();
    D3dmForceDisplayRestore();
    D3dmRestoreDefaultProfile();
    wince_test::SetSleep(nullptr);
    wince_test::ResetShell();
  }
  HWND window = nullptr;
  RenderDevice device;
  std::vector<DWORD> sleeps;
};
}  // namespace

TEST_F(RenderDeviceOnWindow, CreatesTheBackBufferAtTheGivenSize) {
  device.Create(window, 480, 536);
  ASSERT_NE(device.device, nullptr);
  D3dmPixelView back{};
  ASSERT_TRUE(D3dmGetBackBuffer(device.device, &back));
  EXPECT_EQ(back.width, 480u);
  EXPECT_EQ(back.height, 536u);
  EXPECT_EQ(device.presentParams.AutoDepthStencilFormat, D3DMFMT_D16);
  EXPECT_EQ(device.presentParams.FullScreen_PresentationInterval, D3DMPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_TRUE(device.IsReady());
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(RenderDeviceOnWindow, LossIsRetriedEvery33MsUntilTheResetSucceeds) {
  device.Create(window, 64, 64);
  D3dmForceDisplayLoss();
  EXPECT_EQ(device.Present(), D3DMERR_DEVICELOST);
  EXPECT_EQ(device.stateBits & RenderDevice::STATE_LOST, RenderDevice::STATE_LOST);

  // Still lost: sleep, no reset, no frame.
  EXPECT_FALSE(device.IsReady());
  EXPECT_FALSE(device.IsReady());
  EXPECT_EQ(sleeps, (std::vector<DWORD>{33, 33}));

  // Back: the same tick resets and may draw.
  D3dmForceDisplayRestore();
  EXPECT_TRUE(device.IsReady());
  EXPECT_EQ(device.stateBits, 0u);
  // Still the two waits from before: a tick whose reset succeeds does not sleep.
  EXPECT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(device.Present(), 0);
}

TEST_F(RenderDeviceOnWindow, FailedResetSleepsAndAsksAgainNextTick) {
  device.Create(window, 64, 64);
  D3dmForceDisplayLoss();
  // Meeting the loss here leaves STATE_LOST set, which gives the next IsReady a reset to do.
  device.Present();
  D3dmForceDisplayRestore();
  // A reset the device refuses (parameters it cannot honour) keeps the device lost.
  const D3DMPRESENT_PARAMETERS good = device.presentParams;
  device.presentParams.SwapEffect = static_cast<D3DMSWAPEFFECT>(77);
  EXPECT_FALSE(device.IsReady());
  // The display is already back, so this wait comes from the refused reset alone.
  EXPECT_EQ(sleeps, (std::vector<DWORD>{33}));
  device.presentParams = good;
  EXPECT_TRUE(device.IsReady());
}

TEST_F(RenderDeviceOnWindow, ReleaseTwiceIsHarmless) {
  device.Create(window, 32, 32);
  const uint32_t before = D3dmLiveObjectCount();
  EXPECT_GT(before, 0u);
  device.Release();
  device.Release();
  // Both pointers are cleared, so the second Release finds nothing to give back.
  EXPECT_EQ(device.device, nullptr);
  EXPECT_EQ(device.d3d, nullptr);
  EXPECT_LT(D3dmLiveObjectCount(), before);
}

TEST_F(RenderDeviceOnWindow, PoolsFollowTheSurfaceCaps) {
  D3dmProfile profile = D3dmDefaultProfile();
  profile.caps.surfaceCaps &= ~D3DMSURFCAPS_VIDVERTEXBUFFER;
  // Set before Create, so that the device is made under the changed caps. Only the vertex buffer
  // bit is cleared, and the index buffer pool must stay in video memory.
  D3dmSetProfile(profile);
  device.Create(window, 32, 32);
  EXPECT_EQ(device.VertexBufferPool(), D3DMPOOL_SYSTEMMEM);
  EXPECT_EQ(device.IndexBufferPool(), D3DMPOOL_VIDEOMEM);

  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  IDirect3DMobileIndexBuffer* buffer = nullptr;
  device.CreateFilledIndexBuffer(sizeof indices, 0, indices, &buffer);
  ASSERT_NE(buffer, nullptr);
  void* memory = nullptr;
  // Offset and size 0 lock the whole buffer, here six 16-bit indices or 12 bytes.
  ASSERT_EQ(buffer->Lock(0, 0, &memory, 0), 0);
  EXPECT_EQ(0, memcmp(memory, indices, sizeof indices));
  buffer->Unlock();
  D3DMINDEXBUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Pool, D3DMPOOL_VIDEOMEM);
  EXPECT_EQ(desc.Format, D3DMFMT_INDEX16);
  buffer->Release();
}

TEST_F(RenderDeviceOnWindow, MissingTextureFileFailsWithoutWritingTheReference) {
  device.Create(window, 32, 32);
  D3dmResetCallCounts(device.device);
  // A made-up address that is never dereferenced. It shows that a failed load leaves the caller's
  // pointer alone, where a null start could not reveal a write of null.
  IDirect3DMobileTexture* texture = reinterpret_cast<IDirect3DMobileTexture*>(0x1234);
  EXPECT_LT(device.LoadTexture(L"/nonexistent/none.dds", D3DMFMT_R5G6B5, &texture, 0), 0);
  EXPECT_EQ(texture, reinterpret_cast<IDirect3DMobileTexture*>(0x1234));
}
