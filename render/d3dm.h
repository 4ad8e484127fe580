// The Direct3D Mobile interface as the program uses it. On the device this is the
// system's header; here it is ours, implemented by the software device under
// platform/d3dm/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/wince.h"

// Pixel formats. The texture library uses these numbers as its format numbers.
enum D3DMFORMAT : int32_t {
  D3DMFMT_UNKNOWN = 0,
  D3DMFMT_R8G8B8 = 1,
  D3DMFMT_A8R8G8B8 = 2,
  D3DMFMT_X8R8G8B8 = 3,
  D3DMFMT_R5G6B5 = 4,
  D3DMFMT_X1R5G5B5 = 5,
  D3DMFMT_A1R5G5B5 = 6,
  D3DMFMT_A4R4G4B4 = 7,
  D3DMFMT_R3G3B2 = 8,
  D3DMFMT_A8R3G3B2 = 9,
  D3DMFMT_X4R4G4B4 = 10,
  D3DMFMT_A8P8 = 11,
  D3DMFMT_P8 = 12,
  D3DMFMT_A8 = 13,
  D3DMFMT_UYVY = 14,
  D3DMFMT_YUY2 = 15,
  D3DMFMT_DXT1 = 16,
  D3DMFMT_DXT2 = 17,
  D3DMFMT_DXT3 = 18,
  D3DMFMT_DXT4 = 19,
  D3DMFMT_DXT5 = 20,
  D3DMFMT_D32 = 21,
  D3DMFMT_D15S1 = 22,
  D3DMFMT_D24S8 = 23,
  D3DMFMT_D16 = 24,
  D3DMFMT_D24X8 = 25,
  D3DMFMT_D24X4S4 = 26,
  D3DMFMT_INDEX16 = 27,
  D3DMFMT_INDEX32 = 28,
  D3DMFMT_VERTEXDATA = 29,
  D3DMFMT_D3DMVALUE_FLOAT = 30,
  D3DMFMT_D3DMVALUE_FIXED = 31,
};

// ---------------------------------------------------------------------------
// Versions and result codes. Results are 32-bit codes, negative on failure.

constexpr UINT D3DM_SDK_VERSION = 120;

constexpr HRESULT D3DM_OK = 0;
constexpr HRESULT D3DMERR_DEVICELOST = static_cast<HRESULT>(0x8D3D0868u);
constexpr HRESULT D3DMERR_DEVICENOTRESET = static_cast<HRESULT>(0x8D3D0869u);
constexpr HRESULT D3DMERR_NOTAVAILABLE = static_cast<HRESULT>(0x8D3D086Au);
constexpr HRESULT D3DMERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8D3D086Bu);
constexpr HRESULT D3DMERR_INVALIDCALL = static_cast<HRESULT>(0x8D3D086Cu);
constexpr HRESULT D3DMERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x8D3D086Du);

// ---------------------------------------------------------------------------
// Enumerations

enum D3DMDEVTYPE : int32_t {
  D3DMDEVTYPE_DEFAULT = 0,
};

// Memory pools. The program picks video memory when the device reports support.
enum D3DMPOOL : int32_t {
  D3DMPOOL_VIDEOMEM = 0,
  D3DMPOOL_SYSTEMMEM = 1,
  D3DMPOOL_MANAGED = 2,
};

enum D3DMRESOURCETYPE : int32_t {
  D3DMRTYPE_SURFACE = 1,
  D3DMRTYPE_DEPTHSTENCIL = 2,
  D3DMRTYPE_TEXTURE = 3,
  D3DMRTYPE_VERTEXBUFFER = 4,
  D3DMRTYPE_INDEXBUFFER = 5,
};

enum D3DMMULTISAMPLE_TYPE : int32_t {
  D3DMMULTISAMPLE_NONE = 0,
};

