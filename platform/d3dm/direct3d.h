// The Direct3D Mobile object: the adapter, its profile and device creation.
#pragma once

#include "platform/d3dm/live_objects.h"
#include "platform/d3dm/profile.h"
#include "render/d3dm.h"

// Reference-counted by hand: Release deletes the object when the count reaches zero, so it must be
// created with new.
class Direct3DObject final : public IDirect3DMobile {
 public:
  explicit Direct3DObject(const D3dmProfile& profile) : profile_(profile) {}
  ~Direct3DObject() override = default;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DMDISPLAYMODE* mode) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DMDEVTYPE deviceType, D3DMCAPS* caps) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DMDEVTYPE deviceType, D3DMFORMAT adapterFormat,
                            DWORD usage, D3DMRESOURCETYPE resourceType,
                            D3DMFORMAT checkFormat) override;
  HRESULT CreateDevice(UINT adapter, D3DMDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DMPRESENT_PARAMETERS* presentParameters,
                       IDirect3DMobileDevice** device) override;

  const D3dmProfile& profile() const { return profile_; }
  void FillDisplayMode(D3DMDISPLAYMODE* mode) const;

 private:
  // Counts this object among the live ones from construction to destruction, with no code needed
  // in either.
  LiveD3dmObject live_;
  // Starts at 1 for the creator, who owes one Release without having called AddRef.
  ULONG refs_ = 1;
  // A copy, so the profile given to the constructor need not outlive the object.
  D3dmProfile profile_;
};
