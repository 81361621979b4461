// Device loss, restore and termination of the Direct3D 9 back end. A restore is a complete
// restart: everything device-dependent is released, d3d9.dll included, and the start runs again;
// what handles and caches keep in system memory survives and is sent to the new device.
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdD3D9Buffer.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Mask.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderUse.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9State.h"
#include "VdD3D9VertexDecl.h"
#include "VdD3D9Texture.h"
#include "VdGraphicsStart.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdHandle.h"
#include "VdInput.h"
#include "VdLight.h"
#include "VdMask.h"
#include "VdModel.h"
#include "VdLog.h"
#include "VdMovie.h"
#include "VdShader.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// Visits every live shader handle after its own load.
template <typename Visit>
void ForEachShader(Visit visit) {
  HandleTypeTable& shaders = HandleTables[HandleType_Shader];
  if (!shaders.registered || !shaders.entries) return;
  for (int i = shaders.lowestIndex; i <= shaders.highestIndex && i < shaders.maxCount; ++i) {
    auto* entry = reinterpret_cast<ShaderEntry*>(shaders.entries[i]);
    if (!entry) continue;
    WaitHandleAsyncLoad(entry->header.handle);
    visit(entry);
  }
}

}  // namespace

int Graphics_D3D9_ReleaseHandleObjects() {
  HandleTypeTable& graphs = HandleTables[HandleType_Graph];
  if (graphs.registered && graphs.entries) {
    for (int i = graphs.lowestIndex; i <= graphs.highestIndex && i < graphs.maxCount; ++i) {
      auto* entry = reinterpret_cast<GraphEntry*>(graphs.entries[i]);
      if (!entry) continue;
      WaitHandleAsyncLoad(entry->header.handle);
      if (!entry->origImage) continue;
      GfxBackend_ReleaseOrigTexture(entry->origImage);
      if (entry->origImage->movie != -1) ReleaseMovieSurface(entry->origImage->movie);
    }
  }
  Graphics_D3D9_ReleaseShadowMapObjects();
  Graphics_D3D9_ReleaseBufferObjects();
  // Shader handles keep their code: only the device's object goes, to be made again.
  ForEachShader([](ShaderEntry* entry) { Graphics_D3D9_ReleaseShader(entry); });
  Graphics_D3D9_SysMemPools_ReleaseObjectsKeepKeys();
  return 0;
}

int Graphics_D3D9_ReleaseDeviceObjects() {
  EnsureWinApiBound();
  ReleaseModelVertexBuffers();
  Graphics_D3D9_VertexDecl_ReleaseAll();
  // No shader object may outlive the device and its library, also when the handles stay.
  ForEachShader([](ShaderEntry* entry) { Graphics_D3D9_ReleaseShader(entry); });
  Graphics_D3D9_ReleaseShaders();
  Graphics_D3D9_MaskReleaseTextures();
  if (DisplayState.displayModeChanged) {
    DisplayState.displayModeChanged = 0;
    if (WinApi.ChangeDisplaySettingsAFunc) WinApi.ChangeDisplaySettingsAFunc(nullptr, 0);
  }
  ReleaseGraphicsObject(D3D9Backend.zBuffer);
  ReleaseGraphicsObject(D3D9Backend.subBackBufferSurface);
  ReleaseGraphicsObject(D3D9Backend.subBackBufferTexture);
  ReleaseGraphicsObject(D3D9Backend.backBuffer);
  ReleaseGraphicsObject(D3D9Backend.maxBrightnessVolume);
  D3D9Api_ReleaseDevice();
  D3D9Backend.sceneOpen = 0;
  D3D9Api_ReleaseDirect3D();
  DDraw7Api_Release();
  D3D9Api_FreeDLL();
  Gfx_ReleaseDisplayInfo();
  return 0;
}

int Graphics_D3D9_ReleaseDeviceResources() {
  Mask_ReleaseSurfaces();
  Graphics_D3D9_ReleaseHandleObjects();
  Graphics_D3D9_ReleaseDeviceObjects();
  return 0;
}

