// Quality and speed of every DXT block encoder on two sets of pictures: the five
// 768 x 512 test pictures of bench/data, and five photographs of Debian's
// mate-backgrounds package (Garden, GreenMeadow, LadyBird, Storm and Wood from
// /usr/share/backgrounds/mate/nature, the middle 768 x 512 of each). The library's
// three levels (device, fast, high) run beside stb_dxt (normal and HIGHQUAL) and
// libsquish (range, cluster and iterative cluster fit, its uniform colour metric), all
// on one core, and every output is decoded by the library's block decoder.
//
// Quality is the mean over a set's pictures of each picture's RGB PSNR, uniform
// weights over its own pixels (alpha PSNR likewise for DXT5, alpha from luminance), so
// one hard picture can not hide a gap on the others. Each level's row checks its
// quality floor and fails the run when it is not met:
//   high: DXT1 PSNR at least libsquish's iterative cluster fit + 0.2 dB;
//   fast: DXT1 PSNR at least stb_dxt HIGHQUAL's;
//   both: DXT5 alpha PSNR at least the best of stb_dxt, libsquish and nvcompress.
// Speed targets (the row's Mpix/s over its first peer's): high 10 times libsquish's
// iterative cluster fit, fast stb_dxt normal's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "codecs/dxt_block.h"
#include "texlib/surface_desc.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_DXT_IMPLEMENTATION
#include <squish.h>
#include <stb/stb_dxt.h>
#if GRAVELUX_HAVE_OPENMP
#include <omp.h>
#endif

namespace {

#if GRAVELUX_HAVE_OPENMP
// libsquish parallelises its image loops with OpenMP; the comparison is one core each.
[[maybe_unused]] const bool kOneThread = (omp_set_num_threads(1), true);
#endif

constexpr uint32_t kWidth = 768, kHeight = 512;

// One picture as A8R8G8B8 words and as R, G, B, A bytes, alpha from luminance; DXT1
// is given the same colours with alpha 255.
struct Picture {
  std::string name;
  std::vector<uint32_t> argb, opaqueArgb;
  std::vector<uint8_t> rgba, opaqueRgba;
};

struct PictureSet {
  std::string name;
  std::vector<Picture> pictures;
  std::string missing;  // why the set could not be read, or empty
  double pixels() const { return static_cast<double>(pictures.size()) * kWidth * kHeight; }
};

// The middle kWidth x kHeight of the file.
bool LoadPicture(const std::string& path, Picture& pic) {
  int w = 0, h = 0, n = 0;
  uint8_t* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (rgb == nullptr) return false;
  if (w < static_cast<int>(kWidth) || h < static_cast<int>(kHeight)) {
    stbi_image_free(rgb);
    return false;
  }
  const int left = (w - static_cast<int>(kWidth)) / 2, top = (h - static_cast<int>(kHeight)) / 2;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t* p = rgb + 3 * ((static_cast<size_t>(top) + y) * w + left + x);
      const uint32_t r = p[0], g = p[1], b = p[2];
      const uint32_t a = (r * 77 + g * 150 + b * 29) >> 8;
      pic.argb.push_back(a << 24 | r << 16 | g << 8 | b);
      pic.opaqueArgb.push_back(0xFF000000u | r << 16 | g << 8 | b);
      const uint8_t bytes[4] = {p[0], p[1], p[2], static_cast<uint8_t>(a)};
      pic.rgba.insert(pic.rgba.end(), bytes, bytes + 4);
      pic.opaqueRgba.insert(pic.opaqueRgba.end(), bytes, bytes + 3);
      pic.opaqueRgba.push_back(255);
    }
  }
  stbi_image_free(rgb);
  return true;
}

PictureSet LoadSet(const std::string& name, const std::string& folder,
                   const std::vector<std::string>& files, const std::string& package) {
  PictureSet set;
  set.name = name;
  for (const std::string& file : files) {
    Picture pic;
    pic.name = file;
    if (!LoadPicture(folder + "/" + file, pic)) {
      set.missing = folder + "/" + file + " can not be read" +
                    (package.empty() ? "" : " (Debian package " + package + ")");
      set.pictures.clear();
      return set;
    }
    set.pictures.push_back(std::move(pic));
  }
  return set;
}

const PictureSet& TestPictures() {
  static const PictureSet set = LoadSet("bench pictures", GRAVELUX_BENCH_IMAGES,
                                        {"synth-fractal.png", "synth-gradient.png", "synth-mix.png",
                                         "synth-shapes.png", "synth-zoneplate.png"},
                                        "");
  return set;
}

