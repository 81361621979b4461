// Graphics system start and end, the back-end selection, the start-up settings and the
// screen-mode change that restarts the graphics system with new values.
#include "VdGraphicsStart.h"
#include "VdLight.h"

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdD3D11Backend.h"
#include "VdD3D11DeviceRestore.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdFont.h"
#include "VdThread.h"
#include "VdLive2D.h"
#include "VdLog.h"
#include "VdMask.h"
#include "VdModel.h"
#include "VdMemImg.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

// Nonzero makes SelectGraphicsBackend pass over Direct3D 11 and begin with Direct3D 9. The sense
// is the reverse of the flag Gfx_SetUseDirect3D11 takes.
int GraphicsNoDirect3D11 = 0;
// 1 while Gfx_InitGraphicsSystem is at work; each of its returns after setting it clears it again.
int GraphicsStartRunning = 0;

namespace {

constexpr int kStartPresentCount = 6;

int StartDirect3D11Backend() { return D3D11Backend_Start(); }
int StartDirect3D9Backend() { return Graphics_D3D9_TryStart(); }
int EndDirect3D11Backend() { return D3D11Backend_End(); }
void EndDirect3D9Backend() { Graphics_D3D9_Terminate(); }

// Guards the settings that choose a back end: they are read when the graphics system starts, so
// once the library runs they are refused with -1.
bool LibraryStarted() { return System.started != 0; }

// Only stores the mode; the next Gfx_InitGraphicsSystem puts it into effect. The default image
// colour type follows the depth, 1 for 32 bits and 0 for anything else.
void ApplyMode(int width, int height, int colorBits, int refreshRate) {
  Gfx_SetScreenSizeRaw(width, height);
  GraphicsState.fullScreenResolutionModeInUse = GraphicsState.fullScreenResolutionModeRequested;
  GraphicsState.refreshRate = refreshRate;
  GraphicsState.colorBits = colorBits;
  MemImgSetDefaultColorType(colorBits == 32 ? 1 : 0);
}

}  // namespace

int Gfx_InitGraphicsSystem() {
  GraphicsStateRecord& g = GraphicsState;
  // A second start is a successful no-op, so new mode values take effect only after a shutdown.
  if (g.started) return 0;
  GraphicsStartRunning = 1;
  // One missing side replaces both: 800 by 0 becomes 640 by 480.
  if (g.screenWidth == 0 || g.screenHeight == 0) Gfx_SetScreenSizeRaw(640, 480);
  if (g.colorBits == 0) {
    g.colorBits = 16;
    MemImgSetDefaultColorType(0);
  }
  // If registering the handle types fails, no back end is tried. As started is still 0, the
  // shutdown called here takes its short path, which ends the font module and unregisters the
  // handle types.
  if (Gfx_RegisterGraphHandleTypes() < 0 || SelectGraphicsBackend() < 0) {
    Gfx_ShutdownGraphicsSystem();
    GraphicsStartRunning = 0;
    return -1;
  }
  // Set before the set-up, so that a failure there makes Gfx_ShutdownGraphicsSystem do the full
  // teardown, the back end included.
  g.started = 1;
  if (Gfx_SetUpStartedBackend() < 0) {
    Gfx_ShutdownGraphicsSystem();
    GraphicsStartRunning = 0;
    return -1;
  }
  GraphicsStartRunning = 0;
  return 0;
}

int Gfx_SetUpStartedBackend() {
  GraphicsStateRecord& g = GraphicsState;
  if (g.hardware) {
    GfxBackend_InitSettings();
  } else {
    Gfx_SetupSoftwareScreen();
  }
  Gfx_ResetDrawSettings();
  MemImgInitTables();
  Font_InitModule();
  Mask_InitSystem();
  if (GfxBackend_AfterDeviceCreate() < 0) return -1;
  // Clears and flips several times in a row, so that with more than one buffer behind the screen
  // the later ones are cleared too.
  for (int i = 0; i < kStartPresentCount; ++i) {
    Gfx_ClearDrawTarget(nullptr);
    g.flipInProgress = 1;
    Gfx_FlipBase();
    g.flipInProgress = 0;
  }
  return 0;
}

