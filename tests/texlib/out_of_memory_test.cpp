// A converter that takes a job and runs out of memory ends the job with
// E_OUTOFMEMORY: the dispatcher does not offer the job to the converters after it.
// This program replaces the global allocation functions so that non-throwing
// allocations of at least a set size fail while a test holds them off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "blit_test_support.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"

namespace {

size_t gFailFrom = 0;  // 0: every allocation succeeds

void* Allocate(size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

// Non-throwing allocations of `bytes` or more fail while one of these lives.
struct LargeAllocationsFail {
  explicit LargeAllocationsFail(size_t bytes) { gFailFrom = bytes; }
  ~LargeAllocationsFail() { gFailFrom = 0; }
};

}  // namespace

// The replacements pair malloc with free themselves; gcc takes free inside a
// replacement operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (gFailFrom != 0 && size >= gFailFrom) return nullptr;
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

#pragma GCC diagnostic pop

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
    const LargeAllocationsFail fail(64 * 1024);
    EXPECT_EQ(RunBlitJob(job, xrgb.desc, argb.desc, c.filter), E_OUTOFMEMORY) << c.filter;
    EXPECT_EQ(job.source, nullptr);
    EXPECT_EQ(job.dest, nullptr);
  }
}

}  // namespace
