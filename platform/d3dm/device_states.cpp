// The state-setting calls of the device and the bindings of resources.
#include <cmath>
#include <cstring>

#include "platform/d3dm/buffers.h"
#include "platform/d3dm/device.h"
#include "platform/d3dm/state_rules.h"
#include "platform/d3dm/texture.h"
#include "platform/d3dm/vertex_format.h"

namespace {

// One in 16.16 fixed point, so 1.5 is held as 98304.
constexpr float kFixedOne = 65536.0f;

// The braces zero all sixteen elements first, so only the diagonal has to be written.
StateMatrix Identity() {
  StateMatrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// A float as the nearest 16.16 value, saturated to the 32-bit range (NaN reads 0).
int32_t FloatToFixed(float f) {
  // The product is formed in double, where scaling by a power of two loses no bits of the float.
  // By default nearbyint takes ties to the even value, so 2.5 / 65536 gives 2, not 3.
  const double scaled = std::nearbyint(static_cast<double>(f) * kFixedOne);
  // NaN alone differs from itself. Without this test it would fail both range checks below and
  // reach the cast, which is undefined for it.
  if (!(scaled == scaled)) return 0;
  // Both limits are exact in double, and infinities stop here too. A value outside the range must
  // not reach the cast, whose result would be undefined.
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

// Writes the arrays directly, past the checks and call counters of the Set methods. The target
// size in state_ and params_ must already be filled in, because the viewport and the depth switch
// are derived from them. Stream and index bindings are left alone.
void Device::SetDefaultStates() {
  uint32_t* rs = state_.renderStates;
  // Any state not named below starts at 0, which for a switch means off.
  std::memset(rs, 0, sizeof(state_.renderStates));
  rs[D3DMRS_FILLMODE] = D3DMFILL_SOLID;
  rs[D3DMRS_SHADEMODE] = D3DMSHADE_GOURAUD;
  rs[D3DMRS_ZWRITEENABLE] = 1;
  rs[D3DMRS_LASTPIXEL] = 1;
  rs[D3DMRS_SRCBLEND] = D3DMBLEND_ONE;
  rs[D3DMRS_DESTBLEND] = D3DMBLEND_ZERO;
  rs[D3DMRS_CULLMODE] = D3DMCULL_CCW;
  rs[D3DMRS_ZFUNC] = D3DMCMP_LESSEQUAL;
  rs[D3DMRS_ALPHAFUNC] = D3DMCMP_ALWAYS;
  rs[D3DMRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DMRS_BLENDOP] = D3DMBLENDOP_ADD;
  rs[D3DMRS_COLORVERTEX] = 1;
  rs[D3DMRS_LIGHTING] = 1;
  // Depth testing starts on only for a device created with its own depth buffer.
  rs[D3DMRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DMZB_TRUE : D3DMZB_FALSE;

  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    uint32_t* ts = state_.stageStates[s];
    std::memset(ts, 0, sizeof(state_.stageStates[s]));
    // Stage 0 starts out multiplying the texture with the current colour, while stage 1 is
    // disabled for both colour and alpha.
    ts[D3DMTSS_COLOROP] = s == 0 ? D3DMTOP_MODULATE : D3DMTOP_DISABLE;
    ts[D3DMTSS_COLORARG1] = D3DMTA_TEXTURE;
    ts[D3DMTSS_COLORARG2] = D3DMTA_CURRENT;
    ts[D3DMTSS_ALPHAOP] = s == 0 ? D3DMTOP_SELECTARG1 : D3DMTOP_DISABLE;
    ts[D3DMTSS_ALPHAARG1] = D3DMTA_TEXTURE;
    ts[D3DMTSS_ALPHAARG2] = D3DMTA_CURRENT;
    // Each stage begins with the coordinate set of its own number: stage 1 reads set 1.
    ts[D3DMTSS_TEXCOORDINDEX] = s;
    ts[D3DMTSS_ADDRESSU] = D3DMTADDRESS_WRAP;
    ts[D3DMTSS_ADDRESSV] = D3DMTADDRESS_WRAP;
    ts[D3DMTSS_MAGFILTER] = D3DMTEXF_POINT;
    ts[D3DMTSS_MINFILTER] = D3DMTEXF_POINT;
    ts[D3DMTSS_MIPFILTER] = D3DMTEXF_NONE;
    ts[D3DMTSS_RESULTARG] = D3DMTA_CURRENT;
    state_.textures[s] = nullptr;
  }

  for (uint32_t t = 0; t < kTransformCount; ++t) {
    state_.transforms[t] = Identity();
    state_.transformFormats[t] = D3DMFMT_D3DMVALUE_FLOAT;
    // The raw copy has to match the float one from the start, since GetTransform returns it
    // unconverted when asked for the format recorded here.
    std::memcpy(rawTransforms_[t].m, state_.transforms[t].m, sizeof(rawTransforms_[t].m));
  }
  // The whole target, with the full depth range of 0 to 1.
  state_.viewport = {0, 0, state_.targetWidth, state_.targetHeight, 0.0f, 1.0f};
}

// A refused call is counted as well, and leaves the stored value as it was.
HRESULT Device::SetRenderState(D3DMRENDERSTATETYPE state, DWORD value) {
  ++counts_.setRenderState;
  bool known;
  // This check must come before the store, because the state number is used directly as an array
  // index.
  if (!RenderStateValueValid(state, value, &known)) return D3DMERR_INVALIDCALL;
  state_.renderStates[state] = value;
  return D3DM_OK;
}

HRESULT Device::GetRenderState(D3DMRENDERSTATETYPE state, DWORD* value) {
  bool known;
  // Called only to learn whether the number is known. The verdict on the value 0 is ignored, since
  // 0 is out of range for some readable states, such as the cull mode with its 1 to 3.
  RenderStateValueValid(state, 0, &known);
  if (!known || !value) return D3DMERR_INVALIDCALL;
  *value = state_.renderStates[state];
  return D3DM_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state, DWORD value) {
  ++counts_.setTextureStageState;
  bool known;
  // The stage is tested first, and both tests precede the store because both numbers become array
  // indices.
  if (stage >= kTextureStageCount || !StageStateValueValid(state, value, &known)) {
    return D3DMERR_INVALIDCALL;
  }
  state_.stageStates[stage][state] = value;
  return D3DM_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DMTEXTURESTAGESTATETYPE state, DWORD* value) {
  bool known;
  // As in GetRenderState, only the known flag matters here, not whether 0 would be an acceptable
  // value.
  StageStateValueValid(state, 0, &known);
  if (stage >= kTextureStageCount || !known || !value) return D3DMERR_INVALIDCALL;
  *value = state_.stageStates[stage][state];
  return D3DM_OK;
}

// A null texture clears the stage. A refused call leaves the earlier binding in place, since
// nothing is stored until the checks have passed.
HRESULT Device::SetTexture(DWORD stage, IDirect3DMobileTexture* texture) {
  ++counts_.setTexture;
  if (stage >= kTextureStageCount) return D3DMERR_INVALIDCALL;
  const Texture* ours = nullptr;
  if (texture) {
    // The cast gives null for another implementation of the interface. Such an object has no
    // sampled form to hand to the pipeline, and one of another device is refused too.
    ours = dynamic_cast<const Texture*>(texture);
    if (!ours || ours->device() != this) return D3DMERR_INVALIDCALL;
  }
  // Two views of one binding: textures_ identifies the object for Unbind, state_.textures is what
  // the pipeline reads. They must change together.
  textures_[stage] = ours;
  state_.textures[stage] = ours ? ours->sampled() : nullptr;
  return D3DM_OK;
}

// Keeps the matrix twice, as floats for the pipeline and as given for GetTransform. The range
// check on the slot protects the array index.
HRESULT Device::SetTransform(D3DMTRANSFORMSTATETYPE state, const D3DMMATRIX* matrix,
                             D3DMFORMAT format) {
  ++counts_.setTransform;
  if (state < D3DMTS_WORLD || state > D3DMTS_PROJECTION || !matrix ||
      (format != D3DMFMT_D3DMVALUE_FLOAT && format != D3DMFMT_D3DMVALUE_FIXED)) {
    return D3DMERR_INVALIDCALL;
  }
  StateMatrix& out = state_.transforms[state];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // A fixed 98304 becomes 1.5. A float holds 24 significant bits, so 16777217 comes out as
      // 256.0 and loses its last bit; the raw copy below preserves it for reading back.
      out.m[r][c] = format == D3DMFMT_D3DMVALUE_FIXED
                        ? static_cast<float>(matrix->fixed[r][c]) / kFixedOne
                        : matrix->m[r][c];
    }
  }
  rawTransforms_[state] = *matrix;
  state_.transformFormats[state] = format;
  return D3DM_OK;
}

HRESULT Device::GetTransform(D3DMTRANSFORMSTATETYPE state, D3DMMATRIX* matrix, D3DMFORMAT format) {
  if (state < D3DMTS_WORLD || state > D3DMTS_PROJECTION || !matrix ||
      (format != D3DMFMT_D3DMVALUE_FLOAT && format != D3DMFMT_D3DMVALUE_FIXED)) {
    return D3DMERR_INVALIDCALL;
  }
  // Read back in the format it was set in exactly as given; otherwise converted.
  if (format == state_.transformFormats[state]) {
    *matrix = rawTransforms_[state];
    return D3DM_OK;
  }
  // The other format is derived from the floats: 0.5 reads as fixed 32768, and 40000.0 saturates
  // at INT32_MAX.
  const StateMatrix& in = state_.transforms[state];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (format == D3DMFMT_D3DMVALUE_FIXED) {
        matrix->fixed[r][c] = FloatToFixed(in.m[r][c]);
      } else {
        matrix->m[r][c] = in.m[r][c];
      }
    }
  }
  return D3DM_OK;
}