enum D3DMSWAPEFFECT : int32_t {
  D3DMSWAPEFFECT_DISCARD = 1,
  D3DMSWAPEFFECT_FLIP = 2,
  D3DMSWAPEFFECT_COPY = 3,
  D3DMSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DMPRIMITIVETYPE : int32_t {
  D3DMPT_POINTLIST = 1,
  D3DMPT_LINELIST = 2,
  D3DMPT_LINESTRIP = 3,
  D3DMPT_TRIANGLELIST = 4,
  D3DMPT_TRIANGLESTRIP = 5,
  D3DMPT_TRIANGLEFAN = 6,
};

enum D3DMTRANSFORMSTATETYPE : int32_t {
  D3DMTS_WORLD = 0,
  D3DMTS_VIEW = 1,
  D3DMTS_PROJECTION = 2,
};

// Render states. The device refuses any number not listed here.
enum D3DMRENDERSTATETYPE : int32_t {
  D3DMRS_FILLMODE = 0,           // D3DMFILLMODE, default SOLID
  D3DMRS_SHADEMODE = 1,          // D3DMSHADEMODE, default GOURAUD
  D3DMRS_ZWRITEENABLE = 2,       // default 1
  D3DMRS_ALPHATESTENABLE = 3,    // default 0
  D3DMRS_LASTPIXEL = 4,          // default 1
  D3DMRS_SRCBLEND = 5,           // D3DMBLEND, default ONE
  D3DMRS_DESTBLEND = 6,          // D3DMBLEND, default ZERO
  D3DMRS_CULLMODE = 7,           // D3DMCULL, default CCW
  D3DMRS_ZFUNC = 8,              // D3DMCMPFUNC, default LESSEQUAL
  D3DMRS_ALPHAREF = 9,           // 0 to 255, default 0
  D3DMRS_ALPHAFUNC = 10,         // D3DMCMPFUNC, default ALWAYS
  D3DMRS_DITHERENABLE = 11,      // default 0
  D3DMRS_ALPHABLENDENABLE = 12,  // default 0
  D3DMRS_FOGENABLE = 13,         // default 0
  D3DMRS_SPECULARENABLE = 14,    // default 0
  D3DMRS_FOGCOLOR = 15,          // 0xAARRGGBB, default 0
  D3DMRS_TEXTUREFACTOR = 24,     // 0xAARRGGBB, default 0xFFFFFFFF
  D3DMRS_BLENDOP = 26,           // D3DMBLENDOP, default ADD
  D3DMRS_AMBIENT = 32,           // 0xAARRGGBB, default 0
  D3DMRS_COLORVERTEX = 36,       // default 1
  D3DMRS_LIGHTING = 37,          // default 1
  D3DMRS_NORMALIZENORMALS = 38,  // default 0
  D3DMRS_ZENABLE = 48,           // D3DMZBUFFERTYPE; default 1 with an automatic depth buffer
};

enum D3DMFILLMODE : uint32_t {
  D3DMFILL_POINT = 1,
  D3DMFILL_WIREFRAME = 2,
  D3DMFILL_SOLID = 3,
};

enum D3DMSHADEMODE : uint32_t {
  D3DMSHADE_FLAT = 1,
  D3DMSHADE_GOURAUD = 2,
};

enum D3DMZBUFFERTYPE : uint32_t {
  D3DMZB_FALSE = 0,
  D3DMZB_TRUE = 1,
};

// Which screen-space winding is culled.
enum D3DMCULL : uint32_t {
  D3DMCULL_NONE = 1,
  D3DMCULL_CW = 2,
  D3DMCULL_CCW = 3,
};

enum D3DMCMPFUNC : uint32_t {
  D3DMCMP_NEVER = 1,
  D3DMCMP_LESS = 2,
  D3DMCMP_EQUAL = 3,
  D3DMCMP_LESSEQUAL = 4,
  D3DMCMP_GREATER = 5,
  D3DMCMP_NOTEQUAL = 6,
  D3DMCMP_GREATEREQUAL = 7,
  D3DMCMP_ALWAYS = 8,
};

enum D3DMBLEND : uint32_t {
  D3DMBLEND_ZERO = 1,
  D3DMBLEND_ONE = 2,
  D3DMBLEND_SRCCOLOR = 3,
  D3DMBLEND_INVSRCCOLOR = 4,
  D3DMBLEND_SRCALPHA = 5,
  D3DMBLEND_INVSRCALPHA = 6,
  D3DMBLEND_DESTALPHA = 7,
  D3DMBLEND_INVDESTALPHA = 8,
  D3DMBLEND_DESTCOLOR = 9,
  D3DMBLEND_INVDESTCOLOR = 10,
  D3DMBLEND_SRCALPHASAT = 11,
};

enum D3DMBLENDOP : uint32_t {
  D3DMBLENDOP_ADD = 1,
  D3DMBLENDOP_SUBTRACT = 2,
  D3DMBLENDOP_REVSUBTRACT = 3,
  D3DMBLENDOP_MIN = 4,
  D3DMBLENDOP_MAX = 5,
};

// Texture-stage states. The device refuses any number not listed here.
enum D3DMTEXTURESTAGESTATETYPE : int32_t {
  D3DMTSS_COLOROP = 1,         // D3DMTEXTUREOP; default MODULATE on stage 0, DISABLE above
  D3DMTSS_COLORARG1 = 2,       // D3DMTA_*, default TEXTURE
  D3DMTSS_COLORARG2 = 3,       // D3DMTA_*, default CURRENT
  D3DMTSS_ALPHAOP = 4,         // D3DMTEXTUREOP; default SELECTARG1 on stage 0, DISABLE above
  D3DMTSS_ALPHAARG1 = 5,       // D3DMTA_*, default TEXTURE
  D3DMTSS_ALPHAARG2 = 6,       // D3DMTA_*, default CURRENT
  D3DMTSS_TEXCOORDINDEX = 7,   // default: the stage's own number
  D3DMTSS_ADDRESSU = 8,        // D3DMTEXTUREADDRESS, default WRAP
  D3DMTSS_ADDRESSV = 9,        // D3DMTEXTUREADDRESS, default WRAP
  D3DMTSS_BORDERCOLOR = 10,    // 0xAARRGGBB, default 0
  D3DMTSS_MAGFILTER = 11,      // D3DMTEXTUREFILTERTYPE, default POINT
  D3DMTSS_MINFILTER = 12,      // D3DMTEXTUREFILTERTYPE, default POINT
  D3DMTSS_MIPFILTER = 13,      // D3DMTEXTUREFILTERTYPE, default NONE
  D3DMTSS_MIPMAPLODBIAS = 14,  // float bits, default 0
  D3DMTSS_MAXMIPLEVEL = 15,    // most detailed level used, default 0
  D3DMTSS_RESULTARG = 21,      // D3DMTA_CURRENT or D3DMTA_TEMP, default CURRENT
};

enum D3DMTEXTUREOP : uint32_t {
  D3DMTOP_DISABLE = 1,
  D3DMTOP_SELECTARG1 = 2,
  D3DMTOP_SELECTARG2 = 3,
  D3DMTOP_MODULATE = 4,
  D3DMTOP_ADD = 7,
  D3DMTOP_DOTPRODUCT3 = 24,
};

// Texture-stage arguments: a source in the low bits, modifiers above.
constexpr uint32_t D3DMTA_SELECTMASK = 0x0F;
constexpr uint32_t D3DMTA_DIFFUSE = 0;
constexpr uint32_t D3DMTA_CURRENT = 1;
constexpr uint32_t D3DMTA_TEXTURE = 2;
constexpr uint32_t D3DMTA_TFACTOR = 3;
constexpr uint32_t D3DMTA_SPECULAR = 4;
constexpr uint32_t D3DMTA_TEMP = 5;
constexpr uint32_t D3DMTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DMTA_ALPHAREPLICATE = 0x20;

enum D3DMTEXTUREFILTERTYPE : uint32_t {
  D3DMTEXF_NONE = 0,
  D3DMTEXF_POINT = 1,
  D3DMTEXF_LINEAR = 2,
};

enum D3DMTEXTUREADDRESS : uint32_t {
  D3DMTADDRESS_WRAP = 1,
  D3DMTADDRESS_MIRROR = 2,
  D3DMTADDRESS_CLAMP = 3,
  D3DMTADDRESS_BORDER = 4,
};

// ---------------------------------------------------------------------------
// Flag words

// Resource usage.
constexpr DWORD D3DMUSAGE_RENDERTARGET = 0x01;
constexpr DWORD D3DMUSAGE_DYNAMIC = 0x08;
constexpr DWORD D3DMUSAGE_LOCKABLE = 0x10;  // the surface may be locked for writing
constexpr DWORD D3DMUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DMUSAGE_POINTS = 0x40;
constexpr DWORD D3DMUSAGE_WRITEONLY = 0x80;

// Lock flags.
constexpr DWORD D3DMLOCK_READONLY = 0x1;
constexpr DWORD D3DMLOCK_DISCARD = 0x2;
constexpr DWORD D3DMLOCK_NOOVERWRITE = 0x4;
constexpr DWORD D3DMLOCK_NOSYSLOCK = 0x8;

// Clear flags.
constexpr DWORD D3DMCLEAR_TARGET = 0x1;
constexpr DWORD D3DMCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DMCLEAR_STENCIL = 0x4;

// Present parameters.
constexpr DWORD D3DMPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr UINT D3DMPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DMPRESENT_INTERVAL_ONE = 1;
constexpr UINT D3DMPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Behaviour flags of CreateDevice.
constexpr DWORD D3DMCREATE_MULTITHREADED = 0x4;

// Flexible vertex formats. A vertex holds, in this order: the position, an optional
// normal, an optional diffuse and specular colour (0xAARRGGBB each) and 0 to 4 sets
// of two texture coordinates.
constexpr DWORD D3DMFVF_POSITION_MASK = 0x7;
constexpr DWORD D3DMFVF_XYZ_FLOAT = 0x0;     // x, y, z as floats (12 bytes)
constexpr DWORD D3DMFVF_XYZ_FIXED = 0x1;     // x, y, z as 16.16 values (12 bytes)
constexpr DWORD D3DMFVF_XYZRHW_FLOAT = 0x2;  // screen x, y, z, 1/w as floats (16 bytes)
constexpr DWORD D3DMFVF_XYZRHW_FIXED = 0x3;  // the same as 16.16 values (16 bytes)
constexpr DWORD D3DMFVF_NORMAL_MASK = 0x30;
constexpr DWORD D3DMFVF_NORMAL_FLOAT = 0x10;  // 3 floats
constexpr DWORD D3DMFVF_NORMAL_FIXED = 0x20;  // 3 16.16 values
constexpr DWORD D3DMFVF_DIFFUSE = 0x40;
constexpr DWORD D3DMFVF_SPECULAR = 0x80;
constexpr DWORD D3DMFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DMFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DMFVF_TEX0 = 0x000;
constexpr DWORD D3DMFVF_TEX1 = 0x100;
constexpr DWORD D3DMFVF_TEX2 = 0x200;
constexpr DWORD D3DMFVF_TEX3 = 0x300;
constexpr DWORD D3DMFVF_TEX4 = 0x400;
// Texture coordinates are floats unless the set's bit here says 16.16.
constexpr DWORD D3DMFVF_TEXCOORDFIXED_SHIFT = 16;
constexpr DWORD D3DMFVF_TEXCOORDFIXED(DWORD set) {
  return 1u << (D3DMFVF_TEXCOORDFIXED_SHIFT + set);
}
constexpr DWORD D3DMFVF_TEXCOORDFIXED_MASK = 0xF0000;

// Capability bits the program reads.
constexpr DWORD D3DMSURFCAPS_SYSVERTEXBUFFER = 0x40;
constexpr DWORD D3DMSURFCAPS_VIDVERTEXBUFFER = 0x80;
constexpr DWORD D3DMSURFCAPS_SYSINDEXBUFFER = 0x100;
constexpr DWORD D3DMSURFCAPS_VIDINDEXBUFFER = 0x200;
constexpr DWORD D3DMSURFCAPS_SYSTEXTURE = 0x400;
constexpr DWORD D3DMSURFCAPS_VIDTEXTURE = 0x800;

constexpr DWORD D3DMPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DMPTEXTURECAPS_POW2 = 0x2;  // sizes must be powers of two
constexpr DWORD D3DMPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DMPTEXTURECAPS_SQUAREONLY = 0x20;  // width must equal height
constexpr DWORD D3DMPTEXTURECAPS_MIPMAP = 0x4000;    // textures may have more than one level

constexpr DWORD D3DMPRASTERCAPS_ZTEST = 0x10;
constexpr DWORD D3DMPRASTERCAPS_MIPMAPLODBIAS = 0x2000;

constexpr DWORD D3DMPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DMPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DMPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr DWORD D3DMPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr DWORD D3DMPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DMPTFILTERCAPS_MAGFLINEAR = 0x2000000;

constexpr DWORD D3DMPTADDRESSCAPS_WRAP = 0x1;
constexpr DWORD D3DMPTADDRESSCAPS_MIRROR = 0x2;
constexpr DWORD D3DMPTADDRESSCAPS_CLAMP = 0x4;
constexpr DWORD D3DMPTADDRESSCAPS_BORDER = 0x8;

constexpr DWORD D3DMTEXOPCAPS_DISABLE = 0x1;
constexpr DWORD D3DMTEXOPCAPS_SELECTARG1 = 0x2;
constexpr DWORD D3DMTEXOPCAPS_SELECTARG2 = 0x4;
constexpr DWORD D3DMTEXOPCAPS_MODULATE = 0x8;
constexpr DWORD D3DMTEXOPCAPS_ADD = 0x40;
constexpr DWORD D3DMTEXOPCAPS_DOTPRODUCT3 = 0x800000;

// ---------------------------------------------------------------------------
// Records

// The eleven creation values of a device, in this order; Reset takes the same record.
struct D3DMPRESENT_PARAMETERS {
  UINT BackBufferWidth;         // 0: the window's client width
  UINT BackBufferHeight;        // 0: the window's client height
  D3DMFORMAT BackBufferFormat;  // D3DMFMT_UNKNOWN: the display's format
  UINT BackBufferCount;
  D3DMMULTISAMPLE_TYPE MultiSampleType;
  D3DMSWAPEFFECT SwapEffect;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DMFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_PresentationInterval;
};

// The device's capabilities. The program reads surfaceCaps (byte offset 16), the
// texture caps and limits, and DeviceType and AdapterOrdinal for format queries.
struct D3DMCAPS {
  D3DMDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps;
  DWORD PresentationIntervals;
  DWORD surfaceCaps;  // D3DMSURFCAPS_*: which pools each kind of resource may live in
  DWORD PrimitiveMiscCaps;
  DWORD RasterCaps;
  DWORD ZCmpCaps;
  DWORD SrcBlendCaps;
  DWORD DestBlendCaps;
  DWORD AlphaCmpCaps;
  DWORD ShadeCaps;
  DWORD TextureCaps;  // D3DMPTEXTURECAPS_*
  DWORD TextureFilterCaps;
  DWORD TextureAddressCaps;
  DWORD TextureOpCaps;
  DWORD FVFCaps;  // low 16 bits: most texture-coordinate sets per vertex
  DWORD VertexProcessingCaps;
  UINT MaxTextureWidth;
  UINT MaxTextureHeight;
  UINT MaxTextureRepeat;
  UINT MaxTextureAspectRatio;  // 0: no limit
  UINT MaxTextureBlendStages;
  UINT MaxSimultaneousTextures;
  UINT MaxActiveLights;
  UINT MaxPrimitiveCount;
  UINT MaxVertexIndex;
  UINT MaxStreams;
  UINT MaxStreamStride;
};
static_assert(offsetof(D3DMCAPS, surfaceCaps) == 16, "surfaceCaps is the fifth 32-bit member");

struct D3DMDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DMFORMAT Format;
};

