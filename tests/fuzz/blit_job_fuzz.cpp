// Fuzz target: one conversion between two memory surfaces. The input's first bytes
// choose both surfaces (format, size, depth, the box inside, row padding, palette,
// colour key) and the filter word; the rest fills the source pixels and palettes.
// Each surface lives in a buffer of exactly its size, so a read or write past it is
// caught. Beyond memory safety the target holds the dispatcher to its contract: the
// result code, the codecs gone, the dither field, the source untouched, nothing
// written outside the storage units that the destination box covers, and the same
// job run again giving the same bytes (a read of memory nobody wrote shows up as a
// difference). Then the two codecs alone: every colour the source codec reads is in
// range, and the destination codec takes colours well outside the range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/pixel_codec.h"
#include "render/d3dm.h"
#include "tests/fuzz/fuzz_input.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"

// New heap blocks are left as the allocator finds them instead of filled with one
// byte, so a converter that reads a buffer it never wrote sees other bytes in the
// second run of a job than in the first.
extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0";
}

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "blit_job_fuzz: %s\n", what);
  std::abort();
}

// How a format stores its pixels: units of unitWidth x unitHeight pixels, each
// unitBytes long (a pixel, a YUV pair, a 4x4 block).
struct Storage {
  uint32_t unitWidth, unitHeight, unitBytes;
  bool hasCodec;
};

Storage StorageOf(int32_t format) {
  switch (format) {
    case D3DMFMT_R8G8B8:
      return {1, 1, 3, true};
    case D3DMFMT_A8R8G8B8:
    case D3DMFMT_X8R8G8B8:
      return {1, 1, 4, true};
    case D3DMFMT_R3G3B2:
    case D3DMFMT_P8:
    case D3DMFMT_A8:
      return {1, 1, 1, true};
    case D3DMFMT_UYVY:
    case D3DMFMT_YUY2:
      return {2, 1, 4, true};
    case D3DMFMT_DXT1:
      return {4, 4, 8, true};
    case D3DMFMT_DXT2:
    case D3DMFMT_DXT3:
    case D3DMFMT_DXT4:
    case D3DMFMT_DXT5:
      return {4, 4, 16, true};
    default:
      if (format >= D3DMFMT_R5G6B5 && format <= D3DMFMT_A8P8) return {1, 1, 2, true};
      return {1, 1, 4, false};  // no codec: the dispatcher must refuse it
  }
}

// One side of the job, with its memory.
struct Surface {
  Storage storage{};
  uint32_t width = 0, height = 0, depth = 0;
  uint32_t unitsAcross = 0, unitRows = 0;
  SurfaceBox box{};
  std::vector<uint8_t> memory;
  std::vector<uint8_t> palette;  // empty: none
  SurfaceDesc desc{};

  bool Empty() const {
    return box.left == box.right || box.top == box.bottom || box.front == box.back;
  }
};

// The byte pattern of the payload, endlessly repeated from offset start.
uint8_t PayloadByte(const FuzzInput& in, size_t i, size_t start) {
  const size_t n = in.RestSize();
  return n == 0 ? static_cast<uint8_t>(i * 37 + start) : in.Rest()[(i + start) % n];
}

