// The reference counting every resource of a device shares: a resource holds one
// reference on its device; its last Release unbinds it from the device's state,
// frees it, and only then lets the device go.
#pragma once

#include "platform/d3dm/device.h"

template <typename Resource>
ULONG ReleaseDeviceResource(Resource* resource, ULONG& refs, Device* device) {
  const ULONG left = --refs;
  if (left == 0) {
    device->Unbind(resource);
    delete resource;
    device->Release();
  }
  return left;
}

// One more reference on the resource's device, handed to the caller.
inline HRESULT HandOutDevice(Device* device, IDirect3DMobileDevice** out) {
  if (!out) return D3DMERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3DM_OK;
}
