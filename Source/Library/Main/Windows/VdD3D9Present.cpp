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

// Finishes a frame and shows it. Graphics_D3D9_Present prepares the sub back buffer and calls
// D3D9Api_Device_Present, which pushes out queued drawing and ends the scene, copies the sub back
// buffer into the back buffer, and only then calls the swap chain; a failed copy ends the frame
// with -1 before that. One destination rectangle serves both the windowed present and the border
// bands, so picture and borders meet exactly. BorderCountdown lives from frame to frame and holds
// how many further presents paint the borders.
int BorderCountdown = 0;

// The centring division drops an odd pixel: a picture 1280 wide in a client 1281 wide gets left 0
// and right 1280, and the right edge snaps to 1281. Without this a one-pixel band would be painted
// there.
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
  // Only the brush made here is deleted below; the stock black brush belongs to the system.
  HBRUSH fill = brush ? brush : static_cast<HBRUSH>(WinApi.GetStockObjectFunc(BLACK_BRUSH));
  for (int i = 0; i < count; ++i) WinApi.FillRectFunc(dc, &bands[i], fill);
  if (brush) WinApi.DeleteObjectFunc(brush);
  WinApi.ReleaseDCFunc(window, dc);
}

}  // namespace

RECT Graphics_D3D9_PresentDestRect(int screenWidth, int screenHeight, double rateX, double rateY, int fullScreenMode,
                                   int maximised, int fixedLayout, const RECT& c) {
  if (fullScreenMode) return {0, 0, screenWidth, screenHeight};
  const LONG w = static_cast<LONG>(screenWidth * rateX), h = static_cast<LONG>(screenHeight * rateY);
  if (!maximised || fixedLayout) return {0, 0, w, h};
  // A 640 by 480 picture at rate 1 in a client of 1920 by 1017 gets left 640 and top 268, so the
  // result is {640, 268, 1280, 748}.
  const LONG left = (c.right - w - c.left) / 2, top = (c.bottom - h - c.top) / 2;
  return {Snap(left, c.left), Snap(top, c.top), Snap(left + w, c.right), Snap(top + h, c.bottom)};
}

// Top and bottom run the client's full width, left and right only between the picture's top and
// bottom, so no corner is filled twice. Client {0, 0, 1920, 1017} with picture {640, 268, 1280,
// 748} gives bands 268 and 269 high and two side bands 640 wide.
int Graphics_D3D9_BorderBands(const RECT& r, const RECT& d, RECT bands[4]) {
  int n = 0;
  if (r.top != d.top) bands[n++] = {r.left, r.top, r.right, d.top};
  if (r.bottom != d.bottom) bands[n++] = {r.left, d.bottom, r.right, r.bottom};
  if (r.left != d.left) bands[n++] = {r.left, d.top, d.left, d.bottom};
  if (r.right != d.right) bands[n++] = {d.right, d.top, r.right, d.bottom};
  return n;
}

// The step that takes a request also counts, so three presents paint, leaving 2, 1 and 0, and the
// next one answers false. A new request during the count starts it again at 3.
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

namespace {

// The sub back buffer's texture drawn as one quad over the destination: the device filters it
// with the chosen sampler filter, which StretchRect need not offer. Every state touched goes
// through the cache and the bindings, filters, depth test and viewport come back afterwards.
int CopyAsQuad(const RECT& rect, const RECT& dest, D3DTEXTUREFILTERTYPE filter) {
  D3D9StateCacheRecord& c = Graphics_D3D9_StateCache;
  D3D9DrawStateRecord& ds = Graphics_D3D9_DrawState;
  IDirect3DSurface9* targets[8];
  for (int i = 0; i < 8; ++i) targets[i] = c.renderTargets[i];
  const D3DVIEWPORT9 viewport = c.viewport;
  const int zEnable = c.zEnable;
  const int magFilter = c.magFilter[0], minFilter = c.minFilter[0];

  Graphics_D3D9_StateCache_SetRenderTarget(D3D9Backend.backBuffer, 0);
  for (int i = 1; i < 8; ++i) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  Graphics_D3D9_EnsureSceneBegun();
  D3D9Api_Device_SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  D3D9Api_Device_SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  Graphics_D3D9_StateCache_SetZEnable(D3DZB_FALSE);
  Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
  Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
  D3D9Api_Device_SetStreamSource(0, nullptr, 0, 0);
  D3D9Api_Device_SetIndices(nullptr);
  // The two calls above unbind the buffers on the device, so the cache has to forget them too;
  // otherwise a later draw could take its old buffer for still bound.
  c.vertexBuffer = nullptr;
  c.indexBuffer = nullptr;

  D3D9BlendDesc desc{};
  desc.alphaFunc = D3DCMP_LESS;
  desc.srcBlend = desc.destBlend = desc.blendOp = -1;
  desc.srcBlendAlpha = desc.destBlendAlpha = desc.blendOpAlpha = -1;
  desc.stageCount = 2;
  desc.stages[0] = {reinterpret_cast<intptr_t>(D3D9Backend.subBackBufferTexture), 0, -1, D3DTA_CURRENT, -1,
                    D3DTOP_SELECTARG1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1};
  desc.stages[1] = {0, 0, -1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                    D3DTOP_DISABLE};
  Graphics_D3D9_StateCache_SetUserBlend(&desc, 0, 0, 0);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);

