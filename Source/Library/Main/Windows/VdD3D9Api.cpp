// The Direct3D 9 call layer: loading d3d9.dll, the Direct3D object, the device with its
// presentation parameters and fallbacks, and the plain method wrappers.
#include "VdD3D9Api.h"

#include "VdD3D9Settings.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdLog.h"
#include "VdMemImg.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// Brings up Direct3D 9 in a fixed order, the library, then the Direct3D object, then the device,
// with each step leaving its result in D3D9Api for the next. The Ex interface is tried first; if
// it cannot give a device, it is marked as disabled, and creating the Direct3D object again then
// yields the plain one. Releasing has to run in the opposite order. The presentation parameters
// come from the window, display and screen settings, and the multisampling actually obtained is
// written back to GraphicsState.
D3D9ApiState D3D9Api;
D3D9SettingsRecord D3D9Settings;
const wchar_t* D3D9Api_LibraryForTesting = nullptr;

namespace {

constexpr UINT kSdkVersion = 32;

// Falls back to adapter 0, the default one, until a display has been chosen.
UINT Adapter() { return GraphicsState.displayChosen ? static_cast<UINT>(GraphicsState.useDisplayIndex) : 0; }

// Also true in full-screen mode when the resolution mode is 0: the device is then a windowed one
// and the display mode is not switched. Code that needs the user's real window setting must ask
// Win_IsWindowMode.
bool Windowed() { return Win_IsWindowMode() != 0 || GraphicsState.fullScreenResolutionModeInUse == 0; }

}  // namespace

int D3D9Api_LoadDLL() {
  D3D9Api.module = LoadSystemLibrary(D3D9Api_LibraryForTesting ? D3D9Api_LibraryForTesting : L"d3d9.dll");
  if (!D3D9Api.module) {
    LogAddLineUtf16(u"d3d9.dll の読み込みに失敗しました\n");
    return -1;
  }
  return 0;
}

// The code behind every Direct3D interface lives in this module, so the device and the Direct3D
// object must be released before it. A second call does nothing.
int D3D9Api_FreeDLL() {
  if (D3D9Api.module) {
    LogAddLineUtf16(u"d3d9.dll の解放 1\n");
    FreeLibrary(D3D9Api.module);
    D3D9Api.module = nullptr;
  }
  return 0;
}

// Can be called again: an earlier object is dropped first. This is how the plain interface is
// reached after an Ex device has failed.
int D3D9Api_CreateDirect3D() {
  if (D3D9Api.direct3d) {
    // One release is enough, since direct3dEx points to the same object and holds no reference of
    // its own.
    D3D9Api.direct3d->Release();
    D3D9Api.direct3d = nullptr;
  }
  D3D9Api.direct3dEx = nullptr;
  // Without the module neither entry point can be found: the lines below say so. (A null module
  // handle must not reach GetProcAddress, which would search the program's own exports.)
  const auto entry = [](const char* name) {
    return D3D9Api.module ? reinterpret_cast<void*>(GetProcAddress(D3D9Api.module, name)) : nullptr;
  };
  if (!D3D9Api.exDisabled) {
    LogAddLineUtf16(u"IDirect3D9Ex オブジェクトを取得します.... ");
    using CreateEx = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
    auto create = reinterpret_cast<CreateEx>(entry("Direct3DCreate9Ex"));
    IDirect3D9Ex* object = nullptr;
    // A missing entry point or a failed call is no error here; direct3d stays null and the plain
    // interface is tried next.
    if (create && create(kSdkVersion, &object) == 0 && object) {
      D3D9Api.direct3d = object;
      D3D9Api.direct3dEx = object;
    }
  }
  if (!D3D9Api.direct3d) {
    LogAddLineUtf16(u"IDirect3D9 オブジェクトを取得します.... ");
    using Create = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<Create>(entry("Direct3DCreate9"));
    if (!create) {
      LogAddLineUtf16(u"Direct3DCreate9 APIのアドレス取得に失敗しました\n");
      return -1;
    }
    D3D9Api.direct3d = create(kSdkVersion);
    if (!D3D9Api.direct3d) {
      LogAddLineUtf16(u"IDirect3D9 オブジェクトの取得に失敗しました\n");
      return -1;
    }
  }
  LogAddLineUtf16(u"成功\n");
  return 0;
}

