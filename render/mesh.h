// A built-in mesh table bound to a device vertex buffer (rewritten every frame by
// the lighting pass) and an index buffer (filled once).
#pragma once

#include <cstdint>

#include "data/source_vertex.h"
#include "render/d3dm.h"

class RenderDevice;

// The vertex handed to the device: position, the packed light colour and the same
// texture coordinates in both sets.
struct DeviceVertex {
  float x, y, z;
  uint32_t color;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(DeviceVertex) == 32, "the device reads 32-byte vertices");

constexpr DWORD DEVICE_VERTEX_FVF = D3DMFVF_XYZ_FLOAT | D3DMFVF_DIFFUSE | D3DMFVF_TEX2;

class Mesh {
 public:
  Mesh(const SourceVertex* vertices, int32_t vertexCount, const uint16_t* indices,
       int32_t triangleCount)
      : sourceVertices(vertices),
        vertexCount(vertexCount),
        triangleCount(triangleCount),
        indices(indices) {}
  ~Mesh() { ReleaseBuffers(); }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  void CreateBuffers(RenderDevice& device);
  void Draw(RenderDevice& device);
  void ReleaseBuffers();

  const SourceVertex* sourceVertices;
  IDirect3DMobileVertexBuffer* vertexBuffer = nullptr;
  int32_t vertexCount;
  IDirect3DMobileIndexBuffer* indexBuffer = nullptr;
  int32_t triangleCount;
  const uint16_t* indices;
};
