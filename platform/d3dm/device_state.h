// Everything the software device's pipeline reads when it draws, in plain form.
// The device keeps one of these up to date as states are set and resources are
// bound; the pipeline reads it and may keep its own per-device scratch in it.
#pragma once

#include <cstdint>

// Render states are stored in an array indexed by their number; the device refuses
// numbers it does not know, so every index below the count is safe to read.
constexpr uint32_t kRenderStateCount = 64;
// Texture-stage states, per stage, indexed by their number.
constexpr uint32_t kStageStateCount = 32;
constexpr uint32_t kTextureStageCount = 2;
// Levels of a 32768-texel side: 1 + 15.
constexpr uint32_t kMaxTextureLevels = 16;

// A texture as the sampler sees it: every level decoded to A8R8G8B8 (0xAARRGGBB
// in a uint32_t, rows tightly packed, width texels per row).
// The device decodes a level only once a draw reads it, so a texture that is loaded
// and never drawn (a tool's, or a level no draw reaches) costs no decoded copy: with
// prepare set, a level's texels may be null (not decoded yet) or out of date (written
// since), and before a draw reads levels [0, count) the pipeline calls
// prepare(owner, count), which decodes what they lack and sets their texels. It
// returns false when memory runs out. With prepare null every level's texels are
// ready as they stand.
struct SampledTexture {
  struct Level {
    const uint32_t* texels;
    uint32_t width, height;
  };
  uint32_t levelCount;
  Level levels[kMaxTextureLevels];
  bool (*prepare)(void* owner, uint32_t count);
  void* owner;
};

// A 4x4 matrix of floats, row-major, row vectors multiplied from the left (row 3
// is the translation). Matrices set as 16.16 values are converted on the way in.
struct StateMatrix {
  float m[4][4];
};

// Transform slots; the numbers are those the program passes (world 0, view 1,
// projection 2).
constexpr uint32_t kTransformWorld = 0;
constexpr uint32_t kTransformView = 1;
constexpr uint32_t kTransformProjection = 2;
constexpr uint32_t kTransformCount = 3;

struct StateViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

// What the device lets into the arrays (everything else is refused when set):
// - render states: only the D3DMRS_* numbers of the interface; enumerated values in
//   their range (cull 1-3, fill 1-3, shade 1-2, compare 1-8, blend 1-11, blend op
//   1-5, z-enable 0-1, alpha reference 0-255); switches any value, nonzero is on.
//   Z-enable may be on while depth is null (a device made without a depth buffer).
// - stage states: operations DISABLE, SELECTARG1, SELECTARG2, MODULATE, ADD and
//   DOTPRODUCT3; arguments DIFFUSE, CURRENT, TEXTURE, TFACTOR, SPECULAR or TEMP,
//   optionally with COMPLEMENT and ALPHAREPLICATE; result CURRENT or TEMP; texture
//   coordinate index 0-3 (it may name a set the vertex lacks); address 1-4;
//   magnification and minification POINT or LINEAR, mip NONE, POINT or LINEAR.
// - draws reach the pipeline only inside a scene, with a stream and indices bound,
//   and with every index read lying in [minIndex, minIndex + numVertices) and that
//   range (moved by baseVertex) inside the vertex buffer.
struct DeviceState {
  // Render states, indexed by D3DMRS_* number.
  uint32_t renderStates[kRenderStateCount];
  // Texture-stage states, indexed by stage then D3DMTSS_* number.
  uint32_t stageStates[kTextureStageCount][kStageStateCount];
  // Bound texture of each stage; null when the stage has no texture.
  const SampledTexture* textures[kTextureStageCount];

  // World, view and projection as set (always float here), plus the format each was
  // given in (D3DMFMT_D3DMVALUE_FLOAT 30 or D3DMFMT_D3DMVALUE_FIXED 31).
  StateMatrix transforms[kTransformCount];
  int32_t transformFormats[kTransformCount];

  StateViewport viewport;

  // Stream 0: the bound vertex buffer's memory, its size, the stride given with it
  // and the flexible vertex format the buffer was created with. Null when unbound.
  const uint8_t* vertices;
  uint32_t vertexBytes;
  uint32_t stride;
  uint32_t fvf;

  // The bound 16-bit index buffer: its memory and number of indices. Null when unbound.
  const uint16_t* indices;
  uint32_t indexCount;

  // The render target (the back buffer): top-left pixel, bytes per row, size and
  // D3DM format number (R5G6B5 on the default profile).
  uint8_t* target;
  uint32_t targetPitch;
  uint32_t targetWidth, targetHeight;
  int32_t targetFormat;

  // The 16-bit depth buffer, the same size as the target; pitch in bytes. Null when
  // the device was created without a depth buffer.
  uint16_t* depth;
  uint32_t depthPitch;

  // Per target row, the pixels draws may have written (colour or depth) since the
  // device last collected them: [x0, x1), none while x0 >= x1. Draws widen the spans
  // they touch; the device uses them to clear only what changed. Null: not kept.
  struct DrawnSpan {
    int32_t x0, x1;
  };
  DrawnSpan* drawnRows;

  // Scratch the pipeline may own (e.g. transformed vertices), so it allocates
  // nothing per draw. The device calls destroyPipelineCache(pipelineCache) once when
  // it goes away, if both are set.
  void* pipelineCache;
  void (*destroyPipelineCache)(void* cache);

  // ---- Fields added by the pipeline (below this line) ----
};
