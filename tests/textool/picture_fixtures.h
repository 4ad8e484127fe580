// Pictures made and read back by the tests with libpng and libjpeg directly (not
// through the tool), and TGA files read by the format's own rules, so that what
// the tool writes and reads is checked against an independent account.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace textool {

// 0xAARRGGBB words, top row first.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// A picture with every channel varying, alpha included.
inline Pixels Gradient(uint32_t width, uint32_t height) {
  Pixels p{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      p.argb.push_back((x * 255 / (width - 1)) << 24 | (y * 255 / (height - 1)) << 16 |
                       ((x * 7 + y * 13) & 0xFF) << 8 | ((255 - x * 3) & 0xFF));
    }
  }
  return p;
}

// libpng's write callback: the bytes go to the end of the vector behind the io pointer.
inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A PNG file: 8 or 16 bits a sample (16-bit samples are v * 257), RGB or RGBA.
inline std::vector<uint8_t> MakePng(const Pixels& p, int depth, bool alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, p.width, p.height, depth,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = alpha ? 4 : 3, bytes = depth / 8;
  std::vector<uint8_t> row(size_t{p.width} * channels * bytes);
  for (uint32_t y = 0; y < p.height; ++y) {
    uint8_t* o = row.data();
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.argb[size_t{y} * p.width + x];
      const uint32_t samples[4] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24};
      for (int c = 0; c < channels; ++c) {
        for (int b = 0; b < bytes; ++b) *o++ = static_cast<uint8_t>(samples[c]);  // v * 257
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A grey PNG of 1, 2, 4 or 8 bits a sample from the pixels' green (scaled down), or
// a palette PNG whose entries are the distinct colours with their alpha as tRNS.
// `expected` receives the pixels as a reader gives them back at 8 bits.
inline std::vector<uint8_t> MakeGreyOrPalettePng(const Pixels& p, int depth, bool palette,
                                                 Pixels* expected) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  *expected = p;
  std::vector<uint8_t> samples(p.argb.size());
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  const uint32_t top = (1u << depth) - 1;
  for (size_t i = 0; i < p.argb.size(); ++i) {
    if (palette) {
      // The first 16 colours, repeating: 16 entries (the picture has at least 16 pixels).
      const uint32_t v = p.argb[i % 16];
      const size_t entry = i % 16;
      if (colours.size() <= entry) {
        colours.push_back({static_cast<png_byte>(v >> 16), static_cast<png_byte>(v >> 8),
                           static_cast<png_byte>(v)});
        alphas.push_back(static_cast<png_byte>(v >> 24));
      }
      samples[i] = static_cast<uint8_t>(entry);
      expected->argb[i] = v;
    } else {
      const uint32_t level = ((p.argb[i] >> 8) & 0xFF) * top / 255;
      samples[i] = static_cast<uint8_t>(level);
      const uint32_t grey = level * 255 / top;
      expected->argb[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
  }
  png_set_IHDR(png, info, p.width, p.height, depth,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  png_set_packing(png);  // one sample a byte in, packed to `depth` bits in the file
  for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, &samples[size_t{y} * p.width]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A baseline JPEG of the colours (alpha dropped) at the given quality.
inline std::vector<uint8_t> MakeJpeg(const Pixels& p, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = p.width;
  cinfo.image_height = p.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t{p.width} * 3);
  while (cinfo.next_scanline < p.height) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.argb[size_t{cinfo.next_scanline} * p.width + x];
      row[3 * x] = static_cast<uint8_t>(v >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(v);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A PNG file's pixels as 8-bit ARGB; width 0 when libpng refuses the file.
inline Pixels ReadPng(const std::vector<uint8_t>& file) {
  Pixels p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return p;
  image.format = PNG_FORMAT_BGRA;  // a little-endian 0xAARRGGBB word
  p.argb.resize(size_t{image.width} * image.height);
  if (!png_image_finish_read(&image, nullptr, p.argb.data(), 0, nullptr)) return Pixels();
  p.width = image.width;
  p.height = image.height;
  return p;
}

// An uncompressed true-colour TGA read by the format's rules: the header's sizes,
// depth and origin bits, 8 alpha bits for 32-bit pixels. Width 0 when the file is
// not one.
inline Pixels ReadTga(const std::vector<uint8_t>& file) {
  Pixels p;
  if (file.size() < 18 || file[1] != 0 || file[2] != 2 || file[16] != 32) return p;
  const uint32_t width = file[12] | file[13] << 8, height = file[14] | file[15] << 8;
  const bool top = (file[17] & 0x20) != 0, right = (file[17] & 0x10) != 0;
  const size_t at = 18 + file[0];
  if ((file[17] & 0x0F) != 8 || file.size() < at + size_t{width} * height * 4) return p;
  p.argb.resize(size_t{width} * height);
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t col = 0; col < width; ++col) {
      const uint8_t* q = &file[at + (size_t{row} * width + col) * 4];
      const uint32_t y = top ? row : height - 1 - row, x = right ? width - 1 - col : col;
      p.argb[size_t{y} * width + x] = uint32_t{q[3]} << 24 | q[2] << 16 | q[1] << 8 | q[0];
    }
  }
  p.width = width;
  p.height = height;
  return p;
}

}  // namespace textool
