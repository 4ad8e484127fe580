// The library on every core: a 4096 x 4096 picture (tiled from the five test images)
// made into a DXT1 texture with a full mip chain on the software device, on one
// thread and on a pool of 16; and the same as whole processes, gravelux-tex beside
// nvcompress -fast (libnvtt-bin) on the same pixels, each from an uncompressed file
// it reads: a 24-bit bitmap for the tool, a 24-bit TGA for nvcompress (which takes no
// bitmaps). bench.sh runs this program on every allowed CPU, the others on one.
//
// Checks: every thread count writes the bytes of one thread; the tool's file holds
// exactly the library's levels; nvcompress wrote a file of a full DXT1 chain.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/wince.h"
#include "bench/bench_images.h"
#include "bench/bench_rows.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"
#include "texlib/texture_create.h"
#include "texlib/thread_pool.h"

extern char** environ;

namespace {

constexpr uint32_t kSide = 4096;
constexpr size_t kChainBytes = 11184824;  // DXT1 4096 x 4096 down to 1 x 1, 13 levels

// The picture as B, G, R bytes, top row first.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> p(size_t{kSide} * kSide * 3);
    const auto& images = BenchImages();
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const BenchImage& im = images[(x / images[0].width + y / images[0].height) % images.size()];
        const size_t from = (size_t{y % im.height} * im.width + x % im.width) * 3;
        std::memcpy(&p[(size_t{y} * kSide + x) * 3], &im.r8g8b8[from], 3);
      }
    }
    return p;
  }();
  return picture;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit top-down bitmap file of the picture (the library reads its rows where
// they are; the tool turns bottom-up files so), for the library in memory.
const std::vector<uint8_t>& BitmapFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> f;
    const uint32_t data = kSide * kSide * 3;
    f.push_back('B');
    f.push_back('M');
    Put(f, 54 + data, 4);
    Put(f, 0, 4);
    Put(f, 54, 4);
    Put(f, 40, 4);
    Put(f, kSide, 4);
    Put(f, static_cast<uint32_t>(-static_cast<int32_t>(kSide)), 4);  // top-down
    Put(f, 1, 2);
    Put(f, 24, 2);
    for (int i = 0; i < 6; ++i) Put(f, 0, 4);
    f.insert(f.end(), Picture().begin(), Picture().end());
    return f;
  }();
  return file;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The scratch directory's name, in a plain array: the exit handler that removes the
// directory runs after the strings of this file are destroyed.
char g_scratch[] = "/tmp/gravelux-multicore-XXXXXX";
constexpr const char* kScratchFiles[] = {"picture.bmp", "picture.tga", "tool.dds", "nv.dds"};

// A scratch directory holding the picture as picture.bmp (the bitmap above) and as
// picture.tga (top-down, 24 bits), removed with what was written into it at exit.
const std::string& ScratchDir() {
  static const std::string path = [] {
    if (mkdtemp(g_scratch) == nullptr) return std::string();
    std::atexit([] {
      for (const char* name : kScratchFiles) {
        char file[sizeof g_scratch + 16];
        std::snprintf(file, sizeof file, "%s/%s", g_scratch, name);
        std::remove(file);
      }
      rmdir(g_scratch);
    });
    const std::string d = g_scratch;
    WriteFile(d + "/picture.bmp", BitmapFile());
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put(tga, kSide, 2);
    Put(tga, kSide, 2);
    tga.push_back(24);
    tga.push_back(0x20);  // top-left origin
    tga.insert(tga.end(), Picture().begin(), Picture().end());
    WriteFile(d + "/picture.tga", tga);
    return d;
  }();
  return path;
}

HWND BenchWindow() {
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"multicoreBench";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"multicoreBench", L"bench", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  }();
  return window;
}

// A software device that takes DXT1 textures of any size up to 8192.
IDirect3DMobileDevice* Device() {
  static IDirect3DMobileDevice* device = [] {
    D3dmProfile profile = D3dmDefaultProfile();
    profile.caps.TextureCaps &= ~static_cast<DWORD>(D3DMPTEXTURECAPS_POW2);
    profile.caps.MaxTextureWidth = 8192;
    profile.caps.MaxTextureHeight = 8192;
    IDirect3DMobile* d3d = D3dmCreateWithProfile(profile);
    D3DMPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    IDirect3DMobileDevice* d = nullptr;
    if (d3d == nullptr ||
        d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, BenchWindow(), 0, &params, &d) < 0) {
      return static_cast<IDirect3DMobileDevice*>(nullptr);
    }
    return d;
  }();
  return device;
}

