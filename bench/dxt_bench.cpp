// DXT1 and DXT5 encoding and decoding of the five 768 x 512 test images: the raw block
// functions, the dispatcher (A8R8G8B8 to DXT and back), and, when they are installed,
// stb_dxt and libsquish's range fit on the same pixels. The images are stacked into one
// 768 x 2560 surface: every block lies inside one image and is coded on its own, so the
// work and the error are those of the five images one after the other. Rates are in
// megapixels per second; the "rmse" counter is each encoder's error against the source
// over the R, G, B (and for DXT5 A) channels. The rows of the speed table check their
// output: the dispatcher's blocks against the one-block-per-call encoder's, decoded
// pixels against libsquish's within a unit, the peers' blocks for a sane error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/bench_rows.h"
#include "codecs/dxt_block.h"
#include "texlib/blit_dispatch.h"

#if GRAVELUX_HAVE_STB
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#endif
#if GRAVELUX_HAVE_SQUISH
#include <squish.h>
#endif
#if GRAVELUX_HAVE_OPENMP
#include <omp.h>
#endif

namespace {

#if GRAVELUX_HAVE_OPENMP
// libsquish parallelises its image loops with OpenMP; the comparison is one thread
// against one thread.
[[maybe_unused]] const bool kOneThread = (omp_set_num_threads(1), true);
#endif

constexpr int32_t kA8R8G8B8 = 2, kDxt1 = 16, kDxt5 = 20;

// DXT1 is given the opaque image, DXT5 the one with alpha from luminance.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;  // A8R8G8B8
  std::vector<uint8_t> rgba;   // the same pixels as R, G, B, A bytes for the peers
};

// The test images one below the other, opaque (alpha 255) or with alpha from luminance.
Image LoadImage(bool alphaFromLuminance) {
  Image im;
  for (const BenchImage& b : BenchImages()) {
    if (im.width != 0 && b.width != im.width) {
      std::fprintf(stderr, "dxt_bench: the test images differ in width\n");
      std::exit(2);
    }
    im.width = b.width;
    im.height += b.height;
    const std::vector<uint32_t>& argb = alphaFromLuminance ? b.a8r8g8b8 : b.opaque;
    const std::vector<uint8_t>& rgba = alphaFromLuminance ? b.rgba : b.opaqueRgba;
    im.argb.insert(im.argb.end(), argb.begin(), argb.end());
    im.rgba.insert(im.rgba.end(), rgba.begin(), rgba.end());
  }
  return im;
}

const Image& TheImage(int32_t format) {
  static const Image opaque = LoadImage(false);
  static const Image translucent = LoadImage(true);
  return format == kDxt1 ? opaque : translucent;
}

uint32_t BlockBytes(int32_t format) {
  return format == kDxt1 ? 8 : 16;
}

SurfaceDesc Describe(uint8_t* bits, int32_t format, uint32_t rowPitch, const Image& im) {
  SurfaceDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = rowPitch;
  d.surfaceBox =
      SurfaceBox{0, 0, static_cast<int32_t>(im.width), static_cast<int32_t>(im.height), 0, 1};
  d.rectBox = d.surfaceBox;
  return d;
}

void Gather(const Image& im, uint32_t bx, uint32_t by, BlockPixels& p) {
  for (uint32_t k = 0; k < 4; ++k) {
    std::memcpy(&p.pixels[4 * k], &im.argb[(4 * by + k) * im.width + 4 * bx], 16);
  }
}

void EncodeBlocks(const Image& im, int32_t format, uint8_t* out) {
  const uint32_t bw = im.width / 4, bh = im.height / 4, size = BlockBytes(format);
  BlockPixels p;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      Gather(im, bx, by, p);
      uint8_t* block = out + (by * bw + bx) * size;
      if (format == kDxt1) {
        EncodeDxt1Block(p, block);
      } else {
        EncodeDxt5Block(p, block);
      }
    }
  }
}

// Decoded blocks back into an A8R8G8B8 image.
std::vector<uint32_t> DecodeBlocks(const Image& im, int32_t format, const uint8_t* blocks) {
  std::vector<uint32_t> out(im.argb.size());
  const uint32_t bw = im.width / 4, bh = im.height / 4, size = BlockBytes(format);
  BlockPixels p;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const uint8_t* block = blocks + (by * bw + bx) * size;
      if (format == kDxt1) {
        DecodeDxt1Block(block, p);
      } else {
        DecodeDxt5Block(block, p);
      }
      for (uint32_t k = 0; k < 4; ++k) {
        std::memcpy(&out[(4 * by + k) * im.width + 4 * bx], &p.pixels[4 * k], 16);
      }
    }
  }
  return out;
}

