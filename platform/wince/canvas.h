// A block of XRGB8888 pixels the shell draws into, with the few primitives it needs.
#pragma once

#include <cstdint>

#include "app/wince.h"

namespace wince {

struct Canvas {
  uint32_t* pixels;
  int32_t width;
  int32_t height;

  // Fills the part of [left, right) x [top, bottom) that lies on the canvas.
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    for (int32_t y = top; y < bottom; ++y) {
      uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int32_t x = left; x < right; ++x) row[x] = color;
    }
  }
  void FillRect(const RECT& r, uint32_t color) {
    FillRect(r.left, r.top, r.right, r.bottom, color);
  }
  // color laid over the pixel `under` with coverage alpha (0 to 255), rounded.
  static uint32_t Blend(uint32_t under, uint32_t color, uint32_t alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t sc = (color >> shift) & 0xFF;
      const uint32_t dc = (under >> shift) & 0xFF;
      out |= ((sc * alpha + dc * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
  }
  // A one-pixel outline just inside the rectangle.
  void FrameRect(const RECT& r, uint32_t color) {
    FillRect(r.left, r.top, r.right, r.top + 1, color);
    FillRect(r.left, r.bottom - 1, r.right, r.bottom, color);
    FillRect(r.left, r.top, r.left + 1, r.bottom, color);
    FillRect(r.right - 1, r.top, r.right, r.bottom, color);
  }
};

}  // namespace wince
