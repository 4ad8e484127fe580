// Loads the small photographic crop the round-trip tests use (binary PPM, 8 bits per
// channel) as A8R8G8B8 words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TestImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;  // row by row, alpha 255
};

inline TestImage LoadTestImage(const std::string& path) {
  TestImage image;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return image;
  unsigned w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P6 %u %u %u", &w, &h, &maxval) == 3 && maxval == 255 &&
      std::fgetc(f) != EOF) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size()) {
      image.width = w;
      image.height = h;
      image.argb.resize(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < image.argb.size(); ++i) {
        image.argb[i] = 0xFF000000u | static_cast<uint32_t>(rgb[3 * i]) << 16 |
                        static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      }
    }
  }
  std::fclose(f);
  return image;
}