// Error of a decoded A8R8G8B8 image against the source: colour channels, and alpha too
// when it is part of the format.
double Rmse(const Image& im, const std::vector<uint32_t>& decoded, bool withAlpha) {
  double sum = 0;
  const int channels = withAlpha ? 4 : 3;
  for (size_t i = 0; i < decoded.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      const double d =
          double((im.argb[i] >> (8 * c)) & 255) - double((decoded[i] >> (8 * c)) & 255);
      sum += d * d;
    }
  }
  return std::sqrt(sum / (double(channels) * decoded.size()));
}

void SetRate(benchmark::State& state, const Image& im) {
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(im.width) * im.height * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate);
}

size_t CompressedSize(const Image& im, int32_t format) {
  return static_cast<size_t>(im.width / 4) * (im.height / 4) * BlockBytes(format);
}

// The blocks the dispatcher makes of the image, A8R8G8B8 to DXT in one job.
std::vector<uint8_t> BlitBlocks(const Image& im, int32_t format) {
  std::vector<uint32_t> source = im.argb;
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  const SurfaceDesc src =
      Describe(reinterpret_cast<uint8_t*>(source.data()), kA8R8G8B8, im.width * 4, im);
  SurfaceDesc dst = Describe(blocks.data(), format, (im.width / 4) * BlockBytes(format), im);
  BlitJob job{};
  if (RunBlitJob(job, dst, src, FILTER_NONE) < 0) blocks.clear();
  return blocks;
}

// Our decode of the blocks through the dispatcher, as A8R8G8B8.
std::vector<uint32_t> DecodedBlit(const Image& im, int32_t format, std::vector<uint8_t> blocks) {
  std::vector<uint32_t> out(im.argb.size());
  const SurfaceDesc src = Describe(blocks.data(), format, (im.width / 4) * BlockBytes(format), im);
  SurfaceDesc dst = Describe(reinterpret_cast<uint8_t*>(out.data()), kA8R8G8B8, im.width * 4, im);
  BlitJob job{};
  if (RunBlitJob(job, dst, src, FILTER_NONE) < 0) out.clear();
  return out;
}

// Any working DXT encoder stays below this error on the test images; a peer's output
// above it means the peer was called wrongly.
constexpr double kSaneRmse = 32.0;

// The largest difference of any channel between our decoded A8R8G8B8 words and R, G,
// B, A bytes.
int MaxDifference(const std::vector<uint32_t>& argb, const std::vector<uint8_t>& rgba) {
  int worst = 0;
  for (size_t i = 0; i < argb.size(); ++i) {
    const int ours[4] = {int((argb[i] >> 16) & 255), int((argb[i] >> 8) & 255), int(argb[i] & 255),
                         int(argb[i] >> 24)};
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(ours[c] - int{rgba[4 * i + c]}));
  }
  return worst;
}

// ---- The block functions ----

// One block per call: the plain form of the dispatcher's batched encoding.
void BM_EncodeBlocks(benchmark::State& state, int32_t format) {
  DeclarePeer(state, "one block per call");
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  for (auto _ : state) {
    EncodeBlocks(im, format, blocks.data());
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  state.counters["rmse"] = Rmse(im, DecodeBlocks(im, format, blocks.data()), format == kDxt5);
  CheckOutput(state, blocks == BlitBlocks(im, format), "blocks differ from the dispatcher's");
}

// The run-of-blocks encoders, one block row of the image per call (what the codec does
// when it stores a block row).
void BM_EncodeBlockRows(benchmark::State& state, int32_t format) {
  const Image& im = TheImage(format);
  const uint32_t bw = im.width / 4, bh = im.height / 4, size = BlockBytes(format);
  std::vector<BlockPixels> gathered(static_cast<size_t>(bw) * bh);
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) Gather(im, bx, by, gathered[by * bw + bx]);
  }
  std::vector<BlockPixels> pixels(bw);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  for (auto _ : state) {
    for (uint32_t by = 0; by < bh; ++by) {
      // DXT1 may overwrite its pixels, so each row is staged afresh, as in the codec.
      std::memcpy(pixels.data(), &gathered[by * bw], bw * sizeof(BlockPixels));
      uint8_t* row = blocks.data() + static_cast<size_t>(by) * bw * size;
      if (format == kDxt1) {
        EncodeDxt1Blocks(pixels.data(), bw, row);
      } else {
        EncodeDxt5Blocks(pixels.data(), bw, row);
      }
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  state.counters["rmse"] = Rmse(im, DecodeBlocks(im, format, blocks.data()), format == kDxt5);
}

void BM_DecodeBlocks(benchmark::State& state, int32_t format) {
  DeclareRow(
      state,
      {format == kDxt1 ? "DXT1 block decode" : "DXT5 block decode", "Mpix/s", "ratio>=1",
       format == kDxt1 ? "BM_SquishDecompressBlocks/dxt1" : "BM_SquishDecompressBlocks/dxt5", ""});
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  EncodeBlocks(im, format, blocks.data());
  const uint32_t count = (im.width / 4) * (im.height / 4), size = BlockBytes(format);
  BlockPixels p;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      if (format == kDxt1) {
        DecodeDxt1Block(blocks.data() + i * size, p);
      } else {
        DecodeDxt5Block(blocks.data() + i * size, p);
      }
      benchmark::DoNotOptimize(p);
    }
  }
  SetRate(state, im);
  // The same block decoder the dispatcher's decode runs, checked there against libsquish.
  CheckOutput(state, DecodeBlocks(im, format, blocks.data()) == DecodedBlit(im, format, blocks),
              "block decode differs from the dispatcher's");
}

