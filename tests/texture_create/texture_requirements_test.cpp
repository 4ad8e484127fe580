// Fitting textures to devices: the format search with its tie rules, size limits,
// aspect, powers of two, block rounding and level counts, over a table of device
// profiles and requests.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/texture_create/fake_device.h"
#include "texlib/surface_desc.h"
#include "texlib/texture_requirements.h"

namespace {

// Runs ResolveTextureParams against a fake device and checks the size, level count and format it
// settles on. The first test is driven by a table: a row's Profile is loaded into a new
// FakeDevice, its Request becomes the pointers and values of the call, and its Expected is
// compared with what comes back. Two further tests look at what the table leaves out: the order of
// calls made on the device, and depth together with a null device. The pointed-to values are both
// input and output, so a variable reused for another call carries the previous answer into it.
constexpr DWORD kPow2 = D3DMPTEXTURECAPS_POW2;
constexpr DWORD kMip = D3DMPTEXTURECAPS_MIPMAP;
constexpr DWORD kSquare = D3DMPTEXTURECAPS_SQUAREONLY;

// What the fake device claims to support. An aspect of 0 sets no limit: 4096 x 16 on kTypical ends
// as 1024 x 16, a ratio of 64. The order of formats does not decide the choice: with A4R4G4B4
// listed before A1R5G5B5, the latter is expected.
struct Profile {
  DWORD textureCaps;
  UINT maxSide;
  UINT aspect;
  std::vector<D3DMFORMAT> formats;
};

// An empty optional becomes a null pointer in the call, which is a different input from a 0 or an
// all-bits value behind a valid pointer.
struct Request {
  std::optional<uint32_t> width, height, levels;
  std::optional<int32_t> format;
  uint32_t usage = 0;
  uint32_t pool = 0;
};

// A size, level count or format is compared only where the request supplied its pointer. When the
// result is negative these values are not looked at; the loop compares with the request instead.
struct Expected {
  int32_t result;
  uint32_t width, height, levels;
  int32_t format;
};

struct Case {
  const char* what;
  Profile profile;
  Request request;
  Expected expected;
};

const Profile kTypical{kPow2 | kMip, 1024, 0, {D3DMFMT_R5G6B5, D3DMFMT_A8R8G8B8, D3DMFMT_DXT1}};
// Without the power-of-two flag a side of 100 stays 100, where kTypical turns it into 128.
const Profile kFree{kMip, 1024, 0, {D3DMFMT_A8R8G8B8, D3DMFMT_DXT1}};

}  // namespace