// Returns the reference count left after the release. Anything above 0 means something still holds
// the object, such as a device not yet released; 0 is also the answer when there was no object.
int D3D9Api_ReleaseDirect3D() {
  int count = 0;
  if (D3D9Api.direct3d) count = static_cast<int>(D3D9Api.direct3d->Release());
  D3D9Api.direct3d = nullptr;
  D3D9Api.direct3dEx = nullptr;
  return count;
}

int D3D9Api_IsDirect3DCreated() { return D3D9Api.direct3d ? 1 : 0; }
int D3D9Api_IsDirect3DExCreated() { return D3D9Api.direct3dEx ? 1 : 0; }
int D3D9Api_IsDeviceCreated() { return D3D9Api.device ? 1 : 0; }

// Returns 0 on success, -1 without a Direct3D object, for an unsupported colour depth or when the
// plain device fails, and -2 when the Ex device fails. After -2 exDisabled is set, so
// CreateDirect3D must run again before the next attempt.
int D3D9Api_CreateDevice() {
  EnsureWinApiBound();
  if (!D3D9Api.direct3d) return -1;
  D3DPRESENT_PARAMETERS pp{};
  D3DDISPLAYMODEEX fullMode{};
  const UINT adapter = Adapter();
  const bool windowed = Windowed();
  if (!windowed) {
    Gfx_BuildDisplayModeList();
    const DisplayModeEntry& mode = DisplayState.target;
    D3DFORMAT format;
    if (mode.colorBits == 32) {
      format = D3DFMT_X8R8G8B8;
    } else if (mode.colorBits == 16) {
      // There are two 16-bit layouts; 5-6-5 is taken if the adapter lists even one mode for it,
      // otherwise 5-5-5.
      format = D3D9Api.direct3d->GetAdapterModeCount(adapter, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    } else {
      LogAddLineUtf16(u"非対応のバックバッファービット深度が指定されました\n");
      return -1;
    }
    pp.BackBufferWidth = mode.width;
    pp.BackBufferHeight = mode.height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = FALSE;
    pp.FullScreen_RefreshRateInHz = mode.refreshRate;
    // The same mode once more, in the form CreateDeviceEx takes. Size, format and rate have to
    // agree with the presentation parameters above.
    fullMode.Size = sizeof(fullMode);
    fullMode.Width = mode.width;
    fullMode.Height = mode.height;
    fullMode.RefreshRate = mode.refreshRate;
    fullMode.Format = format;
    fullMode.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
    LogFormatUtf16(u"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", mode.width, mode.height,
                   mode.refreshRate);
    Win_SetAeroEnabled(0);
    if (WinApi.DwmEnableCompositionFunc) LogAddLineUtf16(u"Desktop Window Manager を無効にしました\n");
  } else {
    D3DDISPLAYMODE display{};
    D3D9Api.direct3d->GetAdapterDisplayMode(0, &display);
    pp.BackBufferFormat = display.Format;
    pp.BackBufferCount = 1;
    pp.Windowed = TRUE;
    // Direct3D 9 accepts multisampling only with the DISCARD swap effect.
    pp.SwapEffect = GraphicsState.screenSampleCount == 0 ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    if (Win_IsWindowMode()) {
      pp.BackBufferWidth = GraphicsState.screenWidth;
      pp.BackBufferHeight = GraphicsState.screenHeight;
    } else {
      Gfx_BuildDisplayModeList();
      pp.BackBufferWidth = DisplayState.target.width;
      pp.BackBufferHeight = DisplayState.target.height;
    }
    // In a window the desktop decides the colour depth, so the library's own setting and the
    // default image colour type follow it. Other formats leave both unchanged.
    if (display.Format == D3DFMT_X8R8G8B8) {
      GraphicsState.colorBits = 32;
      MemImgSetDefaultColorType(1);
    } else if (display.Format >= D3DFMT_R5G6B5 && display.Format <= D3DFMT_A1R5G5B5) {
      GraphicsState.colorBits = 16;
      MemImgSetDefaultColorType(0);
    }
    Win_SetAeroEnabled(1);
  }
  pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(GraphicsState.screenSampleCount);
  pp.MultiSampleQuality = GraphicsState.screenSampleQuality;
  pp.hDeviceWindow = Win_GetMonitorWindow();
  pp.EnableAutoDepthStencil = FALSE;
  pp.PresentationInterval = GraphicsState.noVSync ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
  // A lockable back buffer cannot be combined with multisampling, so it is asked for only without
  // samples.
  pp.Flags = GraphicsState.screenSampleCount == 0 ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
  if (GraphicsState.screenSampleCount != 0) {
    D3DMULTISAMPLE_TYPE type = pp.MultiSampleType;
    DWORD quality = pp.MultiSampleQuality;
    // Not strict, so an unsupported request is lowered and not refused. What was settled on is
    // stored in GraphicsState as well as in the parameters.
    D3D9Api_Direct3D_PickMultiSample(pp.BackBufferFormat, &type, &quality, 0);
    GraphicsState.screenSampleCount = type;
    GraphicsState.screenSampleQuality = quality;
    pp.MultiSampleType = type;
    pp.MultiSampleQuality = quality;
  } else {
    GraphicsState.screenSampleQuality = 0;
    pp.MultiSampleQuality = 0;
  }

  D3DCAPS9 caps{};
  D3D9Api.direct3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
  D3D9Api.vertexShaderVersion = caps.VertexShaderVersion;
  // The low word holds the shader version with the major number in its high byte. Version 2.0 is
  // 0x0200 and passes; version 1.1 is 0x0101 and leads to software vertex processing.
  D3D9Api.mixedProcessing = (caps.VertexShaderVersion & 0xFFFF) >= 0x200 && (caps.PixelShaderVersion & 0xFFFF) >= 0x200;
  const DWORD flags = D3D9Api.mixedProcessing ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  HWND focus = Win_GetMainWindow();
  auto logProcessing = [] {
    LogAddLineUtf16(D3D9Api.mixedProcessing ? u"ハードウエア頂点演算を使用します\n" : u"ソフトウエア頂点演算を使用します\n");
  };

  if (D3D9Api.direct3dEx) {
    LogAddLineUtf16(u"IDirect3DDevice9Ex オブジェクトを取得します.... ");
    IDirect3DDevice9Ex* device = nullptr;
    // CreateDeviceEx requires a null mode for a windowed device.
    D3DDISPLAYMODEEX* modeArg = windowed ? nullptr : &fullMode;
    // Each attempt gets its own copy, because device creation may write to the parameters and a
    // failed first try must not alter the second.
    D3DPRESENT_PARAMETERS first = pp;
    if (D3D9Settings.failExDeviceForTesting == 0 &&
        D3D9Api.direct3dEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, flags, &first, modeArg, &device) == D3D_OK) {
      logProcessing();
    } else {
      // Cleared before the retry, as the second attempt asks for software vertex processing
      // whatever the capabilities said.
      D3D9Api.mixedProcessing = 0;
      D3DPRESENT_PARAMETERS second = pp;
      device = nullptr;
      if (D3D9Settings.failExDeviceForTesting == 0 &&
          D3D9Api.direct3dEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                             &second, modeArg, &device) == D3D_OK) {
        LogAddLineUtf16(u"ソフトウエア頂点演算を使用します\n");
      } else {
        // Makes the next CreateDirect3D skip the Ex interface, so trying again does not end at
        // this point once more.
        D3D9Api.exDisabled = 1;
        LogAddLineUtf16(u"Direct3DDevice9Ex の作成に失敗しました\n");
        return -2;
      }
    }
    // Lets at most one frame wait in the queue, which keeps the delay between input and picture
    // short. Only the Ex interface has this call.
    device->SetMaximumFrameLatency(1);
    D3D9Api.device = device;
  } else {
    LogAddLineUtf16(u"IDirect3DDevice9 オブジェクトを取得します.... ");
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS first = pp;
    if (D3D9Api.direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, flags, &first, &device) == D3D_OK) {
      logProcessing();
    } else {
      D3D9Api.mixedProcessing = 0;
      D3DPRESENT_PARAMETERS second = pp;
      device = nullptr;
      if (D3D9Api.direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &second,
                                         &device) != D3D_OK) {
        LogAddLineUtf16(u"Direct3DDevice9 の作成に失敗しました\n");
        return -1;
      }
      LogAddLineUtf16(u"ソフトウエア頂点演算を使用します\n");
    }
    D3D9Api.device = device;
  }

  const int* bg = GraphicsState.clearColor;
  // The clear colour is stored as red, green, blue, alpha, while the macro wants alpha first.
  // Full-screen resolution modes other than 2 start with 0, which is black.
  const D3DCOLOR clear = Win_IsWindowMode() || GraphicsState.fullScreenResolutionModeInUse == 2
                             ? D3DCOLOR_ARGB(bg[3], bg[0], bg[1], bg[2])
                             : 0;
  D3D9Api.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Clearing and presenting several times replaces whatever the buffers held, so old memory does
  // not stay on screen.
  for (int i = 0; i < 3; ++i) {
    D3D9Api.device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    D3D9Api.device->Present(nullptr, nullptr, Win_GetMonitorWindow(), nullptr);
  }
  // After a DISCARD present the back buffer's contents are undefined, so it is cleared once more
  // for the first real frame.
  D3D9Api.device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
  // This adds a reference to the swap chain, which ReleaseDevice gives back before it releases the
  // device.
  D3D9Api.device->GetSwapChain(0, &D3D9Api.swapChain);
  return 0;
}

