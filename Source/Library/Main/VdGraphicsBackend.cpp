// The platform graphics layer. Each operation forwards by the back-end kind to the Direct3D 9 or
// Direct3D 11 bodies built so far; the other Direct3D branches fail with -1 and the operations
// without a result do nothing. With the software renderer every operation answers 0 and changes
// nothing.
#include "VdGraphicsBackend.h"

#include "VdD3D11DeviceRestore.h"
#include "VdGraphFilter.h"

#include <windows.h>

#include <cstring>

#include "VdD3D11Backend.h"
#include "VdD3D11RotateQuad.h"
#include "VdD3D11Shader.h"
#include "VdD3D11Texture.h"
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11ShadowMap.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9ShaderUse.h"
#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdD3D9Buffer.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Present.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Ops.h"
#include "VdD3DCircle.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Settings.h"
#include "VdD3D9Shader.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdLight.h"
#include "VdSystem.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// Picks the branch in nearly every function below and is read afresh on each call, so a change
// takes effect with the very next operation. Values other than kBackendD3D9 and kBackendD3D11 are
// treated as the software renderer.
int GraphicsBackendKind;
// Steers none of the branches here; Gfx_GetGdiCompatible only hands it out.
int GraphicsGdiCompatible;

namespace {

// The shared last resort. A function tries its own branches first and ends here, so -1 comes back
// only when the active Direct3D kind has no branch in that function. Where both kinds are handled,
// as in GfxBackend_RebindDrawTarget, this can only give the software renderer's 0.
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
int GfxBackend_IsDeviceReady() {
  if (GraphicsBackendKind == kBackendD3D9) return D3D9Api_IsDeviceCreated();
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_IsDeviceReady();
  // Here 0 means "not ready", not success as in most of the other operations.
  return 0;
}
int GfxBackend_InitSettings() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_InitDefaults();
  // Leaves before the filter module is initialised, so under the software renderer that module
  // stays untouched. Direct3D 9 has already returned above and does not initialise it here either.
  if (GraphicsBackendKind != kBackendD3D11) return Forward();
  // The filter shaders of an earlier device are gone with it.
  InitGraphFilterModule();
  return Graphics_D3D11_InitSettings();
}
int GfxBackend_AfterDeviceCreate() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_AfterDeviceCreate();
  return GraphicsBackendKind == kBackendD3D11 ? D3D11Backend_AfterDeviceCreate() : Forward();
}
void GfxBackend_ReleaseDeviceResources() {
  if (GraphicsBackendKind == kBackendD3D9) {
    Graphics_D3D9_ReleaseDeviceResources();
    return;
  }
  if (GraphicsBackendKind == kBackendD3D11) Graphics_D3D11_ReleaseDeviceResources();
}
// Only Direct3D 9 has work here, since its devices can be lost and must be checked for it; for the
// other kinds the call does nothing.
void GfxBackend_CheckDeviceLost() {
  if (GraphicsBackendKind == kBackendD3D9) {
    Graphics_D3D9_CheckDeviceLost();
    return;
  }}
int GfxBackend_ReapplyDeviceState() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_Reapply();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReapplyDeviceState();
  return Forward();
}
// The Direct3D 9 release reports no result, so this answers 0 for it. Together with the empty
// Direct3D 11 case and the software renderer, 0 is the only answer a caller can get.
int GfxBackend_ReleaseTempResources() {
  if (GraphicsBackendKind == kBackendD3D9) {
    Graphics_D3D9_SysMemPools_Release(0);
    return 0;
  }
  return ForwardEmptyOnD3D11();
}
void GfxBackend_ReleaseIdleTempResources() {
  if (GraphicsBackendKind == kBackendD3D9) {
    // Idle pools are swept on the main thread only. A call from another thread returns without
    // releasing, and the pools wait for a later main-thread call. The current millisecond count is
    // passed in as the time to measure against.
    if (IsMainThread()) Graphics_D3D9_SysMemPools_ReleaseIdle(GetMillisecondCount());
    return;
  }}
