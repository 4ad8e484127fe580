// Vertex and index buffers of the software device: plain memory handed out by Lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dm/live_objects.h"
#include "render/d3dm.h"

// A forward declaration is enough, since this header only stores and returns the pointer.
class Device;

// The memory and lock rules both kinds of buffer share.
class BufferMemory {
 public:
  // Throws std::bad_alloc when memory runs out.
  explicit BufferMemory(uint32_t length) : bytes_(length, 0) {}

  // offset + size within the buffer (size 0: to the end); one lock at a time.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  // Fails with D3DMERR_INVALIDCALL when no lock is open, so a second Unlock in a row is an error.
  HRESULT Unlock();

  // Gives the bytes whether or not a lock is open.
  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  // Sized once by the constructor and not resized by any member, so a pointer from Lock stays on
  // the same storage while the buffer exists.
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

// Usage, FVF and pool are stored as given and reported back; none of them changes how the memory
// is allocated or locked.
class VertexBuffer final : public IDirect3DMobileVertexBuffer {
 public:
  VertexBuffer(Device* device, uint32_t length, DWORD usage, DWORD fvf, D3DMPOOL pool);
  ~VertexBuffer() override;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DMobileDevice** device) override;
  D3DMRESOURCETYPE GetType() override { return D3DMRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return memory_.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return memory_.Unlock(); }
  HRESULT GetDesc(D3DMVERTEXBUFFER_DESC* desc) override;

  Device* device() const { return device_; }
  const BufferMemory& memory() const { return memory_; }
  DWORD fvf() const { return fvf_; }

 private:
  LiveD3dmObject live_;
  // Starts at 1, the reference that belongs to whoever created the buffer.
  ULONG refs_ = 1;
  // A plain pointer, backed by the reference the constructor takes.
  Device* device_;
  BufferMemory memory_;
  DWORD usage_, fvf_;
  D3DMPOOL pool_;
};

// Arranged like VertexBuffer but without an FVF. The constructor takes no index width, because
// GetDesc reports 16-bit indices for every index buffer.
class IndexBuffer final : public IDirect3DMobileIndexBuffer {
 public:
  IndexBuffer(Device* device, uint32_t length, DWORD usage, D3DMPOOL pool);
  ~IndexBuffer() override;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DMobileDevice** device) override;
  D3DMRESOURCETYPE GetType() override { return D3DMRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return memory_.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return memory_.Unlock(); }
  HRESULT GetDesc(D3DMINDEXBUFFER_DESC* desc) override;

  Device* device() const { return device_; }
  const BufferMemory& memory() const { return memory_; }

 private:
  LiveD3dmObject live_;
  ULONG refs_ = 1;
  Device* device_;
  BufferMemory memory_;
  DWORD usage_;
  D3DMPOOL pool_;
};
