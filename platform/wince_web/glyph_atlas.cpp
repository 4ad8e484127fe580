#include "platform/wince_web/glyph_atlas.h"

#include <algorithm>
#include <vector>

namespace wince {
namespace {

const AtlasGlyph* GlyphOf(const AtlasFace& face, wchar_t c) {
  const uint32_t code = static_cast<uint32_t>(c);
  if (code < face.firstCode || code - face.firstCode >= face.count) return nullptr;
  return &face.glyphs[code - face.firstCode];
}

// Runs f(glyph, left) for every glyph of the text, left being where its bitmap starts
// in the text's own box (the first bitmap at 0).
template <typename F>
void LayOut(const AtlasFace& face, const std::wstring& text, F f) {
  bool first = true;
  int32_t pen = 0;
  for (wchar_t c : text) {
    const AtlasGlyph* g = GlyphOf(face, c);
    if (!g) continue;
    if (first) pen = -g->offset;
    first = false;
    f(*g, pen + g->offset);
    pen += g->advance;
  }
}

}  // namespace

int32_t AtlasTextWidth(const AtlasFace& face, const std::wstring& text) {
  int32_t width = 0;
  LayOut(face, text, [&](const AtlasGlyph& g, int32_t left) {
    width = std::max(width, left + static_cast<int32_t>(g.width));
  });
  return width;
}

void AtlasDrawText(const AtlasFace& face, Canvas& canvas, int32_t x, int32_t y,
                   const std::wstring& text, uint32_t color) {
  const int32_t width = AtlasTextWidth(face, text);
  if (width <= 0) return;
  // Coverage of the whole text first, so that overlapping glyphs combine as they do
  // in the desktop's renderer before the text is blended once.
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(face.height));
  LayOut(face, text, [&](const AtlasGlyph& g, int32_t left) {
    for (int32_t row = 0; row < face.height; ++row) {
      const uint8_t* src = face.alpha + g.alpha + static_cast<size_t>(row) * g.width;
      uint8_t* dst = coverage.data() + static_cast<size_t>(row) * width;
      for (int32_t col = 0; col < g.width; ++col) {
        const int32_t tx = left + col;
        if (tx >= 0 && tx < width) dst[tx] |= src[col];
      }
    }
  });
  for (int32_t row = 0; row < face.height; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= canvas.height) continue;
    uint32_t* dst = canvas.pixels + static_cast<size_t>(ty) * static_cast<size_t>(canvas.width);
    for (int32_t col = 0; col < width; ++col) {
      const int32_t tx = x + col;
      if (tx < 0 || tx >= canvas.width) continue;
      const uint32_t a = coverage[static_cast<size_t>(row) * width + col];
      if (a == 0) continue;
      dst[tx] = Canvas::Blend(dst[tx], color, a);
    }
  }
}

}  // namespace wince