int FlushVertexBatch(int flag) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_FlushVertexBatch(flag);
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_FlushVertexBatch(flag);
  return Forward();
}
int GfxBackend_EnsureSubBackBuffer(int flag) {
  if (GraphicsBackendKind == kBackendD3D9) {
    // Direct3D 9 sets up the sub back buffer only in full screen with a non-zero resolution mode
    // in use. In a window, or with mode 0, there is nothing to set up and the call still reports
    // success.
    if (Win_IsWindowMode() || GraphicsState.fullScreenResolutionModeInUse == 0) return 0;
    return Graphics_D3D9_SetupSubBackBuffer();
  }
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_EnsureSubBackBuffer();
  return Forward();
}
int GfxBackend_SetDrawScreen(int target, int previousSurface, int previousMip, GraphEntry* targetEntry,
                             GraphEntry* previousEntry, void* shadowMapEntry) {
  // The untyped pointer must be null or point to a ShadowMapEntry, as the cast checks nothing.
  // Only the Direct3D 11 body is also given the entry of the previous target.
  const auto* shadowMap = static_cast<const ShadowMapEntry*>(shadowMapEntry);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetDrawScreen(targetEntry, 0, shadowMap);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_SetDrawScreen(targetEntry, previousEntry, shadowMap);
  return Forward();
}
// The answer is a status, not a truth value: 0 accepts the graph as a target and -1 refuses it. On
// Direct3D 9 a null entry is accepted as well. The other kinds accept whatever they are given.
int GfxBackend_CanBeDrawTarget(int handle, GraphEntry* entry) {
  if (GraphicsBackendKind == kBackendD3D9) {
    if (entry == nullptr) return 0;
    const OrigImage* orig = entry->origImage;
    // The order of the tests matters: the image must exist before its format is read, and
    // tileCount must be above 0 before the first tile is touched. Only tile 0 is checked for a
    // texture, so an image of several tiles is judged by its first one.
    const bool target = orig && orig->format.inTextures && orig->format.drawable && orig->tileCount > 0 &&
                        Graphics_D3D9_TileTexture(&orig->tiles[0]) != nullptr;
    return target ? 0 : -1;
  }
  return ForwardEmptyOnD3D11();
}
// The mip level reaches Direct3D 11 only; the Direct3D 9 body works with the slot, target and
// surface alone.
int GfxBackend_SetRenderTarget(int slot, int target, int surface, int mip) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetRenderTarget(slot, target, surface);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_SetRenderTargetSlot(slot, target, surface, mip);
  return Forward();
}
int GfxBackend_RebindDrawTarget() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_BindDrawTargetDepth();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_RebindDrawTarget();
  return Forward();
}
int GfxBackend_RefreshDrawTargetKind() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_RefreshDrawTargetKind();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_RefreshDrawTargetKind();
  return Forward();
}
// Answers 1 only when slot 0 alone is bound and holds a valid graph that lives in textures and has
// an alpha channel. It reads the kept draw settings rather than the device, so it works the same
// for each back-end kind.
int Gfx_DrawTargetHasAlpha() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // The loop starts at 1 because slot 0 is judged separately below. A single further target is
  // enough to answer 0, whatever slot 0 holds.
  for (int i = 1; i < kRenderTargetSlots; ++i) {
    if (d.slots[i].target != 0) return 0;
  }
  const int handle = d.slots[0].target;
  // These four negative handles are turned away before the validity check, so they never reach the
  // graph lookup and count as having no alpha.
  if (handle == -2 || handle == -3 || handle == -4 || handle == -16 || !Gfx_IsGraphValid(handle)) return 0;
  // The lookup may still give null for a handle that passed the check, so both the entry and its
  // image are tested before the format is read.
  const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  const OrigImage* orig = entry != nullptr ? entry->origImage : nullptr;
  return orig != nullptr && orig->format.inTextures && orig->format.alphaChannel ? 1 : 0;
}
int GfxBackend_SetDrawArea() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetDrawArea();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_SetDrawArea();
  return Forward();
}
int GfxBackend_ClearDrawTarget(const PixelRect* rect) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_ClearDrawTarget(rect);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ClearDrawTarget(rect);
  return Forward();
}
int GfxBackend_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, int target, GraphEntry* entry, int surface,
                              int mip, int flags) {
  // flags packs two values: bit 0 is a switch and the bits above it are the tile number. With
  // flags 7 the switch is 7 & 1 = 1 and the tile is 7 >> 1 = 3. The switch is passed to Direct3D 9
  // only, while both kinds get the tile.
  const int tile = flags >> 1;
  if (GraphicsBackendKind == kBackendD3D9)
    return Graphics_D3D9_LockDrawTarget(rect, out, entry, surface, flags & 1, tile);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_LockDrawTarget(rect, out, entry, surface, mip, tile);
  return Forward();
}
int GfxBackend_UnlockDrawTarget() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_UnlockDrawTarget();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_UnlockDrawTarget();
  return Forward();
}
int GfxBackend_ReadPixel(int x, int y) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ReadPixel(x, y);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReadPixel(x, y);
  return Forward();
}
int GfxBackend_SetDrawMode(int mode) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetDrawMode(mode);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetDrawMode(mode);
  return Forward();
}
int GfxBackend_SetDrawAddColor(int red, int green, int blue) {
  // The Direct3D 9 body takes no arguments, so it cannot see these three values. The colour it
  // applies has to be in shared state before this call; Direct3D 11 is handed the components
  // directly.
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetDrawAddColor();
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_SetDrawAddColor(red, green, blue);
  return Forward();
}
// Neither body is given the value; both work from state that must be up to date beforehand. The
// Direct3D 9 body reports nothing, so 0 is answered for it.
int GfxBackend_UpdateDrawColor(int value) {
  if (GraphicsBackendKind == kBackendD3D9) {
    Graphics_D3D9_UpdateDrawColor();
    return 0;
  }
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_UpdateDrawColor();
  return Forward();
}
int GfxBackend_SetBlendGraph(GraphEntry* entry, int type, const int* params) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_SetBlendGraph(entry, type, params);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetBlendGraph(entry, type, params);
  if (GraphicsBackendKind == kBackendD3D11 && entry == nullptr) return 0;
  return Forward();
}
int GfxBackend_SetFogEnable(int flag) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetFogEnable(flag);
  // Without a Direct3D 11 device the request is dropped with 0 and the setter is not called.
  // GfxBackend_SetFogMode does the same, while the fog colour and range go to their setters
  // without this test.
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Api.device ? Graphics_D3D11_StateCache_SetFogEnable(flag) : 0;
  return Forward();
}
int GfxBackend_SetFogMode(int mode) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetFogVertexMode(mode);
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Api.device ? Graphics_D3D11_StateCache_SetFogMode(mode) : 0;
  return Forward();
}
int GfxBackend_SetFogColor(int color) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetFogColor(static_cast<uint32_t>(color));
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetFogColor(static_cast<uint32_t>(color));
  return Forward();
}
int GfxBackend_SetFogRange(float start, float end) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetFogStartEnd(start, end);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetFogStartEnd(start, end);
  return Forward();
}
int GfxBackend_ReapplyFogEnable() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ReapplyFogEnable();
  if (GraphicsBackendKind == kBackendD3D11) {
    // Compares the flag the draw settings ask for with the one the state cache holds and calls the
    // setter only when they differ. If both are 1, for instance, the answer is 0 with no call
    // made.
    const int wanted = GraphicsState.draw.fogEnable;
    return wanted != Graphics_D3D11_StateCache.fogEnable ? Graphics_D3D11_StateCache_SetFogEnable(wanted) : 0;
  }
  return Forward();
}
int GfxBackend_SetMaxAnisotropy(int value) {
  // Only Direct3D 9 takes the value; on Direct3D 11 the call answers 0 and the value is not kept
  // here.
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetMaxAnisotropy(value, -1);
  return ForwardEmptyOnD3D11();
}
int GfxBackend_SetTextureAddressUV(int modeU, int modeV, int sampler) {
  if (GraphicsBackendKind == kBackendD3D9) {
    // Both directions are set before either result is looked at, so V is still applied when U
    // fails. The call then answers -1 although one of the two may have changed.
    const int u = Graphics_D3D9_StateCache_SetTextureAddressU(modeU, sampler);
    const int v = Graphics_D3D9_StateCache_SetTextureAddressV(modeV, sampler);
    return u < 0 || v < 0 ? -1 : 0;
  }
  if (GraphicsBackendKind == kBackendD3D11) {
    // Unlike the Direct3D 9 branch, this stops at a failed U and leaves V as it was. The plain
    // cast works because both APIs number the address modes alike, for example 1 for wrap and 3
    // for clamp.
    if (Graphics_D3D11_StateCache_SetTextureAddressU(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(modeU), sampler) < 0)
      return -1;
    return Graphics_D3D11_StateCache_SetTextureAddressV(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(modeV), sampler);
  }
  return Forward();
}
int GfxBackend_SetTexCoordTransform(int use, const float* matrix, int sampler) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetTexAddressTransform(use, matrix, sampler);
  // The sampler number is not passed on here: the Direct3D 11 transform is set without naming a
  // sampler, whereas Direct3D 9 sets it for the given one.
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetTexAddressTransform(use, matrix);
  return Forward();
}
// The matrix is kept: each change of the draw area sends it again through the new area's matrix.
int GfxBackend_SetProjectionMatrix(const float* matrix) {
  // Tested first so that the software renderer leaves the kept matrix and its flag unchanged.
  if (GraphicsBackendKind != kBackendD3D9 && GraphicsBackendKind != kBackendD3D11) return Forward();
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The copy must come before the setters below: they take no argument and so depend on the kept
  // settings. The caller's matrix must hold at least as many bytes as projectionDirect.
  std::memcpy(d.projectionDirect, matrix, sizeof(d.projectionDirect));
  d.projectionDirectSet = 1;
  return GraphicsBackendKind == kBackendD3D9 ? Graphics_D3D9_SetProjectionMatrix()
                                             : Graphics_D3D11_SetProjectionMatrix();
}
int GfxBackend_SetViewMatrix(const float* matrix) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetViewMatrix(matrix);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetViewMatrix(matrix);
  return Forward();
}
int GfxBackend_SetWorldMatrix(const float* matrix) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetWorldMatrix(matrix);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetWorldMatrix(matrix);
  return Forward();
}
// Makes the same state-cache calls as GfxBackend_SetViewMatrix, so the two overwrite each other
// and the last call wins. GfxBackend_DeviceSetWorldMatrix and GfxBackend_SetWorldMatrix are paired
// in the same way.
int GfxBackend_DeviceSetViewMatrix(const float* matrix) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetViewMatrix(matrix);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetViewMatrix(matrix);
  return Forward();
}
int GfxBackend_DeviceSetWorldMatrix(const float* matrix) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetWorldMatrix(matrix);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetWorldMatrix(matrix);
  return Forward();
}
int GfxBackend_SetLightingEnable(int flag) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetLighting(flag);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetLighting(flag);
  return Forward();
}
int GfxBackend_SetLightEnable(int index, int flag) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetLightEnable(index, flag);
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_StateCache_SetLightEnable(index, flag);
  return Forward();
}
// The untyped params must point to a complete light record. Direct3D 9 reads it in place as a
// D3DLIGHT9, Direct3D 11 from a copy, so one layout has to suit both.
int GfxBackend_SetLightParam(int index, const void* params) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_StateCache_SetLightParam(index, static_cast<const D3DLIGHT9*>(params));
  if (GraphicsBackendKind == kBackendD3D11) {
    // This compares sizes only. Swapping two fields of equal size in either struct would still
    // compile, so the order of the fields has to be kept in step by hand.
    static_assert(sizeof(LightParams) == sizeof(D3D11LightRecord), "the front end's light has the platform's layout");
    D3D11LightRecord record;
    // Copying the bytes into a local record avoids reading the caller's memory through an
    // unrelated type. It reads sizeof record bytes whatever the light's type.
    memcpy(&record, params, sizeof record);
    return Graphics_D3D11_StateCache_SetLightParam(index, record);
  }
  return Forward();
}
int GfxBackend_DrawGraph(int x, int y, float xf, float yf, GraphEntry* entry, GraphEntry* blendEntry, int trans,
                         int intFlag) {
  if (GraphicsBackendKind == kBackendD3D11) {
    // The blend entry goes last here but directly after the entry in the Direct3D 9 call. Both are
    // GraphEntry pointers, so a mix-up would compile without a warning.
    // GfxBackend_DrawGraphStretched has the same difference.
    return D3D11Backend_DrawGraph(x, y, xf, yf, entry, trans, intFlag, blendEntry);
  }
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawGraphAt(x, y, xf, yf, entry, blendEntry, trans, intFlag);
  return Forward();
}
int GfxBackend_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                  GraphEntry* entry, GraphEntry* blendEntry, int trans, int intFlag) {
  if (GraphicsBackendKind == kBackendD3D11) {
    return D3D11Backend_DrawGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, entry, trans, intFlag, blendEntry);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    return Graphics_D3D9_DrawGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, entry, blendEntry, trans, intFlag);
  }
  return Forward();
}
int GfxBackend_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphEntry* entry, GraphEntry* blendEntry, int trans, int further) {
  if (GraphicsBackendKind == kBackendD3D11) {
    return D3D11Backend_DrawGraphQuad(x1, y1, x2, y2, x3, y3, x4, y4, entry, blendEntry, trans, further);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    // The Direct3D 9 body takes the corners as two parallel arrays, so index i of both must stay
    // the same corner: xs[2] and ys[2] are x3 and y3. The further argument is passed to Direct3D
    // 11 only.
    const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    return Graphics_D3D9_DrawGraphQuad(xs, ys, entry, blendEntry, trans);
  }
  return Forward();
}
int GfxBackend_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GraphEntry* entry,
                                GraphEntry* blendEntry, int trans, int turn, int further, int intFlag) {
  if (GraphicsBackendKind == kBackendD3D11) {
    return D3D11Backend_DrawGraphRotated(x, y, xf, yf, scale, angle, entry, blendEntry, trans, turn, further, intFlag);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    // intFlag is not passed on here, so it has an effect on Direct3D 11 only.
    return Graphics_D3D9_DrawGraphRotated(x, y, xf, yf, scale, angle, entry, blendEntry, trans, turn, further);
  }
  return Forward();
}
int GfxBackend_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int trans, int turn, int further, int intFlag) {
  if (GraphicsBackendKind == kBackendD3D11) {
    return D3D11Backend_DrawGraphRotatedFast(x, y, xf, yf, scale, angle, entry, blendEntry, trans, turn, further,
                                             intFlag);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    // Direct3D 9 gets only the float position. The whole-number x and y reach Direct3D 11 alone,
    // so callers have to fill in both forms of the position.
    return Graphics_D3D9_DrawGraphRotatedFast(xf, yf, scale, angle, entry, blendEntry, trans, turn, further);
  }
  return Forward();
}
int GfxBackend_DrawPolygon2D(const void* vertices, int count, int primitiveType, GraphEntry* entry, int drawFlags,
                             int extra, int value1, int value2, int tileIndex) {
  if (GraphicsBackendKind == kBackendD3D11) {
    // count is passed on as a number of triangles, not of vertices. value1 and value2 are used on
    // this path only.
    return D3D11Backend_DrawPolygon2D(vertices, count, entry, drawFlags, extra, value1, value2, tileIndex);
  }
  // The front end hands a list of whole triangles.
  if (GraphicsBackendKind == kBackendD3D9) {
    // Turns triangles into vertices: a count of 2 becomes 6 vertices. The primitive type is fixed
    // to a triangle list, whatever primitiveType says, so strips and fans must be expanded before
    // the call.
    return Graphics_D3D9_DrawPolygonList2D(vertices, count * 3, D3DPT_TRIANGLELIST, entry, drawFlags, extra, tileIndex);
  }
  return Forward();
}
int GfxBackend_DrawPrimitiveIndexed2D(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_DrawPolygonIndexed(record, entry, blendEntry);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawPolygonIndexed(record, entry, blendEntry);
  return Forward();
}

