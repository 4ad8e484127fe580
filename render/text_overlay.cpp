/*
 * Collects text as quads in a locked vertex buffer and draws them all at once. Begin takes the
 * lock, AddText and Print append quads and advance count, and Draw unlocks, draws and sets count
 * back to zero. The index buffer is filled once, because every quad uses the same corner pattern.
 * SetScreenSize must run before drawing so that pixel coordinates map onto the screen.
 */
#include "render/text_overlay.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "render/device_matrix.h"
#include "render/release_ref.h"
#include "render/render_device.h"

namespace {
constexpr uint32_t kVerticesPerGlyph = 4;
constexpr uint32_t kIndicesPerGlyph = 6;
constexpr float kCellWidth = 0.0625f;  // 1/16 of the font texture
constexpr float kCellHeight = 0.125f;  // 1/8
constexpr wchar_t kFirstGlyph = 33;    // characters up to the space draw nothing

// Formats into out (PRINT_CHARS wide characters). A result that does not fit is cut:
// the formatter's own buffer contents are unspecified on overflow, so a larger
// buffer is formatted and its start copied.
void FormatCut(wchar_t* out, size_t outChars, const wchar_t* format, va_list args) {
  // Formatting consumes an argument list, so each attempt works on its own copy and args stays
  // usable for the next.
  va_list first;
  va_copy(first, args);
  const int written = std::vswprintf(out, outChars, format, first);
  va_end(first);
  if (written >= 0) return;
  // Leaves an empty string if every larger attempt fails as well.
  out[0] = 0;
  // With 256 characters the attempts use 1024, 4096 and so on up to 1048576, which bounds the
  // memory a failing format can take.
  for (size_t size = outChars * 4; size <= (1u << 20); size *= 4) {
    std::vector<wchar_t> wide(size);
    va_list again;
    va_copy(again, args);
    const int n = std::vswprintf(wide.data(), size, format, again);
    va_end(again);
    if (n >= 0) {
      // Keeps the first outChars - 1 characters, 255 for Print, and leaves room for the
      // terminator.
      std::wmemcpy(out, wide.data(), outChars - 1);
      out[outChars - 1] = 0;
      return;
    }
  }
}
}  // namespace

void TextOverlay::CreateBuffers(RenderDevice& device, int32_t glyphCapacity) {
  // A negative capacity becomes 0, and AddText then drops every glyph.
  capacity = glyphCapacity > 0 ? glyphCapacity : 0;
  const uint32_t glyphs = static_cast<uint32_t>(capacity);
  IDirect3DMobileDevice* d = device.device;
  d->CreateVertexBuffer(glyphs * kVerticesPerGlyph * sizeof(TextVertex),
                        D3DMUSAGE_WRITEONLY | D3DMUSAGE_DONOTCLIP, TEXT_VERTEX_FVF,
                        device.VertexBufferPool(), &vertexBuffer);
  d->CreateIndexBuffer(glyphs * kIndicesPerGlyph * sizeof(uint16_t), 0, D3DMFMT_INDEX16,
                       device.IndexBufferPool(), &indexBuffer);
  if (!indexBuffer) return;
  void* memory = nullptr;
  if (indexBuffer->Lock(0, 0, &memory, 0) != 0) return;
  // Two triangles per glyph sharing the edge from its second to its third corner.
  uint16_t* index = static_cast<uint16_t*>(memory);
  for (uint32_t i = 0; i < glyphs; ++i) {
    // Glyph 3 starts at vertex 12 and gets the indices 12, 13, 14, 14, 13, 15. The 16-bit indices
    // cover capacities up to 16384 glyphs, whose last corner is vertex 65535.
    const uint16_t base = static_cast<uint16_t>(i * kVerticesPerGlyph);
    *index++ = base;
    *index++ = static_cast<uint16_t>(base + 1);
    *index++ = static_cast<uint16_t>(base + 2);
    *index++ = static_cast<uint16_t>(base + 2);
    *index++ = static_cast<uint16_t>(base + 1);
    *index++ = static_cast<uint16_t>(base + 3);
  }
  indexBuffer->Unlock();
}

void TextOverlay::LoadFont(RenderDevice& device, const wchar_t* path) {
  // One level is enough because Draw samples the font without mipmaps.
  device.LoadTexture(path, D3DMFMT_R5G6B5, &texture, 1);
}

// Builds the matrix that takes pixels to clip space: x' = 2x/W - 1 and y' = 1 - 2y/H, so pixel (0,
// 0) is the top left corner. The size is cut to a signed 16-bit value, and a zero side gives scale
// 0 instead of a division by zero. For W = 240 the x scale is 546, or about 0.00833 in 16.16; for
// H = 320 the y scale is -409.
void TextOverlay::SetScreenSize(int32_t width, int32_t height) {
  const int64_t w = static_cast<int16_t>(width);
  const int64_t h = static_cast<int16_t>(height);
  projection = IdentityMatrix;
  // 2/W and -2/H as Fixed: 2^32 / (W * 32768), truncated toward zero.
  projection.m[0] = w != 0 ? static_cast<Fixed>((int64_t{1} << 32) / (w * 32768)) : 0;
  projection.m[5] = h != 0 ? static_cast<Fixed>(-(int64_t{1} << 32) / (h * 32768)) : 0;
  projection.m[10] = FIXED_ONE;
  // Elements 12 and 13 are the translation, since the device multiplies row vectors.
  projection.m[12] = static_cast<Fixed>(0xFFFF0000u);  // -1.0
  projection.m[13] = FIXED_ONE;
  projection.m[14] = 0;
  projection.m[15] = FIXED_ONE;
}

