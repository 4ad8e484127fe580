// Writes the overlay's bitmap font: a 256 x 256 image of 16 x 8 cells of 16 x 32
// pixels, cell (column, row) holding character 32 + 16 * row + column as a white,
// anti-aliased glyph on black. Characters the font has no glyph for stay black.
//
// Usage: fontgen FONT.ttf OUT.dds
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <vector>

#include "render/d3dm.h"
#include "tools/dds/dds_writer.h"

namespace {
constexpr int kColumns = 16;
constexpr int kRows = 8;
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 32;
constexpr int kImageWidth = kColumns * kCellWidth;
constexpr int kImageHeight = kRows * kCellHeight;
constexpr int kFirstChar = 32;
constexpr int kPointSize = 25;  // a monospace advance just under the 16-pixel cell

// Draws one glyph into its cell, centred, as grey levels from its coverage.
void DrawGlyph(TTF_Font* font, uint16_t ch, int cellX, int cellY, std::vector<uint32_t>& image) {
  if (!TTF_GlyphIsProvided(font, ch)) return;
  SDL_Surface* glyph = TTF_RenderGlyph_Blended(font, ch, SDL_Color{255, 255, 255, 255});
  if (!glyph) return;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(glyph);
  if (!argb) return;
  const int offsetX = (kCellWidth - argb->w) / 2;
  const int offsetY = (kCellHeight - argb->h) / 2;
  for (int y = 0; y < argb->h; ++y) {
    const int ty = offsetY + y;
    if (ty < 0 || ty >= kCellHeight) continue;
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      const int tx = offsetX + x;
      if (tx < 0 || tx >= kCellWidth) continue;
      const uint32_t coverage = row[x] >> 24;
      image[static_cast<size_t>(cellY + ty) * kImageWidth + cellX + tx] =
          0xFF000000u | coverage << 16 | coverage << 8 | coverage;
    }
  }
  SDL_FreeSurface(argb);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.ttf OUT.dds\n");
    return 2;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "fontgen: %s\n", TTF_GetError());
    return 1;
  }
  TTF_Font* font = TTF_OpenFont(argv[1], kPointSize);
  if (!font) {
    std::fprintf(stderr, "fontgen: cannot open %s: %s\n", argv[1], TTF_GetError());
    TTF_Quit();
    return 1;
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);

  std::vector<uint32_t> image(static_cast<size_t>(kImageWidth) * kImageHeight, 0xFF000000u);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      DrawGlyph(font, static_cast<uint16_t>(kFirstChar + row * kColumns + column),
                column * kCellWidth, row * kCellHeight, image);
  TTF_CloseFont(font);
  TTF_Quit();

  DdsImage dds;
  dds.format = D3DMFMT_X8R8G8B8;
  dds.width = kImageWidth;
  dds.height = kImageHeight;
  dds.levels = 1;
  dds.data.resize(image.size() * 4);
  for (size_t i = 0; i < image.size(); ++i)
    for (int b = 0; b < 4; ++b) dds.data[i * 4 + b] = static_cast<uint8_t>(image[i] >> (8 * b));
  if (!WriteBinaryFile(argv[2], BuildDdsFile(dds))) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