HRESULT Device::SetViewport(const D3DMVIEWPORT* viewport) {
  ++counts_.setViewport;
  if (!viewport) return D3DMERR_INVALIDCALL;
  const D3DMVIEWPORT& v = *viewport;
  // Written as positive range tests so that a NaN fails them. MinZ may be larger than MaxZ; their
  // order is not checked.
  const bool zValid = v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f;
  // The sums are made in 64 bits. In 32 bits an X of 4294967295 with a width of 2 would wrap to 1
  // and pass.
  if (v.Width == 0 || v.Height == 0 || uint64_t{v.X} + v.Width > state_.targetWidth ||
      uint64_t{v.Y} + v.Height > state_.targetHeight || !zValid) {
    return D3DMERR_INVALIDCALL;
  }
  state_.viewport = {v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ};
  return D3DM_OK;
}

HRESULT Device::GetViewport(D3DMVIEWPORT* viewport) {
  if (!viewport) return D3DMERR_INVALIDCALL;
  const StateViewport& v = state_.viewport;
  *viewport = {v.x, v.y, v.width, v.height, v.minZ, v.maxZ};
  return D3DM_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DMobileVertexBuffer* buffer, UINT stride) {
  ++counts_.setStreamSource;
  if (stream != 0) return D3DMERR_INVALIDCALL;
  if (!buffer) {
    // Passing the current buffer makes the match in Unbind succeed; with nothing bound it is null
    // and Unbind does nothing. The stride is not looked at on this path.
    Unbind(stream_);
    return D3DM_OK;
  }
  const VertexBuffer* ours = dynamic_cast<const VertexBuffer*>(buffer);
  if (!ours || ours->device() != this) return D3DMERR_INVALIDCALL;
  const uint32_t vertexSize = FvfVertexSize(ours->fvf());
  // The stride may exceed the vertex size, leaving unused bytes between vertices, but a smaller
  // one would make them overlap.
  if (vertexSize == 0 || stride < vertexSize || stride > profile_.caps.MaxStreamStride) {
    return D3DMERR_INVALIDCALL;
  }
  stream_ = ours;
  // The state keeps a bare pointer into the buffer's memory, so that memory must stay in place
  // while bound, and Unbind has to run before it is freed.
  state_.vertices = ours->memory().data();
  state_.vertexBytes = ours->memory().size();
  state_.stride = stride;
  state_.fvf = ours->fvf();
  return D3DM_OK;
}