// Works out where each of the four corners falls in the blend image. A position is measured from
// the blend tile's first vertex, shifted by the placement offset and scaled by invWidth and
// invHeight. Nothing is clamped, so coordinates below 0 or above 1 can come out.
void Gfx_QuadListBlendCoords(const GfxPrimitiveQuad& quad, const GraphDrawTile& tile, const GraphDrawTile& blendTile,
                             float invWidth, float invHeight, float out[4][2]) {
  const int* placement = GraphicsState.draw.blendGraphPlacement;
  // placement[0] picks the way of measuring, and entries 1 and 2 are the x and y offsets in the
  // same units as the vertices.
  const float bx = static_cast<float>(placement[1]), by = static_cast<float>(placement[2]);
  const GraphDrawVertex& origin = blendTile.vertices[0];
  for (int k = 0; k < 4; ++k) {
    if (placement[0] == 1) {
      // Mode 1 starts from the corner as drawn and subtracts the offset, so the blend image stays
      // at a fixed place while the graph moves over it. With corner x 120, origin 0, offset 20 and
      // invWidth 1/256 the result is 100/256 = 0.390625.
      out[k][0] = (quad.corners[k].x - origin.x - bx) * invWidth;
      out[k][1] = (quad.corners[k].y - origin.y - by) * invHeight;
    } else {
      // Any other mode starts from the tile's own vertex and adds the offset, so the blend image
      // does not depend on the quad's corners. With vertex x 64, origin 0, offset 16 and invWidth
      // 1/256 the result is 80/256 = 0.3125.
      out[k][0] = (tile.vertices[k].x - origin.x + bx) * invWidth;
      out[k][1] = (tile.vertices[k].y - origin.y + by) * invHeight;
    }
  }
}
int GfxBackend_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2) {
  // Both Direct3D kinds share one circle body, so a change to it shows on both; the thick circle
  // below has a body for each kind.
  if (GraphicsBackendKind == kBackendD3D11 || GraphicsBackendKind == kBackendD3D9)
    return G_D3D_DrawCircle(x, y, radius, color, fill, flag1, flag2);
  return Forward();
}
int GfxBackend_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawCircleThick(x, y, radius, color, thickness);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawCircleThick(x, y, radius, color, thickness);
  return Forward();
}
int GfxBackend_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2) {
  if (GraphicsBackendKind == kBackendD3D11)
    return D3D11Backend_DrawOval(x, y, radiusX, radiusY, color, fill, flag1, flag2);
  if (GraphicsBackendKind == kBackendD3D9)
    return Graphics_D3D9_DrawEllipse(x, y, radiusX, radiusY, color, fill, flag1, flag2);
  return Forward();
}
int GfxBackend_DrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawOvalThick(x, y, radiusX, radiusY, color, thickness);
  if (GraphicsBackendKind == kBackendD3D9)
    return Graphics_D3D9_DrawEllipseThick(x, y, radiusX, radiusY, color, thickness);
  return Forward();
}
int GfxBackend_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawFilledBox(x1, y1, x2, y2, color);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawFilledRect(x1, y1, x2, y2, color);
  return Forward();
}
int GfxBackend_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawBoxOutline(x1, y1, x2, y2, color);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawRectOutline(x1, y1, x2, y2, color);
  return Forward();
}
int GfxBackend_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawLine(x1, y1, x2, y2, color);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawLineSegment(x1, y1, x2, y2, color);
  return Forward();
}
int GfxBackend_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawTriangle(x1, y1, x2, y2, x3, y3, color, fill);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawTriangleShape(x1, y1, x2, y2, x3, y3, color, fill);
  return Forward();
}
int GfxBackend_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              uint32_t color, int fill) {
  const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_DrawQuadrangle(xs, ys, color, fill);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_DrawQuadrangle(xs, ys, color, fill);
  return Forward();
}
// mustConvert and alphaMustConvert are results written through pointers. With the software
// renderer the call answers 0 and writes neither, so they keep the values they had before.
int GfxBackend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                       int* alphaMustConvert) {
  if (GraphicsBackendKind == kBackendD3D11) {
    return D3D11Backend_CheckImageTextureFormat(image, kind, mustConvert, alphaKind, alphaMustConvert);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    return Graphics_D3D9_CheckImageTextureFormat(image, kind, mustConvert, alphaKind, alphaMustConvert);
  }
  return Forward();
}
// The Direct3D 9 device is single-threaded: a loading thread's texture work runs on the main thread.
int GfxBackend_CreateOrigTexture(OrigImage* image, const void* initialData) {
  // Direct3D 11 creates the texture on the calling thread and is only told whether that is a
  // loading thread, as its device may be used from several threads.
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_CreateOrigTexture(image, IsAsyncLoadThread());
  if (GraphicsBackendKind == kBackendD3D9) return D3D9Api_RunOnMainThread(IsAsyncLoadThread(), [&] { return Graphics_D3D9_CreateOrigTexture(image); });
  return Forward();
}
int GfxBackend_ReleaseOrigTexture(OrigImage* image) {
  // Unlike creation, the release goes through the main-thread hand-over on Direct3D 11 too. The
  // lambda captures image by reference, so it must have run before this function returns.
  if (GraphicsBackendKind == kBackendD3D11)
    return D3D9Api_RunOnMainThread(IsAsyncLoadThread(), [&] { return D3D11Backend_ReleaseOrigTexture(image); });
  if (GraphicsBackendKind == kBackendD3D9) return D3D9Api_RunOnMainThread(IsAsyncLoadThread(), [&] { return Graphics_D3D9_ReleaseOrigTexture(image); });
  return Forward();
}
int GfxBackend_BltImageToGraph(const PixelRect* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, int flags, int wholeImage, int async) {
  if (GraphicsBackendKind == kBackendD3D11)
    // The front end hands over images already converted (a blend image's alpha taken from its red).
    return Graphics_D3D11_BltImageToGraph(*sourceRect, destX, destY, graph, image, alphaImage, 0, flags, wholeImage,
                                          async);
  if (GraphicsBackendKind != kBackendD3D9) return Forward();
  // The graph is found on the calling thread: a loading thread's own load of it is still pending,
  // and neither it nor the main thread running its device work may wait for that load.
  GraphEntry* entry = Gfx_FindGraphEntry(graph, async);
  // A graph that is gone or has no image fails here, before any work is handed to the main thread.
  if (entry == nullptr || entry->origImage == nullptr) return -1;
  return D3D9Api_RunOnMainThread(IsAsyncLoadThread(), [&] {
    return Graphics_D3D9_BltImageToGraph(entry, sourceRect, destX, destY, image, alphaImage, flags, wholeImage);
  });
}
int GfxBackend_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha) {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_FillGraph(entry, red, green, blue, alpha);
  // Only the Direct3D 9 fill is handed to the main thread; Direct3D 11 fills on the thread that
  // called.
  if (GraphicsBackendKind == kBackendD3D9) return D3D9Api_RunOnMainThread(IsAsyncLoadThread(), [&] { return Graphics_D3D9_FillGraph(entry, red, green, blue, alpha); });
  return Forward();
}
int GfxBackend_BltGraphToGraph(GraphEntry* source, GraphEntry* dest, const PixelRect* sourceRect, int destX, int destY,
                               int sourceHandle, int surface, int mip) {
  if (GraphicsBackendKind == kBackendD3D11) {
    // The front end passes source before dest, but both bodies take dest first. The two have the
    // same type, so swapping them would compile and copy the wrong way round. sourceRect is
    // dereferenced for both kinds and must not be null.
    return Graphics_D3D11_BltGraphToGraph(dest, source, sourceHandle, surface, mip, *sourceRect, destX, destY);
  }
  if (GraphicsBackendKind == kBackendD3D9) {
    return Graphics_D3D9_BltGraphToGraph(dest, source, sourceHandle, surface, mip, *sourceRect, destX, destY);
  }
  return Forward();
}
int GfxBackend_UpdateMovieTexture(void* movie, GraphEntry* entry) {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_UpdateMovieTexture(movie, entry);
  // Movie frames need work here on Direct3D 9 only; Direct3D 11 answers 0 and leaves the graph as
  // it is.
  return ForwardEmptyOnD3D11();
}
// Neither kind hands this to the main thread here. The body runs on the calling thread and is told
// through its last argument whether that is a loading thread.
int GfxBackend_CreateShader(int handle, int kind, const void* code, int size, int option, void* asyncContext) {
  if (GraphicsBackendKind == kBackendD3D11)
    return Graphics_D3D11_CreateShader(handle, kind, code, size, 0, IsAsyncLoadThread());
  if (GraphicsBackendKind == kBackendD3D9)
    return Graphics_D3D9_CreateShader(handle, kind, code, size, 0, IsAsyncLoadThread());
  return Forward();
}
int GfxBackend_QueryShaderModel() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_QueryShaderModel();
  // 0 stands for "no shader model", which is why the software renderer gets it directly.
  return GraphicsBackendKind == kBackendD3D11 ? Graphics_D3D11_QueryShaderModel() : 0;
}
int GfxBackend_ReleaseShader(void* entry) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReleaseShader(static_cast<ShaderEntry*>(entry));
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ReleaseShader(static_cast<ShaderEntry*>(entry));
  return Forward();
}
int GfxBackend_RefreshShaderUse() {
  if (GraphicsBackendKind == kBackendD3D9) {
    // The Direct3D 9 refresh gives no result, so 0 is answered for it and a caller never sees this
    // step fail.
    Graphics_D3D9_RefreshShaderUseIndex();
    return 0;
  }
  return ForwardEmptyOnD3D11();
}
int GfxBackend_ReleaseShaderConstBuffer(void* entry) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReleaseShaderConstBuffer(entry);
  // Shader constant buffers are Direct3D 11 objects; Direct3D 9 keeps shader constants in
  // registers, so there is no buffer to release and the call fails.
  if (GraphicsBackendKind == kBackendD3D9) return -1;
  return Forward();
}
int GfxBackend_SetVertexBufferData(void* entry, int first, const void* data, int count) {
  // Direct3D 11 writes vertex and index data through this one body, so a change to it also affects
  // GfxBackend_SetIndexBufferData. Direct3D 9 has a separate body for each.
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_Buffer_SetData(entry, first, data, count);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetVertexBufferData(entry, first, data, count);
  return Forward();
}
int GfxBackend_SetIndexBufferData(void* entry, int first, const void* data, int count) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_Buffer_SetData(entry, first, data, count);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_SetIndexBufferData(entry, first, data, count);
  return Forward();
}
int GfxBackend_ReleaseIndexBuffer(void* entry) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReleaseBuffer(entry);
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ReleaseBuffer(entry);
  return Forward();
}
namespace {
// The slots as the Direct3D 11 constant uploads take them: null for an empty or invalid slot.
struct D3D11ShadowSlots {
  // Storage for the filled slots. The record of an empty slot is never initialised, so records
  // must be reached only through slots, where such a slot is null.
  D3D11ShadowMapSlot records[kShadowMapSlots];
  // These pointers lead into this object's own records. A copy of the struct would still point
  // into the original, so build it where it is used, as the upload functions do, and do not copy
  // it.
  const D3D11ShadowMapSlot* slots[kShadowMapSlots];
  D3D11ShadowSlots() {
    for (int s = 0; s < kShadowMapSlots; ++s) {
      slots[s] = nullptr;
      const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(s);
      if (entry == nullptr) continue;
      // The size comes from the entry, so the record's viewProjection must be at least as large as
      // the entry's.
      std::memcpy(records[s].viewProjection, entry->viewProjection, sizeof entry->viewProjection);
      records[s].depthAdjust = entry->depthAdjust;
      records[s].gradation = entry->gradation;
      // Set last, so a slot becomes non-null only once its record is complete.
      slots[s] = &records[s];
    }
  }
};
}  // namespace

