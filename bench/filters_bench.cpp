// Resampling speed in megapixels of source per second: the five 768 x 512 A8R8G8B8
// test images resized down to 500 x 333 and up to 1024 x 683, whole jobs through the
// dispatcher (codecs included), with the triangle and the linear filter, beside
// stb_image_resize's triangle filter. The two resamplers weigh the edges differently,
// so the check compares the whole output with stb's on average, within a stated
// tolerance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/bench_rows.h"
#include "codecs/pixel_codec.h"
#include "texlib/blit_dispatch.h"
#include "texlib/converters.h"
#include "texlib/surface_desc.h"

#if GRAVELUX_HAVE_STB
// Built into this program with its sanity assertion off: the packaged library asserts
// on the coefficient sums of some reduction ratios, 768 -> 500 among them.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_ASSERT(x) ((void)0)
#include <stb/stb_image_resize.h>
#endif

namespace {

constexpr int32_t kA8R8G8B8 = 2;

SurfaceDesc Describe(uint8_t* bits, uint32_t width, uint32_t height) {
  return DescribeSurface(bits, kA8R8G8B8, width * 4, width, height);
}

// Source pixels per second over all the images.
void SetSourceRate(benchmark::State& state) {
  state.counters["Mpix/s"] = benchmark::Counter(
      BenchPixels() * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

#if GRAVELUX_HAVE_STB
#define GRAVELUX_HAVE_STB_RESIZE 1
std::vector<uint8_t> StbResize(const BenchImage& im, int width, int height);
#endif

// The mean absolute difference per byte channel between two images of the same size.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

// Where the library's resampled image may lie from stb's triangle filter on average:
// the triangle filters weigh the edges differently (a unit or two); bilinear sampling
// takes two taps per axis where the triangle spreads over the whole footprint and
// places its taps differently, so it can only be held to catching gross faults (a
// wrong channel order, a shifted or blank image).
constexpr double kTriangleTolerance = 3.0, kLinearTolerance = 40.0;

void Resize(benchmark::State& state, uint32_t filter, double tolerance) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t height = static_cast<uint32_t>(state.range(1));
  std::vector<std::vector<uint8_t>> dests;
  for (size_t k = 0; k < BenchImages().size(); ++k) dests.emplace_back(size_t{width} * height * 4);
  for (auto _ : state) {
    for (size_t k = 0; k < dests.size(); ++k) {
      const BenchImage& im = BenchImages()[k];
      SurfaceDesc destDesc = Describe(dests[k].data(), width, height);
      const SurfaceDesc sourceDesc =
          Describe(reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(im.a8r8g8b8.data())), im.width,
                   im.height);
      BlitJob job{};
      if (RunBlitJob(job, destDesc, sourceDesc, filter) < 0) {
        state.SkipWithError("resize failed");
        return;
      }
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
#if defined(GRAVELUX_HAVE_STB_RESIZE)
  // stb's channels are R, G, B, A bytes; the library's A8R8G8B8 words are B, G, R, A
  // in memory. The mean over all four channels is the same either way round.
  double worst = 0;
  for (size_t k = 0; k < dests.size(); ++k) {
    worst = std::max(worst, MeanDifference(dests[k], StbResize(BenchImages()[k], width, height)));
  }
  state.counters["mean_diff"] = worst;
  CheckOutput(state, worst <= tolerance,
              "the resized image strays from stb's by " + std::to_string(worst) + " on average");
#else
  (void)tolerance;
  CheckOutput(state, true, "");
#endif
}

void BM_Triangle(benchmark::State& state) {
  if (state.range(0) == 500) {
    DeclareRow(state, {"Triangle resize 768x512 to 500x333", "Mpix/s", "ratio>=1",
                       "BM_StbTriangle/500/333", "mean_diff"});
  }
  Resize(state, FILTER_TRIANGLE, kTriangleTolerance);
}
void BM_Linear(benchmark::State& state) {
  if (state.range(0) == 500) {
    DeclareRow(state, {"Linear resize 768x512 to 500x333", "Mpix/s", "", "BM_StbTriangle/500/333",
                       "mean_diff"});
  }
  Resize(state, FILTER_LINEAR, kLinearTolerance);
}

BENCHMARK(BM_Triangle)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linear)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);

// The filters alone: both sides are rows of float colours in memory, so reading and
// writing cost a copy and the figure is the resampling itself.
class FloatRows final : public PixelCodec {
 public:
  FloatRows(const SurfaceDesc& desc, std::vector<Color4>& pixels)
      : PixelCodec(desc, 0), pixels_(pixels) {}
  void ReadRow(uint32_t y, uint32_t, Color4* out) override {
    std::memcpy(out, &pixels_[size_t{y} * width], sizeof(Color4) * width);
  }
  void WriteRow(uint32_t y, uint32_t, const Color4* in) override {
    std::memcpy(&pixels_[size_t{y} * width], in, sizeof(Color4) * width);
  }

