// The front end's side of shadow maps: the use slots, finding a valid shadow map, and making one
// on the running back end.
#include "VdShadowMap.h"

#include "VdD3D11ShadowMap.h"
#include "VdD3D9ShadowMap.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdShader.h"

namespace VaDed {

ShadowMapUseState ShadowMapUse;

ShadowMapEntry* Gfx_FindShadowMap(int handle) {
  if (handle <= 0) return nullptr;
  return reinterpret_cast<ShadowMapEntry*>(Gfx_FindShadowMapEntry(handle, 0));
}

ShadowMapEntry* Gfx_DrawTargetShadowMap() { return Gfx_FindShadowMap(GraphicsState.draw.slots[0].target); }

ShadowMapEntry* Gfx_ShadowMapOfSlot(int slot) {
  if (slot < 0 || slot >= kShadowMapSlots) return nullptr;
  return Gfx_FindShadowMap(ShadowMapUse.slots[slot]);
}

// An unused slot gives 1, 0, 1, 1, 1. A used slot starts from the same neutral values, takes over
// its map's two depth values, then has the factor of each light that does not use it lowered to 0.
void Gfx_ShadowSlotFactors(bool used, float depthAdjust, float gradation, int slot, const int* lightSlotMasks,
                           int enabledLights, float out[5]) {
  out[0] = 1.0f;
  out[1] = 0.0f;
  out[2] = out[3] = out[4] = 1.0f;
  if (!used) return;
  out[0] = depthAdjust;
  out[1] = gradation;
  // Lights past the enabled count keep 1.0. With slot 1, two enabled lights and masks {2, 1}, the
  // slot's bit is 2, so out[2] stays 1.0, out[3] becomes 0 and out[4] stays 1.0.
  const int lights = enabledLights < 3 ? enabledLights : 3;
  for (int j = 0; j < lights; ++j) {
    if (lightSlotMasks == nullptr || (lightSlotMasks[j] & (1 << slot)) == 0) out[2 + j] = 0.0f;
  }
}

int Gfx_MakeShadowMap(int width, int height, int formatFlag, int depthKind) {
  if (width <= 0 || height <= 0 || depthKind < 0 || depthKind > 2) return -1;
  // The choice further down takes everything but Direct3D 11 for Direct3D 9, so other back ends
  // must be turned away here, before a handle is taken.
  if (GraphicsBackendKind != kBackendD3D11 && GraphicsBackendKind != kBackendD3D9) return -1;
  const int handle = NewHandle(HandleType_ShadowMap, 0, -1);
  if (handle == -1) return -1;
  // The record is filled before the back end is called, because that call learns the size and
  // formats from it.
  auto* entry = reinterpret_cast<ShadowMapEntry*>(FindHandleEntry(handle));
  entry->width = width;
  entry->height = height;
  entry->formatFlag = formatFlag ? 1 : 0;
  entry->depthFormatIndex = depthKind;
  const int made = GraphicsBackendKind == kBackendD3D11 ? Graphics_D3D11_CreateShadowMapTextures(entry, 0)
                                                        : Graphics_D3D9_CreateShadowMapTextures(entry, 0);
  if (made != 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

}  // namespace VaDed
