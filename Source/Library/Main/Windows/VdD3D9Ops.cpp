// Direct3D 9 bodies of the front end's platform operations: the draw area, clears and the
// read-back of one pixel.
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

namespace {

// Copies the whole target into a lent system-memory surface; the pool index, or -1.
int CopyTarget(IDirect3DSurface9* target) {
  D3DSURFACE_DESC desc{};
  if (!target || D3D9Api_Surface_GetDesc(target, &desc) != D3D_OK) return -1;
  const int index = Graphics_D3D9_SysMemSurfacePool_Get(desc.Width, desc.Height, desc.Format, 0);
  if (index < 0) return -1;
  auto* copy = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[index].object);
  // The device reads no samples back: a multisampled target is resolved into a plain one first.
  IDirect3DSurface9* resolved = nullptr;
  if (desc.MultiSampleType != D3DMULTISAMPLE_NONE &&
      (D3D9Api_Device_CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         &resolved, nullptr) != D3D_OK ||
       D3D9Api_Device_StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE) != D3D_OK)) {
    if (resolved) GraphicsApi_ReleaseObject(resolved);
    Graphics_D3D9_SysMemSurfacePool_GiveBack(index, 0);
    return -1;
  }
  const HRESULT read = D3D9Api_Device_GetRenderTargetData(resolved ? resolved : target, copy);
  if (resolved) GraphicsApi_ReleaseObject(resolved);
  if (read != D3D_OK) {
    Graphics_D3D9_SysMemSurfacePool_GiveBack(index, 0);
    return -1;
  }
  return index;
}

}  // namespace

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
  D3D9Api_Device_SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  Graphics_D3D9_SetProjectionMatrix();
  GraphicsState.draw.drawAreaRefreshed = 1;
  return 0;
}

int Graphics_D3D9_ClearDrawTarget(const PixelRect* rect) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  const int* c = GraphicsState.clearColor;
  const D3DCOLOR color = D3DCOLOR_ARGB(GraphicsState.draw.slots[0].target > 0 ? c[3] : 255, c[0], c[1], c[2]);
  const ShadowMapEntry* shadowMap = Gfx_DrawTargetShadowMap();
  IDirect3DSurface9* surface = shadowMap ? shadowMap->d3d9.surface : Graphics_D3D9_StateCache.renderTargets[0];
  if (!surface) return -1;
  // Drawing through a mask goes to the mask screen; a clear is of the target behind it.
  const bool masked =
      MaskState.active && Graphics_D3D9_Mask.screenSurface && surface == Graphics_D3D9_Mask.screenSurface;
  if (masked) {
    surface = Graphics_D3D9_MaskRealTarget();
    if (!surface) return -1;
    Graphics_D3D9_MaskBindRealTarget(surface);
  }
  // The clear covers the whole target, not only the draw area the viewport and scissor hold.
  D3DSURFACE_DESC desc{};
  D3D9Api_Surface_GetDesc(surface, &desc);
  Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
  D3D9Api_Device_SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  const D3DRECT r = rect ? D3DRECT{rect->left, rect->top, rect->right, rect->bottom} : D3DRECT{};
  D3D9Api_Device_Clear(rect ? 1 : 0, rect ? &r : nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
  // Depth left from an earlier picture would hide the new one's depth-tested draws.
  if (D3D9Backend.zBuffer || (shadowMap && shadowMap->d3d9.depthSurface))
    D3D9Api_Device_Clear(rect ? 1 : 0, rect ? &r : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  if (masked) Graphics_D3D9_MaskBindScreen();
  Graphics_D3D9_SetDrawArea();
  return 0;
}

int Graphics_D3D9_ReadPixel(int x, int y) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  IDirect3DSurface9* target = Graphics_D3D9_StateCache.renderTargets[0];
  const int index = CopyTarget(target);
  if (index < 0) return -1;
  auto* copy = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[index].object);
  D3DSURFACE_DESC desc{};
  D3D9Api_Surface_GetDesc(copy, &desc);
  const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(desc.Format);
  int result = -1;
  D3DLOCKED_RECT locked{};
  const RECT one{x, y, x + 1, y + 1};
  if (format && D3D9Api_Surface_LockRect(copy, &locked, &one, D3DLOCK_READONLY) == D3D_OK) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, locked.pBits, format->bytesPerPixel);
    int r = 0, g = 0, b = 0, a = 0;
    ColorFormat_SplitPixel(format, pixel, &r, &g, &b, &a);
    // A colour code of the screen format, as the software renderer answers.
    result = static_cast<int>(MakeColorCode(r, g, b));
    D3D9Api_Surface_UnlockRect(copy);
  }
  Graphics_D3D9_SysMemSurfacePool_GiveBack(index, 0);
  return result;
}

}  // namespace VaDed
