/*
 * Turns raw vertex bytes into clip-space vertices carrying a colour and texture coordinates.
 * DecodeVertexFormat works out the byte offsets that TransformVertices later reads by, so a job's
 * layout must come from a successful decode of the format the bytes are really in.
 * CombineTransforms yields the single matrix that untransformed positions are multiplied by;
 * pre-transformed ones use the job's viewport instead.
 */
#include "platform/d3dm/pipeline/vertex_stage.h"

#include <cstring>

#include "render/d3dm.h"

namespace pipeline {
namespace {

// Copied with memcpy because a vertex stream gives no alignment guarantee for a direct float read.
inline float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// Signed 16.16: the raw value 98304 (0x00018000) gives 1.5.
inline float LoadFixed(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<float>(v) * (1.0f / 65536.0f);
}

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Offsets accumulate in the order position, normal, diffuse, specular, coordinate sets. *layout is
// written only on success.
bool DecodeVertexFormat(uint32_t fvf, VertexLayout* layout) {
  constexpr uint32_t known = D3DMFVF_POSITION_MASK | D3DMFVF_NORMAL_MASK | D3DMFVF_DIFFUSE |
                             D3DMFVF_SPECULAR | D3DMFVF_TEXCOUNT_MASK | D3DMFVF_TEXCOORDFIXED_MASK;
  if ((fvf & ~known) != 0) return false;
  const uint32_t position = fvf & D3DMFVF_POSITION_MASK;
  if (position > D3DMFVF_XYZRHW_FIXED) return false;
  const uint32_t normal = fvf & D3DMFVF_NORMAL_MASK;
  if (normal == D3DMFVF_NORMAL_MASK) return false;
  const int32_t texCount =
      static_cast<int32_t>((fvf & D3DMFVF_TEXCOUNT_MASK) >> D3DMFVF_TEXCOUNT_SHIFT);
  if (texCount > kMaxFormatTexSets) return false;

  VertexLayout l{};
  l.fixedPosition = position == D3DMFVF_XYZ_FIXED || position == D3DMFVF_XYZRHW_FIXED;
  l.pretransformed = position == D3DMFVF_XYZRHW_FLOAT || position == D3DMFVF_XYZRHW_FIXED;
  // A pre-transformed vertex with diffuse, specular and one coordinate set has diffuse at 16,
  // specular at 20, coordinates at 24 and a size of 32.
  uint32_t offset = l.pretransformed ? 16u : 12u;
  // The normal and the specular colour are only stepped over: their bytes count towards later
  // offsets, but the layout keeps no place for them.
  if (normal != 0) offset += 12u;
  l.diffuseOffset = -1;
  if (fvf & D3DMFVF_DIFFUSE) {
    l.diffuseOffset = static_cast<int32_t>(offset);
    offset += 4u;
  }
  if (fvf & D3DMFVF_SPECULAR) offset += 4u;
  l.texCount = texCount;
  for (int32_t s = 0; s < texCount; ++s) {
    l.texOffset[s] = static_cast<int32_t>(offset);
    l.texFixed[s] = (fvf & D3DMFVF_TEXCOORDFIXED(static_cast<DWORD>(s))) != 0;
    offset += 8u;
  }
  l.size = offset;
  *layout = l;
  return true;
}

void CombineTransforms(const StateMatrix& world, const StateMatrix& view,
                       const StateMatrix& projection, float out[4][4]) {
  float wv[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      wv[r][c] = world.m[r][0] * view.m[0][c] + world.m[r][1] * view.m[1][c] +
                 world.m[r][2] * view.m[2][c] + world.m[r][3] * view.m[3][c];
    }
  }
  // out is filled while projection is still being read, so the two must not share storage.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = wv[r][0] * projection.m[0][c] + wv[r][1] * projection.m[1][c] +
                  wv[r][2] * projection.m[2][c] + wv[r][3] * projection.m[3][c];
    }
  }
}

void TransformVertices(const VertexJob& job, const uint8_t* first, uint32_t stride, uint32_t count,
                       ClipVertex* out) {
  const VertexLayout& l = *job.layout;
  const float(*m)[4] = job.matrix;
  // Pre-transformed vertices go back to clip space through the inverse viewport, so
  // that clipping and the rest of the pipeline treat them like any other.
  const StateViewport& vp = job.viewport;
  const float halfW = static_cast<float>(vp.width) * 0.5f;
  const float halfH = static_cast<float>(vp.height) * 0.5f;
  const float zRange = vp.maxZ - vp.minZ;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* p = first + static_cast<size_t>(k) * stride;
    ClipVertex& o = out[k];
    float x, y, z;
    if (l.fixedPosition) {
      x = LoadFixed(p), y = LoadFixed(p + 4), z = LoadFixed(p + 8);
    } else {
      x = LoadFloat(p), y = LoadFloat(p + 4), z = LoadFloat(p + 8);
    }
    if (l.pretransformed) {
      const float rhw = l.fixedPosition ? LoadFixed(p + 12) : LoadFloat(p + 12);
      // A zero 1/w would divide by zero; such a vertex gets w = 1.
      const float w = rhw != 0.0f ? 1.0f / rhw : 1.0f;
      // With a viewport at x = 0 and 640 wide, x = 480 gives 480 / 320 - 1 = 0.5. The
      // multiplication by w cancels the later perspective divide. An empty viewport gives 0
      // instead of dividing by zero.
      o.x = halfW > 0.0f ? ((x - static_cast<float>(vp.x)) / halfW - 1.0f) * w : 0.0f;
      // Flipped, since screen y grows downwards and clip y upwards.
      o.y = halfH > 0.0f ? (1.0f - (y - static_cast<float>(vp.y)) / halfH) * w : 0.0f;
      o.z = (zRange != 0.0f ? (z - vp.minZ) / zRange : z) * w;
      o.w = w;
    } else {
      // The input w is taken as 1, so the matrix's last row is added unscaled.
      o.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
      o.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
      o.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
      o.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    }
    // Without a diffuse colour the vertex is opaque white.
    const uint32_t c = l.diffuseOffset >= 0 ? LoadU32(p + l.diffuseOffset) : 0xFFFFFFFFu;
    // The colour is 0xAARRGGBB; the channels are kept as red, green, blue, alpha in 0 to 255, not
    // scaled to 0 to 1.
    o.varying[kVaryingDiffuse + 0] = static_cast<float>((c >> 16) & 255u);
    o.varying[kVaryingDiffuse + 1] = static_cast<float>((c >> 8) & 255u);
    o.varying[kVaryingDiffuse + 2] = static_cast<float>(c & 255u);
    o.varying[kVaryingDiffuse + 3] = static_cast<float>(c >> 24);
    for (int s = 0; s < kTexSetCount; ++s) {
      const int32_t set = job.slotSet[s];
      float u = 0.0f, v = 0.0f;
      // A slot mapped to no set, or to one this format lacks, keeps 0, 0 and reads nothing from
      // the vertex.
      if (set >= 0 && set < l.texCount) {
        const uint8_t* t = p + l.texOffset[set];
        if (l.texFixed[set]) {
          u = LoadFixed(t), v = LoadFixed(t + 4);
        } else {
          u = LoadFloat(t), v = LoadFloat(t + 4);
        }
      }
      o.varying[kVaryingTexSet + 2 * s] = u;
      o.varying[kVaryingTexSet + 2 * s + 1] = v;
    }
  }
}

}  // namespace pipeline
