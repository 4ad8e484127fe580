// The shell's own texts (taskbar, soft keys, pop-ups), drawn by the host in the
// DejaVu font at the same sizes on every host. Without the font the texts are left
// out and measured by an estimate, so the shell still works.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wince/canvas.h"

namespace wince {

enum class TextSize { kMenu, kTaskbar };
// The sizes of the shell's font, in points, for menus and soft keys and for the taskbar.
constexpr int kMenuTextPoints = 17;
constexpr int kTaskbarTextPoints = 19;

int32_t TextWidth(const std::wstring& text, TextSize size);
int32_t TextHeight(TextSize size);
// Draws text with its top-left corner at (x, y), blended over the canvas.
void DrawText(Canvas& canvas, int32_t x, int32_t y, const std::wstring& text, uint32_t color,
              TextSize size);
// Frees the fonts and cached texts.
void ShutdownText();

}  // namespace wince
