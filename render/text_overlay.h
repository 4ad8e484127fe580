// Short lines of text over the scene with a bitmap font: each visible character is
// one textured quad in a vertex buffer filled while locked and drawn with one call.
#pragma once

#include <cstdint>

#include "fixmath/matrix.h"
#include "render/d3dm.h"

class RenderDevice;

// One corner of a glyph quad as the device reads it (vertex format 0x141).
struct TextVertex {
  Fixed x, y, z;  // screen pixels, y downwards
  uint32_t color;
  float u, v;
};
static_assert(sizeof(TextVertex) == 24, "the device reads 24-byte text vertices");

constexpr DWORD TEXT_VERTEX_FVF = D3DMFVF_XYZ_FIXED | D3DMFVF_DIFFUSE | D3DMFVF_TEX1;

class TextOverlay {
 public:
  TextOverlay() = default;
  ~TextOverlay() { Release(); }
  TextOverlay(const TextOverlay&) = delete;
  TextOverlay& operator=(const TextOverlay&) = delete;

  void CreateBuffers(RenderDevice& device, int32_t glyphCapacity);
  void LoadFont(RenderDevice& device, const wchar_t* path);
  void SetScreenSize(int32_t width, int32_t height);
  void Begin();
  void AddText(Fixed x, Fixed y, Fixed z, Fixed advance, Fixed height, const wchar_t* text);
  void Print(Fixed x, Fixed y, Fixed z, Fixed advance, Fixed height, const wchar_t* format, ...);
  void End();
  void Draw(RenderDevice& device);
  void Release();

  bool HasBuffers() const { return vertexBuffer && indexBuffer; }

  static constexpr size_t PRINT_CHARS = 256;  // Print's buffer, terminator included

  IDirect3DMobileTexture* texture = nullptr;
  IDirect3DMobileVertexBuffer* vertexBuffer = nullptr;
  IDirect3DMobileIndexBuffer* indexBuffer = nullptr;
  TextVertex* vertices = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
  uint32_t color = 0xFFFFFFFF;
  FixedMatrix projection = IdentityMatrix;
};