 private:
  std::vector<Color4>& pixels_;
};

void FilterOnly(benchmark::State& state, int32_t (*filter)(BlitJob&), uint32_t word) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t height = static_cast<uint32_t>(state.range(1));
  std::vector<std::vector<Color4>> sources;
  for (const BenchImage& im : BenchImages()) {
    std::vector<Color4> colors(im.pixels());
    for (size_t i = 0; i < colors.size(); ++i) {
      const uint32_t v = im.a8r8g8b8[i];
      colors[i] = Color4{((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f,
                         (v >> 24) / 255.0f};
    }
    sources.push_back(std::move(colors));
  }
  std::vector<Color4> dest(size_t{width} * height);
  FloatRows destRows(Describe(nullptr, width, height), dest);
  for (auto _ : state) {
    for (size_t k = 0; k < sources.size(); ++k) {
      const BenchImage& im = BenchImages()[k];
      FloatRows sourceRows(Describe(nullptr, im.width, im.height), sources[k]);
      BlitJob job{&sourceRows, &destRows, word};
      if (filter(job) < 0) {
        state.SkipWithError("filter failed");
        return;
      }
      benchmark::DoNotOptimize(dest.data());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
}

void BM_TriangleFilterOnly(benchmark::State& state) {
  FilterOnly(state, FilterTriangle2D, FILTER_TRIANGLE);
}
void BM_LinearFilterOnly(benchmark::State& state) {
  FilterOnly(state, FilterLinear2D, FILTER_LINEAR);
}

BENCHMARK(BM_TriangleFilterOnly)
    ->Args({500, 333})
    ->Args({1024, 683})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearFilterOnly)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);

#if defined(GRAVELUX_HAVE_STB_RESIZE)
// The peer: stb_image_resize's triangle filter on the same bytes, clamping at the
// edges (its wrap mode asserts on reductions), alpha treated as an ordinary channel.
std::vector<uint8_t> StbResize(const BenchImage& im, int width, int height) {
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4);
  const auto* source = reinterpret_cast<const uint8_t*>(im.a8r8g8b8.data());
  const int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
  stbir_resize_uint8_generic(source, w, h, w * 4, dest.data(), width, height, width * 4, 4,
                             STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  return dest;
}

void BM_StbTriangle(benchmark::State& state) {
  DeclarePeer(state, "stb_image_resize triangle");
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4);
  for (auto _ : state) {
    for (const BenchImage& im : BenchImages()) {
      const auto* source = reinterpret_cast<const uint8_t*>(im.a8r8g8b8.data());
      const int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
      if (!stbir_resize_uint8_generic(source, w, h, w * 4, dest.data(), width, height, width * 4, 4,
                                      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                      STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr)) {
        state.SkipWithError("stb resize failed");
        return;
      }
      benchmark::DoNotOptimize(dest.data());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
  CheckOutput(state, dest == StbResize(BenchImages().back(), width, height),
              "stb's output is not repeatable");
}
BENCHMARK(BM_StbTriangle)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