int Graphics_D3D9_RecreateResources() {
  Graphics_D3D9_SysMemPools_RecreateObjects();
  Graphics_D3D9_RecreateGraphTextures();
  Graphics_D3D9_RecreateShadowMaps();
  Graphics_D3D9_RecreateBuffers();
  ForEachShader([](ShaderEntry* entry) {
    Graphics_D3D9_CreateShader(entry->header.handle, entry->kind, entry->code, entry->codeSize, 0, 0);
  });
  return 0;
}

int Graphics_D3D9_RestoreDeviceStates() {
  if (!D3D9Api.device) return -1;
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  D3D9DrawStateRecord& DS = Graphics_D3D9_DrawState;
  D3D9Api_Device_SetRenderState(D3DRS_DITHERENABLE, FALSE);
  DS.force = 1;
  DS.changed = 1;
  DS.texture = nullptr;
  DS.blendTexture = nullptr;
  Graphics_D3D9_VertexBatch.count = 0;
  Graphics_D3D9_DrawState_SetBlendMode(DS.blendMode, DS.customBlend, DS.alphaB, DS.alphaA);
  Graphics_D3D9_DrawState_SetIgnoreTextureColor(DS.ignoreColor);
  Graphics_D3D9_DrawState_SetKeepDestAlpha(DS.keepDestAlpha);
  Graphics_D3D9_StateCache_SetCullMode(C.cullMode);
  if (C.drawMode >= 0 && C.drawMode <= 2) Graphics_D3D9_StateCache_SetDrawMode(C.drawMode);
  Graphics_D3D9_StateCache_SetShadeMode(C.shadeMode);
  // The new device starts with anisotropy 1 on every sampler and every stage's coordinate
  // transform off: the cache is told so first, and the setters then send what differs.
  const int anisotropy = C.anisotropyAll > 0 ? C.anisotropyAll : 1;
  for (int& a : C.anisotropy) a = 1;
  C.anisotropyAll = 1;
  Graphics_D3D9_StateCache_SetMaxAnisotropy(anisotropy, -1);
  for (int i = 0; i < 8; ++i) {
    Graphics_D3D9_StateCache_SetTextureAddressU(C.addressU[i], i);
    Graphics_D3D9_StateCache_SetTextureAddressV(C.addressV[i], i);
    Graphics_D3D9_StateCache_SetTextureAddressW(C.addressW[i], i);
  }
  for (int i = 0; i < 8; ++i) {
    const D3DMATRIX matrix = C.texTransform[i];
    const int enable = C.texTransformEnable[i];
    C.texTransformEnable[i] = 0;
    Graphics_D3D9_StateCache_SetTexAddressTransform(enable, &matrix.m[0][0], i);
  }
  Graphics_D3D9_StateCache_SetFogEnable(C.fogEnable);
  Graphics_D3D9_StateCache_SetFogVertexMode(C.fogVertexMode);
  Graphics_D3D9_StateCache_SetFogColor(C.fogColor);
  Graphics_D3D9_StateCache_SetFogStartEnd(C.fogStart, C.fogEnd);
  Graphics_D3D9_StateCache_SetFogDensity(C.fogDensity);
  D3D9Api_Device_SetRenderState(D3DRS_ZENABLE, C.zEnable == 1 ? 1 : 0);
  D3D9Api_Device_SetRenderState(D3DRS_ZWRITEENABLE, C.zWriteEnable);
  D3D9Api_Device_SetRenderState(D3DRS_ZFUNC, C.zFunc);
  D3D9Api_Device_SetRenderState(D3DRS_DEPTHBIAS, C.depthBias);
  D3D9Api_Device_SetRenderState(D3DRS_FILLMODE, C.fillMode);
  Gfx_GiveMatricesAgain(Gfx_KeepMatrices());
  D3DMATERIAL9 material = C.material;
  float extra[4];
  std::memcpy(extra, C.materialExtra, sizeof extra);
  Graphics_D3D9_StateCache_SetMaterial(&material, extra);
  D3D9Api_Device_SetRenderState(D3DRS_SPECULARENABLE, C.specularEnable);
  Graphics_D3D9_StateCache_SetDiffuseSource(C.diffuseSource);
  Graphics_D3D9_StateCache_SetSpecularSource(C.specularSource);
  auto byte = [](float f) { return static_cast<uint32_t>(f * 255.0f); };
  Graphics_D3D9_StateCache_SetAmbient(byte(C.ambient[3]) << 24 | byte(C.ambient[0]) << 16 | byte(C.ambient[1]) << 8 |
                                      byte(C.ambient[2]));
  Graphics_D3D9_RefreshShaderUseIndex();
  D3D9Api_Device_SetRenderState(D3DRS_LIGHTING, C.lighting);
  for (int i = 0; i < 256; ++i) {
    if (C.lights[i].Type == 0) continue;
    D3DLIGHT9 light = C.lights[i];
    Graphics_D3D9_StateCache_SetLightParam(i, &light);
    Graphics_D3D9_StateCache_SetLightEnable(i, C.lightEnable[i]);
  }
  const PixelRect& area = GraphicsState.draw.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
  const RECT scissor{area.left, area.top, area.right, area.bottom};
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  for (int j = 0; j < D3D9Backend.textureStages && j < 16; ++j) {
    D3D9Api_Device_SetTextureStageState(j, D3DTSS_TEXCOORDINDEX, j);
    C.applied.stages[j].texCoordIndex = j;
  }
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  Graphics_D3D9_StateCache_Reapply();
  DS.force = 0;
  return 0;
}

