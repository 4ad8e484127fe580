// Test hooks of the software Direct3D Mobile device. Only tests and tools include
// this header; the program never does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dm/device.h"
#include "platform/d3dm/device_state.h"
#include "platform/d3dm/profile.h"
#include "render/d3dm.h"

// Capability profiles. D3dmSetProfile applies to every Direct3DMobileCreate from now
// on (so a program-level test can hand the program a device of its choosing);
// D3dmRestoreDefaultProfile undoes it.
D3dmProfile D3dmDefaultProfile();
void D3dmSetProfile(const D3dmProfile& profile);
void D3dmRestoreDefaultProfile();
// A Direct3D Mobile object with this profile, whatever the current one is.
IDirect3DMobile* D3dmCreateWithProfile(const D3dmProfile& profile);

// Takes the display away from every device, as minimising the window does, and
// gives it back. While it is away, Present and TestCooperativeLevel report the
// device lost; once back, TestCooperativeLevel reports it not reset.
void D3dmForceDisplayLoss();
void D3dmForceDisplayRestore();

// A block of pixels of a device: its top-left pixel, size, bytes per row, format.
struct D3dmPixelView {
  const uint8_t* bits;
  uint32_t width, height, pitch;
  D3DMFORMAT format;
};

// The back buffer, the last presented frame (in the back buffer's format) and the
// 16-bit depth buffer (format D3DMFMT_D16). False for a device that is not a
// software device, or has no depth buffer.
bool D3dmGetBackBuffer(IDirect3DMobileDevice* device, D3dmPixelView* view);
bool D3dmGetPresentedFrame(IDirect3DMobileDevice* device, D3dmPixelView* view);
bool D3dmGetDepthBuffer(IDirect3DMobileDevice* device, D3dmPixelView* view);
// One back-buffer pixel widened to 0xAARRGGBB (alpha 0xFF), and one depth value.
uint32_t D3dmReadBackPixel(IDirect3DMobileDevice* device, uint32_t x, uint32_t y);
uint16_t D3dmReadDepth(IDirect3DMobileDevice* device, uint32_t x, uint32_t y);
// Frames that Present actually showed.
uint32_t D3dmPresentCount(IDirect3DMobileDevice* device);

// Calls of each state-setting and drawing operation (accepted or refused) since
// the device was made or the counts were last reset.
D3dmCallCounts D3dmGetCallCounts(IDirect3DMobileDevice* device);
void D3dmResetCallCounts(IDirect3DMobileDevice* device);
// Every vertex- and index-buffer creation asked of the device since it was made, in order.
std::vector<D3dmBufferCreation> D3dmGetBufferCreations(IDirect3DMobileDevice* device);

// The state the pipeline draws with; null for a device that is not ours.
DeviceState* D3dmGetDeviceState(IDirect3DMobileDevice* device);

// Direct3D Mobile objects, devices, textures, surfaces and buffers alive right now.
uint32_t D3dmLiveObjectCount();
