// The desktop host's text: the shell's texts rendered with SDL_ttf and blended over
// the screen, each (text, size, colour) rendered once and kept.
#include "platform/wince/text_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <tuple>

#include "platform/wince/text_encoding.h"

#ifndef GRAVELUX_SHELL_FONT
#define GRAVELUX_SHELL_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace wince {
namespace {

constexpr int kMenuPoints = kMenuTextPoints;
constexpr int kTaskbarPoints = kTaskbarTextPoints;
constexpr size_t kCacheLimit = 128;

struct TextState {
  bool tried = false;
  TTF_Font* menu = nullptr;
  TTF_Font* taskbar = nullptr;
  // Rendered texts by (text, size, colour).
  std::map<std::tuple<std::wstring, int, uint32_t>, SDL_Surface*> cache;

  ~TextState() {
    for (auto& entry : cache) SDL_FreeSurface(entry.second);
  }
};

TextState& State() {
  static TextState state;
  return state;
}

TTF_Font* Font(TextSize size) {
  TextState& s = State();
  // One attempt serves both sizes: a font that fails to open stays null and is not tried again
  // until ShutdownText resets the flag. Measuring then falls back to estimates, and DrawText draws
  // nothing.
  if (!s.tried) {
    s.tried = true;
    if (TTF_WasInit() || TTF_Init() == 0) {
      s.menu = TTF_OpenFont(GRAVELUX_SHELL_FONT, kMenuPoints);
      s.taskbar = TTF_OpenFont(GRAVELUX_SHELL_FONT, kTaskbarPoints);
    }
  }
  return size == TextSize::kMenu ? s.menu : s.taskbar;
}

int Points(TextSize size) {
  return size == TextSize::kMenu ? kMenuPoints : kTaskbarPoints;
}

// The cache owns the returned surface. A later call may empty the cache, so use the pointer before
// asking for another text and never free it.
SDL_Surface* Rendered(const std::wstring& text, TextSize size, uint32_t color) {
  TTF_Font* font = Font(size);
  if (!font || text.empty()) return nullptr;
  TextState& s = State();
  const auto key = std::make_tuple(text, Points(size), color);
  auto it = s.cache.find(key);
  if (it != s.cache.end()) return it->second;
  // A full cache is dropped whole: the 129th distinct text frees the 128 before it.
  if (s.cache.size() >= kCacheLimit) {
    for (auto& entry : s.cache) SDL_FreeSurface(entry.second);
    s.cache.clear();
  }
  // The colour is read as 0xRRGGBB, each cast keeping the low byte: 0x336699 gives 0x33, 0x66,
  // 0x99. The top byte is not drawn, yet it still counts in the key.
  const SDL_Color c{static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8),
                    static_cast<Uint8>(color), 255};
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, WideToUtf8(text).c_str(), c);
  // DrawText reads the pixels as 32-bit words with alpha in the top byte, so the format is fixed
  // here.
  SDL_Surface* argb =
      rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  if (rendered) SDL_FreeSurface(rendered);
  // A failed rendering is not kept, so the next draw tries again.
  if (argb) s.cache[key] = argb;
  return argb;
}

}  // namespace

int32_t TextWidth(const std::wstring& text, TextSize size) {
  TTF_Font* font = Font(size);
  int w = 0;
  int h = 0;
  if (font && !text.empty() && TTF_SizeUTF8(font, WideToUtf8(text).c_str(), &w, &h) == 0) {
    return w;
  }
  // Estimates three fifths of the point size per character, multiplying first to keep the
  // fraction: 4 characters at 12 points give 144 / 5 = 28. Empty text gives 0.
  return static_cast<int32_t>(text.size()) * Points(size) * 3 / 5;
}

int32_t TextHeight(TextSize size) {
  TTF_Font* font = Font(size);
  return font ? TTF_FontHeight(font) : Points(size) * 6 / 5;
}

void DrawText(Canvas& canvas, int32_t x, int32_t y, const std::wstring& text, uint32_t color,
              TextSize size) {
  SDL_Surface* surface = Rendered(text, size, color);
  if (!surface || SDL_LockSurface(surface) != 0) return;
  for (int32_t row = 0; row < surface->h; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= canvas.height) continue;
    const auto* src = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch);
    // Canvas rows follow each other without padding, while surface rows are pitch bytes apart.
    uint32_t* dst = canvas.pixels + static_cast<size_t>(ty) * static_cast<size_t>(canvas.width);
    for (int32_t col = 0; col < surface->w; ++col) {
      const int32_t tx = x + col;
      if (tx < 0 || tx >= canvas.width) continue;
      const uint32_t s = src[col];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      dst[tx] = Canvas::Blend(dst[tx], s, a);
    }
  }
  SDL_UnlockSurface(surface);
}

void ShutdownText() {
  TextState& s = State();
  for (auto& entry : s.cache) SDL_FreeSurface(entry.second);
  s.cache.clear();
  // Fonts must be closed while SDL_ttf is still up, so this comes before TTF_Quit.
  if (s.menu) TTF_CloseFont(s.menu);
  if (s.taskbar) TTF_CloseFont(s.taskbar);
  s.menu = s.taskbar = nullptr;
  if (s.tried && TTF_WasInit()) TTF_Quit();
  s.tried = false;
}

}  // namespace wince