const PictureSet& Photographs() {
  static const PictureSet set =
      LoadSet("photographs", "/usr/share/backgrounds/mate/nature",
              {"Garden.jpg", "GreenMeadow.jpg", "LadyBird.jpg", "Storm.jpg", "Wood.jpg"},
              "mate-backgrounds");
  return set;
}

// ---- The encoders, each over one whole picture ----

enum class Encoder {
  Device,
  Fast,
  High,
  StbNormal,
  StbHigh,
  SquishRange,
  SquishCluster,
  SquishIterative
};

const char* EncoderName(Encoder e) {
  switch (e) {
    case Encoder::Device:
      return "device";
    case Encoder::Fast:
      return "fast";
    case Encoder::High:
      return "high";
    case Encoder::StbNormal:
      return "stb_dxt normal";
    case Encoder::StbHigh:
      return "stb_dxt HIGHQUAL";
    case Encoder::SquishRange:
      return "libsquish range fit";
    case Encoder::SquishCluster:
      return "libsquish cluster fit";
    case Encoder::SquishIterative:
      return "libsquish iterative cluster fit";
  }
  return "?";
}

constexpr uint32_t kBlocksWide = kWidth / 4, kBlocksHigh = kHeight / 4;

size_t BlockBytes(bool dxt5) {
  return dxt5 ? 16 : 8;
}

void Encode(Encoder e, const Picture& pic, bool dxt5, uint8_t* out) {
  const std::vector<uint32_t>& argb = dxt5 ? pic.argb : pic.opaqueArgb;
  const std::vector<uint8_t>& rgba = dxt5 ? pic.rgba : pic.opaqueRgba;
  const size_t size = BlockBytes(dxt5);
  if (e == Encoder::SquishRange || e == Encoder::SquishCluster || e == Encoder::SquishIterative) {
    const int fit = e == Encoder::SquishRange     ? squish::kColourRangeFit
                    : e == Encoder::SquishCluster ? squish::kColourClusterFit
                                                  : squish::kColourIterativeClusterFit;
    squish::CompressImage(rgba.data(), kWidth, kHeight, out,
                          (dxt5 ? squish::kDxt5 : squish::kDxt1) | fit);
    return;
  }
  if (e == Encoder::StbNormal || e == Encoder::StbHigh) {
    uint8_t block[64];
    for (uint32_t by = 0; by < kBlocksHigh; ++by) {
      for (uint32_t bx = 0; bx < kBlocksWide; ++bx) {
        for (uint32_t k = 0; k < 4; ++k) {
          std::memcpy(block + 16 * k, &rgba[((4 * by + k) * kWidth + 4 * bx) * 4], 16);
        }
        stb_compress_dxt_block(out + (by * kBlocksWide + bx) * size, block, dxt5 ? 1 : 0,
                               e == Encoder::StbHigh ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL);
      }
    }
    return;
  }
  // The library's levels take a block row at a time, as the codec hands them over.
  const uint32_t quality = e == Encoder::Device ? DXT_QUALITY_DEVICE
                           : e == Encoder::Fast ? DXT_QUALITY_FAST
                                                : DXT_QUALITY_HIGH;
  std::vector<BlockPixels> row(kBlocksWide);
  for (uint32_t by = 0; by < kBlocksHigh; ++by) {
    for (uint32_t bx = 0; bx < kBlocksWide; ++bx) {
      for (uint32_t k = 0; k < 4; ++k) {
        std::memcpy(&row[bx].pixels[4 * k], &argb[(4 * by + k) * kWidth + 4 * bx], 16);
      }
    }
    uint8_t* dst = out + by * kBlocksWide * size;
    if (dxt5) {
      EncodeDxt5Blocks(row.data(), kBlocksWide, dst, quality);
    } else {
      EncodeDxt1Blocks(row.data(), kBlocksWide, dst, quality);
    }
  }
}

// ---- Quality ----

struct Quality {
  double rgb = 0, alpha = 0;  // mean PSNR over the set's pictures, dB
};