// The DXT1 texture with its full chain made from the bitmap (lockable, so the
// library writes its levels in place); null on failure.
IDirect3DMobileTexture* MakeTexture() {
  IDirect3DMobileTexture* texture = nullptr;
  const std::vector<uint8_t>& file = BitmapFile();
  if (Device() == nullptr ||
      TextureFromImageBytes(Device(), file.data(), static_cast<int32_t>(file.size()), 0, 0, 0,
                            D3DMUSAGE_LOCKABLE, D3DMFMT_DXT1, D3DMPOOL_SYSTEMMEM, FILTER_DEFAULT,
                            FILTER_DEFAULT, 0, nullptr, nullptr, &texture) < 0) {
    return nullptr;
  }
  return texture;
}

// Every level of a texture (released here), packed as a DDS file holds them; empty
// for no texture.
std::vector<uint8_t> Levels(IDirect3DMobileTexture* texture) {
  std::vector<uint8_t> levels;
  if (texture == nullptr) return levels;
  for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
    D3DMSURFACE_DESC desc{};
    IDirect3DMobileSurface* surface = nullptr;
    D3DMLOCKED_RECT locked{};
    texture->GetLevelDesc(level, &desc);
    if (texture->GetSurfaceLevel(level, &surface) < 0) break;
    if (surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY) >= 0) {
      const uint32_t rows = (desc.Height + 3) / 4, rowBytes = (desc.Width + 3) / 4 * 8;
      for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch;
        levels.insert(levels.end(), row, row + rowBytes);
      }
      surface->UnlockRect();
    }
    surface->Release();
  }
  texture->Release();
  return levels;
}

const std::vector<uint8_t>& OneThreadChain() {
  static const std::vector<uint8_t> chain = Levels(MakeTexture());
  return chain;
}

void BM_Dxt1Chain(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  if (threads == 1) {
    DeclarePeer(state, "1 thread");
  } else {
    DeclareRow(state, {"4096x4096 to DXT1 with full mips, 16 threads", "ms", "ratio>=8",
                       "BM_Dxt1Chain/1", ""});
  }
  if (OneThreadChain().size() != kChainBytes) {
    state.SkipWithError("the texture could not be made");
    return;
  }
  ThreadPool pool(threads);
  SetLibraryThreadPool(&pool);
  IDirect3DMobileTexture* texture = nullptr;
  for (auto _ : state) {
    if (texture != nullptr) texture->Release();
    texture = MakeTexture();
  }
  SetLibraryThreadPool(nullptr);
  const std::vector<uint8_t> chain = Levels(texture);
  state.counters["Mpix/s"] =
      benchmark::Counter(double{kSide} * kSide * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
  CheckOutput(state, chain == OneThreadChain(), "the levels differ from one thread's");
}
BENCHMARK(BM_Dxt1Chain)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a program to its end with its output thrown away; its exit status, or -1.
int RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = RunProcess(args);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (status != 0) {
      state.SkipWithError((args[0] + " failed").c_str());
      return;
    }
    state.SetIterationTime(elapsed.count());
  }
}

void BM_ToolProcess(benchmark::State& state) {
  DeclareRow(state, {"gravelux-tex: 4096x4096 to DXT1 with mips, whole process", "ms", "ratio>=10",
                     "BM_NvcompressProcess", ""});
  const std::string out = ScratchDir() + "/tool.dds";
  // The tool's quickest block encoder, the device's own (the library's default).
  TimeProcess(state, {GRAVELUX_TEX, "convert", ScratchDir() + "/picture.bmp", out, "--format",
                      "DXT1", "--profile", "any-size", "--quality", "device"});
  const std::vector<uint8_t> file = ReadFile(out);
  CheckOutput(state,
              file.size() == 128 + kChainBytes &&
                  std::equal(file.begin() + 128, file.end(), OneThreadChain().begin()),
              "the tool's levels differ from the library's");
}
BENCHMARK(BM_ToolProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_NvcompressProcess(benchmark::State& state) {
  DeclarePeer(state, "nvcompress -fast -bc1, mips on (from TGA)");
  const std::string out = ScratchDir() + "/nv.dds";
  TimeProcess(state, {"nvcompress", "-fast", "-bc1", ScratchDir() + "/picture.tga", out});
  // A DDS header (with or without the extension header) and the full chain.
  const size_t size = ReadFile(out).size();
  CheckOutput(state, size == 128 + kChainBytes || size == 148 + kChainBytes,
              "nvcompress did not write a full DXT1 chain");
}
BENCHMARK(BM_NvcompressProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The shell's video output goes to its no-display driver, before anything opens it.
[[maybe_unused]] const bool kDummyVideo = (setenv("SDL_VIDEODRIVER", "dummy", 0), true);

}  // namespace

BENCHMARK_MAIN();
