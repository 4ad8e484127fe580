// Device states of the bump-mapped scene pass.
#pragma once

#include "render/d3dm.h"

// The render states of the scene, set every frame because the overlay changes
// several of them after the scene.
void SetSceneRenderStates(IDirect3DMobileDevice* device);

// The two texture stages for the map switches: DOT3 of the normal map with the
// packed light, then the colour map modulated in; either map may be off.
void SetSceneTextureStages(IDirect3DMobileDevice* device, bool normalMapOn, bool colorMapOn,
                           IDirect3DMobileTexture* normalMap, IDirect3DMobileTexture* colorMap);