// ---- Through the dispatcher ----

void BM_EncodeBlit(benchmark::State& state, int32_t format) {
  DeclareRow(state, {format == kDxt1 ? "DXT1 encode" : "DXT5 encode", "Mpix/s", "ratio>=1",
                     format == kDxt1 ? "BM_StbDxtEncode/dxt1|BM_EncodeBlocks/dxt1"
                                     : "BM_StbDxtEncode/dxt5|BM_EncodeBlocks/dxt5",
                     "rmse"});
  const Image& im = TheImage(format);
  std::vector<uint32_t> source = im.argb;
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  const SurfaceDesc src =
      Describe(reinterpret_cast<uint8_t*>(source.data()), kA8R8G8B8, im.width * 4, im);
  SurfaceDesc dst = Describe(blocks.data(), format, (im.width / 4) * BlockBytes(format), im);
  for (auto _ : state) {
    BlitJob job{};
    if (RunBlitJob(job, dst, src, FILTER_NONE) < 0) state.SkipWithError("RunBlitJob failed");
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  state.counters["rmse"] = Rmse(im, DecodeBlocks(im, format, blocks.data()), format == kDxt5);
  std::vector<uint8_t> single(blocks.size());
  EncodeBlocks(im, format, single.data());
  CheckOutput(state, blocks == single, "blocks differ from the one-block-per-call encoder's");
}

#if GRAVELUX_HAVE_SQUISH
std::vector<uint8_t> SquishDecoded(const Image& im, int32_t format, const uint8_t* blocks);
#endif

void BM_DecodeBlit(benchmark::State& state, int32_t format) {
  DeclareRow(
      state,
      {format == kDxt1 ? "DXT1 decode" : "DXT5 decode", "Mpix/s", "ratio>=1",
       format == kDxt1 ? "BM_SquishDecompressImage/dxt1" : "BM_SquishDecompressImage/dxt5", ""});
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  EncodeBlocks(im, format, blocks.data());
  std::vector<uint32_t> out(im.argb.size());
  const SurfaceDesc src = Describe(blocks.data(), format, (im.width / 4) * BlockBytes(format), im);
  SurfaceDesc dst = Describe(reinterpret_cast<uint8_t*>(out.data()), kA8R8G8B8, im.width * 4, im);
  for (auto _ : state) {
    BlitJob job{};
    if (RunBlitJob(job, dst, src, FILTER_NONE) < 0) state.SkipWithError("RunBlitJob failed");
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
#if GRAVELUX_HAVE_SQUISH
  // The two decoders may round the interpolated colours differently, by a unit.
  CheckOutput(state, MaxDifference(out, SquishDecoded(im, format, blocks.data())) <= 1,
              "decoded pixels stray more than a unit from libsquish's");
#else
  CheckOutput(state, out == DecodeBlocks(im, format, blocks.data()),
              "decoded pixels differ from the block decoder's");
#endif
}

BENCHMARK_CAPTURE(BM_EncodeBlocks, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlocks, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlockRows, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlockRows, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlocks, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlocks, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlit, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeBlit, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlit, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeBlit, dxt5, kDxt5)->Unit(benchmark::kMillisecond);

// ---- Peers on the same pixels ----

// Decoded peer blocks go through our own block decoder, so every RMSE is measured alike.

#if GRAVELUX_HAVE_STB
void StbEncode(const Image& im, int32_t format, uint8_t* out) {
  const uint32_t bw = im.width / 4, bh = im.height / 4, size = BlockBytes(format);
  uint8_t rgba[64];
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      for (uint32_t k = 0; k < 4; ++k) {
        std::memcpy(rgba + 16 * k, &im.rgba[((4 * by + k) * im.width + 4 * bx) * 4], 16);
      }
      stb_compress_dxt_block(out + (by * bw + bx) * size, rgba, format == kDxt5 ? 1 : 0,
                             STB_DXT_NORMAL);
    }
  }
}

