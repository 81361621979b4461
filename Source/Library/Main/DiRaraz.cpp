// The platform graphics layer. Each operation forwards by the back-end kind; the Direct3D bodies
// are not part of the program yet, so their branches fail with -1 and the operations without a
// result do nothing. With the software renderer every operation answers 0 and changes nothing.
#include "DiRaraz.h"

#include "VdGraphFilter.h"

#include <windows.h>

#include "VdWindow.h"

namespace VaDed {

// Forward reads this on each call, so a change takes effect with the next operation. As a global
// it starts at zero, and a value other than the two Direct3D kinds takes the software path.
int GraphicsBackendKind;
// This layer only hands the flag out, through Gfx_GetGdiCompatible. None of the operations here
// changes its result because of it.
int GraphicsGdiCompatible;

namespace {

// Gives the common status for operations that carry no work of their own. It looks at the kind
// alone, so the arguments of its callers have no influence on the result, and a bad handle or an
// empty rectangle is not reported here.
int Forward() {
  switch (GraphicsBackendKind) {
    case kBackendD3D9:
    case kBackendD3D11:
      return -1;
    default:
      return 0;
  }
}

// Operations whose Direct3D 11 body is an empty function answering 0.
int ForwardEmptyOnD3D11() { return GraphicsBackendKind == kBackendD3D11 ? 0 : Forward(); }

}  // namespace

// No device exists without a Direct3D body.
int GfxBackend_IsDeviceReady() { return 0; }
// The filter module is set up before the kind is examined, so it is reset even when the call then
// fails with -1 on a Direct3D kind. A caller must not read -1 as a sign that nothing happened.
int GfxBackend_InitSettings() {
  // The filter shaders of an earlier device are gone with it.
  InitGraphFilterModule();
  return Forward();
}
// Gives -1 for both Direct3D kinds, so a start-up sequence that checks this step stops here for
// them, while the software renderer passes.
int GfxBackend_AfterDeviceCreate() { return Forward(); }
// Holds nothing to release, so it can be called repeatedly and in any order with the other
// operations.
void GfxBackend_ReleaseDeviceResources() {}
void GfxBackend_CheckDeviceLost() {}
int GfxBackend_ReapplyDeviceState() { return Forward(); }
// Differs from its neighbours in succeeding on Direct3D 11: of the three outcomes only Direct3D 9
// gives -1.
int GfxBackend_ReleaseTempResources() { return ForwardEmptyOnD3D11(); }
void GfxBackend_ReleaseIdleTempResources() {}
int FlushVertexBatch(int flag) { return Forward(); }
int GfxBackend_EnsureSubBackBuffer(int flag) { return Forward(); }
// The previous target, its entry and the shadow map entry are accepted but not used. No target is
// remembered here, so the caller keeps its own record of the current one.
int GfxBackend_SetDrawScreen(int target, int previousSurface, int previousMip, GraphEntry* targetEntry,
                             GraphEntry* previousEntry, void* shadowMapEntry) {
  return Forward();
}
// Answers a status and not a yes or no: 0 means no objection and -1 means the target is refused.
// Testing the result as a boolean would turn the meaning round.
int GfxBackend_CanBeDrawTarget(int handle, GraphEntry* entry) { return ForwardEmptyOnD3D11(); }
int GfxBackend_SetRenderTarget(int slot, int target, int surface, int mip) { return Forward(); }
int GfxBackend_RebindDrawTarget() { return Forward(); }
int GfxBackend_RefreshDrawTargetKind() { return Forward(); }
int GfxBackend_SetDrawArea() { return Forward(); }
int GfxBackend_ClearDrawTarget(const PixelRect* rect) { return Forward(); }
// Nothing is written to out, even when the answer is 0. A caller has to initialise the image
// record beforehand and check its pixel pointer before using it.
int GfxBackend_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, int target, GraphEntry* entry, int surface,
                              int mip, int flags) {
  return Forward();
}
int GfxBackend_UnlockDrawTarget() { return Forward(); }
// The result is the status from Forward and not a colour taken from the target: 0 with the
// software renderer and -1 with either Direct3D kind, whatever x and y are.
int GfxBackend_ReadPixel(int x, int y) { return Forward(); }
int GfxBackend_SetDrawMode(int mode) { return Forward(); }
int GfxBackend_SetDrawAddColor(int red, int green, int blue) { return Forward(); }
int GfxBackend_UpdateDrawColor(int value) { return Forward(); }
int GfxBackend_SetBlendGraph(GraphEntry* entry, int type, const int* params) { return Forward(); }
int GfxBackend_SetFogEnable(int flag) { return Forward(); }
int GfxBackend_SetFogMode(int mode) { return Forward(); }
int GfxBackend_SetFogColor(int color) { return Forward(); }
int GfxBackend_SetFogRange(float start, float end) { return Forward(); }
int GfxBackend_ReapplyFogEnable() { return Forward(); }
// The value is neither stored nor range-checked, and on Direct3D 11 the call counts as a success.
int GfxBackend_SetMaxAnisotropy(int value) { return ForwardEmptyOnD3D11(); }
int GfxBackend_SetTextureAddressUV(int modeU, int modeV, int sampler) { return Forward(); }
int GfxBackend_SetTexCoordTransform(int use, const float* matrix, int sampler) { return Forward(); }
int GfxBackend_SetProjectionMatrix(const float* matrix) { return Forward(); }
int GfxBackend_SetViewMatrix(const float* matrix) { return Forward(); }
int GfxBackend_SetWorldMatrix(const float* matrix) { return Forward(); }
int GfxBackend_DeviceSetViewMatrix(const float* matrix) { return Forward(); }
int GfxBackend_DeviceSetWorldMatrix(const float* matrix) { return Forward(); }
int GfxBackend_SetLightingEnable(int flag) { return Forward(); }
int GfxBackend_SetLightEnable(int index, int flag) { return Forward(); }
int GfxBackend_SetLightParam(int index, const void* params) { return Forward(); }
int GfxBackend_DrawGraph(int x, int y, float xf, float yf, GraphEntry* entry, GraphEntry* blendEntry, int trans,
                         int intFlag) {
  return Forward();
}
int GfxBackend_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                  GraphEntry* entry, GraphEntry* blendEntry, int trans, int intFlag) {
  return Forward();
}
int GfxBackend_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphEntry* entry, GraphEntry* blendEntry, int trans, int further) {
  return Forward();
}
int GfxBackend_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GraphEntry* entry,
                                GraphEntry* blendEntry, int trans, int turn, int further, int intFlag) {
  return Forward();
}
int GfxBackend_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int trans, int turn, int further, int intFlag) {
  return Forward();
}
int GfxBackend_DrawPolygon2D(const void* vertices, int count, int primitiveType, GraphEntry* entry, int drawFlags,
                             int extra, int value1, int value2, int tileIndex) {
  return Forward();
}
// The record is not dereferenced here, so its contents are not validated either.
int GfxBackend_DrawPrimitiveIndexed2D(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry) {
  return Forward();
}
int GfxBackend_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2) {
  return Forward();
}
int GfxBackend_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) { return Forward(); }
int GfxBackend_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2) {
  return Forward();
}
int GfxBackend_DrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  return Forward();
}
int GfxBackend_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) { return Forward(); }
int GfxBackend_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) { return Forward(); }
int GfxBackend_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) { return Forward(); }
int GfxBackend_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  return Forward();
}
int GfxBackend_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              uint32_t color, int fill) {
  return Forward();
}
// Neither mustConvert nor alphaMustConvert is written, so both keep the values the caller gave
// them. They need a defined value before the call.
int GfxBackend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                       int* alphaMustConvert) {
  return Forward();
}
int GfxBackend_CreateOrigTexture(OrigImage* image, const void* initialData) { return Forward(); }
int GfxBackend_ReleaseOrigTexture(OrigImage* image) { return Forward(); }
// The images are not read and no ownership passes, so the caller still releases them after the
// call, whichever status comes back.
int GfxBackend_BltImageToGraph(const PixelRect* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, int flags) {
  return Forward();
}
int GfxBackend_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha) { return Forward(); }
int GfxBackend_BltGraphToGraph(GraphEntry* source, GraphEntry* dest, const PixelRect* sourceRect, int destX, int destY,
                               int sourceHandle, int surface, int mip) {
  return Forward();
}
// The movie and the entry stay untouched. Direct3D 11 reports success here, unlike the ordinary
// graph copies above, which fail on it.
int GfxBackend_UpdateMovieTexture(void* movie, GraphEntry* entry) { return ForwardEmptyOnD3D11(); }
int GfxBackend_CreateShader(int handle, int kind, const void* code, int size, int option, void* asyncContext) {
  return Forward();
}
// Returns a plain 0 instead of going through Forward, whose -1 would reach the caller as if it
// were a model number.
int GfxBackend_QueryShaderModel() { return 0; }
int GfxBackend_ReleaseShader(void* entry) { return Forward(); }
int GfxBackend_RefreshShaderUse() { return ForwardEmptyOnD3D11(); }
int GfxBackend_ReleaseShaderConstBuffer(void* entry) { return Forward(); }
// The data is not copied or kept, so the caller may free it as soon as the call returns.
int GfxBackend_SetVertexBufferData(void* entry, int first, const void* data, int count) { return Forward(); }
int GfxBackend_SetIndexBufferData(void* entry, int first, const void* data, int count) { return Forward(); }
int GfxBackend_ReleaseIndexBuffer(void* entry) { return Forward(); }
void GfxBackend_UploadLightConstants() {}
void GfxBackend_UploadShadowMapConstants() {}
int GfxBackend_ReleaseShadowMap(void* entry) { return Forward(); }
int GfxBackend_RefreshShadowMapUse(int slot, int flag) { return Forward(); }

