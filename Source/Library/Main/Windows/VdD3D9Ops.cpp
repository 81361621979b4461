// Direct3D 9 bodies of the front end's platform operations: the draw target and draw area,
// clears, read-back and read locks, and the screen present.
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Format.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Pool.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// The read lock in progress: a pooled surface holding a copy of the locked rectangle.
int LockedEntry = -1;

IDirect3DSurface9* TargetSurface(int target) {
  if (target > 0) {
    GraphEntry* entry = Gfx_FindGraphEntry(target, 1);
    if (!entry || !entry->origImage || entry->origImage->tileCount < 1) return nullptr;
    return Graphics_D3D9_TileSurface(&entry->origImage->tiles[0]);
  }
  return D3D9Backend.backBuffer;
}

// Copies the whole target into a lent system-memory surface; the pool index, or -1.
int CopyTarget(IDirect3DSurface9* target) {
  D3DSURFACE_DESC desc{};
  if (!target || D3D9Api_Surface_GetDesc(target, &desc) != D3D_OK) return -1;
  const int index = Graphics_D3D9_SysMemSurfacePool_Get(desc.Width, desc.Height, desc.Format, 0);
  if (index < 0) return -1;
  auto* copy = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[index].object);
  if (D3D9Api_Device_GetRenderTargetData(target, copy) != D3D_OK) {
    Graphics_D3D9_SysMemSurfacePool_GiveBack(index, 0);
    return -1;
  }
  return index;
}

int BorderCountdown = 0;

}  // namespace

int Graphics_D3D9_SetDrawScreen(int target) {
  if (!D3D9Api.device) return -1;
  IDirect3DSurface9* surface = TargetSurface(target);
  if (!surface) return -1;
  Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  return 0;
}

int Graphics_D3D9_SetDrawArea() {
  if (!D3D9Api.device) return -1;
  const PixelRect& a = GraphicsState.draw.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(a.left, a.top, a.right, a.bottom);
  const RECT scissor{a.left, a.top, a.right, a.bottom};
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  D3D9Api_Device_SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  return 0;
}

int Graphics_D3D9_ClearDrawTarget(const PixelRect* rect) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  const int* c = GraphicsState.clearColor;
  const D3DCOLOR color = D3DCOLOR_ARGB(GraphicsState.draw.slots[0].target > 0 ? c[3] : 255, c[0], c[1], c[2]);
  IDirect3DSurface9* surface = Graphics_D3D9_StateCache.renderTargets[0];
  if (!surface) return -1;
  if (rect) {
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    D3D9Api_Device_ColorFill(surface, &r, color);
  } else {
    D3D9Api_Device_ColorFill(surface, nullptr, color);
  }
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

int Graphics_D3D9_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, int target) {
  if (!D3D9Api.device || LockedEntry >= 0) return -1;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  const int index = CopyTarget(TargetSurface(target));
  if (index < 0) return -1;
  auto* copy = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[index].object);
  D3DSURFACE_DESC desc{};
  D3D9Api_Surface_GetDesc(copy, &desc);
  const ColorFormat* format = Graphics_D3D9_ColorFormatOfD3DFormat(desc.Format);
  D3DLOCKED_RECT locked{};
  const RECT r{rect->left, rect->top, rect->right, rect->bottom};
  if (!format || D3D9Api_Surface_LockRect(copy, &locked, &r, D3DLOCK_READONLY) != D3D_OK) {
    Graphics_D3D9_SysMemSurfacePool_GiveBack(index, 0);
    return -1;
  }
  *out = {};
  out->colorFormat = *format;
  out->pixels = locked.pBits;
  out->pitch = locked.Pitch;
  out->width = rect->right - rect->left;
  out->height = rect->bottom - rect->top;
  LockedEntry = index;
  return 0;
}

int Graphics_D3D9_UnlockDrawTarget() {
  if (LockedEntry < 0) return 0;
  D3D9Api_Surface_UnlockRect(static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[LockedEntry].object));
  Graphics_D3D9_SysMemSurfacePool_GiveBack(LockedEntry, 0);
  LockedEntry = -1;
  return 0;
}

int D3D9Api_Device_Present() {
  EnsureWinApiBound();
  const GraphicsStateRecord& g = GraphicsState;
  const int W = g.screenWidth, H = g.screenHeight;
  RECT source{0, 0, W, H};
  double ex = 1.0, ey = 1.0;
  Win_GetExtendRate(&ex, &ey);
  RECT dest{0, 0, static_cast<LONG>(W * ex), static_cast<LONG>(H * ey)};
  const bool window = Win_IsWindowMode() != 0;
  if (!window && g.fullScreenResolutionModeInUse != 0) dest = {0, 0, W, H};
  if (g.smallScreenEmulation && (window || g.fullScreenResolutionModeInUse == 0)) {
    source = {0, 0, 320, 240};
    dest = {0, 0, static_cast<LONG>(ex * 640.0), static_cast<LONG>(ey * 480.0)};
  }
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  if (!D3D9Api.swapChain) return 0;
  if (WindowState.minimised) return 0;
  HRESULT hr;
  if (window) {
    hr = D3D9Api.swapChain->Present(&source, &dest, Win_GetMonitorWindow(), nullptr, 0);
  } else {
    hr = D3D9Api.swapChain->Present(nullptr, nullptr, Win_GetMonitorWindow(), nullptr, 0);
  }
  (void)BorderCountdown;
  return hr == D3D_OK ? 0 : -1;
}

}  // namespace VaDed