// Tries Direct3D 11, then Direct3D 9, then software, and stops at the first that starts. A request
// for software skips both hardware attempts. -1 comes only from a display mode change that fails
// on the software path.
int SelectGraphicsBackend() {
  if (!GraphicsState.softwareOnlyRequest) {
    if (!GraphicsNoDirect3D11) {
      // Named before the attempt, so that code running during the start already sees this back
      // end; after a failure the next choice overwrites it.
      GraphicsBackendKind = kBackendD3D11;
      if (StartDirect3D11Backend() == 0) return 0;
    }
    GraphicsBackendKind = kBackendD3D9;
    if (StartDirect3D9Backend() == 0) return 0;
  }
  // Also after an earlier start on hardware in the same run.
  GraphicsBackendKind = kBackendSoftware;
  GraphicsState.hardware = 0;
  // The software present paces itself by the v-blank, waited for through DirectDraw; without the
  // object it presents unpaced.
  DDraw7Api_Create();
  // Only a full-screen window with a nonzero resolution mode changes the display; otherwise the
  // desktop's mode stays.
  if (Win_IsWindowMode() == 0 && GraphicsState.fullScreenResolutionModeRequested != 0) {
    if (ChangeDisplayMode() != 0) {
      DDraw7Api_Release();
      return -1;
    }
  }
  DDraw7Api_InitWaitVSync();
  return 0;
}

int Gfx_ShutdownGraphicsSystem() {
  GraphicsStateRecord& g = GraphicsState;
  // Ended even when the system never came up, because the failed starts come through here too.
  Font_TerminateModule();
  if (!g.started) {
    Gfx_UnregisterGraphHandleTypes();
    return 0;
  }
  g.shuttingDown = 1;
  Mask_EndSystem();
  DeleteAllModelHandles();
  DeleteAllModelBaseHandles();
  DeleteAllLive2DModelHandles();
  Gfx_DeleteAllGraphs();
  GfxBackend_ReleaseTempResources();
  // The device objects behind these handles go while the back end still runs.
  DeleteHandlesOfType(HandleType_VertexBuffer, nullptr);
  DeleteHandlesOfType(HandleType_IndexBuffer, nullptr);
  DeleteHandlesOfType(HandleType_ShaderConstantBuffer, nullptr);
  DeleteHandlesOfType(HandleType_Shader, nullptr);
  Gfx_DeleteAllLights();
  // The default light has its own deletion, and its handle goes to -1 so that no stale handle is
  // left for the next start.
  Gfx_DeleteLight(g.defaultLight);
  g.defaultLight = -1;
  Gfx_ReleaseSoftwareScreen();
  // The back end goes after the graphs, buffers, shaders and lights, whose deletion may still need
  // its device.
  Gfx_ShutdownBackend();
  Gfx_FreeWorkBuffers();
  Gfx_UnregisterGraphHandleTypes();
  g.shuttingDown = 0;
  // Cleared last; from here on Gfx_InitGraphicsSystem can start the system again.
  g.started = 0;
  return 0;
}

int Gfx_ShutdownBackend() {
  int result = 0;
  // The branch follows the kind chosen at the start. Only Direct3D 11 has an end result to pass
  // on; the other two give 0.
  if (GraphicsBackendKind == kBackendD3D11) {
    result = EndDirect3D11Backend();
  } else if (GraphicsBackendKind == kBackendD3D9) {
    EndDirect3D9Backend();
  } else {
    DDraw7Api_Release();
  }
  Gfx_ReleaseDisplayInfo();
  return result;
}

int Gfx_SetUseDirect3D11(int flag) {
  if (LibraryStarted()) return -1;
  GraphicsNoDirect3D11 = flag == 0 ? 1 : 0;
  return 0;
}

int Gfx_SetNoHardware(int useHardware) {
  if (LibraryStarted()) return -1;
  // The argument tells whether hardware may be used, in spite of the method's name: 0 selects
  // software.
  GraphicsState.softwareOnlyRequest = useHardware == 0 ? 1 : 0;
  return 0;
}

// A 0 asks for no hardware drawing, so it selects the software renderer.
int Gfx_SetUseHardware(int useHardware) {
  if (LibraryStarted()) return -1;
  GraphicsState.softwareOnlyRequest = useHardware == 0 ? 1 : 0;
  return 0;
}