TEST(ResolveTextureParams, ProfilesAndRequests) {
  const uint32_t kOpen = 0xFFFFFFFFu;
  // The steps build on each other, and the numbers show their order. In "aspect 4 then powers of
  // two" 512 x 32 is cut to 32 * 4 = 128, and 128, 64, 32, 16, 8, 4, 2, 1 make 8 levels. In "DXT 6
  // x 6" the sides round up to 8 first and the chain is counted from there, giving 4, whereas 48 x
  // 48 on the same device gets a single level. A request for 10 levels at 64 x 16 is cut to the 7
  // that the longer side allows.
  const std::vector<Case> cases = {
      {"sizes open", kTypical, {{}, {}, {}, D3DMFMT_A8R8G8B8}, {0, 256, 256, 9, D3DMFMT_A8R8G8B8}},
      {"sizes all bits",
       kTypical,
       {kOpen, kOpen, kOpen, D3DMFMT_A8R8G8B8},
       {0, 256, 256, 9, D3DMFMT_A8R8G8B8}},
      {"width only", kFree, {100, {}, 1, D3DMFMT_A8R8G8B8}, {0, 100, 100, 1, D3DMFMT_A8R8G8B8}},
      {"height only, powers of two",
       kTypical,
       {{}, 100, 0, D3DMFMT_A8R8G8B8},
       {0, 128, 128, 8, D3DMFMT_A8R8G8B8}},
      {"zero width", kFree, {0, 8, 0, D3DMFMT_A8R8G8B8}, {0, 1, 8, 4, D3DMFMT_A8R8G8B8}},
      {"clamped to the maximum",
       kTypical,
       {4096, 16, 1, D3DMFMT_A8R8G8B8},
       {0, 1024, 16, 1, D3DMFMT_A8R8G8B8}},
      {"aspect 4",
       {kMip, 1024, 4, {D3DMFMT_A8R8G8B8}},
       {300, 20, 1, D3DMFMT_A8R8G8B8},
       {0, 80, 20, 1, D3DMFMT_A8R8G8B8}},
      {"aspect 4, tall",
       {kMip, 1024, 4, {D3DMFMT_A8R8G8B8}},
       {20, 300, 1, D3DMFMT_A8R8G8B8},
       {0, 20, 80, 1, D3DMFMT_A8R8G8B8}},
      {"square only",
       {kMip | kSquare, 1024, 8, {D3DMFMT_A8R8G8B8}},
       {300, 20, 1, D3DMFMT_A8R8G8B8},
       {0, 20, 20, 1, D3DMFMT_A8R8G8B8}},
      {"aspect 4 then powers of two",
       {kPow2 | kMip, 1024, 4, {D3DMFMT_A8R8G8B8}},
       {512, 32, 0, D3DMFMT_A8R8G8B8},
       {0, 128, 32, 8, D3DMFMT_A8R8G8B8}},
      {"X8 by A8 before R5G6B5",
       {kMip, 1024, 0, {D3DMFMT_R5G6B5, D3DMFMT_A8R8G8B8}},
       {16, 16, 1, D3DMFMT_X8R8G8B8},
       {0, 16, 16, 1, D3DMFMT_A8R8G8B8}},
      {"equal score and bits: the earlier row",
       {kMip, 1024, 0, {D3DMFMT_A4R4G4B4, D3DMFMT_A1R5G5B5}},
       {16, 16, 1, D3DMFMT_A8R8G8B8},
       {0, 16, 16, 1, D3DMFMT_A1R5G5B5}},
      {"equal score: fewer bits",
       {kMip, 1024, 0, {D3DMFMT_A8R8G8B8, D3DMFMT_A8R3G3B2}},
       {16, 16, 1, D3DMFMT_A8},
       {0, 16, 16, 1, D3DMFMT_A8R3G3B2}},
      {"DXT1 on a device without blocks",
       {kMip, 1024, 0, {D3DMFMT_A1R5G5B5, D3DMFMT_A8R8G8B8}},
       {16, 16, 1, D3DMFMT_DXT1},
       {0, 16, 16, 1, D3DMFMT_A8R8G8B8}},
      {"no format", kTypical, {16, 16, 1, {}}, {0, 16, 16, 1, D3DMFMT_A8R8G8B8}},
      {"format 0", kTypical, {16, 16, 1, 0}, {0, 16, 16, 1, D3DMFMT_A8R8G8B8}},
      {"unknown format", kTypical, {16, 16, 1, 99}, {0, 16, 16, 1, D3DMFMT_A8R8G8B8}},
      {"not-substitute rows only on request",
       {kMip, 1024, 0, {D3DMFMT_R8G8B8, D3DMFMT_UYVY, D3DMFMT_R5G6B5}},
       {16, 16, 1, D3DMFMT_X8R8G8B8},
       {0, 16, 16, 1, D3DMFMT_R5G6B5}},
      {"not-substitute row asked for",
       {kMip, 1024, 0, {D3DMFMT_R8G8B8, D3DMFMT_R5G6B5}},
       {16, 16, 1, D3DMFMT_R8G8B8},
       {0, 16, 16, 1, D3DMFMT_R8G8B8}},
      {"only unusable rows",
       {kMip, 1024, 0, {D3DMFMT_D16, D3DMFMT_P8}},
       {16, 16, 1, D3DMFMT_X8R8G8B8},
       {D3DMERR_NOTAVAILABLE, 0, 0, 0, 0}},
      {"no format at all",
       {kMip, 1024, 0, {}},
       {16, 16, 1, D3DMFMT_A8R8G8B8},
       {D3DMERR_NOTAVAILABLE, 0, 0, 0, 0}},
      {"DXT 2 x 2", kFree, {2, 2, 1, D3DMFMT_DXT1}, {0, 4, 4, 1, D3DMFMT_DXT1}},
      {"DXT 6 x 6", kFree, {6, 6, 0, D3DMFMT_DXT1}, {0, 8, 8, 4, D3DMFMT_DXT1}},
      {"levels open", kTypical, {64, 16, {}, D3DMFMT_A8R8G8B8}, {0, 64, 16, 7, D3DMFMT_A8R8G8B8}},
      {"levels 3", kTypical, {64, 16, 3, D3DMFMT_A8R8G8B8}, {0, 64, 16, 3, D3DMFMT_A8R8G8B8}},
      {"levels 10", kTypical, {64, 16, 10, D3DMFMT_A8R8G8B8}, {0, 64, 16, 7, D3DMFMT_A8R8G8B8}},
      {"not a power of two",
       kFree,
       {48, 48, 0, D3DMFMT_A8R8G8B8},
       {0, 48, 48, 1, D3DMFMT_A8R8G8B8}},
      {"no mip maps",
       {kPow2, 1024, 0, {D3DMFMT_A8R8G8B8}},
       {64, 64, 0, D3DMFMT_A8R8G8B8},
       {0, 64, 64, 1, D3DMFMT_A8R8G8B8}},
      {"usage 0x40",
       kTypical,
       {16, 16, 1, D3DMFMT_A8R8G8B8, 0x40},
       {D3DMERR_INVALIDCALL, 0, 0, 0, 0}},
      {"pool 3", kTypical, {16, 16, 1, D3DMFMT_A8R8G8B8, 0, 3}, {D3DMERR_INVALIDCALL, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device for each row, so neither the call log nor the reference count carries over.
    FakeDevice device;
    device.caps.TextureCaps = c.profile.textureCaps;
    device.caps.MaxTextureWidth = device.caps.MaxTextureHeight = c.profile.maxSide;
    device.caps.MaxTextureAspectRatio = c.profile.aspect;
    for (D3DMFORMAT f : c.profile.formats) device.Accept({f});

    const uint32_t untouched = 0xABCDu;
    uint32_t w = c.request.width.value_or(untouched);
    uint32_t h = c.request.height.value_or(untouched);
    uint32_t l = c.request.levels.value_or(untouched);
    int32_t f = c.request.format.value_or(static_cast<int32_t>(untouched));
    const int32_t result = ResolveTextureParams(&device, c.request.width ? &w : nullptr,
                                                c.request.height ? &h : nullptr, nullptr,
                                                c.request.levels ? &l : nullptr, c.request.usage,
                                                c.request.format ? &f : nullptr, c.request.pool);
    // A fatal check: a wrong result ends the whole test, and the rows after it do not run.
    ASSERT_EQ(result, c.expected.result);
    // Checked ahead of the failure branch, so an error return must also give back the interface
    // obtained from GetDirect3D.
    EXPECT_EQ(device.liveDirect3DReferences, 0);
    if (result < 0) {
      // Nothing written on failure; argument errors ask the device nothing.
      EXPECT_EQ(w, c.request.width.value_or(untouched));
      EXPECT_EQ(f, c.request.format.value_or(static_cast<int32_t>(untouched)));
      // The usage and pool rows land here. D3DMERR_NOTAVAILABLE is known only after asking the
      // device, so its log may hold calls.
      if (result == D3DMERR_INVALIDCALL) {
        EXPECT_TRUE(device.calls.empty());
      }
      continue;
    }
    if (c.request.width) {
      EXPECT_EQ(w, c.expected.width);
    }
    if (c.request.height) {
      EXPECT_EQ(h, c.expected.height);
    }
    if (c.request.levels) {
      EXPECT_EQ(l, c.expected.levels);
    }
    if (c.request.format) {
      EXPECT_EQ(f, c.expected.format);
    }
    if (!c.request.width && !c.request.levels) {
      // Values whose pointers were null still steer the others: ask again with
      // every pointer given to see them.
      uint32_t w2 = kOpen, h2 = c.request.height.value_or(kOpen), l2 = kOpen;
      int32_t f2 = c.request.format.value_or(0);
      ASSERT_EQ(ResolveTextureParams(&device, &w2, &h2, nullptr, &l2, 0, &f2, 0), 0);
      EXPECT_EQ(w2, c.expected.width);
      EXPECT_EQ(l2, c.expected.levels);
    }
  }
}

// Three formats are accepted but two checks are expected: the search ends once the requested
// A8R8G8B8 is found, and X8R8G8B8 is not asked about. Release has to come last, since the checks
// go through the interface that GetDirect3D returned.
TEST(ResolveTextureParams, CallsInOrderAndTheWalkStopsAtTheExactFormat) {
  FakeDevice device;
  device.Accept({D3DMFMT_R8G8B8, D3DMFMT_A8R8G8B8, D3DMFMT_X8R8G8B8});
  int32_t format = D3DMFMT_A8R8G8B8;
  ASSERT_EQ(
      ResolveTextureParams(&device, nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFF, &format, 1), 0);
  EXPECT_EQ(format, D3DMFMT_A8R8G8B8);
  EXPECT_EQ(device.calls,
            (std::vector<std::string>{"GetDirect3D", "GetDeviceCaps", "GetDisplayMode",
                                      "CheckDeviceFormat 1", "CheckDeviceFormat 2", "Release"}));
  // A usage left open is asked about as 0.
  EXPECT_EQ(device.checkedUsages, (std::vector<uint32_t>{0, 0}));
}

TEST(ResolveTextureParams, DepthAndNullDevice) {
  FakeDevice device;
  device.Accept({D3DMFMT_A8R8G8B8});
  uint32_t w = 16, h = 16, d = 3, l = 0;
  ASSERT_EQ(ResolveTextureParams(&device, &w, &h, &d, &l, 0, nullptr, 0), 0);
  EXPECT_EQ(d, 4u);
  // 16, 8, 4, 2, 1: the longest side sets the count, not the depth of 4.
  EXPECT_EQ(l, 5u);
  d = 0;
  ASSERT_EQ(ResolveTextureParams(&device, &w, &h, &d, &l, 0, nullptr, 0), 0);
  EXPECT_EQ(d, 1u);

  device.caps.TextureCaps = kMip;  // no powers of two: a depth of 3 stops the chain
  // The calls above wrote to d and l, so the inputs are set again; l must be 0 to ask for a full
  // chain.
  w = h = 16, d = 3, l = 0;
  ASSERT_EQ(ResolveTextureParams(&device, &w, &h, &d, &l, 0, nullptr, 0), 0);
  EXPECT_EQ(d, 3u);
  EXPECT_EQ(l, 1u);

  EXPECT_EQ(ResolveTextureParams(nullptr, &w, &h, &d, &l, 0, nullptr, 0), D3DMERR_INVALIDCALL);
}
