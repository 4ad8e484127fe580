/*
 * Converts float images to stored bytes, one level at a time. PackLevel picks the form by format:
 * the uncompressed ones are quantised here, while the DXT ones are first packed as 8-bit ARGB and
 * then handed to the texture library. PackNormalsArgb8888 shares the byte layout of PackArgb8888
 * but shifts signed components into range first. BuildBmp24 stands apart and returns a complete
 * file, headers included.
 */
#include "tools/datagen/pixel_pack.h"

#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"
#include "tools/dds/dds_writer.h"

namespace {

// Clamps to [0, 1], then rounds to nearest by adding a half before truncation: 0.5 with maximum
// 255 gives 128.0, stored as 128, and 1.0 gives 255.
uint32_t Quantise(float value, uint32_t maximum) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return static_cast<uint32_t>(clamped * static_cast<float>(maximum) + 0.5f);
}

// at is a byte offset, and out must already hold the four bytes from there on.
void PutArgb(std::vector<uint8_t>& out, size_t at, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  out[at + 0] = static_cast<uint8_t>(b);
  out[at + 1] = static_cast<uint8_t>(g);
  out[at + 2] = static_cast<uint8_t>(r);
  out[at + 3] = static_cast<uint8_t>(a);
}

// The library converts 8-bit ARGB rows into the block formats.
std::vector<uint8_t> EncodeBlocks(const FloatImage& image, int32_t format, std::string* error) {
  // The surface descriptions below hold bare pointers into argb and out, so both vectors must stay
  // alive and unresized until RunBlitJob returns.
  std::vector<uint8_t> argb = PackArgb8888(image);
  std::vector<uint8_t> out(DdsLevelBytes(format, image.width, image.height), 0);
  const int32_t w = static_cast<int32_t>(image.width);
  const int32_t h = static_cast<int32_t>(image.height);
  SurfaceDesc source{};
  source.bits = argb.data();
  source.format = D3DMFMT_A8R8G8B8;
  source.rowPitch = 4 * image.width;
  source.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
  source.rectBox = source.surfaceBox;
  SurfaceDesc dest{};
  dest.bits = out.data();
  dest.format = format;
  // For block formats the pitch spans one row of 4x4 blocks, not one row of pixels: a 256-wide
  // DXT1 level has 64 blocks of 8 bytes, 512 in all.
  dest.rowPitch = DdsLevelPitch(format, image.width);
  dest.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
  dest.rectBox = dest.surfaceBox;
  // Authored pictures, made once: the closest of the library's block encoders.
  dest.dxtQuality = DXT_QUALITY_HIGH;
  BlitJob job{nullptr, nullptr, 0};
  const int32_t result = RunBlitJob(job, dest, source, FILTER_NONE);
  // A negative result is a failure. error is written only then, and without a null test, so
  // callers must pass a real string.
  if (result < 0) {
    *error = "the texture library could not encode format " + std::to_string(format);
    return {};
  }
  return out;
}

}  // namespace

std::vector<uint8_t> PackArgb8888(const FloatImage& image) {
  std::vector<uint8_t> out(image.texels.size() * 4);
  for (size_t i = 0; i < image.texels.size(); ++i) {
    const Texel& t = image.texels[i];
    PutArgb(out, 4 * i, Quantise(t.a, 255), Quantise(t.r, 255), Quantise(t.g, 255),
            Quantise(t.b, 255));
  }
  return out;
}

std::vector<uint8_t> PackNormalsArgb8888(const FloatImage& image) {
  std::vector<uint8_t> out(image.texels.size() * 4);
  for (size_t i = 0; i < image.texels.size(); ++i) {
    const Texel& t = image.texels[i];
    // A component of -1 is stored as 0, 0 as 128 and 1 as 255, so a flat normal (0, 0, 1) becomes
    // 128, 128, 255.
    PutArgb(out, 4 * i, Quantise(t.a, 255), Quantise(0.5f * t.r + 0.5f, 255),
            Quantise(0.5f * t.g + 0.5f, 255), Quantise(0.5f * t.b + 0.5f, 255));
  }
  return out;
}

std::vector<uint8_t> PackLevel(const FloatImage& image, int32_t format, std::string* error) {
  switch (format) {
    case D3DMFMT_A8R8G8B8:
      return PackArgb8888(image);
    case D3DMFMT_X8R8G8B8: {
      std::vector<uint8_t> out = PackArgb8888(image);
      // Alpha is the fourth byte of each texel; the unused channel is stored as opaque whatever
      // the image's a holds.
      for (size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;
      return out;
    }
    case D3DMFMT_R5G6B5: {
      std::vector<uint8_t> out(image.texels.size() * 2);
      for (size_t i = 0; i < image.texels.size(); ++i) {
        const Texel& t = image.texels[i];
        // Green has six bits, red and blue five. For (1, 0.5, 0) the parts are 31, 32 and 0,
        // giving 0xFC00, stored low byte first as 00 FC.
        const uint32_t v = (Quantise(t.r, 31) << 11) | (Quantise(t.g, 63) << 5) | Quantise(t.b, 31);
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      return out;
    }
    case D3DMFMT_DXT1:
    case D3DMFMT_DXT2:
    case D3DMFMT_DXT3:
    case D3DMFMT_DXT4:
    case D3DMFMT_DXT5:
      return EncodeBlocks(image, format, error);
    default:
      *error = "no packing for format " + std::to_string(format);
      return {};
  }
}

std::vector<uint8_t> BuildBmp24(const FloatImage& image) {
  // BMP rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12, width 4 needs
  // exactly 12.
  const uint32_t rowBytes = (image.width * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * image.height;
  const uint32_t fileBytes = 14 + 40 + pixelBytes;
  // The zero fill also supplies the row padding and the header fields not set below, among them
  // compression, where 0 means plain pixels.
  std::vector<uint8_t> out(fileBytes, 0);
  auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, fileBytes);
  put32(10, 14 + 40);
  put32(14, 40);
  put32(18, image.width);
  put32(22, image.height);  // positive: bottom row first
  out[26] = 1;              // planes
  out[28] = 24;             // bits per pixel
  put32(34, pixelBytes);
  for (uint32_t y = 0; y < image.height; ++y) {
    // Image row 0 lands in the last stored row, matching the positive height in the header.
    uint8_t* row = out.data() + 54 + size_t{image.height - 1 - y} * rowBytes;
    for (uint32_t x = 0; x < image.width; ++x) {
      const Texel& t = image.at(x, y);
      row[3 * x + 0] = static_cast<uint8_t>(Quantise(t.b, 255));
      row[3 * x + 1] = static_cast<uint8_t>(Quantise(t.g, 255));
      row[3 * x + 2] = static_cast<uint8_t>(Quantise(t.r, 255));
    }
  }
  return out;
}
