// Throughput of the texture library's two hot paths on the five test images, each
// beside like-for-like peers in the same run: mip-chain generation with the box filter
// on a device texture (a plain integer 2x2 loop, and stb_image_resize's box
// halvings), and format conversion (a plain truncating loop, and memcpy of the same
// bytes as the limit). Every row checks its output: the library's against the plain
// form or its own float path, the peers against the library's within what they round
// differently. Rates are megapixels of source per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/wince.h"
#include "bench/bench_images.h"
#include "bench/bench_rows.h"
#include "codecs/pixel_codec.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_jobs.h"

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

  // Level `level` of texture `k`, rows packed, as A8R8G8B8 words.
  std::vector<uint32_t> Level(size_t k, uint32_t level) const {
    std::vector<uint32_t> out;
    IDirect3DMobileSurface* surface = nullptr;
    D3DMSURFACE_DESC desc{};
    D3DMLOCKED_RECT locked{};
    if (textures_[k]->GetSurfaceLevel(level, &surface) < 0) return out;
    if (surface->GetDesc(&desc) >= 0 && surface->LockRect(&locked, nullptr, 0) >= 0) {
      out.resize(size_t{desc.Width} * desc.Height);
      for (uint32_t y = 0; y < desc.Height; ++y) {
        std::memcpy(&out[size_t{y} * desc.Width],
                    static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch,
                    desc.Width * 4);
      }
      surface->UnlockRect();
    }
    surface->Release();
    return out;
  }

 private:
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;
  std::vector<IDirect3DMobileTexture*> textures_;
  bool ready_ = false;
};

// ---- Mip chains ----

// One level of the plain form: every byte channel (c00 + c01 + c10 + c11 + 2) >> 2; an
// odd size above 1 drops its last column or row, a size of 1 stays 1.
void PlainHalve(const uint8_t* above, uint32_t w, uint32_t h, uint8_t* out) {
  const uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  for (uint32_t y = 0; y < nh; ++y) {
    const uint8_t* r0 = above + size_t{2 * y} * w * 4;
    const uint8_t* r1 = h > 1 ? r0 + size_t{w} * 4 : r0;
    for (uint32_t x = 0; x < nw; ++x) {
      const uint32_t x0 = 8 * x, x1 = w > 1 ? 8 * x + 4 : 8 * x;
      for (uint32_t c = 0; c < 4; ++c) {
        out[(size_t{y} * nw + x) * 4 + c] =
            static_cast<uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2u) >> 2);
      }
    }
  }
}

// The levels below the top of each test image, made by PlainHalve.
struct PlainChain {
  std::vector<std::vector<std::vector<uint8_t>>> levels;  // [image][level - 1]
};

void RunPlainChain(PlainChain& chain) {
  chain.levels.resize(BenchImages().size());
  for (size_t k = 0; k < BenchImages().size(); ++k) {
    const BenchImage& im = BenchImages()[k];
    const uint8_t* above = reinterpret_cast<const uint8_t*>(im.a8r8g8b8.data());
    uint32_t w = im.width, h = im.height;
    for (size_t level = 0; w > 1 || h > 1; ++level) {
      const uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
      if (chain.levels[k].size() <= level) chain.levels[k].emplace_back();
      chain.levels[k][level].resize(size_t{nw} * nh * 4);
      PlainHalve(above, w, h, chain.levels[k][level].data());
      above = chain.levels[k][level].data();
      w = nw;
      h = nh;
    }
  }
}

const PlainChain& ReferenceChain() {
  static const PlainChain chain = [] {
    PlainChain c;
    RunPlainChain(c);
    return c;
  }();
  return chain;
}

