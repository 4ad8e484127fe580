// The shell's texts drawn from glyphs rasterised at build time, for hosts that have no
// font rasteriser of their own. The glyphs come from the same font and sizes as the
// desktop host's, one alpha bitmap per character the full font height tall, placed
// the way the desktop's string renderer places them: each glyph at the pen position
// plus its own offset, the pen moving by whole-pixel advances, overlapping coverage
// combined by OR. Texts drawn this way match the desktop's pixel for pixel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wince/canvas.h"

namespace wince {

struct AtlasGlyph {
  int16_t offset;   // where the bitmap starts, relative to the pen
  int16_t advance;  // how far the pen moves
  uint16_t width;   // bitmap columns (the rows are the face's height)
  uint32_t alpha;   // index of the first coverage byte in the face's alpha array
};

struct AtlasFace {
  int32_t height;
  uint32_t firstCode;  // the character of glyphs[0]; the codes run on without gaps
  uint32_t count;
  const AtlasGlyph* glyphs;
  const uint8_t* alpha;
};

// The two faces of the shell (menus and soft keys, the taskbar).
extern const AtlasFace kMenuAtlas;
extern const AtlasFace kTaskbarAtlas;

// Characters the atlas lacks are left out, taking no room.
int32_t AtlasTextWidth(const AtlasFace& face, const std::wstring& text);
// Draws text with its top-left corner at (x, y), blended over the canvas.
void AtlasDrawText(const AtlasFace& face, Canvas& canvas, int32_t x, int32_t y,
                   const std::wstring& text, uint32_t color);

}  // namespace wince
