// A converter that takes a job and runs out of memory ends the job with
// E_OUTOFMEMORY: the dispatcher does not offer the job to the converters after it.
// The program runs on the failing allocator (tests/support/failing_allocator.h).
#include <gtest/gtest.h>

#include "blit_test_support.h"
#include "render/d3dm.h"
#include "tests/support/failing_allocator.h"
#include "texlib/blit_dispatch.h"

namespace {

TEST(RunBlitJob, OutOfMemoryInTheConverterThatTookTheJobEndsIt) {
  // Rows of 4,096 colours are 64 KiB: the row buffers of every resampling filter fail,
  // the codecs' own small allocations do not. Before, the triangle filter (the last
  // converter) was handed each of these jobs and its failure reported as E_FAIL.
  struct Case {
    uint32_t filter;
    uint32_t destWidth;
  };
  const Case cases[] = {
      {FILTER_NONE, 2048},   {FILTER_POINT, 2048},
      {FILTER_BOX, 2048},    {FILTER_BOX | FILTER_DITHER, 2048},
      {FILTER_LINEAR, 3000},
  };
  for (const Case& c : cases) {
    // Two formats, so that neither the raw copy nor the packed box halving applies.
    Block argb(D3DMFMT_A8R8G8B8, 4, 4096, 2), xrgb(D3DMFMT_X8R8G8B8, 4, c.destWidth, 1);
    argb.Fill(0x80402010);
    BlitJob job{};
    const failing_allocator::Failing fail(64 * 1024, 0);
    EXPECT_EQ(RunBlitJob(job, xrgb.desc, argb.desc, c.filter), E_OUTOFMEMORY) << c.filter;
    EXPECT_EQ(job.source, nullptr);
    EXPECT_EQ(job.dest, nullptr);
  }
}

}  // namespace