void BM_StbDxtEncode(benchmark::State& state, int32_t format) {
  DeclarePeer(state, "stb_dxt normal");
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  for (auto _ : state) {
    StbEncode(im, format, blocks.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  state.counters["rmse"] = Rmse(im, DecodeBlocks(im, format, blocks.data()), format == kDxt5);
  CheckOutput(state, state.counters["rmse"] < kSaneRmse, "stb_dxt's blocks decode badly");
}
BENCHMARK_CAPTURE(BM_StbDxtEncode, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbDxtEncode, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
#endif

#if GRAVELUX_HAVE_SQUISH
int SquishFlags(int32_t format) {
  return format == kDxt1 ? squish::kDxt1 : squish::kDxt5;
}

void BM_SquishRangeFitEncode(benchmark::State& state, int32_t format) {
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  for (auto _ : state) {
    squish::CompressImage(im.rgba.data(), static_cast<int>(im.width), static_cast<int>(im.height),
                          blocks.data(), SquishFlags(format) | squish::kColourRangeFit);
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  state.counters["rmse"] = Rmse(im, DecodeBlocks(im, format, blocks.data()), format == kDxt5);
}

std::vector<uint8_t> SquishDecoded(const Image& im, int32_t format, const uint8_t* blocks) {
  std::vector<uint8_t> out(im.rgba.size());
  squish::DecompressImage(out.data(), static_cast<int>(im.width), static_cast<int>(im.height),
                          blocks, SquishFlags(format));
  return out;
}

void BM_SquishDecompressImage(benchmark::State& state, int32_t format) {
  DeclarePeer(state, "libsquish DecompressImage");
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  EncodeBlocks(im, format, blocks.data());
  std::vector<uint8_t> out(im.rgba.size());
  for (auto _ : state) {
    squish::DecompressImage(out.data(), static_cast<int>(im.width), static_cast<int>(im.height),
                            blocks.data(), SquishFlags(format));
    benchmark::ClobberMemory();
  }
  SetRate(state, im);
  CheckOutput(state, MaxDifference(DecodeBlocks(im, format, blocks.data()), out) <= 1,
              "libsquish's pixels stray more than a unit from the library's");
}

void BM_SquishDecompressBlocks(benchmark::State& state, int32_t format) {
  DeclarePeer(state, "libsquish Decompress");
  const Image& im = TheImage(format);
  std::vector<uint8_t> blocks(CompressedSize(im, format));
  EncodeBlocks(im, format, blocks.data());
  const uint32_t count = (im.width / 4) * (im.height / 4), size = BlockBytes(format);
  uint8_t rgba[64];
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      squish::Decompress(rgba, blocks.data() + i * size, SquishFlags(format));
      benchmark::DoNotOptimize(rgba);
    }
  }
  SetRate(state, im);
  // Every block decoded by both, compared within a unit.
  const std::vector<uint32_t> ours = DecodeBlocks(im, format, blocks.data());
  const uint32_t bw = im.width / 4;
  int worst = 0;
  for (uint32_t i = 0; i < count; ++i) {
    squish::Decompress(rgba, blocks.data() + i * size, SquishFlags(format));
    std::vector<uint32_t> mine(16);
    std::vector<uint8_t> theirs(rgba, rgba + 64);
    for (uint32_t k = 0; k < 16; ++k) {
      mine[k] = ours[(4 * (i / bw) + k / 4) * im.width + 4 * (i % bw) + k % 4];
    }
    worst = std::max(worst, MaxDifference(mine, theirs));
  }
  CheckOutput(state, worst <= 1, "libsquish's pixels stray more than a unit from the library's");
}
BENCHMARK_CAPTURE(BM_SquishRangeFitEncode, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishRangeFitEncode, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishDecompressImage, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishDecompressImage, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishDecompressBlocks, dxt1, kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishDecompressBlocks, dxt5, kDxt5)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
