// Direct3D 9 back-end start: the objects of the call layer, the device with its fall-back screen
// settings, capabilities and formats, the adapter log, the back-buffer read-back measurement, the
// max-brightness volume and, after the front end's own start, the 2-D pixel-centre measurement.
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9Settings.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Format.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9VertexDecl.h"
#include "VdChar.h"
#include "VdGraphics.h"
#include "VdGraphicsMaxBrightness.h"
#include "VdGraphicsDisplay.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdMemImg.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

D3D9BackendRecord D3D9Backend;

namespace {

void ReleaseSurface(IDirect3DSurface9*& surface) {
  if (surface) GraphicsApi_ReleaseObject(surface);
  surface = nullptr;
}

int FailD3D9Start() {
  Graphics_D3D9_VertexDecl_ReleaseAll();
  ReleaseSurface(D3D9Backend.zBuffer);
  D3D9Api_ReleaseDevice();
  D3D9Backend.sceneOpen = 0;
  D3D9Api_ReleaseDirect3D();
  D3D9Api_FreeDLL();
  DDraw7Api_Release();
  return -1;
}

// One pass of the read-back measurement: a back-buffer lock against a copy through a temporary
// render target. Returns false when the pass could not take its first time.
bool MeasurePass(int side, uint64_t* lockTime, uint64_t* transferTime) {
  const D3DFORMAT format = static_cast<D3DFORMAT>(D3D9Backend.screenFormat);
  const ColorFormat* cf = Graphics_D3D9_ColorFormatOfD3DFormat(format);
  if (!cf) return false;
  const int rowBytes = side * cf->bytesPerPixel;
  IDirect3DSurface9* memory = nullptr;
  if (D3D9Api_Device_CreateOffscreenPlainSurface(side, side, format, D3DPOOL_SYSTEMMEM, &memory, nullptr) != D3D_OK)
    return false;
  D3DLOCKED_RECT dest{};
  bool timed = false;
  if (D3D9Api_Surface_LockRect(memory, &dest, nullptr, 0) == D3D_OK) {
    const RECT area{0, 0, side, side};
    uint64_t start = GetPerfCount();
    D3DLOCKED_RECT source{};
    if (D3D9Api_Surface_LockRect(D3D9Backend.backBuffer, &source, &area, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < side; ++y)
        std::memcpy(static_cast<uint8_t*>(dest.pBits) + y * dest.Pitch,
                    static_cast<const uint8_t*>(source.pBits) + y * source.Pitch, rowBytes);
      D3D9Api_Surface_UnlockRect(D3D9Backend.backBuffer);
      *lockTime = GetPerfCount() - start;
      timed = true;
      start = GetPerfCount();
      IDirect3DSurface9* target = nullptr;
      IDirect3DSurface9* second = nullptr;
      bool copied = false;
      if (D3D9Api_Device_CreateRenderTarget(side, side, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr) ==
              D3D_OK &&
          D3D9Api_Device_CreateOffscreenPlainSurface(side, side, format, D3DPOOL_SYSTEMMEM, &second, nullptr) ==
              D3D_OK &&
          D3D9Api_Device_StretchRect(D3D9Backend.backBuffer, &area, target, nullptr, D3DTEXF_NONE) == D3D_OK &&
          D3D9Api_Device_GetRenderTargetData(target, second) == D3D_OK) {
        D3DLOCKED_RECT copy{};
        if (D3D9Api_Surface_LockRect(second, &copy, nullptr, D3DLOCK_READONLY) == D3D_OK) {
          for (int y = 0; y < side; ++y)
            std::memcpy(static_cast<uint8_t*>(dest.pBits) + y * dest.Pitch,
                        static_cast<const uint8_t*>(copy.pBits) + y * copy.Pitch, rowBytes);
          D3D9Api_Surface_UnlockRect(second);
          copied = true;
        }
      }
      // Making and dropping the temporary surfaces is part of what a read through them costs; a
      // transfer that did not finish leaves the previous pass's time standing.
      ReleaseSurface(target);
      ReleaseSurface(second);
      if (copied) *transferTime = GetPerfCount() - start;
    }
    D3D9Api_Surface_UnlockRect(memory);
  }
  ReleaseSurface(memory);
  return timed;
}

void MeasureReadBack() {
  D3D9Backend.useBackBufferLock = 0;
  if (GraphicsState.screenSampleCount != 0) {
    LogAddLineUtf16(u"フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません\n");
    return;
  }
  int side = 256;
  while (side > GraphicsState.screenWidth || side > GraphicsState.screenHeight) side /= 2;
  uint64_t lockTime = 0, transferTime = 0;
  bool any = false;
  for (int pass = 0; pass < 3; ++pass) any = MeasurePass(side, &lockTime, &transferTime) || any;
  if (!any) {
    LogAddLineUtf16(u"バックバッファはロックできません\n");
    return;
  }
  LogFormatUtf16(u"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                 static_cast<int>(PerfCountToNanoseconds(lockTime)),
                 static_cast<int>(PerfCountToNanoseconds(transferTime)));
  if (lockTime < transferTime) {
    D3D9Backend.useBackBufferLock = 1;
    LogAddLineUtf16(u"バックバッファロックを使用します\n");
  } else {
    LogAddLineUtf16(u"バックバッファロックを使用しません\n");
  }
}

bool FullScreenWithMode() { return !Win_IsWindowMode() && GraphicsState.fullScreenResolutionModeInUse != 0; }

}  // namespace