struct D3DMSURFACE_DESC {
  D3DMFORMAT Format;
  D3DMRESOURCETYPE Type;
  DWORD Usage;  // D3DMUSAGE_LOCKABLE: the surface may be locked for writing
  D3DMPOOL Pool;
  UINT Size;  // bytes of pixel memory
  D3DMMULTISAMPLE_TYPE MultiSampleType;
  UINT Width;
  UINT Height;
};

struct D3DMVERTEXBUFFER_DESC {
  D3DMFORMAT Format;  // D3DMFMT_VERTEXDATA
  D3DMRESOURCETYPE Type;
  DWORD Usage;
  D3DMPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DMINDEXBUFFER_DESC {
  D3DMFORMAT Format;  // D3DMFMT_INDEX16
  D3DMRESOURCETYPE Type;
  DWORD Usage;
  D3DMPOOL Pool;
  UINT Size;
};

// A locked area: the address of its top-left pixel (for block formats, of the block
// holding it) and the bytes from one row to the next (one row of blocks for DXT).
struct D3DMLOCKED_RECT {
  LONG Pitch;
  void* pBits;
};

struct D3DMVIEWPORT {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

// A rectangle for Clear: x1, y1 inclusive, x2, y2 exclusive.
struct D3DMRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

// Sixteen values, row-major, row vectors multiplied from the left; read as floats
// or as 16.16 values as the format passed with them says.
struct D3DMMATRIX {
  union {
    float m[4][4];
    int32_t fixed[4][4];
  };
};

// ---------------------------------------------------------------------------
// Objects. Each is reference counted: AddRef and Release return the new count, and
// the last Release frees the object. A resource holds a reference on its device and
// a device on its Direct3D Mobile object.

class IDirect3DMobile;
class IDirect3DMobileDevice;
class IDirect3DMobileSurface;
class IDirect3DMobileTexture;
class IDirect3DMobileVertexBuffer;
class IDirect3DMobileIndexBuffer;

class IDirect3DMobile {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DMDISPLAYMODE* mode) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DMDEVTYPE deviceType, D3DMCAPS* caps) = 0;
  // >= 0 when resources of checkFormat and resourceType work with that usage on
  // that adapter format.
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DMDEVTYPE deviceType, D3DMFORMAT adapterFormat,
                                    DWORD usage, D3DMRESOURCETYPE resourceType,
                                    D3DMFORMAT checkFormat) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DMDEVTYPE deviceType, HWND focusWindow,
                               DWORD behaviorFlags, D3DMPRESENT_PARAMETERS* presentParameters,
                               IDirect3DMobileDevice** device) = 0;

 protected:
  virtual ~IDirect3DMobile() = default;
};

