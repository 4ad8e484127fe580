// Exact halving by averaging 2x2 (or 2x2x2) pixels: the filter of mip-chain
// generation. Same-format 2D jobs of the common formats take the packed integer
// routines; everything else averages colours in single precision.
#include "texlib/box_halve.h"
#include "texlib/color_rows.h"
#include "texlib/converters.h"

namespace {

// A halved size: half the source rounded down, or 1 where the source is 1.
bool Halves(uint32_t src, uint32_t dst) {
  return dst == src / 2 || (src == 1 && dst == 1);
}

// An odd width or height above 1 drops its last column or row.
void NarrowSource(PixelCodec& src) {
  if (src.width > 1 && (src.width & 1u) != 0) {
    src.width -= 1;
    src.rowBytes -= src.bytesPerPixel;
  }
  if (src.height > 1 && (src.height & 1u) != 0) src.height -= 1;
}

// The second column of a pixel pair; the same column when the source is 1 wide.
inline uint32_t SecondColumn(uint32_t x, uint32_t srcWidth) {
  return srcWidth == 1 ? 2 * x : 2 * x + 1;
}

}  // namespace

int32_t FilterBox2D(BlitJob& job) {
  PixelCodec& src = *job.source;
  PixelCodec& dst = *job.dest;
  if (FilterType(job.filter) != FILTER_BOX || !Halves(src.width, dst.width) ||
      !Halves(src.height, dst.height) || src.depth != 1 || dst.depth != 1) {
    return kDeclined;
  }
  NarrowSource(src);

  if ((job.filter & FILTER_DITHER) == 0 && src.format == dst.format && !src.hasColorKey &&
      src.width >= 2 && src.height >= 2) {
    const BoxHalveRoutine routine = FindBoxHalveRoutine(src.format);
    if (routine != nullptr && routine(job) >= 0) return 0;
  }

  // A source of one row is its own second row.
  const ColorRows rows({dst.width, src.width, src.height > 1 ? src.width : 0u});
  if (!rows.ok()) return E_OUTOFMEMORY;
  Color4* const out = rows[0];
  Color4* const row0 = rows[1];
  Color4* const row1 = src.height > 1 ? rows[2] : row0;
  for (uint32_t y = 0; y < dst.height; ++y) {
    src.ReadRow(2 * y, 0, row0);
    if (row1 != row0) src.ReadRow(2 * y + 1, 0, row1);
    for (uint32_t x = 0; x < dst.width; ++x) {
      const uint32_t x0 = 2 * x;
      const uint32_t x1 = SecondColumn(x, src.width);
      out[x] =
          ScaleColor(AddColor(AddColor(AddColor(row0[x0], row0[x1]), row1[x0]), row1[x1]), 0.25f);
    }
    dst.WriteRow(y, 0, out);
  }
  return 0;
}

int32_t FilterBox3D(BlitJob& job) {
  PixelCodec& src = *job.source;
  PixelCodec& dst = *job.dest;
  // No exception for depth 1 here: a single slice is left to the 2D box or later filters.
  if (FilterType(job.filter) != FILTER_BOX || !Halves(src.width, dst.width) ||
      !Halves(src.height, dst.height) || dst.depth != src.depth / 2) {
    return kDeclined;
  }
  NarrowSource(src);
  if (src.depth > 1 && (src.depth & 1u) != 0) src.depth -= 1;

  const bool tall = src.height > 1;
  const uint32_t lower = tall ? src.width : 0u;
  const ColorRows rows({dst.width, src.width, src.width, lower, lower});
  if (!rows.ok()) return E_OUTOFMEMORY;
  Color4* const out = rows[0];
  // A and B: row 2y of slices 2z and 2z + 1; C and D the row below (or A and B again).
  Color4* const a = rows[1];
  Color4* const b = rows[2];
  Color4* const c = tall ? rows[3] : a;
  Color4* const d = tall ? rows[4] : b;
  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      src.ReadRow(2 * y, 2 * z, a);
      src.ReadRow(2 * y, 2 * z + 1, b);
      if (tall) {
        src.ReadRow(2 * y + 1, 2 * z, c);
        src.ReadRow(2 * y + 1, 2 * z + 1, d);
      }
      for (uint32_t x = 0; x < dst.width; ++x) {
        const uint32_t x0 = 2 * x;
        const uint32_t x1 = SecondColumn(x, src.width);
        Color4 sum = AddColor(a[x0], a[x1]);
        sum = AddColor(sum, b[x0]);
        sum = AddColor(sum, b[x1]);
        sum = AddColor(sum, c[x0]);
        sum = AddColor(sum, c[x1]);
        sum = AddColor(sum, d[x0]);
        sum = AddColor(sum, d[x1]);
        out[x] = ScaleColor(sum, 0.125f);
      }
      dst.WriteRow(y, z, out);
    }
  }
  return 0;
}