// Before start-up only: hardware drawing through this back end, Direct3D 11 not tried, and
// whether the extended device may be made.
int Graphics_D3D9_SetUseDirect3D9Ex(int flag) {
  if (System.started) return -1;
  GraphicsState.softwareOnlyRequest = 0;
  GraphicsNoDirect3D11 = 1;
  D3D9Api.exDisabled = flag ? 0 : 1;
  return 0;
}

int Graphics_D3D9_TryStart() {
  if (Graphics_D3D9_InitBackEnd() != 0) return -1;
  Graphics_D3D9_ShaderConstant_Reset(&Graphics_D3D9_ShaderConstantManager);
  Graphics_D3D9_ShaderConstant_SelectAreas(&Graphics_D3D9_ShaderConstantManager, 1);
  return 0;
}

int Graphics_D3D9_InitBackEnd() {
  GraphicsState.hardware = 0;
  if (D3D9Api_LoadDLL() < 0 || DDraw7Api_Create() < 0) return FailD3D9Start();
  if (D3D9Api_CreateDirect3D() != 0) return FailD3D9Start();
  if (Graphics_D3D9_SetupDevice() != 0) return FailD3D9Start();
  if (Graphics_D3D9_MakeZBuffer() != 0) return FailD3D9Start();
  Graphics_D3D9_CreateBaseShaders();
  if (GraphicsState.shadersAvailable) {
    // Only the shader paths bind declarations; the fixed-function stages draw by vertex format.
    Graphics_D3D9_VertexDecl_CreateAll();
    Graphics_D3D9_MakeMaxBrightnessVolume();
    // A full screen of a resolution mode draws into the sub back buffer from its first frame.
    if (FullScreenWithMode()) Graphics_D3D9_SetupSubBackBuffer();
  }
  GraphicsState.hardware = 1;
  return 0;
}

int Graphics_D3D9_SetupDevice() {
  EnsureWinApiBound();
  if (!D3D9Api.direct3d) return -1;
  D3D9Api_ReleaseDevice();
  D3D9Backend.sceneOpen = 0;
  if (Gfx_QueryShaderModel() < 200) {
    GraphicsState.screenSampleCount = 0;
    GraphicsState.screenSampleQuality = 0;
  }
  if (D3D9Api_CreateDevice() != 0) {
    GraphicsState.colorBits = 32;
    MemImgSetDefaultColorType(1);
    if (D3D9Api_CreateDevice() != 0) {
      Gfx_SetScreenSizeRaw(800, 600);
      if (D3D9Api_CreateDevice() != 0) {
        Gfx_SetScreenSizeRaw(1024, 768);
        if (D3D9Api_CreateDevice() != 0) return -1;
      }
    }
  }
  DDraw7Api_InitWaitVSync();
  Graphics_D3D9_StateCache_ForgetBindings();
  ReleaseSurface(D3D9Backend.backBuffer);
  D3D9Api_Device_GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &D3D9Backend.backBuffer);
  LogAddLineUtf16(u"成功\n");
  if (FullScreenWithMode()) {
    HMONITOR monitor = D3D9Api_Direct3D_GetAdapterMonitor(
        GraphicsState.displayChosen ? static_cast<UINT>(GraphicsState.useDisplayIndex) : 0);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor && WinApi.GetMonitorInfoWFunc && WinApi.GetMonitorInfoWFunc(monitor, &info)) {
      DisplayState.destRect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    }
  }
  Graphics_D3D9_RecordCaps();
  D3DADAPTER_IDENTIFIER9 id{};
  if (D3D9Api_Direct3D_GetAdapterIdentifier(0, 0, &id) == D3D_OK) {
    LogFormatSjis("Driver:%s  Description:%s", id.Driver, id.Description);
    // The driver's texts are taken byte by byte, whatever code page the driver wrote them in.
    ConvertText(id.Driver, -1, kCodePageLatin1, GraphicsState.deviceDriverText, sizeof(GraphicsState.deviceDriverText),
                GetWideCodePage());
    ConvertText(id.Description, -1, kCodePageLatin1, GraphicsState.deviceDescriptionText,
                sizeof(GraphicsState.deviceDescriptionText), GetWideCodePage());
  }
  if (Graphics_D3D9_ChooseFormats() != 0) return -1;
  MeasureReadBack();
  return 0;
}

