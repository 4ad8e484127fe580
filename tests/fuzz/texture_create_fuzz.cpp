// Fuzz target: texture creation from arbitrary image bytes on the real software
// device. The input's first bytes choose the device profile and the creation values
// (sizes, levels, format, pool, usage, filters, colour key, whether a palette and a
// summary are wanted); the rest is the image. A creation either fails with a negative
// code, leaving the texture pointer unwritten and no device object behind, or gives a
// texture whose every level reads back to the last byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/wince.h"
#include "platform/d3dm/test_hooks.h"
#include "render/d3dm.h"
#include "tests/fuzz/fuzz_input.h"
#include "texlib/texture_create.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "texture_create_fuzz: %s\n", what);
  std::abort();
}

constexpr DWORD kAllTextureCaps = D3DMPTEXTURECAPS_PERSPECTIVE | D3DMPTEXTURECAPS_ALPHA;

uint64_t FormatBits(std::initializer_list<D3DMFORMAT> formats) {
  uint64_t bits = 0;
  for (D3DMFORMAT f : formats) bits |= D3dmFormatBit(f);
  return bits;
}

// The devices a creation may meet: a typical one; one that takes every format the
// device can store, any size up to 256 and a limited aspect; a tiny square-only one
// without mip maps that has only small formats; and one that has no texture format.
D3dmProfile MakeProfile(int which) {
  D3dmProfile p = D3dmDefaultProfile();
  D3DMCAPS& c = p.caps;
  switch (which) {
    case 1:
      c.TextureCaps = kAllTextureCaps | D3DMPTEXTURECAPS_MIPMAP;
      c.MaxTextureWidth = 256;
      c.MaxTextureHeight = 256;
      c.MaxTextureAspectRatio = 4;
      p.textureFormats = 0;
      for (int f = D3DMFMT_R8G8B8; f <= D3DMFMT_DXT5; ++f) {
        p.textureFormats |= D3dmFormatBit(static_cast<D3DMFORMAT>(f));
      }
      break;
    case 2:
      c.TextureCaps = kAllTextureCaps | D3DMPTEXTURECAPS_POW2 | D3DMPTEXTURECAPS_SQUAREONLY;
      c.MaxTextureWidth = 16;
      c.MaxTextureHeight = 16;
      c.surfaceCaps &= ~DWORD{D3DMSURFCAPS_VIDTEXTURE};
      p.textureFormats = FormatBits({D3DMFMT_A4R4G4B4, D3DMFMT_A1R5G5B5, D3DMFMT_UYVY, D3DMFMT_YUY2,
                                     D3DMFMT_DXT1, D3DMFMT_P8, D3DMFMT_A8});
      break;
    case 3:
      p.textureFormats = 0;
      break;
    default:
      break;
  }
  return p;
}
constexpr int kProfiles = 4;

// The texture sizes asked for stop at 64 and a counted number of levels at 4 (a
// full chain stays a full chain): past that a run only
// spends longer filtering the same code paths, and the fuzzer explores more by
// running many small cases. Sizes the device must shrink are still asked for (the
// small device takes 16), and "all bits" stays open.
constexpr uint32_t kMaxAskedSide = 64;
constexpr uint32_t kMaxAskedLevels = 4;

uint32_t CappedSize(uint8_t b) {
  const uint32_t size = CaseSize(b);
  return size == 0xFFFFFFFFu || size <= kMaxAskedSide ? size : kMaxAskedSide;
}

uint32_t CappedLevels(uint8_t b) {
  const uint32_t levels = CaseLevels(b);
  return levels == 0 || levels == 0xFFFFFFFFu || levels <= kMaxAskedLevels ? levels
                                                                           : kMaxAskedLevels;
}

struct Devices {
  HWND window = nullptr;
  IDirect3DMobile* d3d[kProfiles] = {};
  IDirect3DMobileDevice* device[kProfiles] = {};
  uint32_t liveObjects = 0;  // what the devices themselves hold
};

Devices* g_devices = nullptr;

IDirect3DMobileDevice* MakeDevice(IDirect3DMobile* d3d, HWND window) {
  D3DMPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 16;
  p.BackBufferHeight = 16;
  p.BackBufferFormat = D3DMFMT_UNKNOWN;
  p.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DMFMT_D16;
  p.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DMobileDevice* device = nullptr;
  if (d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window, 0, &p, &device) < 0) return nullptr;
  return device;
}

