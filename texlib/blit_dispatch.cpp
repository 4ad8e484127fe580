#include "texlib/blit_dispatch.h"

#include "codecs/pixel_codec.h"
#include "texlib/converters.h"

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
    if (converter(job) >= 0) return 0;
  }
  return E_FAIL;
}

}  // namespace

void ReleaseBlitJob(BlitJob& job) {
  delete job.dest;
  job.dest = nullptr;
  delete job.source;
  job.source = nullptr;
}

int32_t RunBlitJob(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter) {
  job.source = nullptr;
  job.dest = nullptr;
  job.filter = filter;
  if (!IsValidFilter(filter)) return ERR_INVALID_CALL;

  dest.dither = filter & FILTER_DITHER;
  int32_t outcome = E_FAIL;
  job.dest = CreatePixelCodec(dest);
  if (job.dest != nullptr) {
    job.source = CreatePixelCodec(source);
    if (job.source != nullptr) outcome = Convert(job);
  }
  ReleaseBlitJob(job);
  return outcome;
}
