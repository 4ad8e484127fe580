// A device that answers only what the texture requirements check asks (caps,
// display mode, format queries) and records every call, for tests of the order
// of calls and of capability profiles the software device does not offer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/d3dm.h"

// Two fakes that work as a pair: the device makes and owns one FakeDirect3D, which writes what it
// sees back into that device. A caller reaches the format query through GetDirect3D, so the call
// list, the usages asked for and the reference count gather in the device, where a test reads
// them. The caps, display format and accepted formats are plain fields, to be set before the code
// under test runs. Device methods outside the caps, display mode and format path log their name
// and fail.
class FakeDirect3D;

class FakeDevice final : public IDirect3DMobileDevice {
 public:
  FakeDevice();
  ~FakeDevice() override;

  D3DMCAPS caps{};
  D3DMFORMAT displayFormat = D3DMFMT_R5G6B5;
  uint64_t acceptedFormats = 0;  // bit n: CheckDeviceFormat accepts format n
  // Names in the order called, shared by both fakes. A format query appends the numeric format to
  // its name, so a test can check which formats were tried and in what order.
  std::vector<std::string> calls;
  // Gets one entry per CheckDeviceFormat call, so entry n belongs to the nth format query in
  // calls.
  std::vector<uint32_t> checkedUsages;
  // Raised by GetDirect3D and AddRef, lowered by Release. Zero after the tested code means each
  // reference was given back; being signed, it goes negative when one is released too often.
  int32_t liveDirect3DReferences = 0;

  // Adds to the mask, so repeated calls accumulate. Formats must lie in 0 to 63, as a longer shift
  // is undefined; accepting format 3 sets bit 3, the value 8.
  void Accept(std::initializer_list<D3DMFORMAT> formats) {
    for (D3DMFORMAT f : formats) acceptedFormats |= uint64_t{1} << f;
  }

  // The count is a constant and nothing is deleted here: the device lives as long as the test's
  // own variable, whatever the tested code releases.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDirect3D(IDirect3DMobile** d3d) override;
  HRESULT GetDeviceCaps(D3DMCAPS* out) override {
    calls.push_back("GetDeviceCaps");
    *out = caps;
    return 0;
  }
  HRESULT GetDisplayMode(D3DMDISPLAYMODE* mode) override {
    calls.push_back("GetDisplayMode");
    *mode = D3DMDISPLAYMODE{480, 640, 60, displayFormat};
    return 0;
  }

  HRESULT TestCooperativeLevel() override { return Refuse("TestCooperativeLevel"); }
  HRESULT Reset(D3DMPRESENT_PARAMETERS*) override { return Refuse("Reset"); }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    return Refuse("Present");
  }
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DMPOOL, IDirect3DMobileVertexBuffer**) override {
    return Refuse("CreateVertexBuffer");
  }
  HRESULT CreateIndexBuffer(UINT, DWORD, D3DMFORMAT, D3DMPOOL,
                            IDirect3DMobileIndexBuffer**) override {
    return Refuse("CreateIndexBuffer");
  }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DMFORMAT, D3DMPOOL,
                        IDirect3DMobileTexture**) override {
    return Refuse("CreateTexture");
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DMFORMAT, IDirect3DMobileSurface**) override {
    return Refuse("CreateImageSurface");
  }
  HRESULT CopyRects(IDirect3DMobileSurface*, const RECT*, UINT, IDirect3DMobileSurface*,
                    const POINT*) override {
    return Refuse("CopyRects");
  }
  HRESULT BeginScene() override { return Refuse("BeginScene"); }
  HRESULT EndScene() override { return Refuse("EndScene"); }
  HRESULT Clear(DWORD, const D3DMRECT*, DWORD, DWORD, float, DWORD) override {
    return Refuse("Clear");
  }
  HRESULT SetTransform(D3DMTRANSFORMSTATETYPE, const D3DMMATRIX*, D3DMFORMAT) override {
    return Refuse("SetTransform");
  }
  HRESULT GetTransform(D3DMTRANSFORMSTATETYPE, D3DMMATRIX*, D3DMFORMAT) override {
    return Refuse("GetTransform");
  }
  HRESULT SetViewport(const D3DMVIEWPORT*) override { return Refuse("SetViewport"); }
  HRESULT GetViewport(D3DMVIEWPORT*) override { return Refuse("GetViewport"); }
  HRESULT SetRenderState(D3DMRENDERSTATETYPE, DWORD) override { return Refuse("SetRenderState"); }
  HRESULT GetRenderState(D3DMRENDERSTATETYPE, DWORD*) override { return Refuse("GetRenderState"); }
  HRESULT SetTexture(DWORD, IDirect3DMobileTexture*) override { return Refuse("SetTexture"); }
  HRESULT SetTextureStageState(DWORD, D3DMTEXTURESTAGESTATETYPE, DWORD) override {
    return Refuse("SetTextureStageState");
  }
  HRESULT GetTextureStageState(DWORD, D3DMTEXTURESTAGESTATETYPE, DWORD*) override {
    return Refuse("GetTextureStageState");
  }
  HRESULT SetStreamSource(UINT, IDirect3DMobileVertexBuffer*, UINT) override {
    return Refuse("SetStreamSource");
  }
  HRESULT SetIndices(IDirect3DMobileIndexBuffer*) override { return Refuse("SetIndices"); }
  HRESULT DrawIndexedPrimitive(D3DMPRIMITIVETYPE, int32_t, UINT, UINT, UINT, UINT) override {
    return Refuse("DrawIndexedPrimitive");
  }

 private:
  friend class FakeDirect3D;
  // Leaves the caller's output parameters unwritten, so an unexpected call shows both as an entry
  // in the list and as a failed result.
  HRESULT Refuse(const char* name) {
    calls.push_back(name);
    return D3DMERR_INVALIDCALL;
  }
  FakeDirect3D* d3d_;
};

