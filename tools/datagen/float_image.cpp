/*
 * Shrinks an image by one mip step, giving each new texel the plain mean of the source texels it
 * covers.
 */
#include "tools/datagen/float_image.h"

FloatImage HalveImage(const FloatImage& image) {
  // An odd side rounds down: width 5 gives 2, and source column 4 is not read.
  const uint32_t w = image.width > 1 ? image.width / 2 : 1;
  const uint32_t h = image.height > 1 ? image.height / 2 : 1;
  // A side of 1 steps by 1, keeping reads inside the image; a 4x1 image averages pairs.
  const uint32_t stepX = image.width > 1 ? 2 : 1;
  const uint32_t stepY = image.height > 1 ? 2 : 1;
  FloatImage out(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      Texel sum{0, 0, 0, 0};
      for (uint32_t dy = 0; dy < stepY; ++dy) {
        for (uint32_t dx = 0; dx < stepX; ++dx) {
          const Texel& t = image.at(x * stepX + dx, y * stepY + dy);
          sum.r += t.r;
          sum.g += t.g;
          sum.b += t.b;
          sum.a += t.a;
        }
      }
      const float n = static_cast<float>(stepX * stepY);
      out.at(x, y) = Texel{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
    }
  }
  return out;
}
