// Displays and display modes: the table of the monitors attached to the machine with their modes,
// the choice of the full-screen display mode, the display-mode change, and the rectangle the
// screen image fills on the display in the scaled full-screen modes.
#pragma once
#include <windows.h>

#include "VdPixelConvert.h"

namespace VaDed {

struct DisplayModeEntry {
  int width;
  int height;
  int colorBits;
  int refreshRate;
};

struct DisplayInfo {
  int primary;
  HMONITOR monitor;
  int dpiX, dpiY;  // 0 when the system has no per-monitor DPI query
  RECT monitorRect;
  int width, height;
  int desktopWidth, desktopHeight;
  int colorBits;
  int refreshRate;
  wchar_t deviceName[128];
  int modeCount;
  DisplayModeEntry* modes;
};

struct DisplayStateRecord {
  DisplayInfo* table;  // from the process heap, with each mode list
  int count;
  int primaryIndex;
  DisplayModeEntry target;  // the full-screen display mode
  PixelRect destRect;       // where the screen image lands on the display
  int lastDisplayWidth, lastDisplayHeight;
  int lastFittedWidth, lastFittedHeight;
  int displayModeChanged;
  int blackoutCounter;  // software full-screen presents that paint the display black first
};

extern DisplayStateRecord DisplayState;

int CollectDisplayInfo();
BOOL CALLBACK Gfx_MonitorEnumProc(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);
// Returns the table to the process heap.
int Gfx_ReleaseDisplayInfo();
int Gfx_BuildDisplayModeList();
int ChangeDisplayMode();
int Gfx_GetTargetDisplaySize();
int Gfx_ClientToScreenPoint(int x, int y, int* outX, int* outY);
int Gfx_ScreenToClientPoint(int x, int y, int* outX, int* outY);

// The chosen display, else the primary one; the table is collected first when missing. Null when
// it cannot be built.
const DisplayInfo* Gfx_GetCurrentDisplay();
const DisplayInfo* Gfx_GetDisplay(int index);
// The size full screen covers: the target display mode, or the display's desktop before one is chosen.
int Gfx_GetFullScreenModeSize(int* width, int* height);

int Gfx_GetDisplayModeCount(int displayIndex);
DisplayModeEntry* Gfx_GetDisplayModeEntry(DisplayModeEntry* out, int modeIndex, int displayIndex);

}  // namespace VaDed