int Graphics_D3D9_AfterDeviceCreate() {
  // The batch's vertex colour follows the draw settings only when they change; a start after
  // another renderer ran in this process finds them already at their defaults.
  Graphics_D3D9_UpdateDrawColor();
  Graphics_D3D9_StateCache_Reapply();
  D3D9Backend.pixelCenterX = -0.5f;
  D3D9Backend.pixelCenterY = -0.5f;
  const uint32_t white = MakeColorCode(255, 255, 255);
  const int* bg = GraphicsState.clearColor;
  // A read pixel always carries an opaque alpha, so only its colour counts: black is not drawn,
  // and neither is the background the probe area is erased to between the tests. A screen still
  // black from the device's first clear is not drawn either on a coloured background. A white
  // background is the probe's own colour: left out, the circle itself could never be seen.
  const uint32_t background = static_cast<uint32_t>(bg[0] & 0xFF) << 16 | static_cast<uint32_t>(bg[1] & 0xFF) << 8 |
                              static_cast<uint32_t>(bg[2] & 0xFF);
  const bool backgroundIsProbe = background == 0xFFFFFFu;
  auto drawn = [&](int x, int y) {
    const uint32_t colour = static_cast<uint32_t>(Gfx_ReadPixel(x, y)) & 0xFFFFFFu;
    return colour != 0 && (colour != background || backgroundIsProbe);
  };
  auto test = [&](bool* leftDrawn, bool* rightDrawn) {
    Gfx_DrawCircleShape(16, 16, 10, white, 1, 1);
    *leftDrawn = drawn(5, 16);
    *rightDrawn = drawn(26, 16);
    Gfx_DrawRect(5, 5, 28, 28, MakeColorCode(bg[0], bg[1], bg[2]), 1);
  };
  bool left = false, right = false;
  test(&left, &right);
  if (!left && right) return 0;
  D3D9Backend.pixelCenterX = -0.1f;
  test(&left, &right);
  if (left || !right) D3D9Backend.pixelCenterX = 0.0f;
  return 0;
}

int Graphics_D3D9_MakeMaxBrightnessVolume() {
  constexpr int kSide = kMaxBrightnessVolumeSide;
  IDirect3DVolumeTexture9* device = nullptr;
  IDirect3DVolumeTexture9* source = nullptr;
  auto fail = [&](const char16_t* line) {
    LogAddLineUtf16(line);
    if (device) GraphicsApi_ReleaseObject(device);
    if (source) GraphicsApi_ReleaseObject(source);
    return -1;
  };
  if (D3D9Api_Device_CreateVolumeTexture(kSide, kSide, kSide, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &device,
                                         nullptr) != D3D_OK)
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  if (D3D9Api_Device_CreateVolumeTexture(kSide, kSide, kSide, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source,
                                         nullptr) != D3D_OK)
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
  D3DLOCKED_BOX box{};
  if (source->LockBox(0, &box, nullptr, 0) != D3D_OK)
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
  Gfx_FillMaxBrightnessVolume(static_cast<uint8_t*>(box.pBits), box.RowPitch, box.SlicePitch);
  source->UnlockBox(0);
  D3D9Api_Device_UpdateTexture(source, device);
  GraphicsApi_ReleaseObject(source);
  if (D3D9Backend.maxBrightnessVolume) GraphicsApi_ReleaseObject(D3D9Backend.maxBrightnessVolume);
  D3D9Backend.maxBrightnessVolume = device;
  return 0;
}

int Graphics_D3D9_MakeZBuffer() {
  if (!D3D9Api.device) return -1;
  ReleaseSurface(D3D9Backend.zBuffer);
  LogAddLineUtf16(u"Ｚバッファを作成します.... ");
  int width = 1, height = 1;
  while (width < GraphicsState.screenWidth) width *= 2;
  while (height < GraphicsState.screenHeight) height *= 2;
  D3D9Backend.zBufferWidth = width;
  D3D9Backend.zBufferHeight = height;
  if (D3D9Api_Device_CreateDepthStencilSurface(width, height, static_cast<D3DFORMAT>(D3D9Backend.depthFormats[0]),
                                               static_cast<D3DMULTISAMPLE_TYPE>(GraphicsState.screenSampleCount),
                                               GraphicsState.screenSampleQuality, TRUE, &D3D9Backend.zBuffer,
                                               nullptr) != D3D_OK) {
    LogAddLineUtf16(u"Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  D3D9Api_Device_SetDepthStencilSurface(D3D9Backend.zBuffer);
  D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  LogAddLineUtf16(u"成功\n");
  return 0;
}

}  // namespace VaDed
