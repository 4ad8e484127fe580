/*
 * Checks the code first and then adds up the sizes of its parts, so 0 can only mean refusal: the
 * smallest accepted vertex is 12 bytes.
 */
#include "platform/d3dm/vertex_format.h"

uint32_t FvfVertexSize(DWORD fvf) {
  constexpr DWORD kKnown = D3DMFVF_POSITION_MASK | D3DMFVF_NORMAL_MASK | D3DMFVF_DIFFUSE |
                           D3DMFVF_SPECULAR | D3DMFVF_TEXCOUNT_MASK | D3DMFVF_TEXCOORDFIXED_MASK;
  if (fvf & ~kKnown) return 0;
  const DWORD position = fvf & D3DMFVF_POSITION_MASK;
  const DWORD normal = fvf & D3DMFVF_NORMAL_MASK;
  const DWORD texSets = (fvf & D3DMFVF_TEXCOUNT_MASK) >> D3DMFVF_TEXCOUNT_SHIFT;
  if (position > D3DMFVF_XYZRHW_FIXED || normal == D3DMFVF_NORMAL_MASK || texSets > 4) return 0;
  const DWORD fixedSets = (fvf & D3DMFVF_TEXCOORDFIXED_MASK) >> D3DMFVF_TEXCOORDFIXED_SHIFT;
  // Bits left after the shift mark sets beyond the count: with texSets 1, fixedSets 2 leaves 1 and
  // is refused.
  if (fixedSets >> texSets) return 0;

  uint32_t size = (position == D3DMFVF_XYZ_FLOAT || position == D3DMFVF_XYZ_FIXED) ? 12 : 16;
  if (normal) size += 12;
  if (fvf & D3DMFVF_DIFFUSE) size += 4;
  if (fvf & D3DMFVF_SPECULAR) size += 4;
  return size + 8 * texSets;
}