void TextOverlay::Begin() {
  // A set vertices pointer means the lock is already held. count is left alone, so text added
  // after another Begin follows the quads still waiting for Draw.
  if (!vertexBuffer || vertices) return;
  void* memory = nullptr;
  if (vertexBuffer->Lock(0, 0, &memory, D3DMLOCK_NOOVERWRITE) == 0)
    vertices = static_cast<TextVertex*>(memory);
}

void TextOverlay::AddText(Fixed x, Fixed y, Fixed z, Fixed advance, Fixed height,
                          const wchar_t* text) {
  if (!vertices) return;
  // x and x2 are the left and right edges of the current cell and move together, so advance is
  // both glyph width and spacing.
  Fixed x2 = FixedAdd(x, advance);
  const Fixed y2 = FixedAdd(y, height);
  for (; *text != 0; ++text) {
    const uint32_t c = static_cast<uint16_t>(*text);  // 16-bit code units
    if (c >= static_cast<uint32_t>(kFirstGlyph) && count < capacity) {
      // The font texture holds 16 cells per row, starting with the space. 'A' is 65, so t = 33:
      // column 1, row 2, giving u = 0.0625 and v = 0.25.
      const uint32_t t = c - 32;
      const float u = static_cast<float>(t % 16) * kCellWidth;
      const float v = static_cast<float>(t / 16) * kCellHeight;
      // Corners run top left, top right, bottom left, bottom right, the order the index pattern
      // expects.
      TextVertex* quad = vertices + static_cast<size_t>(count) * kVerticesPerGlyph;
      quad[0] = {x, y, z, color, u, v};
      quad[1] = {x2, y, z, color, u + kCellWidth, v};
      quad[2] = {x, y2, z, color, u, v + kCellHeight};
      quad[3] = {x2, y2, z, color, u + kCellWidth, v + kCellHeight};
      ++count;
    }
    // Glyphs past the capacity are dropped, but every character keeps its advance.
    x = FixedAdd(x, advance);
    x2 = FixedAdd(x2, advance);
  }
}

void TextOverlay::Print(Fixed x, Fixed y, Fixed z, Fixed advance, Fixed height,
                        const wchar_t* format, ...) {
  wchar_t text[PRINT_CHARS];
  va_list args;
  va_start(args, format);
  FormatCut(text, PRINT_CHARS, format, args);
  va_end(args);
  AddText(x, y, z, advance, height, text);
}

// Does nothing when no lock is held, so Draw and Release can call it unconditionally.
void TextOverlay::End() {
  if (!vertices) return;
  if (vertexBuffer) vertexBuffer->Unlock();
  vertices = nullptr;
}

void TextOverlay::Draw(RenderDevice& renderDevice) {
  if (count == 0) return;
  // The buffer must be unlocked before the device draws from it.
  End();
  // Without its buffers or its font the overlay draws nothing.
  if (!HasBuffers() || !texture) {
    // Dropping the count keeps undrawn quads from piling up over later frames.
    count = 0;
    return;
  }
  IDirect3DMobileDevice* d = renderDevice.device;
  // With depth testing off, the text covers the scene whatever its z.
  d->SetRenderState(D3DMRS_ZENABLE, D3DMZB_FALSE);
  d->SetTexture(0, texture);
  d->SetTextureStageState(0, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
  d->SetTextureStageState(0, D3DMTSS_COLORARG2, D3DMTA_DIFFUSE);
  d->SetTextureStageState(0, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
  d->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_MODULATE);
  d->SetTextureStageState(0, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
  d->SetTextureStageState(0, D3DMTSS_MAGFILTER, D3DMTEXF_POINT);
  d->SetTextureStageState(0, D3DMTSS_MINFILTER, D3DMTEXF_POINT);
  d->SetTextureStageState(0, D3DMTSS_MIPFILTER, D3DMTEXF_NONE);
  d->SetTextureStageState(0, D3DMTSS_TEXCOORDINDEX, 0);
  // The scene may have left stage 1 active with its colour map, which would otherwise tint the
  // text.
  d->SetTextureStageState(1, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
  d->SetTextureStageState(1, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
  // Source plus destination darkened by the source's complement: black texels
  // leave the screen as it is.
  d->SetRenderState(D3DMRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DMRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DMRS_SRCBLEND, D3DMBLEND_ONE);
  d->SetRenderState(D3DMRS_DESTBLEND, D3DMBLEND_INVSRCCOLOR);

  SetFixedTransform(d, D3DMTS_PROJECTION, projection);
  // View and world are identity so that vertex positions reach the projection as plain pixels.
  // These replace the scene's transforms on the device.
  SetFixedTransform(d, D3DMTS_VIEW, IdentityMatrix);
  SetFixedTransform(d, D3DMTS_WORLD, IdentityMatrix);

  d->SetStreamSource(0, vertexBuffer, sizeof(TextVertex));
  d->SetIndices(indexBuffer);
  const uint32_t glyphs = static_cast<uint32_t>(count);
  // Ten glyphs mean 40 vertices and 20 triangles.
  d->DrawIndexedPrimitive(D3DMPT_TRIANGLELIST, 0, 0, glyphs * kVerticesPerGlyph, 0, glyphs * 2);
  count = 0;
}

void TextOverlay::Release() {
  // The unlock goes through vertexBuffer, so it has to come before that reference is released.
  End();
  ReleaseRef(indexBuffer);
  ReleaseRef(vertexBuffer);
  ReleaseRef(texture);
}
