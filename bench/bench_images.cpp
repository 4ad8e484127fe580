/*
 * Turns a directory of PNG files into the benchmarks' shared pixel data. The first call to
 * BenchImages runs LoadAll, which lists and sorts the files, decodes each to RGB and fills five
 * buffers from the same pixels; later calls, BenchPixels among them, reuse that result.
 * DescribeSurface is independent of the images and wraps a caller's buffer.
 */
#include "bench/bench_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

std::vector<BenchImage> LoadAll() {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  // With the error code passed, a directory that can't be opened yields an empty range, so it ends
  // at the empty check below.
  for (const auto& entry : fs::directory_iterator(GRAVELUX_BENCH_IMAGES, error)) {
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  }
  // Directory iteration has no specified order.
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::fprintf(stderr, "bench: no PNG images in %s\n", GRAVELUX_BENCH_IMAGES);
    std::exit(2);
  }
  std::vector<BenchImage> images;
  for (const std::string& path : paths) {
    int w = 0, h = 0, n = 0;
    // The final 3 forces three channels, whatever the file holds, so the loop below can step by 3.
    uint8_t* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (rgb == nullptr || w <= 0 || h <= 0) {
      std::fprintf(stderr, "bench: can not decode %s\n", path.c_str());
      std::exit(2);
    }
    BenchImage im;
    im.name = fs::path(path).stem().string();
    im.width = static_cast<uint32_t>(w);
    im.height = static_cast<uint32_t>(h);
    const size_t count = im.pixels();
    im.r8g8b8.resize(count * 3);
    im.a8r8g8b8.resize(count);
    im.opaque.resize(count);
    im.rgba.resize(count * 4);
    im.opaqueRgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
      // Pure red gives 255 * 77 >> 8 = 76, so the word is 0x4CFF0000 and the rgba bytes are 255,
      // 0, 0, 76.
      const uint32_t a = LuminanceAlpha(r, g, b);
      im.r8g8b8[3 * i] = static_cast<uint8_t>(b);
      im.r8g8b8[3 * i + 1] = static_cast<uint8_t>(g);
      im.r8g8b8[3 * i + 2] = static_cast<uint8_t>(r);
      im.a8r8g8b8[i] = a << 24 | r << 16 | g << 8 | b;
      im.opaque[i] = 0xFF000000u | r << 16 | g << 8 | b;
      const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
      std::copy(bytes, bytes + 4, &im.rgba[4 * i]);
      std::copy(bytes, bytes + 3, &im.opaqueRgba[4 * i]);
      im.opaqueRgba[4 * i + 3] = 255;
    }
    stbi_image_free(rgb);
    images.push_back(std::move(im));
  }
  return images;
}

}  // namespace

const std::vector<BenchImage>& BenchImages() {
  static const std::vector<BenchImage> images = LoadAll();
  return images;
}

double BenchPixels() {
  double sum = 0;
  for (const BenchImage& im : BenchImages()) sum += static_cast<double>(im.pixels());
  return sum;
}

// The descriptor only points at bits, so the buffer must outlive it. Both boxes span the full
// width and height with depth 0 to 1.
SurfaceDesc DescribeSurface(void* bits, int32_t format, uint32_t rowPitch, uint32_t width,
                            uint32_t height) {
  SurfaceDesc d{};
  d.bits = static_cast<uint8_t*>(bits);
  d.format = format;
  d.rowPitch = rowPitch;
  d.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
  d.rectBox = d.surfaceBox;
  return d;
}
