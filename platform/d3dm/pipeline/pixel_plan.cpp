#include "platform/d3dm/pipeline/pixel_plan.h"

#include "platform/d3dm/pipeline/depth_stage.h"
#include "platform/d3dm/pipeline/interpolate.h"
#include "platform/d3dm/pipeline/output_stage.h"
#include "platform/d3dm/pipeline/texture_combiner.h"
#include "platform/d3dm/pipeline/texture_sampler.h"
#include "render/d3dm.h"

namespace pipeline {
namespace {

DepthCompare CompareFrom(uint32_t func, DepthCompare fallback) {
  switch (func) {
    case D3DMCMP_NEVER:
      return DepthCompare::Never;
    case D3DMCMP_LESS:
      return DepthCompare::Less;
    case D3DMCMP_EQUAL:
      return DepthCompare::Equal;
    case D3DMCMP_LESSEQUAL:
      return DepthCompare::LessEqual;
    case D3DMCMP_GREATER:
      return DepthCompare::Greater;
    case D3DMCMP_NOTEQUAL:
      return DepthCompare::NotEqual;
    case D3DMCMP_GREATEREQUAL:
      return DepthCompare::GreaterEqual;
    case D3DMCMP_ALWAYS:
      return DepthCompare::Always;
    default:
      return fallback;
  }
}

TexFilter FilterFrom(uint32_t f) {
  switch (f) {
    case D3DMTEXF_NONE:
      return TexFilter::None;
    case D3DMTEXF_LINEAR:
      return TexFilter::Linear;
    default:
      return TexFilter::Point;
  }
}

// Stage operations; false for DISABLE (and anything unknown), which ends the chain.
bool OpFrom(uint32_t op, CombineOp* out) {
  switch (op) {
    case D3DMTOP_SELECTARG1:
      *out = CombineOp::SelectArg1;
      return true;
    case D3DMTOP_SELECTARG2:
      *out = CombineOp::SelectArg2;
      return true;
    case D3DMTOP_MODULATE:
      *out = CombineOp::Modulate;
      return true;
    case D3DMTOP_ADD:
      *out = CombineOp::Add;
      return true;
    case D3DMTOP_DOTPRODUCT3:
      *out = CombineOp::DotProduct3;
      return true;
    default:
      return false;
  }
}

BlendFactor FactorFrom(uint32_t f, BlendFactor fallback) {
  switch (f) {
    case D3DMBLEND_ZERO:
      return BlendFactor::Zero;
    case D3DMBLEND_ONE:
      return BlendFactor::One;
    case D3DMBLEND_SRCCOLOR:
      return BlendFactor::SrcColor;
    case D3DMBLEND_INVSRCCOLOR:
      return BlendFactor::InvSrcColor;
    case D3DMBLEND_SRCALPHA:
      return BlendFactor::SrcAlpha;
    case D3DMBLEND_INVSRCALPHA:
      return BlendFactor::InvSrcAlpha;
    case D3DMBLEND_DESTALPHA:
      return BlendFactor::DestAlpha;
    case D3DMBLEND_INVDESTALPHA:
      return BlendFactor::InvDestAlpha;
    case D3DMBLEND_DESTCOLOR:
      return BlendFactor::DestColor;
    case D3DMBLEND_INVDESTCOLOR:
      return BlendFactor::InvDestColor;
    case D3DMBLEND_SRCALPHASAT:
      return BlendFactor::SrcAlphaSat;
    default:
      return fallback;
  }
}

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

// Two sampled stages whose textures have the same level sizes and read the same slot.
bool Pairable(const StageSetup& a, const StageSetup& b) {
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

struct PlanBuilder {
  PixelContext& ctx;
  void Add(PixelPass p) {
    if (ctx.passCount < kMaxPixelPasses) ctx.passes[ctx.passCount++] = p;
  }
};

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

  const uint32_t* rs = state.renderStates;
  const bool depthOn = rs[D3DMRS_ZENABLE] != 0 && state.depth != nullptr;
  const bool depthWrite = depthOn && rs[D3DMRS_ZWRITEENABLE] != 0;
  PlanBuilder plan{ctx};
  if (depthOn) {
    plan.Add(SelectDepthTestPass(CompareFrom(rs[D3DMRS_ZFUNC], DepthCompare::LessEqual)));
  } else {
    plan.Add(&AllLivePass);
  }
  const int32_t interpolateAt = ctx.passCount;
  plan.Add(nullptr);  // the interpolation pass, chosen once the stages are known

  const uint32_t factor = rs[D3DMRS_TEXTUREFACTOR];
  if (constants->textureFactor[0] != factor || constants->white[0] != 0xFFFFFFFFu) {
    for (int i = 0; i < kBatchStorage; ++i) {
      constants->white[i] = 0xFFFFFFFFu;
      constants->black[i] = 0;
      constants->textureFactor[i] = factor;
    }
  }

  // Stage 0's sampler, kept so that stage 1 can share its footprints.
  struct Sampled {
    int32_t passIndex = -1;
    TexFilter mag = TexFilter::None, min = TexFilter::None, mip = TexFilter::None;
  } sampled0;

  uint32_t setMask = 0;
  bool blendsLevels = false;           // some stage blends two mip levels per pixel
  uint32_t* current = batch->diffuse;  // what CURRENT reads: diffuse until a stage writes
  const uint32_t* temp = constants->black;
  for (int32_t s = 0; s < kStageCount; ++s) {
    const uint32_t* ts = state.stageStates[s];
    CombineOp colorOp = CombineOp::SelectArg1, alphaOp = CombineOp::SelectArg1;
    if (!OpFrom(ts[D3DMTSS_COLOROP], &colorOp)) break;  // a disabled stage ends the chain
    const bool alphaEnabled = OpFrom(ts[D3DMTSS_ALPHAOP], &alphaOp);

    StageSetup& st = ctx.stages[s];
    st.lodSlot = 0;
    const SampledTexture* tex = state.textures[s];
    const int32_t levels = UsableLevels(tex);
    const bool sampled =
        levels > 0 && (UsesTexture(ts[D3DMTSS_COLORARG1]) || UsesTexture(ts[D3DMTSS_COLORARG2]) ||
                       (alphaEnabled && (UsesTexture(ts[D3DMTSS_ALPHAARG1]) ||
                                         UsesTexture(ts[D3DMTSS_ALPHAARG2]))));
    auto arg = [&](uint32_t a) -> const uint32_t* {
      switch (a & D3DMTA_SELECTMASK) {
        case D3DMTA_DIFFUSE:
          return batch->diffuse;
        case D3DMTA_CURRENT:
          return current;
        case D3DMTA_TEXTURE:
          return sampled ? batch->texel[s] : constants->white;
        case D3DMTA_TFACTOR:
          return constants->textureFactor;
        case D3DMTA_TEMP:
          return temp;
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
      st.alphaArg1 = st.alphaArg2 = current;
    }

    if (sampled) {
      const TexFilter mag = FilterFrom(ts[D3DMTSS_MAGFILTER]);
      const TexFilter min = FilterFrom(ts[D3DMTSS_MINFILTER]);
      const TexFilter mip = FilterFrom(ts[D3DMTSS_MIPFILTER]);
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
      // Interpolated coordinate slots are shared by stages reading the same vertex set.
      const int32_t set = static_cast<int32_t>(ts[D3DMTSS_TEXCOORDINDEX] & 0xFFFFu);
      int32_t slot = 0;
      while (slot < kTexSetCount && inputs->slotSet[slot] != -1 && inputs->slotSet[slot] != set) {
        ++slot;
      }
      if (slot == kTexSetCount) slot = kTexSetCount - 1;  // cannot happen with two stages
      inputs->slotSet[slot] = set;
      st.texSet = slot;
      setMask |= 1u << slot;
      if (mip == TexFilter::Linear && levels > 1) blendsLevels = true;
      if (SamplerNeedsLod(mag, min, mip, levels)) {
        const float w = static_cast<float>(tex->levels[0].width);
        const float h = static_cast<float>(tex->levels[0].height);
        int32_t j = 0;
        while (j < ctx.lodJobCount && !(ctx.lodJobs[j].texSet == slot &&
                                        ctx.lodJobs[j].width == w && ctx.lodJobs[j].height == h)) {
          ++j;
        }
        if (j == ctx.lodJobCount) ctx.lodJobs[ctx.lodJobCount++] = LodJob{slot, w, h, j};
        st.lodSlot = j;
      }
      if (s == 1 && sampled0.passIndex >= 0 && Pairable(ctx.stages[0], st) && sampled0.mag == mag &&
          sampled0.min == min && sampled0.mip == mip && ctx.stages[0].lodSlot == st.lodSlot) {
        ctx.passes[sampled0.passIndex] = SelectPairedSamplerPass(
            mag, min, mip, levels, LevelsArePow2(*ctx.stages[0].texture, levels));
      } else {
        if (s == 0) sampled0 = Sampled{ctx.passCount, mag, min, mip};
        plan.Add(SelectSamplerPass(s, mag, min, mip, levels, LevelsArePow2(*tex, levels)));
      }
    }

    const bool toTemp = (ts[D3DMTSS_RESULTARG] & D3DMTA_SELECTMASK) == D3DMTA_TEMP;
    st.result = toTemp ? batch->temp : batch->current;
    plan.Add(SelectCombinerPass(s, colorOp, alphaOp));
    if (toTemp) {
      temp = batch->temp;
    } else {
      current = batch->current;
    }
  }
  ctx.passes[interpolateAt] = SelectInterpolatePass(setMask, ctx.lodJobCount);
  ctx.nearestMip = !blendsLevels;
  ctx.lodUniform = false;
  for (int32_t j = 0; j < kStageCount; ++j) ctx.uniformLevel[j] = -1;
  ctx.fragment = current;

  if (rs[D3DMRS_ALPHATESTENABLE] != 0) {
    ctx.alphaRef = rs[D3DMRS_ALPHAREF] & 255u;
    plan.Add(SelectAlphaTestPass(CompareFrom(rs[D3DMRS_ALPHAFUNC], DepthCompare::Always)));
  }
  if (rs[D3DMRS_ALPHABLENDENABLE] != 0) {
    const BlendFactor src = FactorFrom(rs[D3DMRS_SRCBLEND], BlendFactor::One);
    const BlendFactor dst = FactorFrom(rs[D3DMRS_DESTBLEND], BlendFactor::Zero);
    if (!(src == BlendFactor::One && dst == BlendFactor::Zero)) {
      if (const PixelPass fused = SelectBlendWritePass(layout, src, dst, depthWrite)) {
        plan.Add(fused);
        return D3DM_OK;
      }
      plan.Add(SelectReadDestPass(layout));
      plan.Add(SelectSrcFactorPass(src));
      plan.Add(SelectDestFactorPass(dst));
      plan.Add(&BlendPass);
    }
  }
  plan.Add(SelectWritePass(layout, depthWrite));
  return D3DM_OK;
}

}  // namespace pipeline