void Build(Surface& s, const BlitSide& side, const FuzzInput& in, size_t patternStart) {
  const int32_t format = kFuzzFormats[side.format % kFuzzFormatCount];
  s.storage = StorageOf(format);
  s.width = SideExtent(side.width);
  s.height = SideExtent(side.height);
  s.depth = SideDepth(side.depth);
  uint32_t b[6];
  SideSpan(side.box[0], side.box[1], s.width, &b[0], &b[1]);
  SideSpan(side.box[2], side.box[3], s.height, &b[2], &b[3]);
  SideSpan(side.box[4], side.box[5], s.depth, &b[4], &b[5]);
  s.box = SurfaceBox{static_cast<int32_t>(b[0]), static_cast<int32_t>(b[2]),
                     static_cast<int32_t>(b[1]), static_cast<int32_t>(b[3]),
                     static_cast<int32_t>(b[4]), static_cast<int32_t>(b[5])};
  s.unitsAcross = (s.width + s.storage.unitWidth - 1) / s.storage.unitWidth;
  s.unitRows = (s.height + s.storage.unitHeight - 1) / s.storage.unitHeight;
  const uint32_t rowPitch = s.unitsAcross * s.storage.unitBytes + side.padding % 8;
  const uint32_t slicePitch = rowPitch * s.unitRows;
  s.memory.resize(size_t{slicePitch} * s.depth);
  for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = PayloadByte(in, i, patternStart);

  s.desc.bits = s.memory.data();
  s.desc.format = format;
  s.desc.rowPitch = rowPitch;
  s.desc.slicePitch = s.depth > 1 ? slicePitch : 0;
  s.desc.surfaceBox = SurfaceBox{0,
                                 0,
                                 static_cast<int32_t>(s.width),
                                 static_cast<int32_t>(s.height),
                                 0,
                                 static_cast<int32_t>(s.depth)};
  s.desc.rectBox = s.box;
  s.desc.dither = 0x5A5A;  // the dispatcher sets it on the destination, or leaves it
  s.desc.colorKey = side.colorKey;
}

void SetPalette(Surface& s, std::vector<uint8_t> palette) {
  s.palette = std::move(palette);
  s.desc.palette = s.palette.empty() ? nullptr : s.palette.data();
}

std::vector<uint8_t> PaletteFromInput(const FuzzInput& in) {
  std::vector<uint8_t> palette(1024);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = PayloadByte(in, i, in.RestSize() / 2);
  return palette;
}

// True when the byte at offset of the destination's memory lies in a storage unit
// that the box covers, where the writer may store.
bool Covered(const Surface& s, size_t offset) {
  if (s.Empty()) return false;
  const size_t slice = size_t{s.desc.rowPitch} * s.unitRows;
  const uint32_t z = static_cast<uint32_t>(offset / slice);
  const uint32_t row = static_cast<uint32_t>(offset % slice / s.desc.rowPitch);
  const uint32_t unit = static_cast<uint32_t>(offset % s.desc.rowPitch / s.storage.unitBytes);
  const Storage& st = s.storage;
  const uint32_t left = static_cast<uint32_t>(s.box.left) / st.unitWidth;
  const uint32_t right = (static_cast<uint32_t>(s.box.right) + st.unitWidth - 1) / st.unitWidth;
  const uint32_t top = static_cast<uint32_t>(s.box.top) / st.unitHeight;
  const uint32_t bottom = (static_cast<uint32_t>(s.box.bottom) + st.unitHeight - 1) / st.unitHeight;
  return z >= static_cast<uint32_t>(s.box.front) && z < static_cast<uint32_t>(s.box.back) &&
         row >= top && row < bottom && unit >= left && unit < right;
}

void CheckOutsideUnchanged(const Surface& dest, const std::vector<uint8_t>& before, bool mayWrite,
                           const char* what) {
  for (size_t i = 0; i < dest.memory.size(); ++i) {
    if (dest.memory[i] != before[i] && (!mayWrite || !Covered(dest, i))) Fail(what);
  }
}

// Every row of the source box read through its codec: each channel finite, 0 to 1.
void CheckSourceColors(const Surface& source) {
  if (!source.storage.hasCodec || source.Empty()) return;
  PixelCodec* codec = CreatePixelCodec(source.desc);
  if (codec == nullptr) Fail("no codec for a source format that has one");
  std::vector<Color4> row(codec->width);
  for (uint32_t z = 0; z < codec->depth; ++z) {
    for (uint32_t y = 0; y < codec->height; ++y) {
      codec->ReadRow(y, z, row.data());
      for (const Color4& c : row) {
        for (float v : {c.r, c.g, c.b, c.a}) {
          if (!(v >= 0.0f && v <= 1.0f)) Fail("a decoded channel outside 0 to 1");
        }
      }
    }
  }
  delete codec;
}

