// Shadow maps on Direct3D 11: the colour texture the light's depth is drawn into, with its
// target and resource views, and the depth texture that goes with it.
#pragma once
#include "VdShadowMap.h"

namespace VaDed {

// Makes what the entry still lacks; 0, or -1 with the failure logged and what was made kept.
int Graphics_D3D11_CreateShadowMapTextures(ShadowMapEntry* entry, int asyncThread);
int Graphics_D3D11_ReleaseShadowMap(ShadowMapEntry* entry);
// Draw preparation with shadow maps in use: the map of each valid slot k as pixel-shader resource
// 8 + k, sampled clamped and linearly; an empty slot's resource is unbound.
constexpr int kD3D11ShadowMapFirstResource = 8;
void Graphics_D3D11_BindShadowMapResources();
// The draw state chooses its shaders again: the slots or the drawing-into-a-shadow-map flag changed.
int Graphics_D3D11_RefreshShadowMapUse();

}  // namespace VaDed