  // Texture coordinates count in the texture's own size, which may be rounded up to powers of two.
  D3DSURFACE_DESC size{};
  D3D9Api_Surface_GetDesc(D3D9Backend.subBackBufferSurface, &size);
  const float w = static_cast<float>(size.Width), h = static_cast<float>(size.Height);
  // Direct3D 9 puts pixel centres on whole coordinates, so the quad is moved by half a pixel to
  // line texels up with pixels: a destination from 0 to 1920 becomes -0.5 to 1919.5. A 640 by 480
  // picture in a 1024 by 512 texture ends at u 0.625 and v 0.9375.
  const float x[2] = {dest.left - 0.5f, dest.right - 0.5f}, y[2] = {dest.top - 0.5f, dest.bottom - 0.5f};
  const float u[2] = {rect.left / w, rect.right / w}, v[2] = {rect.top / h, rect.bottom / h};
  const D3D9Vertex2D quad[4] = {{x[0], y[0], 0, 1, 0xFFFFFFFFu, u[0], v[0]},
                                {x[1], y[0], 0, 1, 0xFFFFFFFFu, u[1], v[0]},
                                {x[0], y[1], 0, 1, 0xFFFFFFFFu, u[0], v[1]},
                                {x[1], y[1], 0, 1, 0xFFFFFFFFu, u[1], v[1]}};
  const HRESULT drawn = D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(D3D9Vertex2D));
  Graphics_D3D9_EnsureSceneEnded();

  for (int i = 0; i < 8; ++i) Graphics_D3D9_StateCache_SetRenderTarget(targets[i], i);
  D3D9Api_Device_SetSamplerState(0, D3DSAMP_MAGFILTER, static_cast<DWORD>(magFilter));
  D3D9Api_Device_SetSamplerState(0, D3DSAMP_MINFILTER, static_cast<DWORD>(minFilter));
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  const int force = ds.force;
  ds.force = 1;
  // Binding render target 0 makes Direct3D 9 set the viewport to the whole target, so the saved
  // one must follow the targets. Force is raised for this call alone.
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  ds.force = force;
  return drawn == D3D_OK ? 0 : -1;
}

}  // namespace

int D3D9Api_Device_CopySubBackBuffer(const RECT* rect) {
  Gfx_GetTargetDisplaySize();
  const PixelRect& f = DisplayState.destRect;
  const RECT dest{f.left, f.top, f.right, f.bottom};
  const bool nearest = GraphicsState.fullScreenScaling[0] == 1;
  if (D3D9Backend.subBackBufferTexture) return CopyAsQuad(*rect, dest, nearest ? D3DTEXF_POINT : D3DTEXF_LINEAR);
  D3DTEXTUREFILTERTYPE filter = D3DTEXF_POINT;
  // StretchRect is asked for linear filtering only if the device reports it for magnifying;
  // otherwise the picture is scaled with point sampling.
  if (!nearest && (D3D9Backend.stretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR)) filter = D3DTEXF_LINEAR;
  const HRESULT hr =
      D3D9Api_Device_StretchRect(D3D9Backend.subBackBufferSurface, rect, D3D9Backend.backBuffer, &dest, filter);
  if (hr != D3D_OK) {
    LogFormatUtf16(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(hr));
    return -1;
  }
  return 0;
}

int D3D9Api_SetupPresentTimer(int flag) {
  EnsureWinApiBound();
  if (flag && WinApi.SetTimerFunc) WinApi.SetTimerFunc(Win_GetMainWindow(), 0x7FFF, 32, Gfx_FlipTimerProc);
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
  RECT source{0, 0, W, H};
  // A maximised window's picture is centred with borders round it, unless the window keeps a
  // fixed layout.
  const bool centred = WindowState.maximised && !WindowState.fixedLayout;
  RECT dest = Graphics_D3D9_PresentDestRect(W, H, ex, ey, !window && mode != 0, WindowState.maximised,
                                            WindowState.fixedLayout, WindowState.maximisedClient);
  if (g.smallScreenEmulation && (window || mode == 0)) {
    source = {0, 0, 320, 240};
    // The top-left 320 by 240 pixels are enlarged to 640 by 480 times the extend rate, 960 by 720
    // at 1.5. This replaces any centring.
    dest = {0, 0, static_cast<LONG>(ex * 640.0), static_cast<LONG>(ey * 480.0)};
  }
  // Queued vertices and a pending model draw still belong to this frame, so they go out before the
  // scene ends and before the copy below reads the picture.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneEnded();
  if (D3D9Backend.subBackBufferSurface) {
    const RECT screen{0, 0, W, H};
    if (window || mode == 2) {
      // The null destination means the whole back buffer. The logged place tells the failing copy:
      // 1 in a window, 2 in full screen mode 2, 3 in D3D9Api_Device_CopySubBackBuffer.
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
    // The step stands last in this test, so the countdown moves only on a successful present of a
    // centred window; a request raised while the window is minimised waits for the next such
    // present.
    if (window && centred &&
        Graphics_D3D9_BorderCountdownStep(&BorderCountdown, &WindowState.borderRepaintRequested))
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
