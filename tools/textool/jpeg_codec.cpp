// JPEG through libjpeg-turbo: baseline, progressive and arithmetic-coded files in
// grey, YCbCr or RGB. Any warning the library gives (corrupt data, a file that
// ends early) fails the decode, so a damaged file never passes as a picture.
#include <cstddef>
#include <cstdio>
// clang-format off: jpeglib.h needs size_t and FILE first, jerror.h its types.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/textool/picture.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  bool cutShort;
  bool headerRead;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning about the data: treated as an error. Trace messages pass.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->cutShort = true;
  OnError(cinfo);
}

const char* ColorSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return "grey";
    case JCS_RGB:
      return "RGB";
    case JCS_YCbCr:
      return "YCbCr";
    case JCS_CMYK:
      return "CMYK";
    case JCS_YCCK:
      return "YCCK";
    default:
      return "unknown colour space";
  }
}

// Between setjmp and the end nothing owns memory but the caller's picture.
bool Decode(jpeg_decompress_struct* cinfo, ErrorManager* errors, const uint8_t* bytes, size_t size,
            Picture* picture, PictureResult* result) {
  picture->argb.clear();
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(cinfo);
  // A hostile progressive file can ask for huge coefficient buffers: cap them.
  cinfo->mem->max_memory_to_use = 1L << 30;
  jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  errors->headerRead = true;
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    result->error = PictureError::kVariant;
    return false;
  }
  if (uint64_t{cinfo->image_width} * cinfo->image_height > kMaxPicturePixels) {
    result->error = PictureError::kTooLarge;
    return false;
  }
  // Even a flat picture takes a bit or so for each 8 x 8 block: a file far too
  // small for its size is cut short, refused before the picture's memory is taken.
  if (uint64_t{cinfo->image_width} * cinfo->image_height > uint64_t{size} * 4096 + 65536) {
    errors->cutShort = true;
    std::snprintf(errors->message, sizeof errors->message, "too few bytes for %u x %u pixels",
                  cinfo->image_width, cinfo->image_height);
    return false;
  }
  cinfo->out_color_space = JCS_EXT_BGRA;  // a little-endian 0xAARRGGBB word, alpha 0xFF
  jpeg_start_decompress(cinfo);
  picture->width = cinfo->output_width;
  picture->height = cinfo->output_height;
  picture->alpha = false;
  picture->argb.resize(size_t{picture->width} * picture->height);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(picture->argb.data() +
                                              size_t{cinfo->output_scanline} * picture->width);
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

bool LooksLikeJpeg(const uint8_t* bytes, size_t size) {
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

PictureResult DecodeJpeg(const uint8_t* bytes, size_t size, Picture* picture) {
  PictureResult result;
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  bool decoded = false;
  try {
    decoded = Decode(&cinfo, &errors, bytes, size, picture, &result);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  const std::string space = ColorSpaceName(cinfo.jpeg_color_space);
  if (errors.headerRead) {
    picture->kind = "JPEG picture (" + space + (cinfo.progressive_mode ? ", progressive)" : ")");
  }
  jpeg_destroy_decompress(&cinfo);
  if (result.error == PictureError::kVariant) result.message = space + " JPEG picture";
  if (decoded || result.error != PictureError::kNone) return result;
  result.error = errors.cutShort ? PictureError::kCutShort : PictureError::kCorrupt;
  result.message = errors.message;
  return result;
}
