/*
 * Carries out one indexed draw, from argument checks to triangles. The primitive type, index
 * range, vertex format and vertex range are checked before any scratch is touched; then the
 * viewport is cut to the target, the pixel plan is built, the vertex range is transformed and
 * projected, and DrawPrimitives gets the result. The scratch hangs off the DeviceState, so calls
 * on the same state share it and must not overlap.
 */
#include "platform/d3dm/pipeline/draw.h"

#include <vector>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/pixel_plan.h"
#include "platform/d3dm/pipeline/primitive_stage.h"
#include "platform/d3dm/pipeline/vertex_stage.h"
#include "render/d3dm.h"

namespace pipeline {
namespace {

// Per-device scratch: grows to the largest draw seen and is reused, so steady-state
// draws allocate nothing.
struct PipelineCache {
  // The three vectors run in parallel: entry k of each belongs to the k-th vertex of the draw's
  // range.
  std::vector<ClipVertex> clipVerts;
  std::vector<ScreenVertex> screenVerts;
  std::vector<uint32_t> codes;
  PixelBatch batch;
  ConstantArrays constants;
  PixelContext ctx;
};

// delete needs the real type to run the vectors' destructors, so this must match the type that
// CacheOf allocates.
void DestroyCache(void* cache) {
  delete static_cast<PipelineCache*>(cache);
}

// Creates the cache on first use and stores its destroy function with it, so the state can free
// the cache without knowing its type.
PipelineCache& CacheOf(DeviceState& state) {
  if (state.pipelineCache == nullptr) {
    state.pipelineCache = new PipelineCache();
    state.destroyPipelineCache = &DestroyCache;
  }
  return *static_cast<PipelineCache*>(state.pipelineCache);
}

}  // namespace
}  // namespace pipeline

int32_t DrawIndexedPrimitives(DeviceState& state, uint32_t primType, int32_t baseVertex,
                              uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                              uint32_t primCount) {
  using namespace pipeline;
  Topology topology;
  uint64_t indexCount;
  switch (primType) {
    case D3DMPT_TRIANGLELIST:
      topology = Topology::List;
      // 64-bit arithmetic, because 3 * primCount can exceed 32 bits. Two triangles need 6 indices
      // as a list but 4 as a strip or fan.
      indexCount = 3ull * primCount;
      break;
    case D3DMPT_TRIANGLESTRIP:
      topology = Topology::Strip;
      indexCount = primCount + 2ull;
      break;
    case D3DMPT_TRIANGLEFAN:
      topology = Topology::Fan;
      indexCount = primCount + 2ull;
      break;
    default:
      return D3DMERR_INVALIDCALL;  // points and lines are not drawn by this device
  }
  // An empty draw succeeds even with no buffers bound, though an unsupported primitive type has
  // already failed.
  if (primCount == 0 || numVertices == 0) return D3DM_OK;
  if (state.vertices == nullptr || state.indices == nullptr) return D3DMERR_INVALIDCALL;
  if (static_cast<uint64_t>(startIndex) + indexCount > state.indexCount) return D3DMERR_INVALIDCALL;

  VertexLayout layout;
  if (!DecodeVertexFormat(state.fvf, &layout) || state.stride < layout.size) {
    return D3DMERR_INVALIDCALL;
  }
  // The transformed range must lie inside the vertex buffer.
  const int64_t firstVertex = static_cast<int64_t>(baseVertex) + minIndex;
  // baseVertex may be negative as long as the sum is not: -4 with minIndex 10 starts at vertex 6.
  if (firstVertex < 0) return D3DMERR_INVALIDCALL;
  // The last vertex needs only layout.size bytes, not a whole stride. First vertex 2, three
  // vertices, stride 32 and size 24 end at 4 * 32 + 24 = 152.
  const uint64_t lastByte =
      static_cast<uint64_t>(firstVertex + numVertices - 1) * state.stride + layout.size;
  if (lastByte > state.vertexBytes) return D3DMERR_INVALIDCALL;

  const StateViewport& vp = state.viewport;
  RasterClip clip;
  clip.x0 = static_cast<int32_t>(vp.x < state.targetWidth ? vp.x : state.targetWidth);
  clip.y0 = static_cast<int32_t>(vp.y < state.targetHeight ? vp.y : state.targetHeight);
  // Summed in 64 bits so that a huge width can't wrap. On a 320-wide target, x 300 and width 100
  // give columns 300 to 319.
  const uint64_t right = static_cast<uint64_t>(vp.x) + vp.width;
  const uint64_t bottom = static_cast<uint64_t>(vp.y) + vp.height;
  clip.x1 = static_cast<int32_t>(right < state.targetWidth ? right : state.targetWidth);
  clip.y1 = static_cast<int32_t>(bottom < state.targetHeight ? bottom : state.targetHeight);
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return D3DM_OK;

  PipelineCache& cache = CacheOf(state);
  PixelContext& ctx = cache.ctx;
  PlanInputs inputs;
  const int32_t planned = BuildPixelPlan(state, &cache.batch, &cache.constants, &ctx, &inputs);
  if (planned != D3DM_OK) return planned;

  // Each vertex of the range is transformed and projected once per draw.
  if (cache.clipVerts.size() < numVertices) {
    // The vectors grow together and never shrink, so entries from numVertices on may be left from
    // a larger draw.
    cache.clipVerts.resize(numVertices);
    cache.screenVerts.resize(numVertices);
    cache.codes.resize(numVertices);
  }
  VertexJob job;
  job.layout = &layout;
  CombineTransforms(state.transforms[kTransformWorld], state.transforms[kTransformView],
                    state.transforms[kTransformProjection], job.matrix);
  job.viewport = vp;
  job.slotSet[0] = inputs.slotSet[0];
  job.slotSet[1] = inputs.slotSet[1];
  // Output starts at firstVertex, so index value n finds its vertex at n - minIndex; baseVertex is
  // already accounted for.
  TransformVertices(job, state.vertices + static_cast<size_t>(firstVertex) * state.stride,
                    state.stride, numVertices, cache.clipVerts.data());

  const ProjectionSetup proj = MakeProjection(vp);
  for (uint32_t k = 0; k < numVertices; ++k) {
    const uint32_t c = ClipCodes(proj, cache.clipVerts[k]);
    cache.codes[k] = c;
    // A vertex with a nonzero code keeps a stale screenVerts entry, so that entry may be read only
    // where the code is 0.
    if (c == 0) cache.screenVerts[k] = Project(proj, cache.clipVerts[k]);
  }

  TriangleJob tri;
  // Points at a local, so tri must not be kept beyond this call.
  tri.proj = &proj;
  tri.clip = clip;
  switch (state.renderStates[D3DMRS_CULLMODE]) {
    case D3DMCULL_CW:
      tri.cull = Cull::Clockwise;
      break;
    case D3DMCULL_CCW:
      tri.cull = Cull::CounterClockwise;
      break;
    default:
      tri.cull = Cull::None;
      break;
  }
  tri.clipVerts = cache.clipVerts.data();
  tri.screenVerts = cache.screenVerts.data();
  tri.codes = cache.codes.data();
  // The count for this draw, which can be smaller than the vectors' size.
  tri.vertexCount = numVertices;
  DrawPrimitives(ctx, tri, topology, state.indices + startIndex, primCount, minIndex);
  return D3DM_OK;
}