class IDirect3DMobileResource {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  // One reference on the owning device per call.
  virtual HRESULT GetDevice(IDirect3DMobileDevice** device) = 0;
  virtual D3DMRESOURCETYPE GetType() = 0;

 protected:
  virtual ~IDirect3DMobileResource() = default;
};

class IDirect3DMobileSurface : public IDirect3DMobileResource {
 public:
  virtual HRESULT GetDesc(D3DMSURFACE_DESC* desc) = 0;
  // rect null: the whole surface. flags: D3DMLOCK_*.
  virtual HRESULT LockRect(D3DMLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class IDirect3DMobileTexture : public IDirect3DMobileResource {
 public:
  virtual DWORD GetLevelCount() = 0;
  virtual HRESULT GetLevelDesc(UINT level, D3DMSURFACE_DESC* desc) = 0;
  // One reference per call; the level keeps the texture's memory alive.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DMobileSurface** surface) = 0;
};

class IDirect3DMobileVertexBuffer : public IDirect3DMobileResource {
 public:
  // offset and size in bytes; size 0 locks from offset to the end.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DMVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DMobileIndexBuffer : public IDirect3DMobileResource {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DMINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DMobileDevice {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  virtual HRESULT GetDirect3D(IDirect3DMobile** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DMCAPS* caps) = 0;
  virtual HRESULT GetDisplayMode(D3DMDISPLAYMODE* mode) = 0;

  // 0 when usable; D3DMERR_DEVICELOST while the display is taken away;
  // D3DMERR_DEVICENOTRESET once it is back and Reset may be called.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT Reset(D3DMPRESENT_PARAMETERS* presentParameters) = 0;
  // All four null: the whole back buffer into the whole window.
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion) = 0;

  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DMPOOL pool,
                                     IDirect3DMobileVertexBuffer** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DMFORMAT format, D3DMPOOL pool,
                                    IDirect3DMobileIndexBuffer** buffer) = 0;
  // levels 0: a full chain down to 1 x 1.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                D3DMFORMAT format, D3DMPOOL pool,
                                IDirect3DMobileTexture** texture) = 0;
  // A lockable surface in system memory.
  virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DMFORMAT format,
                                     IDirect3DMobileSurface** surface) = 0;
  // Copies each source rectangle to the matching point of the destination; both
  // surfaces of the same format. rects null: the whole surface to 0, 0.
  virtual HRESULT CopyRects(IDirect3DMobileSurface* source, const RECT* sourceRects, UINT rectCount,
                            IDirect3DMobileSurface* dest, const POINT* destPoints) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // rects null (count 0): the whole viewport. flags: D3DMCLEAR_*.
  virtual HRESULT Clear(DWORD rectCount, const D3DMRECT* rects, DWORD flags, DWORD color, float z,
                        DWORD stencil) = 0;

  // format: D3DMFMT_D3DMVALUE_FLOAT or D3DMFMT_D3DMVALUE_FIXED.
  virtual HRESULT SetTransform(D3DMTRANSFORMSTATETYPE state, const D3DMMATRIX* matrix,
                               D3DMFORMAT format) = 0;
  // Reads back in the format asked for.
  virtual HRESULT GetTransform(D3DMTRANSFORMSTATETYPE state, D3DMMATRIX* matrix,
                               D3DMFORMAT format) = 0;
  virtual HRESULT SetViewport(const D3DMVIEWPORT* viewport) = 0;
  virtual HRESULT GetViewport(D3DMVIEWPORT* viewport) = 0;
  virtual HRESULT SetRenderState(D3DMRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DMRENDERSTATETYPE state, DWORD* value) = 0;
  // texture null: the stage samples no texture.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DMobileTexture* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state,
                                       DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state,
                                       DWORD* value) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DMobileVertexBuffer* buffer,
                                  UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DMobileIndexBuffer* buffer) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DMPRIMITIVETYPE type, int32_t baseVertexIndex,
                                       UINT minIndex, UINT numVertices, UINT startIndex,
                                       UINT primitiveCount) = 0;

 protected:
  virtual ~IDirect3DMobileDevice() = default;
};

// The entry point: the Direct3D Mobile object, or null when sdkVersion is not
// D3DM_SDK_VERSION.
IDirect3DMobile* Direct3DMobileCreate(UINT sdkVersion);