HRESULT Device::SetIndices(IDirect3DMobileIndexBuffer* buffer) {
  ++counts_.setIndices;
  if (!buffer) {
    Unbind(indices_);
    return D3DM_OK;
  }
  const IndexBuffer* ours = dynamic_cast<const IndexBuffer*>(buffer);
  if (!ours || ours->device() != this) return D3DMERR_INVALIDCALL;
  indices_ = ours;
  // The buffer's bytes come from operator new, aligned for 16-bit reads.
  state_.indices = reinterpret_cast<const uint16_t*>(ours->memory().data());
  // Two bytes per index; an odd last byte is not counted, so 7 bytes give 3 indices.
  state_.indexCount = ours->memory().size() / 2;
  return D3DM_OK;
}

// The loop goes on after a match because the same texture may be bound to both stages.
void Device::Unbind(const Texture* texture) {
  if (!texture) return;
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    if (textures_[s] == texture) {
      textures_[s] = nullptr;
      state_.textures[s] = nullptr;
    }
  }
}

// Does nothing unless this very buffer is bound, so a buffer no longer in use cannot disturb its
// successor. The size and stride are zeroed along with the pointer.
void Device::Unbind(const VertexBuffer* buffer) {
  if (!buffer || stream_ != buffer) return;
  stream_ = nullptr;
  state_.vertices = nullptr;
  state_.vertexBytes = 0;
  state_.stride = 0;
  state_.fvf = 0;
}

// The index-buffer counterpart: only the buffer currently bound is cleared, pointer and count
// together.
void Device::Unbind(const IndexBuffer* buffer) {
  if (!buffer || indices_ != buffer) return;
  indices_ = nullptr;
  state_.indices = nullptr;
  state_.indexCount = 0;
}
