/*
 * Manages the device buffers of one mesh. Creation fills the index buffer from the mesh's table
 * but only allocates the vertex buffer, so vertices must be written before Draw can show anything
 * meaningful.
 */
#include "render/mesh.h"

#include "render/release_ref.h"
#include "render/render_device.h"

namespace {
constexpr DWORD kVertexUsage = D3DMUSAGE_WRITEONLY | D3DMUSAGE_DONOTCLIP;  // 0xA0
}

void Mesh::CreateBuffers(RenderDevice& device) {
  device.device->CreateVertexBuffer(static_cast<UINT>(vertexCount) * sizeof(DeviceVertex),
                                    kVertexUsage, DEVICE_VERTEX_FVF, device.VertexBufferPool(),
                                    &vertexBuffer);
  // Three 16-bit indices make 6 bytes per triangle: 100 triangles need 600 bytes.
  device.CreateFilledIndexBuffer(static_cast<uint32_t>(triangleCount) * 3 * sizeof(uint16_t), 0,
                                 indices, &indexBuffer);
}

void Mesh::Draw(RenderDevice& device) {
  IDirect3DMobileDevice* d = device.device;
  d->SetIndices(indexBuffer);
  d->SetStreamSource(0, vertexBuffer, sizeof(DeviceVertex));
  d->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount), 0,
                          static_cast<UINT>(triangleCount));
}

void Mesh::ReleaseBuffers() {
  ReleaseRef(indexBuffer);
  ReleaseRef(vertexBuffer);
}