// The largest difference of any byte channel between two chains' levels (255 when
// the sizes differ).
int MaxLevelDifference(const std::vector<uint8_t>& a, const uint8_t* b, size_t bytes) {
  if (a.size() != bytes) return 255;
  int worst = 0;
  for (size_t i = 0; i < bytes; ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

void BM_GenerateMipLevelsBox(benchmark::State& state) {
  DeclareRow(state,
             {"Box mip chain", "Mpix/s", "ratio>=2", "BM_PlainBoxMipChain|BM_StbBoxMipChain", ""});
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
  // Every level equals the plain loop's, byte for byte.
  bool same = true;
  for (size_t k = 0; k < textures.textures().size() && same; ++k) {
    const auto& levels = ReferenceChain().levels[k];
    for (uint32_t level = 1; level <= levels.size() && same; ++level) {
      const std::vector<uint32_t> got = textures.Level(k, level);
      same = MaxLevelDifference(levels[level - 1], reinterpret_cast<const uint8_t*>(got.data()),
                                got.size() * 4) == 0;
    }
  }
  CheckOutput(state, same, "a level differs from the plain 2x2 loop's");
}
BENCHMARK(BM_GenerateMipLevelsBox)->Unit(benchmark::kMillisecond);

// The plain form: the integer 2x2 loop above, level by level.
void BM_PlainBoxMipChain(benchmark::State& state) {
  DeclarePeer(state, "plain integer 2x2 loop");
  PlainChain chain;
  for (auto _ : state) {
    RunPlainChain(chain);
    benchmark::ClobberMemory();
  }
  SetSourceRate(state);
  CheckOutput(state, chain.levels == ReferenceChain().levels, "the plain loop is not repeatable");
}
BENCHMARK(BM_PlainBoxMipChain)->Unit(benchmark::kMillisecond);

#if GRAVELUX_HAVE_STB
// stb_image_resize: each level a box reduction of the one above, down to 1 x 1, on the
// same bytes (four channels alike). It rounds in floating point, so its levels may
// stray from the plain loop's by a unit per level; the check allows one per level.
void BM_StbBoxMipChain(benchmark::State& state) {
  DeclarePeer(state, "stb_image_resize box");
  std::vector<std::vector<std::vector<uint8_t>>> levels(BenchImages().size());
  for (auto _ : state) {
    for (size_t k = 0; k < BenchImages().size(); ++k) {
      const BenchImage& im = BenchImages()[k];
      const uint8_t* above = reinterpret_cast<const uint8_t*>(im.a8r8g8b8.data());
      int w = static_cast<int>(im.width), h = static_cast<int>(im.height);
      for (size_t level = 0; w > 1 || h > 1; ++level) {
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        if (levels[k].size() <= level) levels[k].emplace_back();
        levels[k][level].resize(static_cast<size_t>(nw) * nh * 4);
        if (!stbir_resize_uint8_generic(above, w, h, w * 4, levels[k][level].data(), nw, nh, nw * 4,
                                        4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr)) {
          state.SkipWithError("stb resize failed");
          return;
        }
        above = levels[k][level].data();
        w = nw;
        h = nh;
      }
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
  // Odd sizes are where the two differ by design (stb spreads 3 columns over 1, the
  // library drops the last): only the even levels are compared.
  bool close = true;
  for (size_t k = 0; k < levels.size() && close; ++k) {
    const BenchImage& im = BenchImages()[k];
    uint32_t w = im.width, h = im.height;
    for (size_t level = 0; level < levels[k].size() && close && w % 2 == 0 && h % 2 == 0; ++level) {
      const auto& plain = ReferenceChain().levels[k][level];
      close = MaxLevelDifference(plain, levels[k][level].data(), levels[k][level].size()) <=
              static_cast<int>(level) + 1;
      w /= 2;
      h /= 2;
    }
  }
  CheckOutput(state, close, "stb's levels stray from the plain loop's by more than a unit a level");
}
BENCHMARK(BM_StbBoxMipChain)->Unit(benchmark::kMillisecond);
#endif

// ---- Format conversion ----

constexpr int32_t kR5G6B5 = 4;

SurfaceDesc Rgb(const BenchImage& im) {
  return DescribeSurface(const_cast<uint8_t*>(im.r8g8b8.data()), D3DMFMT_R8G8B8, im.width * 3,
                         im.width, im.height);
}

// The library's float path for the same job: each row read into colours by the source
// codec and written by the destination codec, no dispatcher and no fast path.
std::vector<uint8_t> FloatPathR5G6B5(const BenchImage& im, bool dither) {
  std::vector<uint8_t> out(im.pixels() * 2);
  SurfaceDesc src = Rgb(im);
  SurfaceDesc dst = DescribeSurface(out.data(), kR5G6B5, im.width * 2, im.width, im.height);
  dst.dither = dither ? 1 : 0;
  PixelCodec* reader = CreatePixelCodec(src);
  PixelCodec* writer = CreatePixelCodec(dst);
  std::vector<Color4> row(im.width);
  for (uint32_t y = 0; reader && writer && y < im.height; ++y) {
    reader->ReadRow(y, 0, row.data());
    writer->WriteRow(y, 0, row.data());
  }
  delete reader;
  delete writer;
  return out;
}

void Convert(benchmark::State& state, bool dither) {
  std::vector<std::vector<uint8_t>> out;
  for (const BenchImage& im : BenchImages()) out.emplace_back(im.pixels() * 2);
  for (auto _ : state) {
    for (size_t k = 0; k < out.size(); ++k) {
      const BenchImage& im = BenchImages()[k];
      SurfaceDesc dst = DescribeSurface(out[k].data(), kR5G6B5, im.width * 2, im.width, im.height);
      BlitJob job{};
      if (RunBlitJob(job, dst, Rgb(im), FILTER_NONE | (dither ? FILTER_DITHER : 0)) < 0) {
        state.SkipWithError("RunBlitJob failed");
        return;
      }
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
  bool same = true;
  for (size_t k = 0; k < out.size() && same; ++k) {
    same = out[k] == FloatPathR5G6B5(BenchImages()[k], dither);
  }
  CheckOutput(state, same, "the conversion differs from the float path");
}

void BM_ConvertR8G8B8ToR5G6B5(benchmark::State& state) {
  DeclareRow(state, {"Format conversion R8G8B8 to R5G6B5", "Mpix/s", "Mpix/s>=2000,ratio>=2",
                     "BM_PlainTruncatingR8G8B8ToR5G6B5|BM_MemcpyR8G8B8", ""});
  Convert(state, false);
}
BENCHMARK(BM_ConvertR8G8B8ToR5G6B5)->Unit(benchmark::kMillisecond);

void BM_ConvertR8G8B8ToR5G6B5Dithered(benchmark::State& state) {
  DeclareRow(state, {"Format conversion R8G8B8 to R5G6B5, dithered", "Mpix/s", "ratio>=1",
                     "BM_PlainTruncatingR8G8B8ToR5G6B5|BM_MemcpyR8G8B8", ""});
  Convert(state, true);
}
BENCHMARK(BM_ConvertR8G8B8ToR5G6B5Dithered)->Unit(benchmark::kMillisecond);

// The plain form: each channel's top bits, truncated. It differs from the library's
// rounded conversion by at most one unit per channel either way (the top bits of 248
// are 31, the rounded 248 x 31 / 255 is 30), which the check holds it to.
void BM_PlainTruncatingR8G8B8ToR5G6B5(benchmark::State& state) {
  DeclarePeer(state, "plain truncating loop");
  std::vector<std::vector<uint16_t>> out;
  for (const BenchImage& im : BenchImages()) out.emplace_back(im.pixels());
  for (auto _ : state) {
    for (size_t k = 0; k < out.size(); ++k) {
      const uint8_t* s = BenchImages()[k].r8g8b8.data();
      uint16_t* d = out[k].data();
      const size_t n = out[k].size();
      for (size_t i = 0; i < n; ++i, s += 3) {
        d[i] = static_cast<uint16_t>(((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
      }
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
  bool close = true;
  for (size_t k = 0; k < out.size() && close; ++k) {
    const std::vector<uint8_t> exact = FloatPathR5G6B5(BenchImages()[k], false);
    for (size_t i = 0; i < out[k].size() && close; ++i) {
      const uint32_t a = out[k][i], b = exact[2 * i] | (exact[2 * i + 1] << 8);
      for (const auto& [shift, mask] :
           {std::pair{11u, 31u}, std::pair{5u, 63u}, std::pair{0u, 31u}}) {
        const uint32_t truncated = (a >> shift) & mask, rounded = (b >> shift) & mask;
        close = close && rounded + 1 >= truncated && rounded <= truncated + 1;
      }
    }
  }
  CheckOutput(state, close, "the truncating loop strays more than a unit from the library");
}
BENCHMARK(BM_PlainTruncatingR8G8B8ToR5G6B5)->Unit(benchmark::kMillisecond);

// The limit: copying the source bytes unchanged.
void BM_MemcpyR8G8B8(benchmark::State& state) {
  DeclarePeer(state, "memcpy of the source (the limit)");
  std::vector<std::vector<uint8_t>> out;
  for (const BenchImage& im : BenchImages()) out.emplace_back(im.r8g8b8.size());
  for (auto _ : state) {
    for (size_t k = 0; k < out.size(); ++k) {
      std::memcpy(out[k].data(), BenchImages()[k].r8g8b8.data(), out[k].size());
      benchmark::ClobberMemory();
    }
  }
  SetSourceRate(state);
  bool same = true;
  for (size_t k = 0; k < out.size(); ++k) same = same && out[k] == BenchImages()[k].r8g8b8;
  CheckOutput(state, same, "memcpy changed the bytes");
}
BENCHMARK(BM_MemcpyR8G8B8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
