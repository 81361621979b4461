// Shadow maps on Direct3D 11: the colour texture the light's depth is drawn into, with its
// target and resource views, and the depth texture that goes with it.
#pragma once
#include "VdShadowMap.h"

namespace VaDed {

// Makes what the entry still lacks; 0, or -1 with the failure logged and what was made kept.
int Graphics_D3D11_CreateShadowMapTextures(ShadowMapEntry* entry, int asyncThread);
int Graphics_D3D11_ReleaseShadowMap(ShadowMapEntry* entry);
// Draw preparation with shadow maps in use: the map of each valid slot k goes into resources[8 + k]
// (the count then reaches past it), its sampler set to clamp and linear filtering.
constexpr int kD3D11ShadowMapFirstResource = 8;
constexpr int kD3D11DrawResourceSlots = kD3D11ShadowMapFirstResource + kShadowMapSlots;
void Graphics_D3D11_AddShadowMapResources(ID3D11ShaderResourceView* resources[kD3D11DrawResourceSlots], int* count);
// The draw state chooses its shaders again: the slots or the drawing-into-a-shadow-map flag changed.
int Graphics_D3D11_RefreshShadowMapUse();

}  // namespace VaDed
