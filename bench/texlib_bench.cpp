// Throughput of the texture library's two hot paths: mip-chain generation with the box
// filter on a device texture, and dithered format conversion of a photograph-sized image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/wince.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_drivers.h"

namespace {

// Deterministic, busy content: every channel varies from pixel to pixel.
uint32_t Texel(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
  h ^= h >> 15;
  return h * 0x2C1B3C6Du;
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

void BM_GenerateMipLevelsBox1024(benchmark::State& state) {
  IDirect3DMobile* d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);
  D3DMPRESENT_PARAMETERS params{};
  params.Windowed = TRUE;
  params.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  IDirect3DMobileDevice* device = nullptr;
  IDirect3DMobileTexture* texture = nullptr;
  if (d3d == nullptr ||
      d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, BenchWindow(), 0, &params, &device) < 0 ||
      device->CreateTexture(1024, 1024, 0, D3DMUSAGE_LOCKABLE, D3DMFMT_A8R8G8B8, D3DMPOOL_SYSTEMMEM,
                            &texture) < 0) {
    state.SkipWithError("no software device");
  } else {
    IDirect3DMobileSurface* top = nullptr;
    D3DMLOCKED_RECT locked{};
    if (texture->GetSurfaceLevel(0, &top) >= 0 && top->LockRect(&locked, nullptr, 0) >= 0) {
      for (uint32_t y = 0; y < 1024; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<size_t>(y) * locked.Pitch);
        for (uint32_t x = 0; x < 1024; ++x) row[x] = Texel(x, y);
      }
      top->UnlockRect();
    }
    if (top != nullptr) top->Release();
    for (auto _ : state) {
      if (GenerateMipLevels(texture, nullptr, 0, FILTER_BOX) < 0) state.SkipWithError("failed");
    }
    // Pixels written per chain: 1024 x 1024 / 3, the lower levels together.
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (1024.0 * 1024.0 / 3.0) / 1e6,
                           benchmark::Counter::kIsRate);
  }
  if (texture != nullptr) texture->Release();
  if (device != nullptr) device->Release();
  if (d3d != nullptr) d3d->Release();
}
BENCHMARK(BM_GenerateMipLevelsBox1024)->Unit(benchmark::kMillisecond);

void BM_ConvertR8G8B8ToR5G6B5Dithered(benchmark::State& state) {
  const uint32_t width = 768, height = 512;
  std::vector<uint8_t> src(static_cast<size_t>(width) * height * 3);
  std::vector<uint8_t> dst(static_cast<size_t>(width) * height * 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = Texel(x, y);
      uint8_t* p = &src[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
    }
  }
  const SurfaceBox box{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
  SurfaceDesc srcDesc{src.data(), D3DMFMT_R8G8B8, width * 3, 0, box, box, 0, 0, nullptr};
  SurfaceDesc dstDesc{dst.data(), D3DMFMT_R5G6B5, width * 2, 0, box, box, 0, 0, nullptr};
  for (auto _ : state) {
    BlitJob job{};
    if (RunBlitJob(job, dstDesc, srcDesc, FILTER_NONE | FILTER_DITHER) < 0) {
      state.SkipWithError("failed");
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertR8G8B8ToR5G6B5Dithered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
