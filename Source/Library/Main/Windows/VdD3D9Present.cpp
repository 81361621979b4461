// The Direct3D 9 present: the frame's drawing finished, the sub back buffer brought into the back
// buffer (1:1 in a window, scaled into the display's destination in full screen), the present at
// the right place in the window, the borders of a maximised window, and the v-blank pacing of a
// minimised program.
#include "VdD3D9Present.h"

#include <cmath>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Ops.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

int BorderCountdown = 0;

LONG Snap(LONG edge, LONG clientEdge) { return std::abs(edge - clientEdge) <= 1 ? clientEdge : edge; }

void PaintBorders(const RECT& picture) {
  HWND window = Win_GetMonitorWindow();
  RECT client{};
  if (!window || !WinApi.GetClientRectFunc(window, &client)) return;
  RECT bands[4];
  const int count = Graphics_D3D9_BorderBands(client, picture, bands);
  if (count == 0) return;
  HDC dc = WinApi.GetDCFunc(window);
  if (!dc) return;
  HBRUSH brush = nullptr;
  const GraphicsStateRecord& g = GraphicsState;
  if (g.clearColorSet) brush = WinApi.CreateSolidBrushFunc(RGB(g.clearColor[0], g.clearColor[1], g.clearColor[2]));
  HBRUSH fill = brush ? brush : static_cast<HBRUSH>(WinApi.GetStockObjectFunc(BLACK_BRUSH));
  for (int i = 0; i < count; ++i) WinApi.FillRectFunc(dc, &bands[i], fill);
  if (brush) WinApi.DeleteObjectFunc(brush);
  WinApi.ReleaseDCFunc(window, dc);
}

}  // namespace

RECT Graphics_D3D9_PresentDestRect(int screenWidth, int screenHeight, double rateX, double rateY, int fullScreenMode,
                                   int maximisedCentred, const RECT& c) {
  if (fullScreenMode) return {0, 0, screenWidth, screenHeight};
  const LONG w = static_cast<LONG>(screenWidth * rateX), h = static_cast<LONG>(screenHeight * rateY);
  if (!maximisedCentred) return {0, 0, w, h};
  const LONG left = (c.right - w - c.left) / 2, top = (c.bottom - h - c.top) / 2;
  return {Snap(left, c.left), Snap(top, c.top), Snap(left + w, c.right), Snap(top + h, c.bottom)};
}

int Graphics_D3D9_BorderBands(const RECT& r, const RECT& d, RECT bands[4]) {
  int n = 0;
  if (r.top != d.top) bands[n++] = {r.left, r.top, r.right, d.top};
  if (r.bottom != d.bottom) bands[n++] = {r.left, d.bottom, r.right, r.bottom};
  if (r.left != d.left) bands[n++] = {r.left, d.top, d.left, d.bottom};
  if (r.right != d.right) bands[n++] = {d.right, d.top, r.right, d.bottom};
  return n;
}

bool Graphics_D3D9_BorderCountdownStep(int* countdown, int* repaintRequest) {
  if (*repaintRequest) {
    *repaintRequest = 0;
    *countdown = 3;
  } else if (*countdown <= 0) {
    return false;
  }
  --*countdown;
  return true;
}

int D3D9Api_Device_CopySubBackBuffer(const RECT* rect) {
  Gfx_GetTargetDisplaySize();
  const PixelRect& f = DisplayState.destRect;
  const RECT dest{f.left, f.top, f.right, f.bottom};
  D3DTEXTUREFILTERTYPE filter = D3DTEXF_POINT;
  if (GraphicsState.fullScreenScaling[0] != 1 && (D3D9Backend.stretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR))
    filter = D3DTEXF_LINEAR;
  const HRESULT hr =
      D3D9Api_Device_StretchRect(D3D9Backend.subBackBufferSurface, rect, D3D9Backend.backBuffer, &dest, filter);
  if (hr != D3D_OK) {
    LogFormatUtf16(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(hr));
    return -1;
  }
  return 0;
}

int D3D9Api_Device_Present() {
  EnsureWinApiBound();
  const GraphicsStateRecord& g = GraphicsState;
  const int W = g.screenWidth, H = g.screenHeight;
  const bool window = Win_IsWindowMode() != 0;
  const int mode = g.fullScreenResolutionModeInUse;
  double ex = 1.0, ey = 1.0;
  Win_GetExtendRate(&ex, &ey);
  const bool centred = window && WindowState.maximised;
  RECT source{0, 0, W, H};
  RECT dest = Graphics_D3D9_PresentDestRect(W, H, ex, ey, !window && mode != 0, centred, WindowState.maximisedClient);
  if (g.smallScreenEmulation && (window || mode == 0)) {
    source = {0, 0, 320, 240};
    dest = {0, 0, static_cast<LONG>(ex * 640.0), static_cast<LONG>(ey * 480.0)};
  }
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneEnded();
  if (D3D9Backend.subBackBufferSurface) {
    const RECT screen{0, 0, W, H};
    if (window || mode == 2) {
      const HRESULT hr = D3D9Api_Device_StretchRect(D3D9Backend.subBackBufferSurface, &screen, D3D9Backend.backBuffer,
                                                    nullptr, D3DTEXF_NONE);
      if (hr != D3D_OK) {
        LogFormatUtf16(window ? u"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x"
                              : u"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                       static_cast<unsigned>(hr));
        return -1;
      }
    } else if (mode == 0 || mode == 1 || mode == 3) {
      if (D3D9Api_Device_CopySubBackBuffer(&screen) != 0) {
        LogAddLineUtf16(u"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました");
        return -1;
      }
    }
  }
  if (!D3D9Api.swapChain) return 0;
  const bool minimised = WindowState.minimised != 0;
  if (!minimised) {
    const HRESULT hr = window ? D3D9Api.swapChain->Present(&source, &dest, Win_GetMonitorWindow(), nullptr, 0)
                              : D3D9Api.swapChain->Present(nullptr, nullptr, Win_GetMonitorWindow(), nullptr, 0);
    if (hr != D3D_OK) return -1;
    if (centred && Graphics_D3D9_BorderCountdownStep(&BorderCountdown, &WindowState.borderRepaintRequested))
      PaintBorders(dest);
  }
  if (Win_GetRunWhenInactive() && !g.noVSync && minimised) DDraw7Api_WaitVSync();
  return 0;
}

int Graphics_D3D9_Present() {
  if (Win_IsWindowMode() || GraphicsState.fullScreenResolutionModeInUse != 2) Graphics_D3D9_SetupSubBackBuffer();
  return D3D9Api_Device_Present();
}

}  // namespace VaDed