double Psnr(double squares, double count) {
  const double mse = squares / count;
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// PSNR of one picture's blocks, decoded by the library.
Quality PictureQuality(const Picture& pic, bool dxt5, const uint8_t* blocks) {
  const std::vector<uint32_t>& argb = dxt5 ? pic.argb : pic.opaqueArgb;
  double rgb = 0, alpha = 0;
  BlockPixels p;
  for (uint32_t by = 0; by < kBlocksHigh; ++by) {
    for (uint32_t bx = 0; bx < kBlocksWide; ++bx) {
      const uint8_t* block = blocks + (by * kBlocksWide + bx) * BlockBytes(dxt5);
      if (dxt5) {
        DecodeDxt5Block(block, p);
      } else {
        DecodeDxt1Block(block, p);
      }
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t src = argb[(4 * by + i / 4) * kWidth + 4 * bx + i % 4];
        for (int shift = 0; shift < 32; shift += 8) {
          const double d = double((src >> shift) & 255) - double((p.pixels[i] >> shift) & 255);
          (shift == 24 ? alpha : rgb) += d * d;
        }
      }
    }
  }
  const double n = double(kWidth) * kHeight;
  return Quality{Psnr(rgb, 3 * n), Psnr(alpha, n)};
}

std::vector<std::vector<uint8_t>> EncodeSet(Encoder e, const PictureSet& set, bool dxt5) {
  std::vector<std::vector<uint8_t>> out;
  for (const Picture& pic : set.pictures) {
    out.emplace_back(kBlocksWide * kBlocksHigh * BlockBytes(dxt5));
    Encode(e, pic, dxt5, out.back().data());
  }
  return out;
}

Quality SetQuality(const PictureSet& set, bool dxt5,
                   const std::vector<std::vector<uint8_t>>& blocks) {
  Quality q;
  for (size_t i = 0; i < set.pictures.size(); ++i) {
    const Quality one = PictureQuality(set.pictures[i], dxt5, blocks[i].data());
    q.rgb += one.rgb / set.pictures.size();
    q.alpha += one.alpha / set.pictures.size();
  }
  return q;
}

// Every encoder's quality on a set is computed once per process: the floors of one
// row are the figures of another, whichever ran first.
std::map<std::string, Quality>& QualityCache() {
  static std::map<std::string, Quality> cache;
  return cache;
}

std::string CacheKey(Encoder e, const PictureSet& set, bool dxt5) {
  return set.name + (dxt5 ? "/dxt5/" : "/dxt1/") + EncoderName(e);
}

Quality QualityOf(Encoder e, const PictureSet& set, bool dxt5) {
  const std::string key = CacheKey(e, set, dxt5);
  auto found = QualityCache().find(key);
  if (found != QualityCache().end()) return found->second;
  const Quality q = SetQuality(set, dxt5, EncodeSet(e, set, dxt5));
  QualityCache()[key] = q;
  return q;
}

// nvcompress's DXT5 alpha on the set: each picture written as a TGA file, compressed
// without mip levels, and its DDS read back. Negative when the tool is not installed.
double NvcompressAlpha(const PictureSet& set) {
  static std::map<std::string, double> cache;
  auto found = cache.find(set.name);
  if (found != cache.end()) return found->second;
  double result = -1;
  if (std::system("command -v nvcompress >/dev/null 2>&1") == 0) {
    char folder[] = "/tmp/gravelux-nvcompress-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      std::vector<std::vector<uint8_t>> blocks;
      for (const Picture& pic : set.pictures) {
        const std::string tga = std::string(folder) + "/in.tga";
        const std::string dds = std::string(folder) + "/out.dds";
        stbi_write_tga(tga.c_str(), kWidth, kHeight, 4, pic.rgba.data());
        const std::string command =
            "nvcompress -bc3 -alpha -nomips '" + tga + "' '" + dds + "' >/dev/null 2>&1";
        std::vector<uint8_t> bytes;
        if (std::system(command.c_str()) == 0) {
          if (FILE* f = std::fopen(dds.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
              bytes.insert(bytes.end(), buffer, buffer + n);
            }
            std::fclose(f);
          }
        }
        const size_t need = 128 + kBlocksWide * kBlocksHigh * 16;
        if (bytes.size() < need) break;
        blocks.emplace_back(bytes.begin() + 128, bytes.begin() + need);
      }
      std::string cleanup = std::string("rm -rf '") + folder + "'";
      if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder);
      if (blocks.size() == set.pictures.size()) result = SetQuality(set, true, blocks).alpha;
    }
  }
  cache[set.name] = result;
  return result;
}

// ---- The rows ----

// The run name of an encoder's benchmark on a set ("bench" or "photo").
std::string RunName(Encoder e, const std::string& set, bool dxt5) {
  static const char* const kSuffix[] = {
      "device", "fast",         "high",           "stb",
      "stb_hq", "squish_range", "squish_cluster", "squish_iterative"};
  return std::string("BM_DxtQuality/") + (dxt5 ? "dxt5_" : "dxt1_") + set + "_" +
         kSuffix[static_cast<int>(e)];
}

bool IsLevel(Encoder e) {
  return e == Encoder::Device || e == Encoder::Fast || e == Encoder::High;
}

