/*
 * Creates the adapter object from the current profile and answers questions about display mode,
 * capabilities and formats out of the copy of the profile it holds. Only adapter 0 and the default
 * device type are accepted. Device creation checks those two arguments and hands the rest to
 * Device::Create, passing this object along. Lifetime is by reference count, and the live-object
 * counter defined here is shared by the objects that hold a LiveD3dmObject.
 */
#include "platform/d3dm/direct3d.h"

#include <new>

#include "platform/d3dm/device.h"
#include "platform/d3dm/formats.h"
#include "platform/d3dm/usage.h"

uint32_t& LiveD3dmObjectCount() {
  // A local static is initialised on first use, so the counter is ready even for an object built
  // during static initialisation.
  static uint32_t count = 0;
  return count;
}

// Null means either a version mismatch or no memory; the caller cannot tell which. The new object
// already carries the caller's reference.
IDirect3DMobile* Direct3DMobileCreate(UINT sdkVersion) {
  if (sdkVersion != D3DM_SDK_VERSION) return nullptr;
  return new (std::nothrow) Direct3DObject(CurrentD3dmProfile());
}

ULONG Direct3DObject::Release() {
  // The count is copied out first, because refs_ no longer exists once the object has deleted
  // itself.
  const ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

void Direct3DObject::FillDisplayMode(D3DMDISPLAYMODE* mode) const {
  mode->Width = profile_.displayWidth;
  mode->Height = profile_.displayHeight;
  mode->RefreshRate = profile_.refreshRate;
  mode->Format = profile_.displayFormat;
}

HRESULT Direct3DObject::GetAdapterDisplayMode(UINT adapter, D3DMDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DMERR_INVALIDCALL;
  FillDisplayMode(mode);
  return D3DM_OK;
}

HRESULT Direct3DObject::GetDeviceCaps(UINT adapter, D3DMDEVTYPE deviceType, D3DMCAPS* caps) {
  if (adapter != 0 || deviceType != D3DMDEVTYPE_DEFAULT || !caps) return D3DMERR_INVALIDCALL;
  *caps = profile_.caps;
  return D3DM_OK;
}

// Malformed questions, such as unknown usage bits, give INVALIDCALL; well-formed ones the profile
// cannot satisfy give NOTAVAILABLE.
HRESULT Direct3DObject::CheckDeviceFormat(UINT adapter, D3DMDEVTYPE deviceType,
                                          D3DMFORMAT adapterFormat, DWORD usage,
                                          D3DMRESOURCETYPE resourceType, D3DMFORMAT checkFormat) {
  if (adapter != 0 || deviceType != D3DMDEVTYPE_DEFAULT) return D3DMERR_INVALIDCALL;
  if (adapterFormat != profile_.displayFormat) return D3DMERR_NOTAVAILABLE;
  FormatLayout layout;
  // Not a reason to fail yet: depth, index and vertex-data formats have no layout and are judged
  // by their own cases.
  const bool storable = GetFormatLayout(checkFormat, &layout);
  bool supported = false;
  switch (resourceType) {
    case D3DMRTYPE_TEXTURE:
      if (usage & ~kTextureUsageMask) return D3DMERR_INVALIDCALL;
      supported = storable && !(usage & D3DMUSAGE_RENDERTARGET) &&
                  (profile_.textureFormats & D3dmFormatBit(checkFormat));
      break;
    case D3DMRTYPE_SURFACE:
      if (usage & ~(D3DMUSAGE_LOCKABLE | D3DMUSAGE_RENDERTARGET)) return D3DMERR_INVALIDCALL;
      // A render target must have exactly the display format, while a plain surface may use any
      // format with a layout.
      supported =
          (usage & D3DMUSAGE_RENDERTARGET) ? checkFormat == profile_.displayFormat : storable;
      break;
    case D3DMRTYPE_DEPTHSTENCIL:
      supported = checkFormat == D3DMFMT_D16;
      break;
    case D3DMRTYPE_VERTEXBUFFER:
      if (usage & ~kBufferUsageMask) return D3DMERR_INVALIDCALL;
      supported = checkFormat == D3DMFMT_VERTEXDATA;
      break;
    case D3DMRTYPE_INDEXBUFFER:
      if (usage & ~kBufferUsageMask) return D3DMERR_INVALIDCALL;
      supported = checkFormat == D3DMFMT_INDEX16;
      break;
    default:
      return D3DMERR_INVALIDCALL;
  }
  return supported ? D3DM_OK : D3DMERR_NOTAVAILABLE;
}

HRESULT Direct3DObject::CreateDevice(UINT adapter, D3DMDEVTYPE deviceType, HWND focusWindow,
                                     DWORD behaviorFlags, D3DMPRESENT_PARAMETERS* presentParameters,
                                     IDirect3DMobileDevice** device) {
  if (adapter != 0 || deviceType != D3DMDEVTYPE_DEFAULT) return D3DMERR_INVALIDCALL;
  return Device::Create(this, focusWindow, behaviorFlags, presentParameters, device);
}
