/*
 * Argument checks and bookkeeping behind the vertex and index buffers. Both kinds forward Lock and
 * Unlock to a BufferMemory, which hands out a pointer straight into its bytes and records only
 * that a lock is open, so the two calls must alternate. Each buffer takes a device reference when
 * constructed and passes that device to the shared release helper.
 */
#include "platform/d3dm/buffers.h"

#include "platform/d3dm/device.h"
#include "platform/d3dm/device_resource.h"

namespace {

constexpr DWORD kLockFlagsMask =
    D3DMLOCK_READONLY | D3DMLOCK_DISCARD | D3DMLOCK_NOOVERWRITE | D3DMLOCK_NOSYSLOCK;

}  // namespace

HRESULT BufferMemory::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || locked_ || (flags & ~kLockFlagsMask)) return D3DMERR_INVALIDCALL;
  // Summed in 64 bits, so offset 16 with size 0xFFFFFFF0 gives 0x100000000 and is refused instead
  // of wrapping to 0. An offset equal to the length is refused even with size 0.
  const uint64_t end = uint64_t{offset} + size;
  if (offset >= bytes_.size() || end > bytes_.size()) return D3DMERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3DM_OK;
}

HRESULT BufferMemory::Unlock() {
  if (!locked_) return D3DMERR_INVALIDCALL;
  locked_ = false;
  return D3DM_OK;
}

VertexBuffer::VertexBuffer(Device* device, uint32_t length, DWORD usage, DWORD fvf, D3DMPOOL pool)
    : device_(device), memory_(length), usage_(usage), fvf_(fvf), pool_(pool) {
  // memory_ is allocated before this body runs, so a bad_alloc there leaves the device's count
  // unchanged.
  device_->AddRef();
}

VertexBuffer::~VertexBuffer() = default;

ULONG VertexBuffer::Release() {
  return ReleaseDeviceResource(this, refs_, device_);
}

HRESULT VertexBuffer::GetDevice(IDirect3DMobileDevice** device) {
  return HandOutDevice(device_, device);
}

HRESULT VertexBuffer::GetDesc(D3DMVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DMERR_INVALIDCALL;
  *desc = {D3DMFMT_VERTEXDATA, D3DMRTYPE_VERTEXBUFFER, usage_, pool_, memory_.size(), fvf_};
  return D3DM_OK;
}

IndexBuffer::IndexBuffer(Device* device, uint32_t length, DWORD usage, D3DMPOOL pool)
    : device_(device), memory_(length), usage_(usage), pool_(pool) {
  device_->AddRef();
}

IndexBuffer::~IndexBuffer() = default;

ULONG IndexBuffer::Release() {
  return ReleaseDeviceResource(this, refs_, device_);
}

HRESULT IndexBuffer::GetDevice(IDirect3DMobileDevice** device) {
  return HandOutDevice(device_, device);
}

HRESULT IndexBuffer::GetDesc(D3DMINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DMERR_INVALIDCALL;
  *desc = {D3DMFMT_INDEX16, D3DMRTYPE_INDEXBUFFER, usage_, pool_, memory_.size()};
  return D3DM_OK;
}