void BM_DxtQuality(benchmark::State& state, Encoder e, const std::string& key, bool dxt5) {
  const PictureSet& set = key == "photo" ? Photographs() : TestPictures();
  const std::string format = dxt5 ? "DXT5" : "DXT1";
  // Every encoder is a row of its own; the levels name the peers their targets are on.
  BenchRow row{format + " " + EncoderName(e) + ", " + set.name, "Mpix/s", "", "",
               dxt5 ? "dB|alpha dB" : "dB"};
  if (e == Encoder::High) {
    row.targets = "ratio>=10";
    row.peers = RunName(Encoder::SquishIterative, key, dxt5) + "|" +
                RunName(Encoder::SquishCluster, key, dxt5);
  } else if (e == Encoder::Fast) {
    row.targets = "ratio>=1";
    row.peers = RunName(Encoder::StbNormal, key, dxt5) + "|" + RunName(Encoder::StbHigh, key, dxt5);
  }
  DeclareRow(state, row);
  if (!IsLevel(e)) {
    // Also named as a peer in the levels' rows.
    state.SetLabel(std::string("row=") + row.name + ";show=Mpix/s;also=" + row.also +
                   ";peer=" + EncoderName(e));
  }
  if (!set.missing.empty()) {
    state.SkipWithError(set.missing.c_str());
    return;
  }
  std::vector<std::vector<uint8_t>> blocks;
  for (auto _ : state) {
    blocks = EncodeSet(e, set, dxt5);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] =
      benchmark::Counter(set.pixels() * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  const Quality q = SetQuality(set, dxt5, blocks);
  QualityCache()[CacheKey(e, set, dxt5)] = q;
  state.counters["dB"] = q.rgb;
  if (dxt5) state.counters["alpha dB"] = q.alpha;

  char what[160];
  if (e == Encoder::High && !dxt5) {
    const double floor = QualityOf(Encoder::SquishIterative, set, false).rgb + 0.2;
    std::snprintf(what, sizeof what, "%.2f dB is below libsquish iterative + 0.2 (%.2f)", q.rgb,
                  floor);
    if (!CheckOutput(state, q.rgb >= floor, what)) return;
  } else if (e == Encoder::Fast && !dxt5) {
    const double floor = QualityOf(Encoder::StbHigh, set, false).rgb;
    std::snprintf(what, sizeof what, "%.2f dB is below stb_dxt HIGHQUAL (%.2f)", q.rgb, floor);
    if (!CheckOutput(state, q.rgb >= floor, what)) return;
  } else if ((e == Encoder::High || e == Encoder::Fast) && dxt5) {
    double floor = std::max({QualityOf(Encoder::StbNormal, set, true).alpha,
                             QualityOf(Encoder::StbHigh, set, true).alpha,
                             QualityOf(Encoder::SquishRange, set, true).alpha});
    const double nv = NvcompressAlpha(set);
    if (nv < 0) {
      state.SkipWithError("nvcompress (Debian package libnvtt-bin) is needed for the alpha floor");
      return;
    }
    floor = std::max(floor, nv);
    state.counters["alpha floor dB"] = floor;
    std::snprintf(what, sizeof what, "alpha %.2f dB is below the best peer's (%.2f)", q.alpha,
                  floor);
    if (!CheckOutput(state, q.alpha >= floor, what)) return;
  } else {
    // Peers and the device level: a sanity floor, so that a broken build of either
    // shows as a failed check rather than as a figure.
    std::snprintf(what, sizeof what, "%s decodes at %.2f dB", EncoderName(e), q.rgb);
    if (!CheckOutput(state, q.rgb > 12.0, what)) return;
  }
}

void Register() {
  const Encoder all[] = {Encoder::Device,        Encoder::Fast,           Encoder::High,
                         Encoder::StbNormal,     Encoder::StbHigh,        Encoder::SquishRange,
                         Encoder::SquishCluster, Encoder::SquishIterative};
  for (bool isDxt5 : {false, true}) {
    for (const char* key : {"bench", "photo"}) {
      for (const Encoder e : all) {
        const std::string set = key;
        auto* b = benchmark::RegisterBenchmark(
            RunName(e, set, isDxt5).c_str(),
            [e, set, isDxt5](benchmark::State& st) { BM_DxtQuality(st, e, set, isDxt5); });
        b->Unit(benchmark::kMillisecond)->Iterations(1);
        // The slowest peers take seconds a pass: three repetitions tell their speed.
        if (e == Encoder::SquishCluster || e == Encoder::SquishIterative) b->Repetitions(3);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
