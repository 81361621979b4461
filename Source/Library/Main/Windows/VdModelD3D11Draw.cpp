// The Direct3D 11 bodies of model begin draw and end draw.
#include "VdCamera.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdLight.h"
#include "VdModelD3D11.h"

namespace VaDed {

int ModelD3D11_BeginDraw(ModelEntry* model) {
  Gfx_FlushBatch();
  Gfx_ApplyLights();
  ModelModule.identityWorld = 0;
  Graphics_D3D11_StateCache_SetZEnable(model->zEnable);
  Graphics_D3D11_StateCache_SetZWriteEnable(model->zWriteEnable);
  Graphics_D3D11_StateCache_SetZFunc(static_cast<D3D11_COMPARISON_FUNC>(model->zFunc));
  Graphics_D3D11_StateCache_SetDepthBias(model->depthBias);
  GfxBackend_ReapplyFogEnable();
  for (int sampler = 0; sampler < 3; ++sampler) Graphics_D3D11_StateCache_SetMaxAnisotropy(model->maxAnisotropy, sampler);
  Graphics_D3D11_StateCache_SetFillMode(model->wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID);
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (!d.cameraApplied && GraphicsState.hardware && !Gfx_IsSoftwareOnly()) Gfx_Apply3DCamera(0);
  d.worldSet = 0;
  d.cameraApplied = 0;
  // None of the three draw modes: the next 2-D draw sets filter, alpha test and shaders again.
  D3D11StateCache.drawMode = 3;
  D3D11Draw.alphaTestMode = -1;
  D3D11Draw.alphaTestRef = 0;
  D3D11Draw.changed = 1;
  D3D11Draw.reselect = 1;
  D3D11SettingsChanged = 1;
  Graphics_D3D11_StateCache_SetMulAlphaColor(model->mulAlpha);
  return 0;
}

int ModelD3D11_EndDraw() { return Graphics_D3D11_StateCache_SetWorldMatrix(GraphicsState.draw.worldMatrixF); }

}  // namespace VaDed
