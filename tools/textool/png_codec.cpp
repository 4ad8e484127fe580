// PNG through libpng: every bit depth and colour type, transparency chunks as
// alpha, 16-bit samples rounded to 8, interlaced files; the CRCs checked.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/textool/picture.h"

namespace {

// The state of one read, handed to libpng as both its I/O and its error pointer. `at` never passes
// `size`. The message is a fixed array, so that OnError can fill it without allocating.
struct PngSource {
  const uint8_t* bytes;
  size_t size, at;
  bool cutShort;
  char message[200];
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compares with what is left rather than adding count to `at`, which could overflow.
  if (count > source->size - source->at) {
    source->cutShort = true;
    png_error(png, "the data stops early");
  }
  std::memcpy(out, source->bytes + source->at, count);
  source->at += count;
}

// Must not return to libpng: it keeps the message, then jumps to the setjmp in Decode.
void OnError(png_structp png, png_const_charp message) {
  PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

// Given to libpng for reading and writing alike, in place of its default handler, which prints to
// standard error.
void OnWarning(png_structp, png_const_charp) {}

const char* ColorTypeName(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    default:
      return "RGB with alpha";
  }
}

// The decoding proper, between setjmp and the end: nothing here owns memory, so a
// longjmp from libpng skips no destructor (the picture belongs to the caller).
struct PngHeader {
  // As the file states them, before the conversion to 8 bits.
  int depth, type;
  bool transparency;
};

// On false the reason is in result->error (too large), or in the PngSource's cutShort and message;
// DecodePng merges the two. The picture may then be partly filled.
bool Decode(png_structp png, png_infop info, Picture* picture, PngHeader* header,
            PictureResult* result) {
  // Errors in the calls below land here. Locals set after setjmp may have lost their values by
  // then, so this path reads none.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Widened first, as the product of two 32-bit sides can overflow 32 bits.
  if (uint64_t{width} * height > kMaxPicturePixels) {
    result->error = PictureError::kTooLarge;
    return false;
  }
  // Deflate packs at most 1032 bytes into one: a file too small for its rows is cut
  // short, and is refused before the picture's memory is taken.
  const uint64_t rowBytes = (uint64_t{width} * png_get_channels(png, info) * depth + 7) / 8 + 1;
  // The extra byte per row is PNG's filter byte. For example, 1000 x 1000 pixels of 8-bit RGBA
  // need 4001 bytes a row, 4,001,000 in all, so a file under 3873 bytes is refused.
  if (rowBytes * height >
      uint64_t{static_cast<PngSource*>(png_get_io_ptr(png))->size} * 1032 + 4096) {
    static_cast<PngSource*>(png_get_io_ptr(png))->cutShort = true;
    std::snprintf(static_cast<PngSource*>(png_get_error_ptr(png))->message, 200,
                  "too few bytes for %u x %u pixels", static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    return false;
  }
  // Filled in along with the header before any row is read, so DecodePng can name the kind even
  // when the pixels fail.
  picture->width = width;
  picture->height = height;
  picture->alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  *header = PngHeader{depth, type, transparency};

  // Everything to 8-bit blue, green, red, alpha: a little-endian 0xAARRGGBB word.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  // Rounds where png_set_strip_16 would only drop the low byte: 0x00FF becomes 1, not 0.
  if (depth == 16) png_set_scale_16(png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  // A transparency chunk already gives an alpha channel; only pictures with neither get the opaque
  // filler.
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Seven passes for an interlaced file, otherwise one. This and the transforms above must come
  // before png_read_update_info, which works out the final row size.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Each row below is written into width * 4 bytes, so a longer one would run past its place.
  if (png_get_rowbytes(png, info) != size_t{width} * 4) {
    std::snprintf(static_cast<PngSource*>(png_get_error_ptr(png))->message, 200,
                  "unexpected row layout");
    return false;
  }
  // May throw bad_alloc, which DecodePng catches to free libpng's structures.
  picture->argb.resize(size_t{width} * height);
  // Every pass goes over the same rows, and libpng adds its pixels to those of earlier passes, so
  // each row must keep its address and contents in between.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(picture->argb.data() + size_t{y} * width),
                   nullptr);
    }
  }
  // Reads on to the end chunk, so a file that stops after its last row still fails.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool LooksLikePng(const uint8_t* bytes, size_t size) {
  return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

// Owns libpng's structures and the source around the call to Decode, frees them on every way out,
// then turns what Decode left behind into the kind, the error and the message.
PictureResult DecodePng(const uint8_t* bytes, size_t size, Picture* picture) {
  PictureResult result;
  PngSource source{bytes, size, 0, false, ""};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Also reached when png itself is null, which the destroy function accepts.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  // No ancillary chunk past 8 MiB (the pixel count is capped in Decode).
  png_set_chunk_malloc_max(png, 8 << 20);
  bool decoded = false;
  PngHeader header{0, -1, false};
  try {
    decoded = Decode(png, info, picture, &header, &result);
  } catch (...) {
    // The structures have no destructor, so they are freed by hand before the exception goes on.
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // The type stays -1 until Decode has accepted the header's sizes.
  if (header.type >= 0) {
    picture->kind = "PNG picture (" + std::to_string(header.depth) + "-bit " +
                    ColorTypeName(header.type) +
                    (header.transparency ? " and a transparent colour" : "") + ")";
  }
  if (decoded) return result;
  if (result.error == PictureError::kNone) {
    result.error = source.cutShort ? PictureError::kCutShort : PictureError::kCorrupt;
  }
  result.message = source.message;
  return result;
}

namespace {

struct PngSink {
  std::vector<uint8_t>* out;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
  std::vector<uint8_t>* out = static_cast<PngSink*>(png_get_io_ptr(png))->out;
  out->insert(out->end(), data, data + count);
}

void FlushNothing(png_structp) {}

// Drops the text, since EncodePng reports failure only as an empty result.
void OnWriteError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// The row buffer belongs to EncodePng, so a longjmp out of libpng skips no destructor here.
bool Encode(png_structp png, png_infop info, const uint32_t* argb, uint32_t width, uint32_t height,
            bool alpha, std::vector<uint8_t>* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* o = row->data();
    for (uint32_t x = 0; x < width; ++x) {
      // Shifts rather than a copy, so byte order does not matter: 0x80112233 is written as 11 22
      // 33, then 80 with alpha.
      const uint32_t p = argb[size_t{y} * width + x];
      *o++ = static_cast<uint8_t>(p >> 16);
      *o++ = static_cast<uint8_t>(p >> 8);
      *o++ = static_cast<uint8_t>(p);
      if (alpha) *o++ = static_cast<uint8_t>(p >> 24);
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha) {
  std::vector<uint8_t> out;
  // PNG keeps each side in 31 bits.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return out;
  std::vector<uint8_t> row(size_t{width} * (alpha ? 4 : 3));
  PngSink sink{&out};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  png_set_write_fn(png, &sink, WriteToMemory, FlushNothing);
  bool encoded = false;
  try {
    encoded = Encode(png, info, argb, width, height, alpha, &row);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  // A failure midway leaves the first chunks in `out`; the caller must get an empty result
  // instead.
  if (!encoded) out.clear();
  return out;
}