// Rows of colours from -2 to 3 written through the destination codec: quantised
// without overflow, stored inside the box only.
void WriteWideColors(Surface& dest, const FuzzInput& in) {
  if (!dest.storage.hasCodec || dest.Empty()) return;
  const std::vector<uint8_t> before = dest.memory;
  PixelCodec* codec = CreatePixelCodec(dest.desc);
  if (codec == nullptr) Fail("no codec for a destination format that has one");
  std::vector<Color4> row(codec->width);
  size_t k = 0;
  for (uint32_t z = 0; z < codec->depth; ++z) {
    for (uint32_t y = 0; y < codec->height; ++y) {
      for (Color4& c : row) {
        float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        for (float* v : channels) *v = -2.0f + 5.0f * PayloadByte(in, k++, 3) / 255.0f;
      }
      codec->WriteRow(y, z, row.data());
    }
  }
  delete codec;  // stores the rows the block writers still hold
  CheckOutsideUnchanged(dest, before, true, "a wide colour written outside the box");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const BlitCase c = ReadBlitCase(in);
  uint32_t filter = FilterFromByte(c.filter);
  if (filter == FILTER_DEFAULT) filter = in.Word();  // any word at all

  Surface dest, source;
  Build(source, c.source, in, 0);
  Build(dest, c.dest, in, 7);
  switch (c.source.palette % 4) {
    case kPaletteNone:
      break;
    default:
      SetPalette(source, PaletteFromInput(in));
      break;
  }
  switch (c.dest.palette % 4) {
    case kPaletteFromInput:
      SetPalette(dest, PaletteFromInput(in));
      break;
    case kPaletteSame:
      SetPalette(dest, source.palette);
      break;
    case kPaletteLastDiffers: {
      std::vector<uint8_t> palette = source.palette.empty() ? PaletteFromInput(in) : source.palette;
      palette[1023] ^= 1;
      SetPalette(dest, std::move(palette));
      break;
    }
    default:
      break;
  }

  const std::vector<uint8_t> sourceBefore = source.memory;
  const std::vector<uint8_t> destBefore = dest.memory;
  BlitJob job{};
  const int32_t result = RunBlitJob(job, dest.desc, source.desc, filter);

  if (job.source != nullptr || job.dest != nullptr) Fail("codecs left in the job");
  if (job.filter != filter) Fail("the job does not carry the filter word");
  if (source.memory != sourceBefore) Fail("the source was written");
  const bool valid = IsValidFilter(filter);
  if (!valid) {
    if (result != D3DMERR_INVALIDCALL) Fail("an invalid filter word not refused");
    if (dest.desc.dither != 0x5A5A) Fail("a refused job set the dither field");
  } else {
    if (result != 0 && result != E_FAIL) Fail("a result code the dispatcher does not give");
    if (dest.desc.dither != (filter & FILTER_DITHER)) Fail("dither not taken from the filter");
    const bool codecs = dest.storage.hasCodec && source.storage.hasCodec;
    if (!codecs && result == 0) Fail("success without a codec");
    if (codecs && !dest.Empty() && !source.Empty() && result != 0) Fail("a job refused");
  }
  CheckOutsideUnchanged(dest, destBefore, valid, "a byte written outside the destination box");

  // The same job again from the same bytes gives the same bytes.
  const std::vector<uint8_t> destAfter = dest.memory;
  std::copy(destBefore.begin(), destBefore.end(), dest.memory.begin());
  BlitJob again{};
  if (RunBlitJob(again, dest.desc, source.desc, filter) != result) Fail("a second run differs");
  if (dest.memory != destAfter) Fail("a second run wrote other bytes");

  CheckSourceColors(source);
  WriteWideColors(dest, in);
  return 0;
}
