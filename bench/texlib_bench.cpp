// Throughput of the texture library's two hot paths on the five test images:
// mip-chain generation with the box filter on a device texture, and dithered format
// conversion, each beside what a program would otherwise do (stb_image_resize box
// halvings, a memcpy of the same bytes). Rates are megapixels of source per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/wince.h"
#include "bench/bench_images.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_drivers.h"

#if GRAVELUX_HAVE_STB
// Built into this program with its sanity assertion off: the packaged library asserts
// on the coefficient sums of some reduction ratios.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_ASSERT(x) ((void)0)
#include <stb/stb_image_resize.h>
#endif

namespace {

void SetSourceRate(benchmark::State& state) {
  state.counters["Mpix/s"] = benchmark::Counter(
      BenchPixels() * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The software device draws into a shell window, so the benchmark makes a headless one.
HWND BenchWindow() {
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"texlibBench";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"texlibBench", L"bench", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  }();
  return window;
}

// A full-chain A8R8G8B8 texture per test image, top level filled; the device takes
// textures of any size so the images keep theirs.
class MipTextures {
 public:
  MipTextures() {
    D3dmProfile profile = D3dmDefaultProfile();
    profile.caps.TextureCaps &= ~static_cast<DWORD>(D3DMPTEXTURECAPS_POW2);
    d3d_ = D3dmCreateWithProfile(profile);
    D3DMPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    if (d3d_ == nullptr ||
        d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, BenchWindow(), 0, &params, &device_) < 0) {
      return;
    }
    for (const BenchImage& im : BenchImages()) {
      IDirect3DMobileTexture* texture = nullptr;
      if (device_->CreateTexture(im.width, im.height, 0, D3DMUSAGE_LOCKABLE, D3DMFMT_A8R8G8B8,
                                 D3DMPOOL_SYSTEMMEM, &texture) < 0) {
        return;
      }
      textures_.push_back(texture);
      IDirect3DMobileSurface* top = nullptr;
      D3DMLOCKED_RECT locked{};
      if (texture->GetSurfaceLevel(0, &top) < 0) return;
      if (top->LockRect(&locked, nullptr, 0) >= 0) {
        for (uint32_t y = 0; y < im.height; ++y) {
          std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                      &im.a8r8g8b8[static_cast<size_t>(y) * im.width], im.width * 4);
        }
        top->UnlockRect();
      }
      top->Release();
    }
    ready_ = true;
  }
  ~MipTextures() {
    for (IDirect3DMobileTexture* texture : textures_) texture->Release();
    if (device_ != nullptr) device_->Release();
    if (d3d_ != nullptr) d3d_->Release();
  }
  bool ready() const { return ready_; }
  const std::vector<IDirect3DMobileTexture*>& textures() const { return textures_; }

 private:
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;
  std::vector<IDirect3DMobileTexture*> textures_;
  bool ready_ = false;
};

void BM_GenerateMipLevelsBox(benchmark::State& state) {
  MipTextures textures;
  if (!textures.ready()) {
    state.SkipWithError("no software device");
    return;
  }
  for (auto _ : state) {
    for (IDirect3DMobileTexture* texture : textures.textures()) {
      if (GenerateMipLevels(texture, nullptr, 0, FILTER_BOX) < 0) {
        state.SkipWithError("GenerateMipLevels failed");
        return;
      }
    }
  }
  SetSourceRate(state);
}
BENCHMARK(BM_GenerateMipLevelsBox)->Unit(benchmark::kMillisecond);

#if GRAVELUX_HAVE_STB
// The peer: each level a box reduction of the one above, down to 1 x 1, on the same
// bytes (four channels alike).
void BM_StbBoxMipChain(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> levels;
  for (auto _ : state) {
    for (const BenchImage& im : BenchImages()) {
      const uint8_t* above = reinterpret_cast<const uint8_t*>(im.a8r8g8b8.data());
      int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
      size_t level = 0;
      while (w > 1 || h > 1) {
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        if (levels.size() <= level) levels.emplace_back();
        levels[level].resize(static_cast<size_t>(nw) * nh * 4);
        if (!stbir_resize_uint8_generic(above, w, h, w * 4, levels[level].data(), nw, nh, nw * 4, 4,
                                        STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr)) {
          state.SkipWithError("stb resize failed");
          return;
        }
        above = levels[level].data();
        w = nw;
        h = nh;
        ++level;
      }
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
}
BENCHMARK(BM_StbBoxMipChain)->Unit(benchmark::kMillisecond);
#endif

void BM_ConvertR8G8B8ToR5G6B5Dithered(benchmark::State& state) {
  std::vector<uint8_t> dst(BenchImages()[0].pixels() * 2);
  for (auto _ : state) {
    for (const BenchImage& im : BenchImages()) {
      dst.resize(im.pixels() * 2);
      const SurfaceDesc srcDesc =
          DescribeSurface(const_cast<uint8_t*>(im.r8g8b8.data()), D3DMFMT_R8G8B8, im.width * 3,
                          im.width, im.height);
      SurfaceDesc dstDesc =
          DescribeSurface(dst.data(), D3DMFMT_R5G6B5, im.width * 2, im.width, im.height);
      BlitJob job{};
      if (RunBlitJob(job, dstDesc, srcDesc, FILTER_NONE | FILTER_DITHER) < 0) {
        state.SkipWithError("RunBlitJob failed");
        return;
      }
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
}
BENCHMARK(BM_ConvertR8G8B8ToR5G6B5Dithered)->Unit(benchmark::kMillisecond);

// What the conversion is set beside: copying the source bytes unchanged.
void BM_MemcpyR8G8B8(benchmark::State& state) {
  std::vector<uint8_t> dst(BenchImages()[0].r8g8b8.size());
  for (auto _ : state) {
    for (const BenchImage& im : BenchImages()) {
      dst.resize(im.r8g8b8.size());
      std::memcpy(dst.data(), im.r8g8b8.data(), im.r8g8b8.size());
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
}
BENCHMARK(BM_MemcpyR8G8B8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
