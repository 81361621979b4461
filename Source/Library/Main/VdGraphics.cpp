#include "VdGraphics.h"

#include <windows.h>

#include "VdSystem.h"
#include "VdWindow.h"

namespace VaDed {

namespace {
struct GraphicsSettings {
  int width = 640, height = 480, colorBits = 16, refreshRate = 60;
  int useHardware = 1, useDirect3D11 = 1, apiType = 0;
  int loadDefaultA = 1, loadDefaultB = 1, loadDefaultC = 1;
  int fullScreenScaling = 1, fullScreenResolutionMode = 0;
  int useDisplay = -1;
  int drawTarget = -2;
  int started = 0;
  RestoreCallback restore = nullptr;
};
GraphicsSettings Settings;
}  // namespace

int Gfx_SetGraphMode(int width, int height, int colorBits, int refreshRate) {
  Settings.width = width;
  Settings.height = height;
  Settings.colorBits = colorBits;
  Settings.refreshRate = refreshRate;
  return 0;
}
int Gfx_GetScreenSize(int* width, int* height) {
  if (width) *width = Settings.width;
  if (height) *height = Settings.height;
  return 0;
}
int Gfx_GetColorBitDepth() { return Settings.colorBits; }
int Gfx_SetNoHardware(int useHardware) {
  if (Settings.started) return -1;
  Settings.useHardware = useHardware;
  return 0;
}
int Gfx_SetUseDirect3D11(int flag) {
  if (Settings.started) return -1;
  Settings.useDirect3D11 = flag;
  return 0;
}
int Gfx_SetGraphicsApiType(int type) { Settings.apiType = type; return 0; }
int Gfx_SetLoadDefaultA(int flag) { Settings.loadDefaultA = flag; return 0; }
int Gfx_SetLoadDefaultB(int flag) { Settings.loadDefaultB = flag; return 0; }
int Gfx_SetLoadDefaultC(int flag) { Settings.loadDefaultC = flag; return 0; }
int Gfx_SetFullScreenScaling(int mode, int) { Settings.fullScreenScaling = mode; return 0; }
int Gfx_SetFullScreenResolutionMode(int mode) { Settings.fullScreenResolutionMode = mode; return 0; }
int Gfx_GetFullScreenResolutionMode() { return Settings.fullScreenResolutionMode; }
int Gfx_GetDisplayCount() { return GetSystemMetrics(SM_CMONITORS); }
int Gfx_SetUseDisplay(int index) { Settings.useDisplay = index; return 0; }
int Gfx_SetRestoreCallback(RestoreCallback callback) { Settings.restore = callback; return 0; }
int Gfx_SetDrawTarget(int screen) { Settings.drawTarget = screen; return 0; }
int Gfx_ClearDrawTarget(int) { return 0; }
int Gfx_IsSoftwareOnly() { return Settings.useHardware == 0; }

// Until the renderers arrive the screen is the window's client area filled black.
int Gfx_PresentFrame() {
  HWND window = WindowState.mainWindow;
  if (!window) return -1;
  HDC dc = GetDC(window);
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
  return 0;
}

int Gfx_Flip() {
  if (GetEndRequest()) return 0;
  return Gfx_PresentFrame();
}

int Gfx_DeleteAllGraphs(int) { return 0; }
int Gfx_InitGraphicsSystem() {
  Settings.started = 1;
  return 0;
}
int Gfx_ShutdownGraphicsSystem() {
  Settings.started = 0;
  return 0;
}

}  // namespace VaDed