void MakeDevices() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  g_devices = new Devices;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"textureFuzzWindow";
  RegisterClassW(&wc);
  g_devices->window = CreateWindowExW(0, L"textureFuzzWindow", L"texture fuzz", WS_VISIBLE,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (g_devices->window == nullptr) Fail("no window for the devices");
  for (int i = 0; i < kProfiles; ++i) {
    g_devices->d3d[i] = D3dmCreateWithProfile(MakeProfile(i));
    if (g_devices->d3d[i] == nullptr) Fail("no Direct3D Mobile object");
    g_devices->device[i] = MakeDevice(g_devices->d3d[i], g_devices->window);
    if (g_devices->device[i] == nullptr) Fail("no device");
  }
  g_devices->liveObjects = D3dmLiveObjectCount();
}

uint32_t BlockRows(D3DMFORMAT format, uint32_t height) {
  return format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5 ? (height + 3) / 4 : height;
}

// Reads every byte of every level, and checks that the levels halve from level 0.
uint32_t ReadBack(IDirect3DMobileTexture* texture) {
  uint32_t sum = 0;
  const DWORD levels = texture->GetLevelCount();
  if (levels == 0) Fail("a texture without levels");
  D3DMSURFACE_DESC top{};
  if (texture->GetLevelDesc(0, &top) < 0) Fail("no description of level 0");
  for (DWORD level = 0; level < levels; ++level) {
    D3DMSURFACE_DESC desc{};
    if (texture->GetLevelDesc(level, &desc) < 0) Fail("no level description");
    const UINT width = top.Width >> level, height = top.Height >> level;
    if (desc.Width != (width ? width : 1) || desc.Height != (height ? height : 1) ||
        desc.Format != top.Format) {
      Fail("levels that do not halve");
    }
    IDirect3DMobileSurface* surface = nullptr;
    if (texture->GetSurfaceLevel(level, &surface) < 0 || surface == nullptr) Fail("no level");
    D3DMLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY) < 0) Fail("a level not readable");
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    const uint64_t bytes =
        uint64_t{static_cast<uint32_t>(locked.Pitch)} * BlockRows(desc.Format, desc.Height);
    for (uint64_t i = 0; i < bytes; ++i) sum += bits[i];
    surface->UnlockRect();
    surface->Release();
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeDevices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_devices == nullptr) MakeDevices();
  if (size > 0x7FFFFFFF) return 0;
  FuzzInput in(data, size);
  const TextureCase c = ReadTextureCase(in);
  IDirect3DMobileDevice* device = g_devices->device[c.profile % kProfiles];

  // The image lives in a buffer of exactly its size, so a read past it is caught.
  const size_t length = in.RestSize();
  uint8_t* image = new uint8_t[length ? length : 1];
  std::memcpy(image, in.Rest(), length);

  ImageInfo info{};
  uint8_t* palette = (c.options & kWantPalette) ? new uint8_t[1024] : nullptr;
  IDirect3DMobileTexture* const kUnwritten = reinterpret_cast<IDirect3DMobileTexture*>(&info);
  IDirect3DMobileTexture* texture = kUnwritten;
  const int32_t result = TextureFromImageBytes(
      device, image, static_cast<int32_t>(length), CappedSize(c.width), CappedSize(c.height),
      CappedLevels(c.levels), CaseUsage(c.options), CaseFormat(c.format), CasePool(c.options),
      FilterFromByte(c.filter), FilterFromByte(c.mipFilter), c.colorKey,
      (c.options & kWantInfo) ? &info : nullptr, palette, &texture);

  uint32_t sum = 0;
  if (result >= 0) {
    if (texture == kUnwritten || texture == nullptr) Fail("success without a texture");
    sum += ReadBack(texture);
    if (palette != nullptr) {
      for (int i = 0; i < 1024; ++i) sum += palette[i];
    }
    if ((c.options & kWantInfo) && (info.depth != 1 || info.mipLevels == 0)) {
      Fail("a summary without depth 1 and a level");
    }
    texture->Release();
  } else if (texture != kUnwritten) {
    Fail("a failure that wrote the texture pointer");
  }
  if (D3dmLiveObjectCount() != g_devices->liveObjects) Fail("a device object left behind");
  volatile uint32_t sink = sum;
  (void)sink;
  delete[] palette;
  delete[] image;
  return 0;
}
