// Resampling speed in megapixels of output per second: 768 x 512 A8R8G8B8 resized
// down to 500 x 333 and up to 1024 x 683, whole jobs through the dispatcher (codecs
// included), with the triangle and the linear filter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/pixel_codec.h"
#include "texlib/blit_dispatch.h"
#include "texlib/converters.h"
#include "texlib/surface_desc.h"

#if defined(GRAVELUX_HAVE_STB_RESIZE)
// Built into this program with its sanity assertion off: the packaged library asserts
// on the coefficient sums of some reduction ratios, 768 -> 500 among them.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_ASSERT(x) ((void)0)
#include <stb_image_resize.h>
#endif

namespace {

constexpr uint32_t kSourceWidth = 768;
constexpr uint32_t kSourceHeight = 512;

// A deterministic photo-like image: gradients, a sine field and hard-edged blocks.
const std::vector<uint8_t>& SourceImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes(size_t{kSourceWidth} * kSourceHeight * 4);
    for (uint32_t y = 0; y < kSourceHeight; ++y) {
      for (uint32_t x = 0; x < kSourceWidth; ++x) {
        uint8_t* p = &bytes[(size_t{y} * kSourceWidth + x) * 4];
        p[0] = static_cast<uint8_t>((x * 255) / kSourceWidth);
        p[1] = static_cast<uint8_t>(128 + 120 * std::sin(x * 0.07) * std::cos(y * 0.05));
        p[2] = static_cast<uint8_t>(((x / 24) ^ (y / 24)) & 1 ? 220 : 35);
        p[3] = 255;
      }
    }
    return bytes;
  }();
  return image;
}

SurfaceDesc Describe(uint8_t* bits, uint32_t width, uint32_t height) {
  SurfaceDesc desc{};
  desc.bits = bits;
  desc.format = 2;  // A8R8G8B8
  desc.rowPitch = width * 4;
  desc.surfaceBox =
      SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
  desc.rectBox = desc.surfaceBox;
  return desc;
}

void SetOutputRate(benchmark::State& state, uint32_t width, uint32_t height) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(width) * height * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

void Resize(benchmark::State& state, uint32_t filter) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t height = static_cast<uint32_t>(state.range(1));
  std::vector<uint8_t> source = SourceImage();
  std::vector<uint8_t> dest(size_t{width} * height * 4);
  const SurfaceDesc sourceDesc = Describe(source.data(), kSourceWidth, kSourceHeight);
  SurfaceDesc destDesc = Describe(dest.data(), width, height);
  for (auto _ : state) {
    BlitJob job{};
    if (RunBlitJob(job, destDesc, sourceDesc, filter) < 0) {
      state.SkipWithError("resize failed");
      break;
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  SetOutputRate(state, width, height);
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
  const std::vector<uint8_t>& image = SourceImage();
  std::vector<Color4> source(size_t{kSourceWidth} * kSourceHeight);
  for (size_t i = 0; i < source.size(); ++i) {
    const uint8_t* p = &image[i * 4];
    source[i] = Color4{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
  }
  std::vector<Color4> dest(size_t{width} * height);
  FloatRows sourceRows(Describe(nullptr, kSourceWidth, kSourceHeight), source);
  FloatRows destRows(Describe(nullptr, width, height), dest);
  for (auto _ : state) {
    BlitJob job{&sourceRows, &destRows, word};
    if (filter(job) < 0) {
      state.SkipWithError("filter failed");
      break;
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  SetOutputRate(state, width, height);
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
  const std::vector<uint8_t>& source = SourceImage();
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4);
  for (auto _ : state) {
    if (!stbir_resize_uint8_generic(source.data(), kSourceWidth, kSourceHeight, kSourceWidth * 4,
                                    dest.data(), width, height, width * 4, 4,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                    STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr)) {
      state.SkipWithError("stb resize failed");
      break;
    }
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  SetOutputRate(state, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}
BENCHMARK(BM_StbTriangle)->Args({500, 333})->Args({1024, 683})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
