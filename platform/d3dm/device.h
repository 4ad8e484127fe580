// The software Direct3D Mobile device: the state the pipeline reads, the back and
// depth buffers, the bindings of resources, scenes, present and device loss.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/live_objects.h"
#include "platform/d3dm/profile.h"
#include "render/d3dm.h"

class Direct3DObject;
class IndexBuffer;
class Texture;
class VertexBuffer;

// How often each state-setting and drawing call reached the device (accepted or
// refused), for tests that must see whether a state was set.
struct D3dmCallCounts {
  uint32_t setRenderState, setTextureStageState, setTexture, setTransform, setViewport,
      setStreamSource, setIndices, drawIndexedPrimitive, clear, present;
};

// The arguments of one CreateVertexBuffer or CreateIndexBuffer call (accepted or
// refused), for tests that check what a program asked the device for.
struct D3dmBufferCreation {
  D3DMRESOURCETYPE type;  // D3DMRTYPE_VERTEXBUFFER or D3DMRTYPE_INDEXBUFFER
  UINT length;
  DWORD usage;
  DWORD fvfOrFormat;  // the vertex format, or the index format
  D3DMPOOL pool;
};

class Device final : public IDirect3DMobileDevice {
 public:
  // Checks the arguments of CreateDevice and builds the device (one reference,
  // holding one on d3d).
  static HRESULT Create(Direct3DObject* d3d, HWND window, DWORD behaviorFlags,
                        const D3DMPRESENT_PARAMETERS* params, IDirect3DMobileDevice** device);
  ~Device() override;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDirect3D(IDirect3DMobile** d3d) override;
  HRESULT GetDeviceCaps(D3DMCAPS* caps) override;
  HRESULT GetDisplayMode(D3DMDISPLAYMODE* mode) override;
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DMPRESENT_PARAMETERS* presentParameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DMPOOL pool,
                             IDirect3DMobileVertexBuffer** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DMFORMAT format, D3DMPOOL pool,
                            IDirect3DMobileIndexBuffer** buffer) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DMFORMAT format,
                        D3DMPOOL pool, IDirect3DMobileTexture** texture) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DMFORMAT format,
                             IDirect3DMobileSurface** surface) override;
  HRESULT CopyRects(IDirect3DMobileSurface* source, const RECT* sourceRects, UINT rectCount,
                    IDirect3DMobileSurface* dest, const POINT* destPoints) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD rectCount, const D3DMRECT* rects, DWORD flags, DWORD color, float z,
                DWORD stencil) override;

  HRESULT SetTransform(D3DMTRANSFORMSTATETYPE state, const D3DMMATRIX* matrix,
                       D3DMFORMAT format) override;
  HRESULT GetTransform(D3DMTRANSFORMSTATETYPE state, D3DMMATRIX* matrix,
                       D3DMFORMAT format) override;
  HRESULT SetViewport(const D3DMVIEWPORT* viewport) override;
  HRESULT GetViewport(D3DMVIEWPORT* viewport) override;
  HRESULT SetRenderState(D3DMRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DMRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DMobileTexture* texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state, DWORD* value) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DMobileVertexBuffer* buffer, UINT stride) override;
  HRESULT SetIndices(IDirect3DMobileIndexBuffer* buffer) override;
  HRESULT DrawIndexedPrimitive(D3DMPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;

  // For resources and the test hooks.
  const D3dmProfile& profile() const { return profile_; }
  DeviceState& state() { return state_; }
  // A resource going away drops out of every binding first.
  void Unbind(const Texture* texture);
  void Unbind(const VertexBuffer* buffer);
  void Unbind(const IndexBuffer* buffer);

  // The back buffer's pixels, brought up to date first (see TouchBackBuffer).
  const std::vector<uint8_t>& backBuffer() {
    TouchBackBuffer();
    return *backBuffer_;
  }
  const std::vector<uint8_t>& presentedFrame() const { return *presented_; }
  const std::vector<uint16_t>& depthBuffer() const { return depthBuffer_; }
  uint32_t backBufferWidth() const { return params_.BackBufferWidth; }
  uint32_t backBufferHeight() const { return params_.BackBufferHeight; }
  uint32_t backBufferPitch() const { return state_.targetPitch; }
  D3DMFORMAT backBufferFormat() const { return params_.BackBufferFormat; }
  const D3DMPRESENT_PARAMETERS& presentParameters() const { return params_; }
  uint32_t presentCount() const { return presentCount_; }
  D3dmCallCounts& callCounts() { return counts_; }
  std::vector<D3dmBufferCreation>& bufferCreations() { return bufferCreations_; }

 private:
  enum class Cooperation { kUsable, kLost, kNotReset };

  Device(Direct3DObject* d3d, HWND window, const D3dmProfile& profile);
  // Checks present parameters against the window and profile; fills in the open values.
  HRESULT ResolveParameters(const D3DMPRESENT_PARAMETERS& in, D3DMPRESENT_PARAMETERS* out) const;
  // Sizes the back and depth buffers for params_ (cleared to black and far depth).
  // Throws std::bad_alloc.
  void BuildFrameBuffers();
  void SetDefaultStates();
  // True when the display has been taken away since the device last looked, or is
  // still taken; marks the device lost.
  bool DisplayGone();
  // Present hands the finished frame over by swapping the back buffer with the
  // presented block instead of copying it. Until this copies the frame back, the back
  // buffer's pixels are those of the presented block: every read or write of the back
  // buffer calls it first, except a clear of all of it, which needs none of them.
  void TouchBackBuffer() {
    if (backIsPresented_) CopyPresentedToBack();
  }
  void CopyPresentedToBack();

  // What the device knows of a buffer's pixels, so that a clear to the value they were
  // last cleared to rewrites only the spans drawn since: that value (as the 8-byte fill
  // pattern) when the whole buffer had it, and per row the span drawn since.
  struct ClearedPixels {
    bool known = false;
    uint64_t pattern = 0;
    std::vector<DeviceState::DrawnSpan> drawn;
  };
  // Every buffer, all one value, with nothing drawn yet.
  static ClearedPixels Uniform(uint32_t rows, uint64_t pattern);
  // Moves the spans draws marked in state_.drawnRows to the back and depth buffers'.
  void CollectDrawn();
  // A clear of the whole buffer at base to pattern: only the spans drawn since the last
  // whole clear when that was to the same pattern, else every row.
  void ClearWhole(uint8_t* base, uint32_t pitch, uint32_t bytesPerPixel, uint64_t pattern,
                  ClearedPixels* cleared);

  LiveD3dmObject live_;
  ULONG refs_ = 1;
  Direct3DObject* d3d_;
  HWND window_;
  D3dmProfile profile_;
  D3DMPRESENT_PARAMETERS params_{};
  Cooperation cooperation_ = Cooperation::kUsable;
  uint32_t seenLossCount_ = 0;
  bool inScene_ = false;

  DeviceState state_{};
  // Both blocks are shared with the window the device presents into; each is written
  // only while the device holds it alone.
  std::shared_ptr<std::vector<uint8_t>> backBuffer_;
  std::shared_ptr<std::vector<uint8_t>> presented_;
  bool backIsPresented_ = false;  // the back buffer's pixels are presented_'s
  ClearedPixels backCleared_, presentedCleared_, depthCleared_;
  std::vector<DeviceState::DrawnSpan> drawnRows_;  // what state_.drawnRows points at
  std::vector<uint8_t> presentScratch_;
  std::vector<uint16_t> depthBuffer_;

  // Bound resources (not counted references: a resource unbinds itself as it goes).
  const Texture* textures_[kTextureStageCount] = {};
  const VertexBuffer* stream_ = nullptr;
  const IndexBuffer* indices_ = nullptr;
  D3DMMATRIX rawTransforms_[kTransformCount] = {};

  uint32_t presentCount_ = 0;
  D3dmCallCounts counts_{};
  std::vector<D3dmBufferCreation> bufferCreations_;
};
