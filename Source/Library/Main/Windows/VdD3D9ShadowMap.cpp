// Shadow-map device objects on Direct3D 9. They live in the default pool, so a device loss takes
// them and the restore makes them again for every live handle.
#include <windows.h>
#include <d3d9.h>

#include "VdD3D9ShadowMap.h"

#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9ShaderUse.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"

namespace VaDed {

namespace {

// Creates, releases and rebuilds the depth surface, texture and texture surface of each shadow
// map, and feeds the slots' factors and matrices to the shaders. Creation fills in only null
// members, which lets a failed attempt be continued and lets the restore reuse the same function
// after a device loss. The two upload functions write area 0 of the constant manager, which
// decides what is sent. RefreshShadowMapUse recomputes the shader indexes and marks the draw state
// for a new selection.
constexpr int kVertexFloat = 0, kPixelFloat = 3;
// Pixel registers 18 to 21 hold the five factors of each slot in turn; vertex registers 44 to 55
// the transposed matrices, four a slot.
constexpr int kLightFactorRegister = 18;
constexpr int kShadowMatrixRegister = 44;

// Visits every live shadow map after its own load.
template <typename Visit>
void ForEachShadowMap(Visit visit) {
  HandleTypeTable& maps = HandleTables[HandleType_ShadowMap];
  if (!maps.registered || !maps.entries) return;
  for (int i = maps.lowestIndex; i <= maps.highestIndex && i < maps.maxCount; ++i) {
    auto* entry = reinterpret_cast<ShadowMapEntry*>(maps.entries[i]);
    if (!entry) continue;
    // A load still running could be creating the very objects the visitor is about to release or
    // make.
    WaitHandleAsyncLoad(entry->header.handle);
    visit(entry);
  }
}

}  // namespace

int Graphics_D3D9_CreateShadowMapTextures(ShadowMapEntry* entry, int async) {
  if (!D3D9Api.device || !entry) return -1;
  ShadowMapD3D9Objects& o = entry->d3d9;
  entry->colorFormatIndex = entry->formatFlag ? kShadowMapFloatFormat : kShadowMapIntegerFormat;
  const auto format = static_cast<D3DFORMAT>(D3D9Backend.textureFormats[entry->colorFormatIndex]);
  if (format == 0) {
    LogAddLineUtf16(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const UINT width = static_cast<UINT>(entry->width), height = static_cast<UINT>(entry->height);
  if (!o.depthSurface) {
    // A depth index outside 0 to 2 falls back to entry 0, so both -1 and 3 give depthFormats[0].
    const int kind = entry->depthFormatIndex < 0 || entry->depthFormatIndex > 2 ? 0 : entry->depthFormatIndex;
    const auto depth = static_cast<D3DFORMAT>(D3D9Backend.depthFormats[kind]);
    const HRESULT made = D3D9Api_RunOnMainThread(async, [&] {
      return static_cast<int>(D3D9Api_Device_CreateDepthStencilSurface(width, height, depth, D3DMULTISAMPLE_NONE, 0,
                                                                       FALSE, &o.depthSurface, nullptr));
    });
    if (made != D3D_OK) {
      // Null marks the object as lacking, so the next call tries it again.
      o.depthSurface = nullptr;
      LogAddLineUtf16(u"シャドウマップ用深度サーフェスの作成に失敗しました\n");
      return -1;
    }
  }
  if (!o.texture) {
    // Render-target textures must be in the default pool. The size equals that of the depth
    // surface, which Direct3D 9 requires to be at least as large as the target.
    if (D3D9Api_Device_CreateTexture_OnMainThread(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                                  &o.texture, nullptr, async) != D3D_OK) {
      o.texture = nullptr;
      LogAddLineUtf16(u"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  // GetSurfaceLevel adds a reference of its own, so the surface is released separately from the
  // texture.
  if (!o.surface && D3D9Api_Texture_GetSurfaceLevel_OnMainThread(o.texture, 0, &o.surface, async) != D3D_OK) {
    o.surface = nullptr;
    LogAddLineUtf16(u"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
    return -1;
  }
  return 0;
}

int Graphics_D3D9_ReleaseShadowMap(ShadowMapEntry* entry) {
  if (!entry) return 0;
  ShadowMapD3D9Objects& o = entry->d3d9;
  // A shadow map deleted while it is the target leaves the device drawing into the screen.
  if (D3D9Api.device && o.surface && Graphics_D3D9_StateCache.renderTargets[0] == o.surface) {
    // The sub back buffer takes precedence when there is one; the plain back buffer is used
    // otherwise.
    IDirect3DSurface9* screen = D3D9Backend.subBackBufferSurface ? D3D9Backend.subBackBufferSurface
                                                                 : D3D9Backend.backBuffer;
    Graphics_D3D9_StateCache_SetRenderTarget(screen, 0);
    // The shadow map's depth surface belongs with its target, so the screen's depth buffer goes
    // back too, before the objects are released.
    D3D9Api_Device_SetDepthStencilSurface(D3D9Backend.zBuffer);
  }
  ReleaseGraphicsObject(o.depthSurface);
  ReleaseGraphicsObject(o.surface);
  ReleaseGraphicsObject(o.texture);
  return 0;
}

int Graphics_D3D9_RefreshShadowMapUse() {
  // The indexes are recomputed before the flags are set, so the next selection works from current
  // numbers.
  Graphics_D3D9_RefreshShaderUseIndex();
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_UploadLightConstants(const int* lightSlotMasks, int enabledLights) {
  if (!D3D9Api.device) return -1;
  // Each slot takes five floats without padding, so slots run across registers: slot 1 starts at
  // values[5], the second component of register 19. Three slots fill 15 floats and the last stays
  // zero.
  float values[16] = {};
  for (int s = 0; s < kShadowMapSlots; ++s) {
    const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(s);
    Gfx_ShadowSlotFactors(entry != nullptr, entry ? entry->depthAdjust : 0.0f, entry ? entry->gradation : 0.0f, s,
                          lightSlotMasks, enabledLights, &values[5 * s]);
  }
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, kPixelFloat, 0, kLightFactorRegister, values,
                                   4, 1);
  return 0;
}

int Graphics_D3D9_UploadShadowMapConstants() {
  if (!D3D9Api.device) return -1;
  float rows[kShadowMapSlots][16];
  for (int s = 0; s < kShadowMapSlots; ++s) {
    const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(s);
    // Register r receives column r of the matrix, so a dot product with the position gives
    // component r; rows[s][1] comes from viewProjection[4]. In an empty slot every row is (0, 0,
    // 0, -1), which turns any point with w = 1 into -1 in all four components.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        rows[s][r * 4 + c] = entry ? entry->viewProjection[c * 4 + r] : (c == 3 ? -1.0f : 0.0f);
  }
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, kVertexFloat, 0, kShadowMatrixRegister, rows,
                                   4 * kShadowMapSlots, 1);
  return 0;
}

void Graphics_D3D9_ReleaseShadowMapObjects() {
  // The members have to read null afterwards, since creation skips an object that is already
  // there.
  ForEachShadowMap([](ShadowMapEntry* entry) {
    ReleaseGraphicsObject(entry->d3d9.depthSurface);
    ReleaseGraphicsObject(entry->d3d9.surface);
    ReleaseGraphicsObject(entry->d3d9.texture);
  });
}

void Graphics_D3D9_RecreateShadowMaps() {
  // The result is not checked: a map that fails has logged it, and the remaining maps are still
  // made.
  ForEachShadowMap([](ShadowMapEntry* entry) { Graphics_D3D9_CreateShadowMapTextures(entry, 0); });
}

IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(int handle) {
  const ShadowMapEntry* entry = Gfx_FindShadowMap(handle);
  // Null also for a valid handle whose texture could not be created, so callers must check for it.
  return entry ? entry->d3d9.texture : nullptr;
}

}  // namespace VaDed
