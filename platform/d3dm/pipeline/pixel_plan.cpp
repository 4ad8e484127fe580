#include "platform/d3dm/pipeline/pixel_plan.h"

#include <cassert>

#include "platform/d3dm/pipeline/depth_stage.h"
#include "platform/d3dm/pipeline/interpolate.h"
#include "platform/d3dm/pipeline/output_stage.h"
#include "platform/d3dm/pipeline/texture_combiner.h"
#include "platform/d3dm/pipeline/texture_sampler.h"
#include "render/d3dm.h"

namespace pipeline {
namespace {

// Levels from level 0 down that have texels to sample, or will have once prepared.
int32_t UsableLevels(const SampledTexture* t) {
  if (t == nullptr) return 0;
  int32_t n = 0;
  const uint32_t count = t->levelCount < kMaxTextureLevels ? t->levelCount : kMaxTextureLevels;
  while (static_cast<uint32_t>(n) < count &&
         (t->levels[n].texels != nullptr || t->prepare != nullptr) && t->levels[n].width > 0 &&
         t->levels[n].height > 0) {
    ++n;
  }
  return n;
}

// Two sampled texture stages whose textures have the same level sizes and read the same slot.
bool Pairable(const TextureStageSetup& a, const TextureStageSetup& b) {
  if (a.texSet != b.texSet || a.levelCount != b.levelCount) return false;
  for (int32_t l = 0; l < a.levelCount; ++l) {
    if (a.texture->levels[l].width != b.texture->levels[l].width ||
        a.texture->levels[l].height != b.texture->levels[l].height) {
      return false;
    }
  }
  return true;
}

inline bool UsesTexture(uint32_t arg) {
  return (arg & D3DMTA_SELECTMASK) == D3DMTA_TEXTURE;
}

// The plan's list of passes. A plan never has more passes than the list holds (depth,
// interpolation, two samplers, two combiners, alpha test, four blending passes and
// the write); the assertion, active in the sanitizer build, keeps a new pass from
// being dropped without notice.
struct PlanBuilder {
  PixelContext& ctx;
  void Add(PixelPass p) {
    assert(ctx.passCount < kMaxPixelPasses && "a pixel plan ran out of pass slots");
    if (ctx.passCount < kMaxPixelPasses) ctx.passes[ctx.passCount++] = p;
  }
};

// What the texture stages hand on while the plan is built.
struct StageChain {
  uint32_t* current;          // what CURRENT reads: diffuse until a texture stage writes
  const uint32_t* temp;       // what TEMP reads: black until a texture stage writes it
  uint32_t setMask = 0;       // interpolated coordinate slots in use
  bool blendsLevels = false;  // some texture stage blends two mip levels per pixel
  // Texture stage 0's sampler, kept so that texture stage 1 can share its footprints.
  int32_t sampler0Pass = -1;
  TexFilter mag0 = TexFilter::None, min0 = TexFilter::None, mip0 = TexFilter::None;
};

// The sampler of texture stage s, which reads `levels` usable levels of tex: its
// levels decoded, its coordinate slot and level-of-detail job, and its pass (or texture
// stage 0's pass made the pair's).
int32_t PlanSampler(int32_t s, const uint32_t* ts, const SampledTexture* tex, int32_t levels,
                    PixelContext& ctx, PlanBuilder& plan, PlanInputs* inputs, StageChain& chain) {
  TextureStageSetup& st = ctx.textureStages[s];
  const TexFilter mag = TexFilterFromState(ts[D3DMTSS_MAGFILTER]);
  const TexFilter min = TexFilterFromState(ts[D3DMTSS_MINFILTER]);
  const TexFilter mip = TexFilterFromState(ts[D3DMTSS_MIPFILTER]);
  // Without mip selection the samplers read level 0 alone.
  const bool mipped = mip != TexFilter::None && levels > 1;
  if (tex->prepare != nullptr &&
      !tex->prepare(tex->owner, mipped ? static_cast<uint32_t>(levels) : 1u)) {
    return D3DMERR_OUTOFVIDEOMEMORY;
  }
  st.texture = tex;
  st.levelCount = levels;
  for (int32_t l = 0; l < levels; ++l) {
    uint8_t lw = 0, lh = 0;
    while ((1u << lw) < tex->levels[l].width && lw < 31) ++lw;
    while ((1u << lh) < tex->levels[l].height && lh < 31) ++lh;
    st.log2Width[l] = lw;
    st.log2Height[l] = lh;
  }
  // Interpolated coordinate slots are shared by texture stages reading the same vertex set.
  const int32_t set = static_cast<int32_t>(ts[D3DMTSS_TEXCOORDINDEX] & 0xFFFFu);
  int32_t slot = 0;
  while (slot < kTexSetCount && inputs->slotSet[slot] != -1 && inputs->slotSet[slot] != set) {
    ++slot;
  }
  if (slot == kTexSetCount) slot = kTexSetCount - 1;  // cannot happen with two texture stages
  inputs->slotSet[slot] = set;
  st.texSet = slot;
  chain.setMask |= 1u << slot;
  if (mip == TexFilter::Linear && levels > 1) chain.blendsLevels = true;
  if (SamplerNeedsLod(mag, min, mip, levels)) {
    const float w = static_cast<float>(tex->levels[0].width);
    const float h = static_cast<float>(tex->levels[0].height);
    int32_t j = 0;
    while (j < ctx.lodJobCount && !(ctx.lodJobs[j].texSet == slot && ctx.lodJobs[j].width == w &&
                                    ctx.lodJobs[j].height == h)) {
      ++j;
    }
    if (j == ctx.lodJobCount) ctx.lodJobs[ctx.lodJobCount++] = LodJob{slot, w, h, j};
    st.lodSlot = j;
  }
  if (s == 1 && chain.sampler0Pass >= 0 && Pairable(ctx.textureStages[0], st) &&
      chain.mag0 == mag && chain.min0 == min && chain.mip0 == mip &&
      ctx.textureStages[0].lodSlot == st.lodSlot) {
    ctx.passes[chain.sampler0Pass] = SelectPairedSamplerPass(
        mag, min, mip, levels, LevelsArePow2(*ctx.textureStages[0].texture, levels));
  } else {
    if (s == 0) {
      chain.sampler0Pass = ctx.passCount;
      chain.mag0 = mag, chain.min0 = min, chain.mip0 = mip;
    }
    plan.Add(SelectSamplerPass(s, mag, min, mip, levels, LevelsArePow2(*tex, levels)));
  }
  return D3DM_OK;
}

// Texture stage s: its arguments, its sampler when it reads its texture, and its
// combiner. *ended when the texture stage is disabled, which ends the chain.
int32_t PlanTextureStage(int32_t s, const DeviceState& state, PixelBatch* batch,
                         const ConstantArrays* constants, PixelContext& ctx, PlanBuilder& plan,
                         PlanInputs* inputs, StageChain& chain, bool* ended) {
  const uint32_t* ts = state.stageStates[s];
  CombineOp colorOp = CombineOp::SelectArg1, alphaOp = CombineOp::SelectArg1;
  *ended = !CombineOpFromState(ts[D3DMTSS_COLOROP], &colorOp);
  if (*ended) return D3DM_OK;
  const bool alphaEnabled = CombineOpFromState(ts[D3DMTSS_ALPHAOP], &alphaOp);

  TextureStageSetup& st = ctx.textureStages[s];
  st.lodSlot = 0;
  const SampledTexture* tex = state.textures[s];
  const int32_t levels = UsableLevels(tex);
  const bool sampled =
      levels > 0 && (UsesTexture(ts[D3DMTSS_COLORARG1]) || UsesTexture(ts[D3DMTSS_COLORARG2]) ||
                     (alphaEnabled &&
                      (UsesTexture(ts[D3DMTSS_ALPHAARG1]) || UsesTexture(ts[D3DMTSS_ALPHAARG2]))));
  auto arg = [&](uint32_t a) -> const uint32_t* {
    switch (a & D3DMTA_SELECTMASK) {
      case D3DMTA_DIFFUSE:
        return batch->diffuse;
      case D3DMTA_CURRENT:
        return chain.current;
      case D3DMTA_TEXTURE:
        return sampled ? batch->texel[s] : constants->white;
      case D3DMTA_TFACTOR:
        return constants->textureFactor;
      case D3DMTA_TEMP:
        return chain.temp;
      default:
        return constants->black;  // no specular colour is interpolated
    }
  };
  st.colorArg1 = arg(ts[D3DMTSS_COLORARG1]);
  st.colorArg2 = arg(ts[D3DMTSS_COLORARG2]);
  if (alphaEnabled) {
    st.alphaArg1 = arg(ts[D3DMTSS_ALPHAARG1]);
    st.alphaArg2 = arg(ts[D3DMTSS_ALPHAARG2]);
  } else {
    // A disabled alpha operation passes the incoming alpha through.
    alphaOp = CombineOp::SelectArg1;
    st.alphaArg1 = st.alphaArg2 = chain.current;
  }

  if (sampled) {
    const int32_t planned = PlanSampler(s, ts, tex, levels, ctx, plan, inputs, chain);
    if (planned != D3DM_OK) return planned;
  }

  const bool toTemp = (ts[D3DMTSS_RESULTARG] & D3DMTA_SELECTMASK) == D3DMTA_TEMP;
  st.result = toTemp ? batch->temp : batch->current;
  plan.Add(SelectCombinerPass(s, colorOp, alphaOp));
  if (toTemp) {
    chain.temp = batch->temp;
  } else {
    chain.current = batch->current;
  }
  return D3DM_OK;
}

// The output: alpha test, blending (one fused pass where the target and factors have
// one) and the write.
void PlanOutput(const uint32_t* rs, TargetLayout layout, bool depthWrite, PixelContext& ctx,
                PlanBuilder& plan) {
  if (rs[D3DMRS_ALPHATESTENABLE] != 0) {
    ctx.alphaRef = rs[D3DMRS_ALPHAREF] & 255u;
    plan.Add(
        SelectAlphaTestPass(DepthCompareFromState(rs[D3DMRS_ALPHAFUNC], DepthCompare::Always)));
  }
  if (rs[D3DMRS_ALPHABLENDENABLE] != 0) {
    const BlendFactor src = BlendFactorFromState(rs[D3DMRS_SRCBLEND], BlendFactor::One);
    const BlendFactor dst = BlendFactorFromState(rs[D3DMRS_DESTBLEND], BlendFactor::Zero);
    if (!(src == BlendFactor::One && dst == BlendFactor::Zero)) {
      if (const PixelPass fused = SelectBlendWritePass(layout, src, dst, depthWrite)) {
        plan.Add(fused);
        return;
      }
      plan.Add(SelectReadDestPass(layout));
      plan.Add(SelectSrcFactorPass(src));
      plan.Add(SelectDestFactorPass(dst));
      plan.Add(&BlendPass);
    }
  }
  plan.Add(SelectWritePass(layout, depthWrite));
}

}  // namespace

int32_t BuildPixelPlan(const DeviceState& state, PixelBatch* batch, ConstantArrays* constants,
                       PixelContext* out, PlanInputs* inputs) {
  PixelContext& ctx = *out;
  ctx.batch = batch;
  ctx.passCount = 0;
  ctx.lodJobCount = 0;
  inputs->slotSet[0] = inputs->slotSet[1] = -1;

  TargetLayout layout;
  if (state.target == nullptr || !TargetLayoutForFormat(state.targetFormat, &layout)) {
    return D3DMERR_INVALIDCALL;
  }
  ctx.color = state.target;
  ctx.colorPitch = state.targetPitch;
  ctx.depth = state.depth;
  ctx.depthPitch = state.depthPitch;
  ctx.drawnRows = state.drawnRows;

  const uint32_t* rs = state.renderStates;
  const bool depthOn = rs[D3DMRS_ZENABLE] != 0 && state.depth != nullptr;
  const bool depthWrite = depthOn && rs[D3DMRS_ZWRITEENABLE] != 0;
  PlanBuilder plan{ctx};
  if (depthOn) {
    plan.Add(SelectDepthTestPass(DepthCompareFromState(rs[D3DMRS_ZFUNC], DepthCompare::LessEqual)));
  } else {
    plan.Add(&AllLivePass);
  }
  const int32_t interpolateAt = ctx.passCount;
  plan.Add(nullptr);  // the interpolation pass, chosen once the texture stages are known

  const uint32_t factor = rs[D3DMRS_TEXTUREFACTOR];
  if (constants->textureFactor[0] != factor || constants->white[0] != 0xFFFFFFFFu) {
    for (int i = 0; i < kBatchStorage; ++i) {
      constants->white[i] = 0xFFFFFFFFu;
      constants->black[i] = 0;
      constants->textureFactor[i] = factor;
    }
  }

  StageChain chain{batch->diffuse, constants->black};
  for (int32_t s = 0; s < kTextureStageCount; ++s) {
    bool ended = false;
    const int32_t planned =
        PlanTextureStage(s, state, batch, constants, ctx, plan, inputs, chain, &ended);
    if (planned != D3DM_OK) return planned;
    if (ended) break;
  }
  ctx.passes[interpolateAt] = SelectInterpolatePass(chain.setMask, ctx.lodJobCount);
  ctx.nearestMip = !chain.blendsLevels;
  ctx.lodUniform = false;
  for (int32_t j = 0; j < kTextureStageCount; ++j) ctx.uniformLevel[j] = -1;
  ctx.fragment = chain.current;

  PlanOutput(rs, layout, depthWrite, ctx, plan);
  return D3DM_OK;
}

}  // namespace pipeline