int D3D9Api_ReleaseDevice() {
  if (D3D9Api.swapChain) {
    D3D9Api.swapChain->Release();
    D3D9Api.swapChain = nullptr;
  }
  if (D3D9Api.device) {
    LogAddLineUtf16(u"Direct3DDevice9 の解放 2\n");
    D3D9Api.device->Release();
    D3D9Api.device = nullptr;
  }
  return 0;
}

// Finds a multisample type that both the colour format and a 16-bit depth buffer accept, and
// limits the quality to match. The type and quality are read and overwritten in place. When no
// type is left, both end at 0 and the result is still 0; only strict mode can return -1.
int D3D9Api_Direct3D_PickMultiSample(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality, int strict) {
  DWORD colorLevels = 0;
  DWORD depthLevels = 0;
  auto settle = [&](D3DFORMAT f, DWORD* levels) {
    // Steps down one type at a time. If 8 is asked for and the device takes 4, the checks run 8,
    // 7, 6, 5, 4 and stop there. A type of NONE needs no check.
    while (*type != D3DMULTISAMPLE_NONE) {
      const BOOL windowed = Windowed() ? TRUE : FALSE;
      if (D3D9Api.direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, f, windowed, *type, levels) == D3D_OK)
        return 0;
      // In strict mode the first refusal ends the search, with the type left as requested.
      if (strict) {
        *quality = 0;
        return -1;
      }
      *type = static_cast<D3DMULTISAMPLE_TYPE>(*type - 1);
    }
    return 0;
  };
  if (settle(format, &colorLevels) != 0) return -1;
  if (*type == D3DMULTISAMPLE_NONE) {
    *quality = 0;
    return 0;
  }
  // Starts from the type the colour format settled on, so the depth check can only keep or lower
  // it.
  if (settle(D3DFMT_D16, &depthLevels) != 0) return -1;
  if (*type == D3DMULTISAMPLE_NONE) {
    *quality = 0;
    return 0;
  }
  // The device reports how many quality levels exist, so the highest valid index is one less. With
  // 4 levels for colour and 2 for depth, m is 1 and a requested quality of 3 becomes 1.
  const DWORD m = (colorLevels < depthLevels ? colorLevels : depthLevels) - 1;
  if (*quality > m) *quality = m;
  return 0;
}

// Passes the main thread's answer back to the caller. Only an async value of exactly 1 is passed
// on as 1; every other value counts as 0.
int D3D9Api_Direct3D_PickMultiSample_OnMainThread(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality,
                                                  int strict, int async) {
  return D3D9Api_RunOnMainThread(async == 1 ? 1 : 0,
                                 [&] { return D3D9Api_Direct3D_PickMultiSample(format, type, quality, strict); });
}

}  // namespace VaDed
