/*
 * Sets the fixed-function state for the scene: one function covers culling, depth and blending,
 * the other builds the texture cascade for the four combinations of map switches. Each combination
 * also sets or disables stage 1, so nothing from the previous frame or the overlay leaks into the
 * result.
 */
#include "render/scene_states.h"

namespace {
// A disabled colour operation ends the cascade, so later stages add nothing.
void DisableStage(IDirect3DMobileDevice* d, DWORD stage) {
  d->SetTextureStageState(stage, D3DMTSS_COLOROP, D3DMTOP_DISABLE);
  d->SetTextureStageState(stage, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
}

// A stage that combines its texture with the given argument: bilinear, mip point.
void TexturedStage(IDirect3DMobileDevice* d, DWORD stage, DWORD argument, DWORD operation) {
  d->SetTextureStageState(stage, D3DMTSS_COLORARG1, D3DMTA_TEXTURE);
  d->SetTextureStageState(stage, D3DMTSS_COLORARG2, argument);
  // The result goes to the current register, where the next stage can read it as its argument.
  d->SetTextureStageState(stage, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
  d->SetTextureStageState(stage, D3DMTSS_COLOROP, operation);
  d->SetTextureStageState(stage, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
  d->SetTextureStageState(stage, D3DMTSS_MAGFILTER, D3DMTEXF_LINEAR);
  d->SetTextureStageState(stage, D3DMTSS_MINFILTER, D3DMTEXF_LINEAR);
  d->SetTextureStageState(stage, D3DMTSS_MIPFILTER, D3DMTEXF_POINT);
  // Both stages sample with the first coordinate set, so the normal map and colour map line up.
  d->SetTextureStageState(stage, D3DMTSS_TEXCOORDINDEX, 0);
}
}  // namespace

void SetSceneRenderStates(IDirect3DMobileDevice* d) {
  d->SetRenderState(D3DMRS_CULLMODE, D3DMCULL_CCW);
  // Device lighting stays off because the vertex colour already carries the light.
  d->SetRenderState(D3DMRS_LIGHTING, FALSE);
  d->SetRenderState(D3DMRS_SPECULARENABLE, FALSE);
  d->SetRenderState(D3DMRS_ZENABLE, D3DMZB_TRUE);
  d->SetRenderState(D3DMRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DMRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DMRS_ALPHATESTENABLE, FALSE);
  // Set although blending is off.
  d->SetRenderState(D3DMRS_SRCBLEND, D3DMBLEND_SRCALPHA);
  d->SetRenderState(D3DMRS_DESTBLEND, D3DMBLEND_INVSRCALPHA);
}

void SetSceneTextureStages(IDirect3DMobileDevice* d, bool normalMapOn, bool colorMapOn,
                           IDirect3DMobileTexture* normalMap, IDirect3DMobileTexture* colorMap) {
  if (normalMapOn) {
    d->SetTexture(0, normalMap);
    // The dot product reads texel and diffuse colour as signed vectors and gives one brightness
    // for all channels, which stage 1 multiplies into the colour map.
    TexturedStage(d, 0, D3DMTA_DIFFUSE, D3DMTOP_DOTPRODUCT3);
    if (colorMapOn) {
      d->SetTexture(1, colorMap);
      TexturedStage(d, 1, D3DMTA_CURRENT, D3DMTOP_MODULATE);
    } else {
      DisableStage(d, 1);
    }
  } else if (colorMapOn) {
    d->SetTexture(0, colorMap);
    TexturedStage(d, 0, D3DMTA_DIFFUSE, D3DMTOP_MODULATE);
    DisableStage(d, 1);
  } else {
    // Without maps the vertex colour passes through: SELECTARG1 ignores the second argument.
    d->SetTextureStageState(0, D3DMTSS_COLORARG1, D3DMTA_DIFFUSE);
    d->SetTextureStageState(0, D3DMTSS_COLORARG2, D3DMTA_DIFFUSE);
    d->SetTextureStageState(0, D3DMTSS_RESULTARG, D3DMTA_CURRENT);
    d->SetTextureStageState(0, D3DMTSS_COLOROP, D3DMTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DMTSS_ALPHAOP, D3DMTOP_DISABLE);
    DisableStage(d, 1);
  }
}