int Gfx_SetGraphicsApiType(int type) {
  // The cast turns a negative type into a huge number, so one comparison refuses both -1 and 4.
  if (LibraryStarted() || static_cast<unsigned>(type) > 3) return -1;
  switch (type) {
    case 0:
      GraphicsState.softwareOnlyRequest = 1;
      break;
    case 1:
    case 2:
      Gfx_SetNoHardware(1);
      Graphics_D3D9_SetUseDirect3D9Ex(type == 2 ? 1 : 0);
      break;
    case 3:
      Gfx_SetNoHardware(1);
      GraphicsState.softwareOnlyRequest = 0;
      // Direct3D 11 is put first again, but not made the only choice: if it fails to start,
      // SelectGraphicsBackend still goes on to Direct3D 9 and software.
      GraphicsNoDirect3D11 = 0;
      break;
  }
  return 0;
}

int Gfx_SetGdiCompatible(int flag) {
  // Stored at any time. Only a ready Direct3D 9 device is switched at once, and there the dialog
  // mode is turned off before it is turned on, so that a repeated nonzero flag sets it up anew.
  GraphicsGdiCompatible = flag;
  if (GraphicsState.hardware && GraphicsBackendKind == kBackendD3D9 && GfxBackend_IsDeviceReady()) {
    GfxBackend_SetDialogBoxMode(0);
    if (flag) GfxBackend_SetDialogBoxMode(1);
  }
  return 0;
}

int Gfx_ResetGraphicsDevice(int mode, int width, int height, int colorBits, int refreshRate) {
  // The device is not touched until every asynchronous load is done. Main-thread calls are served
  // inside the wait, since a load waiting for one would otherwise never finish.
  while (GetAsyncLoadRequestCount() > 0) {
    ServiceMainThreadCalls();
    SleepMs(WindowState.logicalProcessors <= 1 ? 2 : 0);
  }
  GraphicsStateRecord& g = GraphicsState;
  // The second condition sends a Direct3D 9 device with a pending restore to its own restore even
  // while the hardware flag is down, instead of to the software path below.
  if (g.hardware || (GraphicsBackendKind == kBackendD3D9 && D3D9Backend.restorePending)) {
    if (GraphicsBackendKind == kBackendD3D9) return Graphics_D3D9_RestoreBackEnd(mode, width, height, colorBits, refreshRate);
    if (GraphicsBackendKind == kBackendD3D11)
      return Graphics_D3D11_RestoreBackEnd(mode, width, height, colorBits, refreshRate);
    return 0;
  }
  DDraw7Api_Release();
  // On the software path only mode 1 takes over the given values. Gfx_HandleDeviceLost passes mode
  // 0, so its -1 arguments are never stored here.
  if (mode == 1) {
    Gfx_SetScreenSizeRaw(width, height);
    g.colorBits = colorBits;
    g.refreshRate = refreshRate;
  }
  g.fullScreenResolutionModeInUse = g.fullScreenResolutionModeRequested;
  // Stricter than the first start, which goes on without the DirectDraw object: here its absence
  // is a failure.
  if (DDraw7Api_Create() != 0) return -1;
  if (Win_IsWindowMode() == 0 && g.fullScreenResolutionModeInUse != 0 && ChangeDisplayMode() != 0) {
    DDraw7Api_Release();
    return -1;
  }
  DDraw7Api_InitWaitVSync();
  return 0;
}

int Gfx_HandleDeviceLost() { return Gfx_ResetGraphicsDevice(0, -1, -1, -1, -1); }
int Gfx_RestoreGraphicsDevice() { return Gfx_HandleDeviceLost(); }

