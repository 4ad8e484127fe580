/*
 * Builds the default capability profile and keeps one current profile for the whole process. The
 * current profile is made from the defaults on first use, after which reads see it by reference
 * and a set copies a whole new profile over it. DefaultD3dmProfile builds a fresh copy each time,
 * so passing its result to the setter undoes an earlier change.
 */
#include "platform/d3dm/profile.h"

#include <initializer_list>

namespace {

// Bit (n - 1) for each value n of an enumeration that starts at 1.
constexpr DWORD AllValues(uint32_t count) {
  // For a count of 8 this gives (1 << 8) - 1 = 0xFF, bits 0 to 7 for values 1 to 8. The count must
  // stay below 32, the width of DWORD, or the shift is undefined.
  return (DWORD{1} << count) - 1;
}

// The profile is value-initialised, so a capability not assigned below reads as zero, and
// textureFormats starts empty for the loop that ORs bits into it.
D3dmProfile MakeDefault() {
  D3dmProfile p{};
  D3DMCAPS& c = p.caps;
  c.DeviceType = D3DMDEVTYPE_DEFAULT;
  c.AdapterOrdinal = 0;
  c.PresentationIntervals = D3DMPRESENT_INTERVAL_ONE | D3DMPRESENT_INTERVAL_IMMEDIATE;
  c.surfaceCaps = D3DMSURFCAPS_SYSVERTEXBUFFER | D3DMSURFCAPS_VIDVERTEXBUFFER |
                  D3DMSURFCAPS_SYSINDEXBUFFER | D3DMSURFCAPS_VIDINDEXBUFFER |
                  D3DMSURFCAPS_SYSTEXTURE | D3DMSURFCAPS_VIDTEXTURE;
  c.RasterCaps = D3DMPRASTERCAPS_ZTEST | D3DMPRASTERCAPS_MIPMAPLODBIAS;
  c.ZCmpCaps = AllValues(8);
  c.SrcBlendCaps = AllValues(11);
  c.DestBlendCaps = AllValues(11);
  c.AlphaCmpCaps = AllValues(8);
  c.ShadeCaps = AllValues(2);
  c.TextureCaps = D3DMPTEXTURECAPS_PERSPECTIVE | D3DMPTEXTURECAPS_POW2 | D3DMPTEXTURECAPS_ALPHA |
                  D3DMPTEXTURECAPS_MIPMAP;
  c.TextureFilterCaps = D3DMPTFILTERCAPS_MINFPOINT | D3DMPTFILTERCAPS_MINFLINEAR |
                        D3DMPTFILTERCAPS_MIPFPOINT | D3DMPTFILTERCAPS_MIPFLINEAR |
                        D3DMPTFILTERCAPS_MAGFPOINT | D3DMPTFILTERCAPS_MAGFLINEAR;
  c.TextureAddressCaps = D3DMPTADDRESSCAPS_WRAP | D3DMPTADDRESSCAPS_MIRROR |
                         D3DMPTADDRESSCAPS_CLAMP | D3DMPTADDRESSCAPS_BORDER;
  c.TextureOpCaps = D3DMTEXOPCAPS_DISABLE | D3DMTEXOPCAPS_SELECTARG1 | D3DMTEXOPCAPS_SELECTARG2 |
                    D3DMTEXOPCAPS_MODULATE | D3DMTEXOPCAPS_ADD | D3DMTEXOPCAPS_DOTPRODUCT3;
  c.FVFCaps = 4;
  c.MaxTextureWidth = 1024;
  c.MaxTextureHeight = 1024;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 0;
  c.MaxTextureBlendStages = 2;
  c.MaxSimultaneousTextures = 2;
  c.MaxPrimitiveCount = 65535;
  c.MaxVertexIndex = 65535;
  c.MaxStreams = 1;
  c.MaxStreamStride = 256;

  p.displayFormat = D3DMFMT_R5G6B5;
  p.displayWidth = 480;
  p.displayHeight = 640;
  p.refreshRate = 60;
  for (D3DMFORMAT f :
       {D3DMFMT_R5G6B5, D3DMFMT_X1R5G5B5, D3DMFMT_A1R5G5B5, D3DMFMT_A4R4G4B4, D3DMFMT_X8R8G8B8,
        D3DMFMT_A8R8G8B8, D3DMFMT_DXT1, D3DMFMT_DXT2, D3DMFMT_DXT3, D3DMFMT_DXT4, D3DMFMT_DXT5}) {
    p.textureFormats |= D3dmFormatBit(f);
  }
  return p;
}

D3dmProfile& Current() {
  // Being a function-local static, it is constructed on the first call, so code running during
  // static initialisation can already use it.
  static D3dmProfile profile = MakeDefault();
  return profile;
}

}  // namespace

D3dmProfile DefaultD3dmProfile() {
  return MakeDefault();
}

const D3dmProfile& CurrentD3dmProfile() {
  return Current();
}

void SetCurrentD3dmProfile(const D3dmProfile& profile) {
  // The assignment changes the one shared object in place, so a reference obtained earlier from
  // CurrentD3dmProfile shows the new values too.
  Current() = profile;
}
