#include "texlib/blit_dispatch.h"

#include <algorithm>
#include <vector>

#include "codecs/pixel_codec.h"
#include "render/d3dm.h"
#include "texlib/converters.h"
#include "texlib/thread_pool.h"

namespace {

using Converter = int32_t (*)(BlitJob&);

// Cheapest first: raw copies, same-size conversion (direct, then through colours),
// then the resampling filters.
constexpr Converter kConverters[] = {
    CopySameFormat, ConvertDirect,    ConvertSameSize,  FilterNone,
    FilterPoint,    FilterBox2D,      FilterBox3D,      FilterLinear2D,
    FilterLinear3D, FilterTriangle2D, FilterTriangle3D,
};

int32_t Convert(BlitJob& job) {
  // An empty destination is already complete; no filter gets to divide by its size.
  const PixelCodec& dest = *job.dest;
  if (dest.width == 0 || dest.height == 0 || dest.depth == 0) return 0;
  for (Converter converter : kConverters) {
    const int32_t outcome = converter(job);
    if (outcome != kDeclined) return outcome;  // done, or the first real error
  }
  return E_FAIL;
}

// Both codecs of the job, then the converters; job.filter is set.
int32_t RunWholeJob(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source) {
  int32_t outcome = E_FAIL;
  job.dest = CreatePixelCodec(dest);
  if (job.dest != nullptr) {
    job.source = CreatePixelCodec(source);
    if (job.source != nullptr) outcome = Convert(job);
  }
  ReleaseBlitJob(job);
  return outcome;
}

// ---- Bands on the library's thread pool ----
//
// A large 2D job whose destination rows each depend on their own source rows (a
// same-size conversion, or an exact 2x2 box halving) is split into bands of rows, each
// converted by codecs of its own. Bands start at multiples of 4 rows from the top of
// the job: whole 4x4 blocks, and whole periods of the dither matrix, whose row phase
// counts from the top of a codec's box. So every band writes exactly the bytes the
// whole job would.

constexpr uint32_t kBandRows = kBlitBandRows;
constexpr uint64_t kMinBandedPixels = 1u << 16;

bool IsDxt(int32_t format) {
  return format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
}

int32_t Rows(const SurfaceBox& b) {
  return b.bottom - b.top;
}
int32_t Columns(const SurfaceBox& b) {
  return b.right - b.left;
}

// The band rows of a job, or 0 when it is not to be split: 1 for a same-size job, 2
// for a halving (source rows per destination row).
uint32_t SourceRowsPerRow(const SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter,
                          uint64_t minPixels = kMinBandedPixels) {
  const SurfaceBox& d = dest.rectBox;
  const SurfaceBox& s = source.rectBox;
  if (d.back - d.front != 1 || s.back - s.front != 1) return 0;
  if (static_cast<uint64_t>(Columns(d)) * static_cast<uint64_t>(Rows(d)) < minPixels ||
      Rows(d) < static_cast<int32_t>(2 * kBandRows)) {
    return 0;
  }
  // Block codecs address blocks in surface coordinates: bands must start on block rows.
  if ((IsDxt(dest.format) && d.top % 4 != 0) || (IsDxt(source.format) && s.top % 4 != 0)) {
    return 0;
  }
  if (Columns(d) == Columns(s) && Rows(d) == Rows(s)) return 1;
  const bool halvesWidth = Columns(d) == Columns(s) / 2 || (Columns(s) == 1 && Columns(d) == 1);
  if (FilterType(filter) == FILTER_BOX && halvesWidth && Rows(d) == Rows(s) / 2) return 2;
  return 0;
}

int32_t RunBanded(SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter, uint32_t perRow,
                  ThreadPool& pool) {
  const uint32_t rows = static_cast<uint32_t>(Rows(dest.rectBox));
  // A few bands per thread evens out bands of uneven cost (detailed and flat areas).
  const uint32_t wanted = std::max(1u, std::min(rows / kBandRows, 4 * pool.threads()));
  uint32_t bandRows = (rows + wanted - 1) / wanted;
  bandRows = (bandRows + kBandRows - 1) / kBandRows * kBandRows;
  const uint32_t bands = (rows + bandRows - 1) / bandRows;
  std::vector<int32_t> outcomes(bands, 0);
  pool.Run(bands, [&](size_t band) {
    const uint32_t y0 = static_cast<uint32_t>(band) * bandRows;
    const uint32_t y1 = std::min(rows, y0 + bandRows);
    SurfaceDesc d = dest;
    SurfaceDesc s = source;
    d.rectBox.top = dest.rectBox.top + static_cast<int32_t>(y0);
    d.rectBox.bottom = dest.rectBox.top + static_cast<int32_t>(y1);
    s.rectBox.top = source.rectBox.top + static_cast<int32_t>(perRow * y0);
    // The last band keeps the source's last row, which a halving of an odd height drops.
    s.rectBox.bottom =
        y1 == rows ? source.rectBox.bottom : source.rectBox.top + static_cast<int32_t>(perRow * y1);
    BlitJob job{nullptr, nullptr, filter};
    outcomes[band] = RunWholeJob(job, d, s);
  });
  for (int32_t outcome : outcomes) {
    if (outcome < 0) return outcome;
  }
  return 0;
}

}  // namespace

void ReleaseBlitJob(BlitJob& job) {
  delete job.dest;
  job.dest = nullptr;
  delete job.source;
  job.source = nullptr;
}

uint32_t BlitBandSourceRows(const SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter,
                            uint64_t minPixels) {
  return IsValidFilter(filter) ? SourceRowsPerRow(dest, source, filter, minPixels) : 0;
}

int32_t RunBlitJobHere(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source,
                       uint32_t filter) {
  job.source = nullptr;
  job.dest = nullptr;
  job.filter = filter;
  if (!IsValidFilter(filter)) return D3DMERR_INVALIDCALL;
  dest.dither = filter & FILTER_DITHER;
  return RunWholeJob(job, dest, source);
}

int32_t RunBlitJob(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter) {
  job.source = nullptr;
  job.dest = nullptr;
  job.filter = filter;
  if (!IsValidFilter(filter)) return D3DMERR_INVALIDCALL;

  dest.dither = filter & FILTER_DITHER;
  ThreadPool* pool = LibraryThreadPool();
  if (pool != nullptr && pool->threads() > 1) {
    const uint32_t perRow = SourceRowsPerRow(dest, source, filter);
    if (perRow != 0) return RunBanded(dest, source, filter, perRow, *pool);
  }
  return RunWholeJob(job, dest, source);
}