// The software renderer and Direct3D 11 keep a front-screen target visible with a window timer.
int GfxBackend_AfterSetDrawScreen(int target) {
  // Direct3D 9 leaves before the timer is touched. Direct3D 11 goes on and ends with 0, which is
  // why this function cannot use Forward.
  if (GraphicsBackendKind == kBackendD3D9) return -1;
  // The window test matters because SetTimer with a null window ignores the given id and creates a
  // new timer on each call. With a window, the same id replaces the running timer, so repeated
  // selection of the front screen does not pile timers up. The period of 32 ms gives at most about
  // 31 ticks a second, and they arrive only while the window's thread dispatches messages.
  if (target == kDrawTargetFront && WindowState.mainWindow)
    SetTimer(WindowState.mainWindow, 0x7FFF, 32, Gfx_FlipTimerProc);
  return 0;
}

// Runs the Direct3D 9 body whatever the kind; without a Direct3D 9 device it has nothing to do.
int GfxBackend_SetDialogBoxMode(int) { return 0; }

// Callers get null for every kind and must test the pointer before using it.
void* Gfx_GetDirect3D9Object() { return nullptr; }
int Gfx_GetGdiCompatible() { return GraphicsGdiCompatible; }
// Passes the back end's status on unchanged, so the two names behave alike.
int Gfx_RebindDrawTarget() { return GfxBackend_RebindDrawTarget(); }

}  // namespace VaDed
