// Shadow maps on Direct3D 9: a render-target texture the light's depth is drawn into, its level-0
// surface, and the depth surface that goes with it.
#pragma once
#include "VdShadowMap.h"

namespace VaDed {

// Makes what the entry still lacks; 0, or -1 with the failure logged and what was made kept.
// From a loading thread (async non-zero) the device calls run on the main thread.
int Graphics_D3D9_CreateShadowMapTextures(ShadowMapEntry* entry, int async);
int Graphics_D3D9_ReleaseShadowMap(ShadowMapEntry* entry);
int Graphics_D3D9_RefreshShadowMapUse();
// The slots' depth values and light use (pixel float registers 18 to 21) and their transposed
// view-projection matrices (vertex float registers 44 to 55; an empty slot puts every point
// behind it). `lightSlotMasks` as for Gfx_ShadowSlotFactors.
int Graphics_D3D9_UploadLightConstants(const int* lightSlotMasks, int enabledLights);
int Graphics_D3D9_UploadShadowMapConstants();
// Every live shadow map's objects, released at a device loss and made again after the restore.
void Graphics_D3D9_ReleaseShadowMapObjects();
void Graphics_D3D9_RecreateShadowMaps();
// The texture of a valid shadow-map handle, else null.
IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(int handle);

}  // namespace VaDed
