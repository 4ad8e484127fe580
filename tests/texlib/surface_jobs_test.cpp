/*
 * Runs the surface-level jobs (writing pixels from memory, copying between surfaces, filling a mip
 * chain) on real device objects and reads the results back through locks. The fixture records the
 * number of live objects once the device exists and compares it after each test, so a job that
 * keeps a reference fails even when its pixels are right. Tests hand their textures and surfaces
 * to a Held, which must release them before that count. Mip levels are compared with what
 * RunBlitJob alone produces from the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/wince.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"
#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_jobs.h"

namespace {

constexpr wchar_t kClass[] = L"texcoreSurfaceJobTest";

// A headless window and a software device over it. Every test checks on the way out
// that all device objects it made are gone again.
class SurfaceJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, kClass, L"surface jobs", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    d3d_ = Direct3DMobileCreate(D3DM_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DMPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DMSWAPEFFECT_DISCARD;
    ASSERT_GE(d3d_->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window_, 0, &params, &device_), 0);
    // Taken after the device is created, so the device and whatever it made for itself are part of
    // the baseline and only a test's own objects can raise the count.
    baseline_ = D3dmLiveObjectCount();
  }

  void TearDown() override {
    // The comparison has to come before the device is released, since that would lower the count.
    // The null checks below cover a SetUp that stopped at a failed assertion.
    EXPECT_EQ(D3dmLiveObjectCount(), baseline_) << "a reference was not released";
    if (device_ != nullptr) device_->Release();
    if (d3d_ != nullptr) d3d_->Release();
    wince_test::ResetShell();
  }

  // The caller owns the returned reference and normally wraps the call in a Held. On failure the
  // expectation is recorded and the result stays null.
  IDirect3DMobileTexture* Texture(UINT w, UINT h, UINT levels, DWORD usage, D3DMFORMAT format) {
    IDirect3DMobileTexture* t = nullptr;
    EXPECT_GE(device_->CreateTexture(w, h, levels, usage, format, D3DMPOOL_SYSTEMMEM, &t), 0);
    return t;
  }

  // Holds the surfaces and textures a test makes and releases them before the count.
  struct Held {
    std::vector<IDirect3DMobileResource*> objects;
    // Runs when the test body's scope ends, also after a failed ASSERT, and so before TearDown
    // counts.
    ~Held() {
      for (auto* o : objects) o->Release();
    }
    template <class T>
    T* operator()(T* o) {
      // Takes over the caller's reference without adding one. An object passed in twice would be
      // released twice.
      objects.push_back(o);
      return o;
    }
  };

  // GetSurfaceLevel adds a reference, so each call needs a release of its own besides the
  // texture's.
  IDirect3DMobileSurface* Level(IDirect3DMobileTexture* t, UINT level) {
    IDirect3DMobileSurface* s = nullptr;
    EXPECT_GE(t->GetSurfaceLevel(level, &s), 0);
    return s;
  }

  // The surface's bytes, row after row without padding (rows of blocks for DXT).
  static std::vector<uint8_t> Read(IDirect3DMobileSurface* s, uint32_t rowBytes, uint32_t rows) {
    D3DMLOCKED_RECT locked{};
    std::vector<uint8_t> out;
    // A failed lock gives an empty vector, which then differs from any expected picture.
    if (s->LockRect(&locked, nullptr, D3DMLOCK_READONLY) < 0) return out;
    for (uint32_t y = 0; y < rows; ++y) {
      // The pitch may exceed rowBytes, so rows are located by pitch and only the used part is
      // copied.
      const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch;
      out.insert(out.end(), row, row + rowBytes);
    }
    s->UnlockRect();
    return out;
  }

  // Finds out whether a job left its lock behind by taking one: a surface that is still locked
  // refuses a second lock.
  static bool Unlocked(IDirect3DMobileSurface* s) {
    D3DMLOCKED_RECT locked{};
    if (s->LockRect(&locked, nullptr, D3DMLOCK_READONLY) < 0) return false;
    s->UnlockRect();
    return true;
  }

  HWND window_ = nullptr;
  IDirect3DMobile* d3d_ = nullptr;
  IDirect3DMobileDevice* device_ = nullptr;
  uint32_t baseline_ = 0;
};

std::vector<uint32_t> Solid(uint32_t count, uint32_t argb) {
  return std::vector<uint32_t>(count, argb);
}

TEST_F(SurfaceJobs, RectangleLandsInPlaceWithOrWithoutTheLockableBit) {
  // A surface made without the lockable usage bit must give the same result as one made with it.
  for (DWORD usage : {D3DMUSAGE_LOCKABLE, DWORD{0}}) {
    SCOPED_TRACE(usage);
    Held held;
    IDirect3DMobileTexture* tex = held(Texture(32, 32, 1, usage, D3DMFMT_R5G6B5));
    IDirect3DMobileSurface* level = held(Level(tex, 0));
    // A blue background makes any red pixel outside the target rectangle visible. The null
    // destination rectangle in the first write stands for the whole surface.
    const std::vector<uint32_t> blue = Solid(32 * 32, 0xFF0000FF);
    const RECT all{0, 0, 32, 32};
    ASSERT_EQ(WritePixelsToSurface(level, nullptr, nullptr, blue.data(), D3DMFMT_A8R8G8B8, 128,
                                   nullptr, &all, FILTER_NONE, 0),
              0);
    // An 8x8 red source written at 8, 8 .. 16, 16.
    const std::vector<uint32_t> red = Solid(64, 0xFFFF0000);
    const RECT dest{8, 8, 16, 16};
    const RECT src{0, 0, 8, 8};
    ASSERT_EQ(WritePixelsToSurface(level, nullptr, &dest, red.data(), D3DMFMT_A8R8G8B8, 32, nullptr,
                                   &src, FILTER_DEFAULT, 0),
              0);
    const std::vector<uint8_t> got = Read(level, 64, 32);
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        // Pixels are 16 bits, low byte first. Full red is 31 << 11 = 0xF800 and full blue is
        // 0x001F.
        const uint32_t v = got[(y * 32 + x) * 2] | got[(y * 32 + x) * 2 + 1] << 8;
        const bool inside = x >= 8 && x < 16 && y >= 8 && y < 16;
        ASSERT_EQ(v, inside ? 0xF800u : 0x001Fu) << x << "," << y;
      }
    }
    EXPECT_TRUE(Unlocked(level));
  }
}

TEST_F(SurfaceJobs, BlockFormatsAreLockedWholeAndWrittenInSurfaceCoordinates) {
  Held held;
  IDirect3DMobileTexture* tex = held(Texture(16, 16, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_DXT1));
  IDirect3DMobileSurface* level = held(Level(tex, 0));
  const std::vector<uint8_t> before = Read(level, 32, 4);
  const std::vector<uint32_t> red = Solid(16, 0xFFFF0000);
  // The rectangle is exactly one 4x4 block, so no neighbouring block has a reason to be encoded
  // again.
  const RECT dest{4, 4, 8, 8};
  const RECT src{0, 0, 4, 4};
  ASSERT_EQ(WritePixelsToSurface(level, nullptr, &dest, red.data(), D3DMFMT_A8R8G8B8, 16, nullptr,
                                 &src, FILTER_NONE, 0),
            0);
  const std::vector<uint8_t> after = Read(level, 32, 4);
  // Only block (1, 1): bytes 8..15 of block row 1 changed.
  for (size_t i = 0; i < after.size(); ++i) {
    // A block row is 32 bytes and a block 8, so block (1, 1) starts at 32 + 8 = 40 and ends before
    // 48.
    const bool block11 = i >= 32 + 8 && i < 32 + 16;
    if (!block11) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_NE(std::vector<uint8_t>(after.begin() + 40, after.begin() + 48),
            std::vector<uint8_t>(before.begin() + 40, before.begin() + 48));
  // Decoded back through the drivers: the block is red.
  IDirect3DMobileSurface* image = nullptr;
  ASSERT_GE(device_->CreateImageSurface(16, 16, D3DMFMT_A8R8G8B8, &image), 0);
  held(image);
  // The copy runs the other way, from DXT1 to A8R8G8B8, so it also covers a compressed surface as
  // the source.
  ASSERT_EQ(CopySurfaceToSurface(image, nullptr, nullptr, level, nullptr, nullptr, FILTER_NONE, 0),
            0);
  const std::vector<uint8_t> argb = Read(image, 64, 16);
  uint32_t px;
  // Pixel (6, 5) lies inside the block written at 4..7. The bytes are copied out because a byte
  // vector should not be read through a uint32_t pointer.
  std::memcpy(&px, &argb[(5 * 16 + 6) * 4], 4);
  EXPECT_EQ(px, 0xFFFF0000u);
}

TEST_F(SurfaceJobs, ArgumentErrorsLockNothingAndReleaseEverything) {
  for (DWORD usage : {D3DMUSAGE_LOCKABLE, DWORD{0}}) {
    SCOPED_TRACE(usage);
    Held held;
    IDirect3DMobileTexture* tex = held(Texture(16, 16, 1, usage, D3DMFMT_A8R8G8B8));
    IDirect3DMobileSurface* level = held(Level(tex, 0));
    const std::vector<uint32_t> px = Solid(16 * 16, 0xFFFFFFFF);
    const RECT src{0, 0, 16, 16};
    struct Case {
      RECT dest;
      RECT src;
      uint32_t filter;
      int32_t result;
    };
    // Rectangle edges are exclusive, so right = 16 is legal on a width of 16 and 17 is not. The
    // last two cases share an empty destination: a legal filter succeeds with nothing written, but
    // filter 6 is still refused, so an empty rectangle must not skip the check of the filter word.
    const Case cases[] = {
        {{0, 0, 16, 16}, src, FILTER_NONE, 0},                           // right at the width: fine
        {{0, 0, 17, 16}, src, FILTER_NONE, D3DMERR_INVALIDCALL},         // one beyond
        {{-1, 0, 4, 4}, src, FILTER_NONE, D3DMERR_INVALIDCALL},          // negative left
        {{4, 0, 2, 4}, src, FILTER_NONE, D3DMERR_INVALIDCALL},           // reversed
        {{0, 0, 8, 8}, {4, 0, 2, 4}, FILTER_NONE, D3DMERR_INVALIDCALL},  // reversed source
        {{0, 0, 8, 8}, src, 6, D3DMERR_INVALIDCALL},  // bad word, at the dispatcher
        {{0, 0, 8, 8}, src, 0x100005, D3DMERR_INVALIDCALL},
        {{3, 3, 3, 9}, src, FILTER_POINT, 0},  // empty: nothing to write
        {{3, 3, 3, 9}, src, 6, D3DMERR_INVALIDCALL},
    };
    // The cases share one surface, so a lock left by one of them would also disturb those after
    // it.
    for (const Case& c : cases) {
      EXPECT_EQ(WritePixelsToSurface(level, nullptr, &c.dest, px.data(), D3DMFMT_A8R8G8B8, 64,
                                     nullptr, &c.src, c.filter, 0),
                c.result)
          << c.dest.left << "," << c.dest.right << " filter " << c.filter;
      EXPECT_TRUE(Unlocked(level));
      // The two extra objects are the texture and its level, both in held. Checking after each
      // call ties a leaked reference to the case that caused it.
      EXPECT_EQ(D3dmLiveObjectCount(), baseline_ + 2);
    }
    // From here on one argument is wrong at a time: no surface, no pixels, no source rectangle, no
    // source surface, and a source rectangle one row too tall.
    EXPECT_EQ(
        WritePixelsToSurface(nullptr, nullptr, nullptr, px.data(), 2, 64, nullptr, &src, 1, 0),
        D3DMERR_INVALIDCALL);
    EXPECT_EQ(WritePixelsToSurface(level, nullptr, nullptr, nullptr, 2, 64, nullptr, &src, 1, 0),
              D3DMERR_INVALIDCALL);
    EXPECT_EQ(
        WritePixelsToSurface(level, nullptr, nullptr, px.data(), 2, 64, nullptr, nullptr, 1, 0),
        D3DMERR_INVALIDCALL);
    EXPECT_EQ(CopySurfaceToSurface(level, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0),
              D3DMERR_INVALIDCALL);
    const RECT beyond{0, 0, 16, 17};
    EXPECT_EQ(CopySurfaceToSurface(level, nullptr, nullptr, level, nullptr, &beyond, 1, 0),
              D3DMERR_INVALIDCALL);
    EXPECT_TRUE(Unlocked(level));
  }
}

TEST_F(SurfaceJobs, CopySurfaceToSurfaceConvertsAndScales) {
  Held held;
  IDirect3DMobileTexture* a = held(Texture(8, 8, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_A8R8G8B8));
  IDirect3DMobileTexture* b = held(Texture(4, 4, 1, 0, D3DMFMT_X1R5G5B5));
  IDirect3DMobileSurface* src = held(Level(a, 0));
  IDirect3DMobileSurface* dst = held(Level(b, 0));
  std::vector<uint32_t> px(64);
  // Black on the left and white on the right: a copy that ignored the source rectangle's offset
  // would sample black.
  for (uint32_t i = 0; i < 64; ++i) px[i] = (i % 8) < 4 ? 0xFF000000u : 0xFFFFFFFFu;
  const RECT all{0, 0, 8, 8};
  ASSERT_EQ(WritePixelsToSurface(src, nullptr, nullptr, px.data(), D3DMFMT_A8R8G8B8, 32, nullptr,
                                 &all, FILTER_NONE, 0),
            0);
  // The right half of the source, point-sampled 2:1 into 2x2 at 1, 1.
  const RECT right{4, 0, 8, 8};
  const RECT at{1, 1, 3, 3};
  ASSERT_EQ(CopySurfaceToSurface(dst, nullptr, &at, src, nullptr, &right, FILTER_POINT, 0), 0);
  const std::vector<uint8_t> got = Read(dst, 8, 4);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t v = got[(y * 4 + x) * 2] | got[(y * 4 + x) * 2 + 1] << 8;
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      // White without the X bit is 0x7FFF. The border stays 0 because the job may write only
      // inside the destination rectangle.
      EXPECT_EQ(v, inside ? 0x7FFFu : 0u) << x << "," << y;  // white, X bit clear
    }
  }
  EXPECT_TRUE(Unlocked(src));
}

// Each level of a chain as the dispatcher alone would make it from `from`.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& from, uint32_t fromSide, uint32_t side,
                              uint32_t filter) {
  std::vector<uint8_t> src = from, out(size_t{side} * side * 4);
  const auto s = static_cast<int32_t>(fromSide), d = static_cast<int32_t>(side);
  // Format 2 has four bytes a pixel, hence the pitch of side * 4. Surface box and rectangle are
  // the same, so the whole level is converted.
  SurfaceDesc sd{src.data(), 2, fromSide * 4, 0, {0, 0, s, s, 0, 1}, {0, 0, s, s, 0, 1},
                 0,          0, nullptr};
  SurfaceDesc dd{out.data(), 2, side * 4, 0, {0, 0, d, d, 0, 1}, {0, 0, d, d, 0, 1}, 0, 0, nullptr};
  BlitJob job{};
  // A failed conversion is recorded here, but the zeroed buffer is still returned and the caller's
  // comparison goes on.
  EXPECT_EQ(RunBlitJob(job, dd, sd, filter), 0);
  return out;
}

TEST_F(SurfaceJobs, GenerateMipLevelsChainsPointAndBoxOnly) {
  // Noise, not a smooth picture: on even content, filtering from the top and filtering from the
  // level above could give the same bytes.
  std::vector<uint8_t> top(16 * 16 * 4);
  uint32_t state = 99;
  for (uint8_t& b : top) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  const RECT all{0, 0, 16, 16};
  // One filter from each group: box makes each level from the one above it, while triangle makes
  // each level from the top.
  for (uint32_t filter : {uint32_t{FILTER_BOX}, FILTER_TRIANGLE | FILTER_DITHER}) {
    SCOPED_TRACE(filter);
    Held held;
    IDirect3DMobileTexture* tex = held(Texture(16, 16, 4, 0, D3DMFMT_A8R8G8B8));
    IDirect3DMobileSurface* l0 = held(Level(tex, 0));
    ASSERT_EQ(WritePixelsToSurface(l0, nullptr, nullptr, top.data(), D3DMFMT_A8R8G8B8, 64, nullptr,
                                   &all, FILTER_NONE, 0),
              0);
    // 0xFFFFFFFF is accepted as the source level and acts as level 0, since level 1 is the first
    // one made.
    ASSERT_EQ(GenerateMipLevels(tex, nullptr, 0xFFFFFFFF, filter), 0);
    const bool chained = filter == FILTER_BOX;
    std::vector<uint8_t> above = top;
    // The sides are 8, 4 and 2, so the level above is always side * 2 wide.
    for (uint32_t level = 1, side = 8; level < 4; ++level, side /= 2) {
      IDirect3DMobileSurface* s = held(Level(tex, level));
      const std::vector<uint8_t> got = Read(s, side * 4, side);
      const std::vector<uint8_t> fromTop = Expected(top, 16, side, filter);
      const std::vector<uint8_t> fromAbove = Expected(above, side * 2, side, filter);
      EXPECT_EQ(got, chained ? fromAbove : fromTop) << "level " << level;
      // At level 1 the level above is the top itself, so the two candidates are equal; they can
      // differ only from level 2 on.
      if (level >= 2) {
        EXPECT_NE(fromTop, fromAbove) << "the fixture must tell the two apart";
      }
      // The next level is judged against the bytes really stored in this one, which are what a
      // chained job reads.
      above = got;
    }
  }
}

TEST_F(SurfaceJobs, GenerateMipLevelsEdges) {
  Held held;
  IDirect3DMobileTexture* one = held(Texture(8, 8, 1, D3DMUSAGE_LOCKABLE, D3DMFMT_R5G6B5));
  IDirect3DMobileTexture* four = held(Texture(8, 8, 4, D3DMUSAGE_LOCKABLE, D3DMFMT_R5G6B5));
  EXPECT_EQ(GenerateMipLevels(nullptr, nullptr, 0, FILTER_BOX), D3DMERR_INVALIDCALL);
  // A single level leaves nothing to generate, which counts as success.
  EXPECT_EQ(GenerateMipLevels(one, nullptr, 0xFFFFFFFF, FILTER_DEFAULT), 0);
  // Four levels are numbered 0 to 3, so 4 is the first invalid source level.
  EXPECT_EQ(GenerateMipLevels(four, nullptr, 4, FILTER_BOX), D3DMERR_INVALIDCALL);
  // Level 3 of an 8x8 texture is 1x1, one R5G6B5 pixel of two bytes.
  IDirect3DMobileSurface* last = held(Level(four, 3));
  const std::vector<uint8_t> before = Read(last, 2, 1);
  EXPECT_EQ(GenerateMipLevels(four, nullptr, 3, FILTER_BOX), 0);  // nothing below the last
  EXPECT_EQ(Read(last, 2, 1), before);
  // The source level is valid and there are levels to fill, so the refusal is due to the filter
  // word. The lock check after it confirms that the last level was not left locked.
  EXPECT_EQ(GenerateMipLevels(four, nullptr, 0, 6), D3DMERR_INVALIDCALL);
  EXPECT_TRUE(Unlocked(last));
}

}  // namespace