class FakeDirect3D final : public IDirect3DMobile {
 public:
  explicit FakeDirect3D(FakeDevice* device) : device_(device) {}
  ~FakeDirect3D() override = default;
  ULONG AddRef() override { return static_cast<ULONG>(++device_->liveDirect3DReferences); }
  // Only lowers the count. The object stays valid at zero, because FakeDevice's destructor is what
  // deletes it.
  ULONG Release() override {
    device_->calls.push_back("Release");
    return static_cast<ULONG>(--device_->liveDirect3DReferences);
  }
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT, D3DMDISPLAYMODE*) override { return D3DMERR_INVALIDCALL; }
  HRESULT GetDeviceCaps(UINT, D3DMDEVTYPE, D3DMCAPS*) override { return D3DMERR_INVALIDCALL; }
  HRESULT CheckDeviceFormat(UINT adapter, D3DMDEVTYPE type, D3DMFORMAT adapterFormat, DWORD usage,
                            D3DMRESOURCETYPE resource, D3DMFORMAT format) override {
    device_->calls.push_back("CheckDeviceFormat " + std::to_string(format));
    device_->checkedUsages.push_back(usage);
    // The adapter, device type and adapter format must be the ones the device itself reported. The
    // range test comes before the shift, which is undefined from 64 up. The usage is recorded but
    // does not affect the answer.
    const bool ok = adapter == device_->caps.AdapterOrdinal && type == device_->caps.DeviceType &&
                    adapterFormat == device_->displayFormat && resource == D3DMRTYPE_TEXTURE &&
                    format >= 0 && format < 64 && ((device_->acceptedFormats >> format) & 1) != 0;
    return ok ? D3DM_OK : D3DMERR_NOTAVAILABLE;
  }
  HRESULT CreateDevice(UINT, D3DMDEVTYPE, HWND, DWORD, D3DMPRESENT_PARAMETERS*,
                       IDirect3DMobileDevice**) override {
    return D3DMERR_INVALIDCALL;
  }

 private:
  FakeDevice* device_;
};

// Defined after both classes because new and delete need the complete FakeDirect3D. The caps not
// set here stay zero.
inline FakeDevice::FakeDevice() : d3d_(new FakeDirect3D(this)) {
  caps.AdapterOrdinal = 0;
  caps.DeviceType = D3DMDEVTYPE_DEFAULT;
  caps.TextureCaps = D3DMPTEXTURECAPS_POW2 | D3DMPTEXTURECAPS_MIPMAP;
  caps.MaxTextureWidth = 1024;
  caps.MaxTextureHeight = 1024;
}

inline FakeDevice::~FakeDevice() {
  delete d3d_;
}

// Hands out a counted reference, so the caller owes one Release.
inline HRESULT FakeDevice::GetDirect3D(IDirect3DMobile** d3d) {
  calls.push_back("GetDirect3D");
  ++liveDirect3DReferences;
  *d3d = d3d_;
  return 0;
}
