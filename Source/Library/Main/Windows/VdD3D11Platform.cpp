// The Direct3D 11 bodies of the front end's draw settings that live in the shader constants and
// the vertex colour.
#include "VdD3D11Platform.h"

#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdModel.h"

namespace VaDed {

int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const float color[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, 0.0f};
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AddColorOffset, color, sizeof color);
  return 0;
}

int Graphics_D3D11_ReapplyDeviceState() {
  if (D3D11Api.device == nullptr) return -1;
  Graphics_D3D11_StateCache_Reapply();
  // The 2-D settings go out again as well: the blend mode and shaders are chosen anew and the
  // preparation runs with every setter acting.
  Graphics_D3D11_StateCache.forceRefresh = 1;
  D3D11Draw.reselect = 1;
  D3D11Draw.changed = 1;
  Graphics_D3D11_PrepareDraw(0);
  Graphics_D3D11_StateCache.forceRefresh = 0;
  return 0;
}

int Graphics_D3D11_UpdateDrawColor() {
  Graphics_D3D11_VertexBatch.drawColor = Graphics_D3D11_PackDrawColor();
  return 0;
}

}  // namespace VaDed
