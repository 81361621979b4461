// The Direct3D 9 back end behind the graphics front end: start-up with its retries, capabilities
// and formats, the state cache, draws, present, device loss and termination. Reached from the
// front end's back-end operations when the back-end kind is 1.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace VaDed {

constexpr int kD3D9TextureFormatCount = 51;

struct D3D9BackendRecord {
  IDirect3DSurface9* backBuffer;
  int useBackBufferLock;
  float pixelCenterX, pixelCenterY;
  IDirect3DVolumeTexture9* maxBrightnessVolume;
  IDirect3DSurface9* zBuffer;
  int zBufferWidth, zBufferHeight;
  IDirect3DSurface9* subBackBufferSurface;
  IDirect3DTexture9* subBackBufferTexture;
  int sceneOpen;
  // Capabilities and formats.
  int screenFormat;
  int depthFormats[3];  // 16, 24 and 32 depth bits
  int textureFormats[kD3D9TextureFormatCount];
  int textureStages;
  int tssArgTemp;
  int blendOp;
  int vertexShader20, pixelShader20, shader30;
  DWORD deviceVertexShaderVersion, pixelShaderVersion;
  int maxAnisotropy;
  DWORD stretchRectFilterCaps;
  int stretchFromTextures;  // StretchRect may copy from a render-target texture
  // A restore that failed is tried again at the next activation.
  int restorePending;
};
extern D3D9BackendRecord D3D9Backend;

// Start-up.
int Graphics_D3D9_TryStart();
// Before start-up: hardware through Direct3D 9, Direct3D 11 not tried, the extended device allowed
// when the flag is non-zero; -1 once the library has started.
int Graphics_D3D9_SetUseDirect3D9Ex(int flag);
int Graphics_D3D9_InitBackEnd();
int Graphics_D3D9_SetupDevice();
int Graphics_D3D9_AfterDeviceCreate();
int Graphics_D3D9_MakeMaxBrightnessVolume();
int Graphics_D3D9_MakeZBuffer();

// Capabilities and formats.
void Graphics_D3D9_RecordCaps();
int Graphics_D3D9_ChooseFormats();
// 0 when the depth format can back a render target of the given format on that adapter, else -1.
int Graphics_D3D9_CheckDepthFormat(unsigned adapter, int deviceType, int displayFormat, int targetFormat,
                                   int depthFormat);

// Device loss, restore and termination.
int Graphics_D3D9_ReleaseDeviceResources();
int Graphics_D3D9_ReleaseHandleObjects();
int Graphics_D3D9_ReleaseDeviceObjects();
// After a restore: pooled objects, graph textures, shadow maps and shader objects made again.
int Graphics_D3D9_RecreateResources();
int Graphics_D3D9_RestoreBackEnd(int kind, int width, int height, int colorBits, int refreshRate);
int Graphics_D3D9_RestoreDeviceStates();
int Graphics_D3D9_SetDialogBoxMode(int flag);
int Graphics_D3D9_Terminate();
int Graphics_D3D9_CheckDeviceLost();

// Scene bracket.
void Graphics_D3D9_EnsureSceneBegun();
void Graphics_D3D9_EnsureSceneEnded();

}  // namespace VaDed
