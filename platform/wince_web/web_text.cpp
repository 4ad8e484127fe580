// The browser host's text: the shell's texts from the glyph atlas made at build time
// with the desktop's font and renderer, so both hosts show the same pixels.
#include "platform/wince/text_renderer.h"
#include "platform/wince_web/glyph_atlas.h"

namespace wince {
namespace {

const AtlasFace& Face(TextSize size) {
  return size == TextSize::kMenu ? kMenuAtlas : kTaskbarAtlas;
}

}  // namespace

int32_t TextWidth(const std::wstring& text, TextSize size) {
  return AtlasTextWidth(Face(size), text);
}

int32_t TextHeight(TextSize size) {
  return Face(size).height;
}

void DrawText(Canvas& canvas, int32_t x, int32_t y, const std::wstring& text, uint32_t color,
              TextSize size) {
  AtlasDrawText(Face(size), canvas, x, y, text, color);
}

void ShutdownText() {}

}  // namespace wince
