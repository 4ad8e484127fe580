// Usage bits each kind of resource accepts, and which pools a profile offers it.
#pragma once

#include "render/d3dm.h"

constexpr DWORD kTextureUsageMask = D3DMUSAGE_RENDERTARGET | D3DMUSAGE_DYNAMIC |
                                    D3DMUSAGE_LOCKABLE | D3DMUSAGE_DONOTCLIP |
                                    D3DMUSAGE_WRITEONLY;  // 0xB9
constexpr DWORD kBufferUsageMask = D3DMUSAGE_DYNAMIC | D3DMUSAGE_LOCKABLE | D3DMUSAGE_DONOTCLIP |
                                   D3DMUSAGE_POINTS | D3DMUSAGE_WRITEONLY;

// Whether a resource whose video- and system-memory capability bits are vidBit and
// sysBit may be created in pool. The managed pool needs either.
inline bool PoolOffered(DWORD surfaceCaps, DWORD vidBit, DWORD sysBit, D3DMPOOL pool) {
  switch (pool) {
    case D3DMPOOL_VIDEOMEM:
      return (surfaceCaps & vidBit) != 0;
    case D3DMPOOL_SYSTEMMEM:
      return (surfaceCaps & sysBit) != 0;
    case D3DMPOOL_MANAGED:
      return (surfaceCaps & (vidBit | sysBit)) != 0;
    default:
      return false;
  }
}
