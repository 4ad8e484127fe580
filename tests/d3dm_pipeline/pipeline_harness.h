// A device state with its own target, depth buffer, vertex and index memory, for
// driving the pipeline directly. Positions are in pixels through an orthographic
// projection unless a test sets its own transforms.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3dm/device_state.h"
#include "platform/d3dm/pipeline/draw.h"
#include "render/d3dm.h"

namespace pipeline_test {

// Position, diffuse colour and one set of coordinates.
struct Vertex {
  // The field order is the one kVertexFvf announces; change both together.
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kVertexFvf = D3DMFVF_XYZ_FLOAT | D3DMFVF_DIFFUSE | D3DMFVF_TEX1;

// A texture whose every level the test fills.
struct TestTexture {
  // One inner vector per level, texels row by row.
  std::vector<std::vector<uint32_t>> texels;
  // Points into texels, so this object must outlive the draws that use it, and a copy would still
  // point at the original's data.
  SampledTexture view{};

  void AddLevel(uint32_t w, uint32_t h, const std::vector<uint32_t>& data) {
    texels.push_back(data);
    view.levelCount = static_cast<uint32_t>(texels.size());
    // All level pointers are set again after each push, so the view matches the vectors however
    // the outer one grew.
    for (size_t i = 0; i < texels.size(); ++i) {
      view.levels[i].texels = texels[i].data();
    }
    // Only the new level gets a size; earlier levels keep theirs. Levels are numbered in the order
    // they are added.
    view.levels[texels.size() - 1].width = w;
    view.levels[texels.size() - 1].height = h;
  }
};

inline StateMatrix Identity() {
  StateMatrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

class Harness {
 public:
  Harness(uint32_t width, uint32_t height, int32_t format = D3DMFMT_A8R8G8B8)
      : width_(width), height_(height), format_(format) {
    // Four bytes for the two 32-bit formats; any other format is treated as 16-bit.
    const uint32_t bpp = format == D3DMFMT_A8R8G8B8 || format == D3DMFMT_X8R8G8B8 ? 4 : 2;
    target_.assign(static_cast<size_t>(width) * height * bpp, 0);
    depth_.assign(static_cast<size_t>(width) * height, 0xFFFF);
    // Zero is the default for whatever is not set below, including blending off and no pipeline
    // cache, so this has to come before the other assignments.
    std::memset(&state, 0, sizeof state);
    uint32_t* rs = state.renderStates;
    rs[D3DMRS_ZENABLE] = 1;
    rs[D3DMRS_ZWRITEENABLE] = 1;
    rs[D3DMRS_ZFUNC] = D3DMCMP_LESSEQUAL;
    rs[D3DMRS_CULLMODE] = D3DMCULL_NONE;
    // ONE and ZERO replace the destination, so turning blending on alone changes no colour until a
    // test picks other factors.
    rs[D3DMRS_SRCBLEND] = D3DMBLEND_ONE;
    rs[D3DMRS_DESTBLEND] = D3DMBLEND_ZERO;
    rs[D3DMRS_ALPHAFUNC] = D3DMCMP_ALWAYS;
    rs[D3DMRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    // Stage 0 passes the vertex colour through and later stages are off, so an untextured draw
    // shows its diffuse colour as given.
    for (uint32_t s = 0; s < kTextureStageCount; ++s) {
      uint32_t* ts = state.stageStates[s];
      ts[D3DMTSS_COLOROP] = s == 0 ? D3DMTOP_SELECTARG1 : D3DMTOP_DISABLE;
      ts[D3DMTSS_COLORARG1] = s == 0 ? D3DMTA_DIFFUSE : D3DMTA_TEXTURE;
      ts[D3DMTSS_COLORARG2] = D3DMTA_CURRENT;
      ts[D3DMTSS_ALPHAOP] = s == 0 ? D3DMTOP_SELECTARG1 : D3DMTOP_DISABLE;
      ts[D3DMTSS_ALPHAARG1] = D3DMTA_DIFFUSE;
      ts[D3DMTSS_ALPHAARG2] = D3DMTA_CURRENT;
      ts[D3DMTSS_TEXCOORDINDEX] = 0;
      ts[D3DMTSS_MAGFILTER] = D3DMTEXF_POINT;
      ts[D3DMTSS_MINFILTER] = D3DMTEXF_POINT;
      ts[D3DMTSS_MIPFILTER] = D3DMTEXF_NONE;
      ts[D3DMTSS_RESULTARG] = D3DMTA_CURRENT;
    }
    state.transforms[0] = Identity();
    state.transforms[1] = Identity();
    StateMatrix p = Identity();
    // Maps pixels to clip space: with width 64, x = 16 gives 16 * 2 / 64 - 1 = -0.5, which the
    // viewport turns back into 16. Depth is left as the vertex gives it.
    p.m[0][0] = 2.0f / static_cast<float>(width);
    p.m[1][1] = -2.0f / static_cast<float>(height);
    p.m[3][0] = -1.0f;
    p.m[3][1] = 1.0f;
    state.transforms[2] = p;
    state.viewport = StateViewport{0, 0, width, height, 0.0f, 1.0f};
    // The state borrows this memory. The vectors are not resized after construction, so the
    // pointers hold for the harness's lifetime.
    state.target = target_.data();
    state.targetPitch = width * bpp;
    state.targetWidth = width;
    state.targetHeight = height;
    state.targetFormat = format;
    state.depth = depth_.data();
    state.depthPitch = width * 2;
  }
  ~Harness() {
    // The cache is freed through the function stored beside it; with no cache there is nothing to
    // do.
    if (state.pipelineCache && state.destroyPipelineCache) {
      state.destroyPipelineCache(state.pipelineCache);
    }
  }
  // A copy would point at the first harness's memory and destroy the same cache twice.
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Writes the memory directly, without the pipeline. The pixel is a raw value in the target's
  // format, so a 16-bit target takes its low half.
  void Clear(uint32_t pixel, uint16_t depth = 0xFFFF) {
    const size_t n = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < n; ++i) {
      if (format_ == D3DMFMT_A8R8G8B8 || format_ == D3DMFMT_X8R8G8B8) {
        std::memcpy(&target_[i * 4], &pixel, 4);
      } else {
        const uint16_t p = static_cast<uint16_t>(pixel);
        std::memcpy(&target_[i * 2], &p, 2);
      }
      depth_[i] = depth;
    }
  }

  // Draws with any vertex layout: raw bytes, stride and format.
  int32_t DrawRaw(const void* vertices, uint32_t bytes, uint32_t stride, uint32_t fvf,
                  uint32_t vertexCount, const std::vector<uint16_t>& indices,
                  uint32_t primType = D3DMPT_TRIANGLELIST) {
    // Copied into members because the state keeps the pointers after the call; a test can then
    // call DrawIndexedPrimitives on the same state again.
    vertexBytes_.assign(static_cast<const uint8_t*>(vertices),
                        static_cast<const uint8_t*>(vertices) + bytes);
    indices_ = indices;
    state.vertices = vertexBytes_.data();
    state.vertexBytes = bytes;
    state.stride = stride;
    state.fvf = fvf;
    state.indices = indices_.data();
    state.indexCount = static_cast<uint32_t>(indices_.size());
    uint32_t prims = static_cast<uint32_t>(indices.size() / 3);
    // A strip or fan makes one triangle per index after the first two: six indices give four. At
    // least two indices are needed, as the subtraction is unsigned.
    if (primType != D3DMPT_TRIANGLELIST) prims = static_cast<uint32_t>(indices.size() - 2);
    return DrawIndexedPrimitives(state, primType, 0, 0, vertexCount, 0, prims);
  }

  int32_t Draw(const std::vector<Vertex>& v, const std::vector<uint16_t>& indices,
               uint32_t primType = D3DMPT_TRIANGLELIST) {
    return DrawRaw(v.data(), static_cast<uint32_t>(v.size() * sizeof(Vertex)), sizeof(Vertex),
                   kVertexFvf, static_cast<uint32_t>(v.size()), indices, primType);
  }

  // An axis-aligned rectangle of two triangles, coordinates 0..1 across it.
  int32_t DrawRect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
    // With x0 < x1 and y0 < y1 both triangles turn clockwise on screen and share the edge between
    // vertices 1 and 2.
    return Draw({{x0, y0, z, color, 0, 0},
                 {x1, y0, z, color, 1, 0},
                 {x0, y1, z, color, 0, 1},
                 {x1, y1, z, color, 1, 1}},
                {0, 1, 2, 2, 1, 3});
  }

  // Returns the stored bits without widening: white in a 5-6-5 target reads as 0xFFFF. The
  // position must lie inside the target.
  uint32_t Pixel(uint32_t x, uint32_t y) const {
    if (format_ == D3DMFMT_A8R8G8B8 || format_ == D3DMFMT_X8R8G8B8) {
      uint32_t p;
      std::memcpy(&p, &target_[(static_cast<size_t>(y) * width_ + x) * 4], 4);
      return p;
    }
    uint16_t p;
    std::memcpy(&p, &target_[(static_cast<size_t>(y) * width_ + x) * 2], 2);
    return p;
  }
  uint16_t Depth(uint32_t x, uint32_t y) const {
    return depth_[static_cast<size_t>(y) * width_ + x];
  }
  const std::vector<uint8_t>& Target() const { return target_; }

  // Additive counting: every drawn pixel adds 1 to blue.
  void CountCoverage() {
    // Depth is off so that hidden layers count too. Start from Clear(0) and draw with blue 1: a
    // pixel hit by two triangles then reads 2.
    state.renderStates[D3DMRS_ZENABLE] = 0;
    state.renderStates[D3DMRS_ALPHABLENDENABLE] = 1;
    state.renderStates[D3DMRS_SRCBLEND] = D3DMBLEND_ONE;
    state.renderStates[D3DMRS_DESTBLEND] = D3DMBLEND_ONE;
  }

  // Sets the colour operation only; the alpha operation and result argument stay as they were.
  void SetStage(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    uint32_t* ts = state.stageStates[stage];
    ts[D3DMTSS_COLOROP] = op;
    ts[D3DMTSS_COLORARG1] = arg1;
    ts[D3DMTSS_COLORARG2] = arg2;
  }

  void SetFilters(uint32_t stage, uint32_t mag, uint32_t min, uint32_t mip) {
    uint32_t* ts = state.stageStates[stage];
    ts[D3DMTSS_MAGFILTER] = mag;
    ts[D3DMTSS_MINFILTER] = min;
    ts[D3DMTSS_MIPFILTER] = mip;
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Public so that tests can change any state between draws. Its vertex and index pointers are
  // replaced by each DrawRaw.
  DeviceState state;

 private:
  uint32_t width_, height_;
  int32_t format_;
  std::vector<uint8_t> target_;
  std::vector<uint16_t> depth_;
  // Hold the data of the latest draw, to which the state still points.
  std::vector<uint8_t> vertexBytes_;
  std::vector<uint16_t> indices_;
};

}  // namespace pipeline_test