int Gfx_ChangeScreenMode(int width, int height, int colorBits, int force1, int refreshRate, int force2) {
  GraphicsStateRecord& g = GraphicsState;
  // Every return below has to clear this flag again.
  g.screenModeChanging = 1;
  // Waiting draws are sent out first, while the device they were queued for still exists.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (width == -1) width = g.screenWidth;
  if (height == -1) height = g.screenHeight;
  if (colorBits == -1) colorBits = g.colorBits;
  if (refreshRate == -1) refreshRate = g.refreshRate;
  // An unchanged mode costs nothing, unless one of the force flags asks for the restart anyway.
  if (width == g.screenWidth && height == g.screenHeight && colorBits == g.colorBits &&
      refreshRate == g.refreshRate && force1 == 0 && force2 == 0) {
    g.screenModeChanging = 0;
    return 0;
  }
  LogAddLineUtf16(u"画面モード変更処理を開始します\n");
  LogIndentIn();
  // Copied before anything is torn down, because ApplyMode overwrites the fields and a failed
  // change returns to these values.
  const int oldWidth = g.screenWidth, oldHeight = g.screenHeight, oldBits = g.colorBits, oldRate = g.refreshRate;
  g.previousWidth = oldWidth;
  g.previousHeight = oldHeight;
  if (!System.initialising && !System.started) {
    LogIndentOut();
    g.screenModeChanging = 0;
    return 0;
  }
  // The default-font settings outlive the font module's end and start around the new mode.
  wchar_t fontFace[256] = {};
  int fontSize = -1, fontThickness = -1, fontType = -1, fontCharSet = -1, fontEdge = -1, fontItalic = 0;
  int fontSpacing = 0;
  const bool keepFont = FontModule.initialised &&
                        Font_GetInfo(fontFace, &fontSize, &fontThickness, -2, &fontType, &fontCharSet, &fontEdge,
                                     &fontItalic) == 0;
  if (keepFont) fontSpacing = Font_GetSpacing(-2);
  DeleteAllModelHandles();
  DeleteAllLive2DModelHandles();
  if (g.started) Gfx_ShutdownGraphicsSystem();
  // Has to stand between the shutdown, which ends the font module, and the start, which sets it up
  // again.
  if (keepFont) {
    Font_SetDefaultAll(fontFace, fontSize, fontThickness, fontType, fontCharSet, fontEdge, fontItalic);
    Font_SetDefaultSpacing(fontSpacing);
  }
  ApplyMode(width, height, colorBits, refreshRate);

  // Each failed start has shut itself down, so the next can begin afresh. The fallbacks are 640 by
  // 480 with small-screen emulation for a 320 by 240 request, the old mode, then 640 by 480 at 16
  // and at 32 bits. If one works, the result is still 0, so a caller has to read the screen size
  // to learn which mode it got.
  if (Gfx_InitGraphicsSystem() != 0) {
    bool started = false;
    if (width == 320 && height == 240) {
      Gfx_SetScreenSizeRaw(640, 480);
      Gfx_SetSmallScreenEmulation(1);
      started = Gfx_InitGraphicsSystem() == 0;
    }
    if (!started) {
      ApplyMode(oldWidth, oldHeight, oldBits, oldRate);
      started = Gfx_InitGraphicsSystem() == 0;
    }
    if (!started) {
      ApplyMode(640, 480, 16, 0);
      started = Gfx_InitGraphicsSystem() == 0;
    }
    if (!started) {
      ApplyMode(640, 480, 32, 0);
      // Has to follow ApplyMode, which has just set the default colour type to 1 for 32 bits.
      MemImgSetDefaultColorType(0);
      started = Gfx_InitGraphicsSystem() == 0;
    }
    if (!started) {
      LogAddLineUtf16(u"予期せぬ画面モード変更不能現象が起きました2\n");
      LogIndentOut();
      g.screenModeChanging = 0;
      return -1;
    }
  }
  MemImgSetBlendMode(0, 255);
  if (Win_IsWindowMode() == 1 || Gfx_GetFullScreenResolutionMode() == 0) Win_ApplyWindowStyle(1);
  LogIndentOut();
  LogAddLineUtf16(u"画面モード変更処理は正常に終了しました\n");
  PumpMessagesCore();
  // A copy, so that the arguments stay the same while the call rewrites the slot's state.
  const RenderTargetSlot slot0 = g.draw.slots[0];
  Gfx_SetRenderTargetSlot(0, slot0.target, slot0.surface, slot0.mip);
  if (g.hardware) {
    // Slots above 0 are emptied rather than restored, up to the smaller of the device's target
    // count and the size of the slot table.
    for (int slot = 1; slot < g.renderTargetCount && slot < kRenderTargetSlots; ++slot) {
      g.draw.slots[slot] = {-1, 0, 0};
      GfxBackend_RefreshDrawTargetKind();
      GfxBackend_SetRenderTarget(slot, -1, 0, 0);
    }
  }
  g.screenModeChanging = 0;
  return 0;
}

}  // namespace VaDed
