// Direct3D 9 bodies of the front end's platform operations: the draw area, clears and the
// read-back of one pixel.
#include <algorithm>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Format.h"
#include "VdD3D9Mask.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Pool.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdMask.h"
#include "VdShadowMap.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

int Graphics_D3D9_SetProjectionMatrix() {
  float projection[16];
  Gfx_DrawAreaProjection(projection);
  return Graphics_D3D9_StateCache_SetProjectionMatrix(projection);
}

// The 3-D projection goes through the area's matrix, so a model is cut at the area's edges rather
// than squeezed into the narrowed viewport.
int Graphics_D3D9_SetDrawArea() {
  if (!D3D9Api.device) return -1;
  const PixelRect& a = GraphicsState.draw.drawArea;
  if (a.right == a.left || a.bottom == a.top) return -1;
  Graphics_D3D9_StateCache_SetViewportRect(a.left, a.top, a.right, a.bottom);
  const RECT scissor{a.left, a.top, a.right, a.bottom};
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  Graphics_D3D9_SetProjectionMatrix();
  GraphicsState.draw.drawAreaRefreshed = 1;
  return 0;
}

int Graphics_D3D9_ClearDrawTarget(const PixelRect* rect) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  const int* c = GraphicsState.clearColor;
  const D3DCOLOR color = D3DCOLOR_ARGB(c[3], c[0], c[1], c[2]);
  const ShadowMapEntry* shadowMap = Gfx_DrawTargetShadowMap();
  IDirect3DSurface9* surface = shadowMap ? shadowMap->d3d9.surface : Graphics_D3D9_StateCache.renderTargets[0];
  if (!surface) return -1;
  // Mend: drawing through a mask reaches the target only as each draw's rectangle is put through
  // the mask, which a clear is not; a clear of the mask screen would show nowhere. The clear is of
  // the target behind it.
  const bool masked =
      MaskState.active && Graphics_D3D9_Mask.screenSurface && surface == Graphics_D3D9_Mask.screenSurface;
  if (masked) {
    surface = Graphics_D3D9_MaskRealTarget();
    if (!surface) return -1;
    Graphics_D3D9_MaskBindRealTarget(surface);
  }
  // The clear covers the whole target, not only the draw area the viewport holds; a texture
  // larger than its graph keeps the texels past the graph.
  D3DSURFACE_DESC desc{};
  D3D9Api_Surface_GetDesc(surface, &desc);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const int width = d.targetWidth > 0 ? std::min(d.targetWidth, static_cast<int>(desc.Width)) : static_cast<int>(desc.Width);
  const int height = d.targetHeight > 0 ? std::min(d.targetHeight, static_cast<int>(desc.Height)) : static_cast<int>(desc.Height);
  Graphics_D3D9_StateCache_SetViewportRect(0, 0, width, height);
  const D3DRECT r = rect ? D3DRECT{rect->left, rect->top, rect->right, rect->bottom} : D3DRECT{};
  D3D9Api_Device_Clear(rect ? 1 : 0, rect ? &r : nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
  // Depth left from an earlier picture would hide the new one's depth-tested draws.
  if (D3D9Backend.zBuffer || (shadowMap && shadowMap->d3d9.depthSurface))
    D3D9Api_Device_Clear(rect ? 1 : 0, rect ? &r : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  if (masked) {
    Graphics_D3D9_MaskBindScreen();
    // Drawing through the mask tests against the screen's depth: that is cleared too.
    IDirect3DSurface9* maskDepth = Graphics_D3D9_MaskScreenDepth();
    if (maskDepth && maskDepth != Graphics_D3D9_DrawTargetDepthSurface())
      D3D9Api_Device_Clear(rect ? 1 : 0, rect ? &r : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }
  Graphics_D3D9_SetDrawArea();
  return 0;
}

int Graphics_D3D9_ReadPixel(int x, int y) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  return Gfx_ReadLockedPixel(x, y);
}

}  // namespace VaDed
