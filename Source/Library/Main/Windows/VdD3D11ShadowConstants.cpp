// The shadow-map constants on Direct3D 11: per shadow-map slot, the depth parameters and which of
// the first three lights use the slot (pixel shadow constants), and the slot's view-projection
// matrix (vertex extra constants).
#include "VdD3D11Platform.h"

#include "VdD3D11StateCache.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

constexpr int kPixelShadowSlotBytes = 32;
constexpr int kVertexShadowSlotBytes = 64;

}  // namespace

int Graphics_D3D11_UploadLightConstants(const D3D11ShadowMapSlot* const slots[kD3D11ShadowMapSlots],
                                        const int* lightShadowMasks, int enabledLights) {
  if (D3D11Api.device == nullptr) return -1;
  for (int s = 0; s < kD3D11ShadowMapSlots; ++s) {
    const D3D11ShadowMapSlot* slot = slots[s];
    float values[5];
    Gfx_ShadowSlotFactors(slot != nullptr, slot ? slot->depthAdjust : 0.0f, slot ? slot->gradation : 0.0f, s,
                          lightShadowMasks, enabledLights, values);
    Graphics_D3D11_WriteConstants(kD3D11PixelShadowConstants, s * kPixelShadowSlotBytes, values, sizeof values);
  }
  return 0;
}

int Graphics_D3D11_UploadShadowMapConstants(const D3D11ShadowMapSlot* const slots[kD3D11ShadowMapSlots]) {
  if (D3D11Api.device == nullptr) return -1;
  for (int s = 0; s < kD3D11ShadowMapSlots; ++s) {
    const int offset = s * kVertexShadowSlotBytes;
    if (const D3D11ShadowMapSlot* slot = slots[s]) {
      Graphics_D3D11_WriteColumnsAsRows(kD3D11VertexExtraConstants, offset, slot->viewProjection, 4);
    } else {
      // An empty slot puts every point behind the shadow map.
      const float rows[16] = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
      Graphics_D3D11_WriteConstants(kD3D11VertexExtraConstants, offset, rows, sizeof rows);
    }
  }
  return 0;
}

}  // namespace VaDed