// Mend: a failed restart is reported (-1 and a log line) and tried again at the next activation,
// in window mode too, instead of leaving the back end without a device for good.
int Graphics_D3D9_RestoreBackEnd(int, int, int, int, int) {
  GfxBackend_ReleaseDeviceResources();
  Input_TermSystem();
  Input_InitSystem();
  GraphicsState.fullScreenResolutionModeInUse = GraphicsState.fullScreenResolutionModeRequested;
  if (Graphics_D3D9_InitBackEnd() != 0) {
    D3D9Backend.restorePending = 1;
    return -1;
  }
  D3D9Backend.restorePending = 0;
  // The state cache and the draw state keep what they held: the restore below sends it to the
  // new device as it stands.
  Graphics_D3D9_RecreateResources();
  Mask_RecreateSurfaces();
  GraphicsDrawSettings& d = GraphicsState.draw;
  const KeptMatrices kept = Gfx_KeepMatrices();
  const RenderTargetSlot slot0 = d.slots[0];
  Gfx_SetRenderTargetSlot(0, slot0.target, slot0.surface, 0);
  Graphics_D3D9_RestoreDeviceStates();
  Gfx_DeleteInvalidatedGraphs();
  Gfx_RestoreAllGraphs();
  Graphics_D3D9_StateCache_Reapply();
  RecreateModelVertexBuffers(0);
  Lights.lightsChanged = 1;
  d.lightsChanged = 1;
  const PixelRect area = d.drawArea;
  Gfx_SetDrawArea(area.left, area.top, area.right, area.bottom);
  Gfx_GiveMatricesAgain(kept);
  for (int i = 1; i < GraphicsState.renderTargetCount && i < kRenderTargetSlots; ++i) {
    const RenderTargetSlot s = d.slots[i];
    if (s.target > 0) Gfx_SetRenderTargetSlot(i, s.target, s.surface, 0);
  }
  return 0;
}

int Graphics_D3D9_SetDialogBoxMode(int flag) {
  if (!D3D9Api.device) return 0;
  Graphics_D3D9_EnsureSceneEnded();
  D3D9Api_Device_SetDialogBoxMode(flag);
  return 0;
}

int Graphics_D3D9_Terminate() {
  Graphics_D3D9_ReleaseDeviceObjects();
  Graphics_D3D9_SysMemPools_Release(0);
  Graphics_D3D9_ReleaseShaderPacks();
  // Nothing draws through a device any more until the next start succeeds.
  GraphicsState.hardware = 0;
  return 0;
}

int Graphics_D3D9_CheckDeviceLost() {
  if (D3D9Backend.restorePending) return Gfx_HandleDeviceLost();
  if (!D3D9Api.device) return 0;
  Graphics_D3D9_EnsureSceneEnded();
  if (D3D9Api_Device_TestCooperativeLevel() != D3D_OK) return Gfx_HandleDeviceLost();
  return 0;
}

}  // namespace VaDed
