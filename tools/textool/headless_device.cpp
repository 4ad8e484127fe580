#include "tools/textool/headless_device.h"

#include "app/wince.h"
#include "platform/d3dm/test_hooks.h"

namespace {

constexpr wchar_t kWindowClass[] = L"graveluxTexTool";
// The back buffer is never drawn; the smallest one keeps the device cheap.
constexpr UINT kBackBufferSide = 4;

}  // namespace

HRESULT HeadlessDevice::Open(const D3dmProfile& profile) {
  Close();
  // The tool links the shell without a window system: the window below lives only in
  // memory, and the shell leaves the tool's signal handlers alone.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // already registered by an earlier Open is fine
  window_ = CreateWindowExW(0, kWindowClass, L"gravelux-tex", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
  if (window_ == nullptr) return D3DMERR_DRIVERINTERNALERROR;

  d3d_ = D3dmCreateWithProfile(profile);
  if (d3d_ == nullptr) {
    Close();
    return D3DMERR_DRIVERINTERNALERROR;
  }
  D3DMPRESENT_PARAMETERS p{};
  p.BackBufferWidth = kBackBufferSide;
  p.BackBufferHeight = kBackBufferSide;
  p.BackBufferFormat = D3DMFMT_UNKNOWN;
  p.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  p.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
  const HRESULT hr = d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &p, &device_);
  if (hr < 0) {
    device_ = nullptr;
    Close();
    return hr;
  }
  pool_ =
      (profile.caps.surfaceCaps & D3DMSURFCAPS_VIDTEXTURE) ? D3DMPOOL_VIDEOMEM : D3DMPOOL_SYSTEMMEM;
  return D3DM_OK;
}

void HeadlessDevice::Close() {
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
  if (d3d_ != nullptr) d3d_->Release();
  d3d_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}