void GfxBackend_UploadLightConstants() {
  int masks[3];
  // The masks are worked out before the kind is tested, since both Direct3D uploads need them.
  Gfx_LightShadowMapMasks(masks);
  if (GraphicsBackendKind == kBackendD3D9) {
    // Turns the highest light index into a count: a highest index of 2 gives 3 lights, and -1
    // gives 0.
    Graphics_D3D9_UploadLightConstants(masks, Lights.highestDevice + 1);
    return;
  }
  if (GraphicsBackendKind != kBackendD3D11) return;
  // Gathered anew on each upload, so it reflects the shadow maps set at this moment. It is a
  // local, so the upload must not keep the slot pointers after it returns.
  const D3D11ShadowSlots shadow;
  Graphics_D3D11_UploadLightConstants(shadow.slots, masks, Lights.highestDevice + 1);
}
void GfxBackend_UploadShadowMapConstants() {
  if (GraphicsBackendKind == kBackendD3D9) {
    // The Direct3D 9 body takes no slots and gathers the shadow maps itself, so D3D11ShadowSlots
    // is built for Direct3D 11 only.
    Graphics_D3D9_UploadShadowMapConstants();
    return;
  }
  if (GraphicsBackendKind != kBackendD3D11) return;
  const D3D11ShadowSlots shadow;
  Graphics_D3D11_UploadShadowMapConstants(shadow.slots);
}
int GfxBackend_ReleaseShadowMap(void* entry) {
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_ReleaseShadowMap(static_cast<ShadowMapEntry*>(entry));
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_ReleaseShadowMap(static_cast<ShadowMapEntry*>(entry));
  return Forward();
}
int GfxBackend_RefreshShadowMapUse(int slot, int flag) {
  // Neither body is told which slot changed, so each has to work out the shadow map use from
  // shared state.
  if (GraphicsBackendKind == kBackendD3D11) return Graphics_D3D11_RefreshShadowMapUse();
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_RefreshShadowMapUse();
  return Forward();
}

