// What the device reports and accepts follows its capability profile.
#include <cstddef>

#include "tests/d3dm/device_fixture.h"

namespace {

using Profiles = DeviceTest;

// A small device: square power-of-two textures up to 256 without mip maps, no video
// memory for vertex buffers, an X8R8G8B8 display, textures in R5G6B5 and DXT1 only.
D3dmProfile SmallProfile() {
  // Starting from the default keeps every capability not named here, so the tests see only the
  // differences listed below.
  D3dmProfile p = D3dmDefaultProfile();
  p.caps.surfaceCaps &= ~D3DMSURFCAPS_VIDVERTEXBUFFER;
  // Assigned, not masked: any default bit outside these two is dropped, the mip map bit among
  // them.
  p.caps.TextureCaps = D3DMPTEXTURECAPS_POW2 | D3DMPTEXTURECAPS_SQUAREONLY;
  p.caps.MaxTextureWidth = p.caps.MaxTextureHeight = 256;
  p.displayFormat = D3DMFMT_X8R8G8B8;
  // One bit per format; a format whose bit is missing is refused for textures even if the device
  // can store it elsewhere.
  p.textureFormats = D3dmFormatBit(D3DMFMT_R5G6B5) | D3dmFormatBit(D3DMFMT_DXT1);
  return p;
}

// Gives back the raw HRESULT. Callers that only need yes or no test it for >= 0, since failure
// codes are negative.
HRESULT CheckTexture(IDirect3DMobile* d3d, D3DMFORMAT adapterFormat, D3DMFORMAT format) {
  return d3d->CheckDeviceFormat(0, D3DMDEVTYPE_DEFAULT, adapterFormat, 0, D3DMRTYPE_TEXTURE,
                                format);
}

TEST_F(Profiles, DefaultCapsAndDisplay) {
  D3DMCAPS caps;
  ASSERT_EQ(device_->GetDeviceCaps(&caps), D3DM_OK);
  // The program reads the pool bits as the fifth 32-bit word.
  static_assert(offsetof(D3DMCAPS, surfaceCaps) == 16, "");
  for (DWORD bit : {0x80u, 0x200u, 0x800u}) EXPECT_TRUE(caps.surfaceCaps & bit) << bit;
  EXPECT_TRUE(caps.TextureCaps & D3DMPTEXTURECAPS_POW2);
  EXPECT_TRUE(caps.TextureCaps & D3DMPTEXTURECAPS_MIPMAP);
  EXPECT_FALSE(caps.TextureCaps & D3DMPTEXTURECAPS_SQUAREONLY);
  EXPECT_EQ(caps.MaxTextureWidth, 1024u);
  D3DMDISPLAYMODE mode;
  ASSERT_EQ(device_->GetDisplayMode(&mode), D3DM_OK);
  EXPECT_EQ(mode.Format, D3DMFMT_R5G6B5);
  EXPECT_EQ(mode.Width, 480u);
  EXPECT_EQ(mode.Height, 640u);
}

TEST_F(Profiles, CheckDeviceFormatUnderTwoProfiles) {
  // One table serves both profiles, with one expected answer for each. The last two rows are no
  // format at all and a number that names none.
  struct Case {
    D3DMFORMAT format;
    bool byDefault, bySmall;
  };
  const Case cases[] = {
      {D3DMFMT_R8G8B8, false, false},  {D3DMFMT_A8R8G8B8, true, false},
      {D3DMFMT_X8R8G8B8, true, false}, {D3DMFMT_R5G6B5, true, true},
      {D3DMFMT_X1R5G5B5, true, false}, {D3DMFMT_A1R5G5B5, true, false},
      {D3DMFMT_A4R4G4B4, true, false}, {D3DMFMT_P8, false, false},
      {D3DMFMT_A8, false, false},      {D3DMFMT_UYVY, false, false},
      {D3DMFMT_DXT1, true, true},      {D3DMFMT_DXT3, true, false},
      {D3DMFMT_DXT5, true, false},     {D3DMFMT_D16, false, false},
      {D3DMFMT_UNKNOWN, false, false}, {static_cast<D3DMFORMAT>(99), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTexture(d3d_, D3DMFMT_R5G6B5, c.format) >= 0, c.byDefault) << c.format;
  }
  // The adapter format must be the display's.
  EXPECT_EQ(CheckTexture(d3d_, D3DMFMT_X8R8G8B8, D3DMFMT_R5G6B5), D3DMERR_NOTAVAILABLE);

  // From here on the fixture's object and device answer by the small profile.
  UseProfile(SmallProfile());
  D3DMDISPLAYMODE mode;
  ASSERT_EQ(device_->GetDisplayMode(&mode), D3DM_OK);
  ASSERT_EQ(mode.Format, D3DMFMT_X8R8G8B8);
  for (const Case& c : cases) {
    // The display format is passed on from the mode just read: R5G6B5, right for the default
    // profile, would now fail for every row whatever the texture format.
    EXPECT_EQ(CheckTexture(d3d_, mode.Format, c.format) >= 0, c.bySmall) << c.format;
  }
}

TEST_F(Profiles, CheckDeviceFormatArguments) {
  // The adapter format and device type are fixed at valid values, so each refusal below comes from
  // the arguments that vary.
  const auto check = [&](UINT adapter, DWORD usage, D3DMRESOURCETYPE type, D3DMFORMAT f) {
    return d3d_->CheckDeviceFormat(adapter, D3DMDEVTYPE_DEFAULT, D3DMFMT_R5G6B5, usage, type, f);
  };
  // Two kinds of failure are kept apart: INVALIDCALL for an adapter, usage or type that is not
  // recognised, NOTAVAILABLE for a proper question whose answer is no, such as a render target
  // texture or 32-bit indices.
  EXPECT_EQ(check(1, 0, D3DMRTYPE_TEXTURE, D3DMFMT_R5G6B5), D3DMERR_INVALIDCALL);
  EXPECT_EQ(check(0, 0x40, D3DMRTYPE_TEXTURE, D3DMFMT_R5G6B5), D3DMERR_INVALIDCALL);
  EXPECT_EQ(check(0, D3DMUSAGE_RENDERTARGET, D3DMRTYPE_TEXTURE, D3DMFMT_R5G6B5),
            D3DMERR_NOTAVAILABLE);
  EXPECT_EQ(check(0, 0, static_cast<D3DMRESOURCETYPE>(9), D3DMFMT_R5G6B5), D3DMERR_INVALIDCALL);
  EXPECT_EQ(check(0, 0, D3DMRTYPE_DEPTHSTENCIL, D3DMFMT_D16), D3DM_OK);
  EXPECT_EQ(check(0, 0, D3DMRTYPE_INDEXBUFFER, D3DMFMT_INDEX16), D3DM_OK);
  EXPECT_EQ(check(0, 0, D3DMRTYPE_INDEXBUFFER, D3DMFMT_INDEX32), D3DMERR_NOTAVAILABLE);
  // Image surfaces may be of any storable format, accepted for textures or not.
  EXPECT_EQ(check(0, 0, D3DMRTYPE_SURFACE, D3DMFMT_R8G8B8), D3DM_OK);
}

TEST_F(Profiles, CreateTextureFollowsTextureCaps) {
  UseProfile(SmallProfile());
  struct Case {
    UINT w, h, levels;
    D3DMFORMAT format;
    HRESULT expected;
  };
  // Each refused row breaks one limit of the small profile, apart from the last, whose width is
  // zero.
  const Case cases[] = {
      {64, 64, 1, D3DMFMT_R5G6B5, D3DM_OK},
      {64, 64, 0, D3DMFMT_R5G6B5, D3DM_OK},                // no mip maps: one level
      {64, 64, 2, D3DMFMT_R5G6B5, D3DMERR_INVALIDCALL},    // more would need mip maps
      {64, 32, 1, D3DMFMT_R5G6B5, D3DMERR_INVALIDCALL},    // square only
      {48, 48, 1, D3DMFMT_R5G6B5, D3DMERR_INVALIDCALL},    // powers of two only
      {512, 512, 1, D3DMFMT_R5G6B5, D3DMERR_INVALIDCALL},  // beyond the largest size
      {64, 64, 1, D3DMFMT_A8R8G8B8, D3DMERR_INVALIDCALL},  // not a texture format here
      {0, 64, 1, D3DMFMT_R5G6B5, D3DMERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    IDirect3DMobileTexture* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(c.w, c.h, c.levels, 0, c.format, D3DMPOOL_VIDEOMEM, &texture),
              c.expected)
        << c.w << "x" << c.h << " levels " << c.levels << " format " << c.format;
    if (texture) {
      // Every texture this profile accepts has a single level, also when 0 levels were asked for,
      // which would otherwise mean a full chain.
      EXPECT_EQ(texture->GetLevelCount(), 1u);
      texture->Release();
    }
  }
}

TEST_F(Profiles, AspectLimitAndNonPowerOfTwoDevice) {
  D3dmProfile p = D3dmDefaultProfile();
  // Without the power-of-two and square bits, sizes such as 80 x 20 are allowed.
  p.caps.TextureCaps = D3DMPTEXTURECAPS_MIPMAP;  // any size
  p.caps.MaxTextureAspectRatio = 4;
  UseProfile(p);
  IDirect3DMobileTexture* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture(80, 20, 0, 0, D3DMFMT_R5G6B5, D3DMPOOL_VIDEOMEM, &texture),
            D3DM_OK);
  ASSERT_NE(texture, nullptr);
  // The longer side sets the count: 80, 40, 20, 10, 5, 2, 1. The height gets to 1 after five
  // levels and stays there.
  EXPECT_EQ(texture->GetLevelCount(), 7u);  // 80 x 20 down to 1 x 1
  texture->Release();
  // The pointer is cleared after the release, so the null check at the end speaks for the refused
  // call alone.
  texture = nullptr;
  // 84 / 20 is 4.2, just over the limit of 4. A whole-number division would give 4 and let it
  // through.
  EXPECT_EQ(device_->CreateTexture(84, 20, 1, 0, D3DMFMT_R5G6B5, D3DMPOOL_VIDEOMEM, &texture),
            D3DMERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(Profiles, PoolsFollowSurfaceCaps) {
  UseProfile(SmallProfile());
  IDirect3DMobileVertexBuffer* vb = nullptr;
  EXPECT_EQ(device_->CreateVertexBuffer(32, 0, 0x240, D3DMPOOL_VIDEOMEM, &vb), D3DMERR_INVALIDCALL);
  EXPECT_EQ(vb, nullptr);
  // Only the pool differs from the refused call, and the description must name the pool asked for.
  ASSERT_EQ(device_->CreateVertexBuffer(32, 0, 0x240, D3DMPOOL_SYSTEMMEM, &vb), D3DM_OK);
  D3DMVERTEXBUFFER_DESC desc;
  ASSERT_EQ(vb->GetDesc(&desc), D3DM_OK);
  EXPECT_EQ(desc.Pool, D3DMPOOL_SYSTEMMEM);
  vb->Release();
}

TEST(ProfileHooks, CurrentProfileReachesDirect3DMobileCreate) {
  D3dmSetProfile(SmallProfile());
  IDirect3DMobile* d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);
  // The default is restored at once, before any assertion can end the test, so the small profile
  // cannot leak into later tests. The object created in between must keep the profile it was
  // created under.
  D3dmRestoreDefaultProfile();
  ASSERT_NE(d3d, nullptr);
  D3DMCAPS caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DMDEVTYPE_DEFAULT, &caps), D3DM_OK);
  EXPECT_FALSE(caps.surfaceCaps & D3DMSURFCAPS_VIDVERTEXBUFFER);
  EXPECT_EQ(caps.MaxTextureWidth, 256u);
  d3d->Release();
  // An object created after the restore sees the default limit again.
  IDirect3DMobile* later = Direct3DMobileCreate(D3DM_SDK_VERSION);
  ASSERT_EQ(later->GetDeviceCaps(0, D3DMDEVTYPE_DEFAULT, &caps), D3DM_OK);
  EXPECT_EQ(caps.MaxTextureWidth, 1024u);
  later->Release();
}

}  // namespace
