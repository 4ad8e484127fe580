// The thread pool, and large jobs split into bands on it: every task runs once, a
// task may hand the pool work of its own, and a banded job writes exactly the bytes
// of the same job on one thread, whatever the number of threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <vector>

#include "blit_test_support.h"
#include "texlib/blit_dispatch.h"
#include "texlib/thread_pool.h"

namespace {

TEST(ThreadPool, RunsEveryTaskOnceAndNestedBatchesFinish) {
  for (unsigned threads : {1u, 2u, 7u}) {
    ThreadPool pool(threads);
    std::vector<std::atomic<int>> runs(200);
    // Each outer task runs a batch of its own on the same pool: the waiting callers
    // take tasks themselves, so even a pool of 2 finishes.
    pool.Run(20, [&](size_t outer) {
      pool.Run(10, [&](size_t inner) { runs[outer * 10 + inner].fetch_add(1); });
    });
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " " << i;
  }
  ThreadPool defaulted(0);
  EXPECT_GE(defaulted.threads(), 1u);
}

#if defined(__linux__)
// "One per core" counts the cores the process may run on, not those of the machine.
TEST(ThreadPool, ADefaultPoolHasAThreadPerUsableCore) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (int keep : {1, 2}) {
    if (CPU_COUNT(&all) < keep) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < keep; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++kept;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const unsigned threads = ThreadPool(0).threads();
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(threads, static_cast<unsigned>(keep));
  }
}
#endif

// A surface description of `bytes`, rows `pitch` apart.
SurfaceDesc Describe(std::vector<uint8_t>& bytes, int32_t format, uint32_t pitch, uint32_t width,
                     uint32_t height) {
  SurfaceDesc d{};
  d.bits = bytes.data();
  d.format = format;
  d.rowPitch = pitch;
  d.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
  d.rectBox = d.surfaceBox;
  return d;
}

struct Surface {
  int32_t format;
  uint32_t width, height, pitch;
  std::vector<uint8_t> bytes;
  Surface(int32_t f, uint32_t w, uint32_t h) : format(f), width(w), height(h) {
    const bool dxt = f >= 16 && f <= 20;
    const uint32_t bpp = f == 1 ? 3 : (f == 2 || f == 3) ? 4 : 2;
    pitch = dxt ? (w + 3) / 4 * (f == 16 ? 8 : 16) : w * bpp;
    bytes.assign(static_cast<size_t>(pitch) * (dxt ? (h + 3) / 4 : h), 0);
  }
  SurfaceDesc Desc() { return Describe(bytes, format, pitch, width, height); }
};

// A picture with edges and gradients, so that bands of different content meet.
void Paint(Surface& s) {
  uint32_t state = 12345;
  for (size_t i = 0; i < s.bytes.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t x = i % s.pitch, y = i / s.pitch;
    s.bytes[i] = static_cast<uint8_t>(((x * 3 + y * 5) & 0x80) != 0 ? state >> 24 : x + y);
  }
}

struct BandCase {
  const char* name;
  int32_t sourceFormat;
  uint32_t sourceWidth, sourceHeight;
  int32_t destFormat;
  uint32_t destWidth, destHeight;
  uint32_t filter;
};

TEST(BandedJobs, WriteTheBytesOfOneThreadWhateverTheThreadCount) {
  const BandCase cases[] = {
      {"A8R8G8B8 to DXT1, dithered", 2, 301, 517, 16, 301, 517, FILTER_TRIANGLE | FILTER_DITHER},
      {"A8R8G8B8 to DXT5", 2, 256, 260, 20, 256, 260, FILTER_NONE},
      {"R8G8B8 to R5G6B5, dithered", 1, 333, 301, 4, 333, 301, FILTER_NONE | FILTER_DITHER},
      {"R8G8B8 to A8R8G8B8", 1, 333, 301, 2, 333, 301, FILTER_TRIANGLE},
      {"A8R8G8B8 halved, odd height", 2, 301, 517, 2, 150, 258, FILTER_BOX},
      {"DXT1 halved", 16, 600, 520, 16, 300, 260, FILTER_BOX},
      {"A8R8G8B8 to X1R5G5B5 halved, dithered", 2, 512, 400, 5, 256, 200,
       FILTER_BOX | FILTER_DITHER},
      {"UYVY to A8R8G8B8", 14, 300, 300, 2, 300, 300, FILTER_NONE},
  };
  for (const BandCase& c : cases) {
    Surface source(c.sourceFormat, c.sourceWidth, c.sourceHeight);
    Paint(source);
    std::vector<uint8_t> reference;
    for (unsigned threads : {1u, 2u, 3u, 16u}) {
      ThreadPool pool(threads);
      SetLibraryThreadPool(&pool);
      Surface dest(c.destFormat, c.destWidth, c.destHeight);
      SurfaceDesc d = dest.Desc();
      BlitJob job{};
      const int32_t outcome = RunBlitJob(job, d, source.Desc(), c.filter);
      SetLibraryThreadPool(nullptr);
      ASSERT_EQ(outcome, 0) << c.name << " on " << threads;
      EXPECT_EQ(job.source, nullptr);
      EXPECT_EQ(job.dest, nullptr);
      if (threads == 1) {
        reference = dest.bytes;
      } else {
        EXPECT_TRUE(dest.bytes == reference) << c.name << " on " << threads << " threads";
      }
    }
  }
}

TEST(BandedJobs, AFailingBandFailsTheJob) {
  // No codec for the destination format: every band fails, and so does the job.
  Surface source(2, 300, 300);
  std::vector<uint8_t> bytes(300 * 300 * 4);
  SurfaceDesc d = Describe(bytes, 24 /* D16 */, 600, 300, 300);
  ThreadPool pool(4);
  SetLibraryThreadPool(&pool);
  BlitJob job{};
  EXPECT_EQ(RunBlitJob(job, d, source.Desc(), FILTER_NONE), E_FAIL);
  SetLibraryThreadPool(nullptr);
}

}  // namespace