// The software renderer and Direct3D 11 keep a front-screen target visible with a window timer.
int GfxBackend_AfterSetDrawScreen(int target) {
  if (GraphicsBackendKind == kBackendD3D9)
    return WindowState.mainWindow ? D3D9Api_SetupPresentTimer(target == kDrawTargetFront) : 0;
  if (GraphicsBackendKind == kBackendD3D11) EnsureWinApiBound();
  // Setting a timer again with the same window and id replaces the old one, so repeated calls do
  // not pile up timers. It fires about every 32 ms through the window's message loop. Choosing
  // another target does not stop it here.
  if (target == kDrawTargetFront && WindowState.mainWindow)
    SetTimer(WindowState.mainWindow, 0x7FFF, 32, Gfx_FlipTimerProc);
  return 0;
}

// Direct3D 9 rebuilds its device by restarting the whole back end; Direct3D 11 is never rebuilt
// in place.
int GfxBackend_RecreateDevice() {
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_RestoreBackEnd(0, -1, -1, -1, -1);
  // Every kind but Direct3D 9 gets -1, so a caller must not count on a rebuilt device after this
  // call.
  return -1;
}

int GfxBackend_Present() {
  if (GraphicsBackendKind == kBackendD3D11) return D3D11Backend_Present();
  if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_Present();
  return 0;
}

// Runs the Direct3D 9 body whatever the kind; without a Direct3D 9 device it has nothing to do.
int GfxBackend_SetDialogBoxMode(int flag) { return Graphics_D3D9_SetDialogBoxMode(flag); }

// Gives out the stored pointer whatever the kind and adds no reference, so the caller must not
// release it.
void* Gfx_GetDirect3D9Object() { return D3D9Api.direct3d; }
int Gfx_GetGdiCompatible() { return GraphicsGdiCompatible; }
int Gfx_RebindDrawTarget() { return GfxBackend_RebindDrawTarget(); }

}  // namespace VaDed
