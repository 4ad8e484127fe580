// Resampling speed in megapixels of source per second: the five 768 x 512 A8R8G8B8
// test images resized down to 500 x 333 and up to 1024 x 683, whole jobs through the
// dispatcher (codecs included), with the triangle and the linear filter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_images.h"
#include "codecs/pixel_codec.h"
#include "texlib/blit_dispatch.h"
#include "texlib/converters.h"
#include "texlib/surface_desc.h"

#if GRAVELUX_HAVE_STB
#define GRAVELUX_HAVE_STB_RESIZE 1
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

void Resize(benchmark::State& state, uint32_t filter) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t height = static_cast<uint32_t>(state.range(1));
  std::vector<uint8_t> dest(size_t{width} * height * 4);
  SurfaceDesc destDesc = Describe(dest.data(), width, height);
  for (auto _ : state) {
    for (const BenchImage& im : BenchImages()) {
      const SurfaceDesc sourceDesc =
          Describe(reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(im.a8r8g8b8.data())), im.width,
                   im.height);
      BlitJob job{};
      if (RunBlitJob(job, destDesc, sourceDesc, filter) < 0) {
        state.SkipWithError("resize failed");
        return;
      }
      benchmark::DoNotOptimize(dest.data());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
}

void BM_Triangle(benchmark::State& state) {
  Resize(state, FILTER_TRIANGLE);
}
void BM_Linear(benchmark::State& state) {
  Resize(state, FILTER_LINEAR);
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
void BM_StbTriangle(benchmark::State& state) {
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
}
BENCHMARK(BM_StbTriangle)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
