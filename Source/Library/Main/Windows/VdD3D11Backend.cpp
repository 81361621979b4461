// The Direct3D 11 bodies of the back-end operations.
#include "VdD3D11Backend.h"

#include "VdD3D11Batch.h"
#include "VdD3D11Device.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"

namespace VaDed {

// Forwards the front end's operations to the Direct3D 11 routines for the device, batch, shapes,
// graphs and textures, and hands their results back. The wrappers hold no state of their own; they
// fit the dispatch's argument order and form to those routines. Only the settings routine has real
// logic: it fills unset sampler modes, resets the cached and draw state, then picks the draw
// target, which relies on the back buffers and screen size being set already.
int D3D11Backend_Start() { return kD3D11BackendSelectable ? Graphics_D3D11_TryStart() : -1; }
int D3D11Backend_End() { return Graphics_D3D11_Terminate(); }
int D3D11Backend_IsDeviceReady() { return D3D11Api_IsDeviceCreated(); }

// Every cached state to its default, the draw state reset, and the screen as the draw target.
int Graphics_D3D11_InitSettings() {
  // Modes the program set before the start stay; only the unset ones take clamp.
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Direct3D 11 numbers its address modes from 1, so 0 can only mean unset. Each axis is tested
  // alone: a sampler with U at 1 (wrap) and V at 0 keeps wrap in U and takes clamp in V.
  for (int i = 0; i < kSamplerCount; ++i) {
    if (d.textureAddressU[i] == 0) d.textureAddressU[i] = D3D11_TEXTURE_ADDRESS_CLAMP;
    if (d.textureAddressV[i] == 0) d.textureAddressV[i] = D3D11_TEXTURE_ADDRESS_CLAMP;
    if (d.textureAddressW[i] == 0) d.textureAddressW[i] = D3D11_TEXTURE_ADDRESS_CLAMP;
  }
  // A failure here leaves before the draw state or the draw target is touched.
  if (Graphics_D3D11_StateCache_InitDefaults() < 0) return -1;
  Graphics_D3D11_DrawState_Reset();
  const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  const D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  // One flag picks both the texture and its view, so the two always belong to the same buffer. The
  // sub back buffer wins whenever it exists; otherwise drawing goes straight to the main window's
  // back buffer.
  const bool useSub = sub.texture != nullptr;
  return Graphics_D3D11_SetDrawTarget(useSub ? Graphics_D3D11_SubBackBufferDrawTexture() : main.backBuffer,
                                      useSub ? sub.targetView : main.backBufferTargetView,
                                      {0, 0, GraphicsState.screenWidth, GraphicsState.screenHeight});
}

int D3D11Backend_AfterDeviceCreate() { return Graphics_D3D11_AfterDeviceCreate(); }

int D3D11Backend_Present() { return Graphics_D3D11_Present(); }
int D3D11Backend_FlushVertexBatch(int onMainThread) { return Graphics_D3D11_FlushVertexBatch(onMainThread); }
// The blend entry moves ahead of the two flags in the inner call. Both entries have the same
// pointer type, so swapping them would still compile.
int D3D11Backend_DrawGraph(int x, int y, float xf, float yf, GraphEntry* entry, int transparent, int intFlag,
                           GraphEntry* blendEntry) {
  return Graphics_D3D11_DrawGraphAt(x, y, xf, yf, entry, blendEntry, transparent, intFlag);
}
int D3D11Backend_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                    GraphEntry* entry, int transparent, int intFlag, GraphEntry* blendEntry) {
  return Graphics_D3D11_DrawGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, entry, blendEntry, transparent,
                                           intFlag);
}
int D3D11Backend_ClearDrawTarget(const PixelRect* rect) { return Graphics_D3D11_ClearDrawTarget(rect); }
// The fill works on the graph's original image, and the entry is read without a test, so it must
// not be null.
int D3D11Backend_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha) {
  return Graphics_D3D11_FillGraph(entry->origImage, red, green, blue, alpha);
}
int D3D11Backend_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_D3D11_DrawFilledRect(x1, y1, x2, y2, color);
}
int D3D11Backend_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_D3D11_DrawRectOutline(x1, y1, x2, y2, color);
}
int D3D11Backend_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_D3D11_DrawLineSegment(x1, y1, x2, y2, color);
}
int D3D11Backend_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  return Graphics_D3D11_DrawTriangleShape(x1, y1, x2, y2, x3, y3, color, fill);
}
int D3D11Backend_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill) {
  return Graphics_D3D11_DrawQuadrangle(xs, ys, color, fill);
}
int D3D11Backend_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  return Graphics_D3D11_DrawCircleThick(x, y, radius, color, thickness);
}
int D3D11Backend_DrawOval(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY) {
  return Graphics_D3D11_DrawEllipse(x, y, rx, ry, color, fill, adjustX, adjustY);
}
int D3D11Backend_DrawOvalThick(int x, int y, int rx, int ry, uint32_t color, int thickness) {
  return Graphics_D3D11_DrawEllipseThick(x, y, rx, ry, color, thickness);
}
int D3D11Backend_CreateOrigTexture(OrigImage* image, int asyncThread) {
  return Graphics_D3D11_CreateOrigTexture(image, asyncThread);
}
int D3D11Backend_ReleaseOrigTexture(OrigImage* image) { return Graphics_D3D11_ReleaseOrigTexture(image); }

}  // namespace VaDed
