/*
 * Gathers the monitors and their display modes into one shared table, picks the full-screen mode,
 * switches to it, and maps points between the display and the program's screen. Functions that
 * need the table collect it on first use, and the pointers they hand out point into it.
 * Gfx_BuildDisplayModeList stores its choice in DisplayState.target, which ChangeDisplayMode
 * passes to Windows. Gfx_GetTargetDisplaySize then works out the centred rectangle, destRect, that
 * the point conversions use.
 */
#include "VdGraphicsDisplay.h"

#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMatrix.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

// While monitors are enumerated, count is the running counter and the index of the next entry to
// fill; afterwards it is the table's length. A null table means nothing is collected.
DisplayStateRecord DisplayState;

namespace {

constexpr int kErrorUnsupportedColorMode = 0x1020003;
constexpr int kErrorDisplayModeChange = 0x1020004;

// A version record left at zero answers false, which sends the collection down its single-display
// path.
bool IsWindows2000OrLater() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  CallGetVersionExW(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
}

// The collection relies on the zeroes: modeCount starts at 0, a mode list is null until it is
// read, and values that could not be read stay 0. Gfx_ReleaseDisplayInfo frees these blocks, so
// both sides must use the process heap.
void* ProcessHeapAllocZeroed(size_t size) {
  return WinApi.HeapAllocFunc(WinApi.GetProcessHeapFunc(), HEAP_ZERO_MEMORY, size);
}

// All four values count, so one resolution at 60 Hz and at 75 Hz stays as two entries.
bool SameMode(const DisplayModeEntry& a, const DisplayModeEntry& b) {
  return a.width == b.width && a.height == b.height && a.colorBits == b.colorBits && a.refreshRate == b.refreshRate;
}

void LogDisplay(int index, const DisplayInfo& d, bool withDpi) {
  if (withDpi) {
    LogFormatUtf16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.deviceName, d.desktopWidth,
                   d.desktopHeight, d.colorBits, d.refreshRate, d.dpiX, d.dpiY);
  } else {
    LogFormatUtf16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.deviceName, d.desktopWidth, d.desktopHeight,
                   d.colorBits, d.refreshRate);
  }
}

// Fails only when the memory for the mode list cannot be had.
bool ReadModes(DisplayInfo& entry, const wchar_t* deviceName) {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  int count = 0;
  for (DWORD i = 0; CallEnumDisplaySettingsW(deviceName, i, &mode); ++i) {
    // The count still includes duplicates, so it is an upper bound for the list and not its final
    // length.
    if (mode.dmBitsPerPel >= 16) ++count;
  }
  // A device with no mode of 16 bits or more is no failure: its list stays null with modeCount 0.
  if (count == 0) return true;
  entry.modes = static_cast<DisplayModeEntry*>(ProcessHeapAllocZeroed(sizeof(DisplayModeEntry) * count));
  if (!entry.modes) return false;
  for (DWORD i = 0; CallEnumDisplaySettingsW(deviceName, i, &mode); ++i) {
    if (mode.dmBitsPerPel < 16) continue;
    const DisplayModeEntry candidate{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                     static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
    bool known = false;
    for (int k = 0; k < entry.modeCount && !known; ++k) known = SameMode(entry.modes[k], candidate);
    // The bound matters when the second enumeration yields more modes than the first, since the
    // block was sized by the first. With 10 modes counted and 3 duplicates, modeCount ends at 7
    // and three slots stay unused.
    if (!known && entry.modeCount < count) entry.modes[entry.modeCount++] = candidate;
  }
  return true;
}

// The pointer is good only until the table is released or collected again.
const DisplayInfo* ChosenDisplay() {
  if (!DisplayState.table || DisplayState.count <= 0) return nullptr;
  int index = GraphicsState.displayChosen ? GraphicsState.useDisplayIndex : DisplayState.primaryIndex;
  // The chosen index outlives the table it was checked against. If display 2 was chosen and a new
  // collection finds two displays, the primary one is used.
  if (index < 0 || index >= DisplayState.count) index = DisplayState.primaryIndex;
  return &DisplayState.table[index];
}

// With no display or an empty list the target becomes -1 in every field, which ChangeDisplayMode
// then rejects by its colour depth.
void ChooseLargestMode(const DisplayInfo* display, int colorBits) {
  DisplayModeEntry largest{-1, -1, -1, -1}, largestWithBits{-1, -1, -1, -1};
  long long largestArea = -1, largestWithBitsArea = -1;
  if (display) {
    for (int i = 0; i < display->modeCount; ++i) {
      const DisplayModeEntry& m = display->modes[i];
      const long long area = static_cast<long long>(m.width) * m.height;
      // Strictly greater, so the first listed of several equally large modes wins, whatever its
      // refresh rate.
      if (area > largestArea) {
        largestArea = area;
        largest = m;
      }
      if (m.colorBits == colorBits && area > largestWithBitsArea) {
        largestWithBitsArea = area;
        largestWithBits = m;
      }
    }
  }
  // Size goes before colour depth. With 16 bits wanted, 1920x1080 at 32 bits beats 1280x720 at 16
  // bits, but a 1920x1080 mode at 16 bits would be taken over both.
  DisplayState.target = (largestWithBitsArea >= 0 && largestWithBitsArea >= largestArea) ? largestWithBits : largest;
}

// Without a table entry, the values are read from the primary screen through GDI.
void TakeDesktopMode(const DisplayInfo* display) {
  if (display) {
    DisplayState.target = {display->width, display->height, display->colorBits, display->refreshRate};
    return;
  }
  HDC dc = WinApi.GetDCFunc(nullptr);
  DisplayState.target = {WinApi.GetSystemMetricsFunc(SM_CXSCREEN), WinApi.GetSystemMetricsFunc(SM_CYSCREEN),
                         WinApi.GetDeviceCapsFunc(dc, BITSPIXEL) * WinApi.GetDeviceCapsFunc(dc, PLANES),
                         WinApi.GetDeviceCapsFunc(dc, VREFRESH)};
  WinApi.ReleaseDCFunc(nullptr, dc);
}

}  // namespace

// Serves two passes, told apart by the table: while it is null the callback only counts, and once
// it exists each call fills the entry at state.count. Returning TRUE keeps the enumeration going.
BOOL CALLBACK Gfx_MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  DisplayStateRecord& state = DisplayState;
  if (state.table) {
    // The filling pass passes the number of entries the table was made for: a monitor that came
    // after the counting pass finds no entry and ends the enumeration.
    if (data > 0 && state.count >= data) return FALSE;
    DisplayInfo& entry = state.table[state.count];
    MONITORINFOEXW info{};
    // The size of the extended record tells Windows to fill in szDevice too, the name by which
    // modes are later matched to this entry.
    info.cbSize = sizeof(info);
    CallGetMonitorInfoW(monitor, &info);
    entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
    if (entry.primary) state.primaryIndex = state.count;
    entry.monitorRect = info.rcMonitor;
    WideStrCopyBounded(entry.deviceName, sizeof(entry.deviceName), info.szDevice);
    // If no device context can be had, the sizes, colour depth and refresh rate stay 0.
    if (HDC dc = CallCreateDCW(entry.deviceName, nullptr, nullptr, nullptr)) {
      entry.width = WinApi.GetDeviceCapsFunc(dc, HORZRES);
      entry.height = WinApi.GetDeviceCapsFunc(dc, VERTRES);
      entry.desktopWidth = WinApi.GetDeviceCapsFunc(dc, DESKTOPHORZRES);
      entry.desktopHeight = WinApi.GetDeviceCapsFunc(dc, DESKTOPVERTRES);
      entry.colorBits = WinApi.GetDeviceCapsFunc(dc, BITSPIXEL) * WinApi.GetDeviceCapsFunc(dc, PLANES);
      entry.refreshRate = WinApi.GetDeviceCapsFunc(dc, VREFRESH);
      WinApi.DeleteDCFunc(dc);
    }
    // Falls back to the plain resolution where the driver gave no desktop size.
    if (entry.desktopWidth <= 0) entry.desktopWidth = entry.width;
    if (entry.desktopHeight <= 0) entry.desktopHeight = entry.height;
    entry.monitor = monitor;
    // The function is bound only where Windows offers it; elsewhere both dpi values stay 0 and are
    // left out of the log.
    if (WinApi.GetDpiForMonitorFunc) {
      UINT dpiX = 0, dpiY = 0;
      WinApi.GetDpiForMonitorFunc(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
      entry.dpiX = static_cast<int>(dpiX);
      entry.dpiY = static_cast<int>(dpiY);
      LogDisplay(state.count, entry, true);
    } else {
      LogDisplay(state.count, entry, false);
    }
  }
  ++state.count;
  return TRUE;
}

// Answers 0, or -1 when memory runs out. Each return path must undo the log indent taken at the
// start.
int CollectDisplayInfo() {
  EnsureWinApiBound();
  DisplayStateRecord& state = DisplayState;
  LogFormatUtf16(u"ディスプレイ情報のセットアップ開始");
  LogIndentIn();
  // Besides freeing the old lists, this makes the table null, which the callback needs for its
  // counting pass. Earlier DisplayInfo pointers become invalid here.
  Gfx_ReleaseDisplayInfo();
  const bool modern = IsWindows2000OrLater();
  int monitors = 1, devices = 1;
  if (modern) {
    state.count = 0;
    WinApi.EnumDisplayMonitorsFunc(nullptr, nullptr, Gfx_MonitorEnumProc, 0);
    monitors = state.count;
    // The loop below uses devices both as the index asked for and as the count, ending at the
    // first index Windows refuses.
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    devices = 0;
    while (CallEnumDisplayDevicesW(nullptr, devices, &device, 0)) ++devices;
  }
  LogFormatUtf16(u"モニターの数：%d  ディスプレイデバイスの数：%d", monitors, devices);
  // Room for at least one entry is made even when no monitor was counted.
  state.table = static_cast<DisplayInfo*>(ProcessHeapAllocZeroed(sizeof(DisplayInfo) * (monitors > 0 ? monitors : 1)));
  if (!state.table) {
    state.count = 0;
    LogFormatUtf16(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました");
    LogIndentOut();
    return -1;
  }
  // The counting pass left the total here; the filling pass needs it back at 0 as its write index.
  state.count = 0;
  state.primaryIndex = 0;
  if (modern) {
    // The last argument is the table's capacity, which stops the callback from writing past the
    // end if a monitor is added between the passes.
    WinApi.EnumDisplayMonitorsFunc(nullptr, nullptr, Gfx_MonitorEnumProc, monitors > 0 ? monitors : 1);
  } else {
    // The older path describes the whole screen as one primary display at the origin.
    DisplayInfo& entry = state.table[0];
    HDC dc = WinApi.GetDCFunc(nullptr);
    entry.primary = 1;
    entry.width = entry.desktopWidth = WinApi.GetDeviceCapsFunc(dc, HORZRES);
    entry.height = entry.desktopHeight = WinApi.GetDeviceCapsFunc(dc, VERTRES);
    entry.colorBits = WinApi.GetDeviceCapsFunc(dc, BITSPIXEL) * WinApi.GetDeviceCapsFunc(dc, PLANES);
    entry.refreshRate = WinApi.GetDeviceCapsFunc(dc, VREFRESH);
    WinApi.ReleaseDCFunc(nullptr, dc);
    entry.monitorRect = {0, 0, entry.width, entry.height};
    WideStrCopy(entry.deviceName, L"DISPLAY");
    state.count = 1;
    LogDisplay(0, entry, false);
  }
  for (int i = 0; i < devices; ++i) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    DisplayInfo* entry = &state.table[0];
    // A null name makes Windows list the modes of the current display device, as the
    // single-display path needs.
    const wchar_t* deviceName = nullptr;
    if (modern) {
      if (!CallEnumDisplayDevicesW(nullptr, i, &device, 0)) break;
      entry = nullptr;
      for (int k = 0; k < state.count && !entry; ++k) {
        if (WideStrCmp(state.table[k].deviceName, device.DeviceName) == 0) entry = &state.table[k];
      }
      // An adapter that drives none of the enumerated monitors has no entry to hold its modes.
      if (!entry) continue;
      deviceName = device.DeviceName;
    }
    if (!ReadModes(*entry, deviceName)) {
      // The log's indent is given back so that the lines after a failed collection still read.
      LogIndentOut();
      return -1;
    }
  }
  LogIndentOut();
  LogFormatUtf16(u"ディスプレイ情報のセットアップ完了");
  return 0;
}

// Does nothing when no table exists, so repeated calls are harmless. The display choice in
// GraphicsState is kept.
int Gfx_ReleaseDisplayInfo() {
  DisplayStateRecord& state = DisplayState;
  if (!state.table) return 0;
  for (int i = 0; i < state.count; ++i) {
    // The mode lists go before the table, because their only pointers are stored in it.
    if (state.table[i].modes) HeapFree(GetProcessHeap(), 0, state.table[i].modes);
  }
  HeapFree(GetProcessHeap(), 0, state.table);
  state.table = nullptr;
  state.count = 0;
  state.primaryIndex = 0;
  return 0;
}

const DisplayInfo* Gfx_GetCurrentDisplay() {
  if (!DisplayState.table && CollectDisplayInfo() != 0) return nullptr;
  return ChosenDisplay();
}

// An index out of range gives null here, whereas Gfx_GetCurrentDisplay falls back to the primary
// display.
const DisplayInfo* Gfx_GetDisplay(int index) {
  if (!DisplayState.table && CollectDisplayInfo() != 0) return nullptr;
  if (index < 0 || index >= DisplayState.count) return nullptr;
  return &DisplayState.table[index];
}

// Prefers the mode already chosen, then the current display's size, then the system metrics.
// Either output pointer may be null.
int Gfx_GetFullScreenModeSize(int* width, int* height) {
  int w = DisplayState.target.width, h = DisplayState.target.height;
  if (w <= 0 || h <= 0) {
    const DisplayInfo* display = Gfx_GetCurrentDisplay();
    if (display) {
      w = display->width;
      h = display->height;
    } else {
      w = WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
      h = WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

// Mode 2 looks for a display mode that is a whole multiple of the screen size, mode 3 takes the
// largest mode, mode 1 decides between the desktop mode and the largest, and other values take the
// desktop mode.
int Gfx_BuildDisplayModeList() {
  EnsureWinApiBound();
  if (GraphicsState.screenWidth == 0 && GraphicsState.screenHeight == 0) Gfx_SetScreenSizeRaw(640, 480);
  if (!DisplayState.table) CollectDisplayInfo();
  const DisplayInfo* display = ChosenDisplay();
  if (GraphicsState.colorBits == 0) GraphicsState.colorBits = 16;
  const int screenWidth = GraphicsState.screenWidth, screenHeight = GraphicsState.screenHeight;
  const int bits = GraphicsState.colorBits, rate = GraphicsState.refreshRate;

  int mode = GraphicsState.fullScreenResolutionModeRequested;
  GraphicsState.fullScreenResolutionModeInUse = mode;
  if (mode == 2) {
    // Three candidates, each with the smallest factor seen: any match in size, one that also has
    // the wanted colour depth, and one that has the refresh rate as well.
    const DisplayModeEntry *first = nullptr, *second = nullptr, *third = nullptr;
    int firstFactor = 0, secondFactor = 0, thirdFactor = 0;
    for (int i = 0; display && i < display->modeCount; ++i) {
      const DisplayModeEntry& m = display->modes[i];
      // For a 640x480 screen, 1280x960 passes, while 1280x720 fails because 720 leaves a remainder
      // of 240.
      if (screenWidth <= 0 || screenHeight <= 0 || m.width % screenWidth != 0 || m.height % screenHeight != 0)
        continue;
      const int factor = m.width / screenWidth;
      // Both directions need the same factor, or the picture would be distorted: 640x960 gives 1
      // across and 2 down and is skipped.
      if (factor == 0 || m.height / screenHeight != factor) continue;
      if (!first || factor < firstFactor) {
        first = &m;
        firstFactor = factor;
      }
      if (m.colorBits == bits) {
        if (!second || factor < secondFactor) {
          second = &m;
          secondFactor = factor;
        }
        if ((rate == 0 || m.refreshRate == rate) && (!third || factor < thirdFactor)) {
          third = &m;
          thirdFactor = factor;
        }
      }
      // No factor can be below 1, so once all three have it the remaining modes cannot improve the
      // result.
      if (third && thirdFactor == 1 && secondFactor == 1 && firstFactor == 1) break;
    }
    // A full match wins even with a larger factor: with 60 Hz wanted, 1280x960 at 60 Hz is taken
    // before 640x480 at 75 Hz.
    if (third) {
      DisplayState.target = *third;
      // A factor above 1 means the image must be enlarged, so the mode in use becomes 3, which is
      // presented by stretching into destRect.
      if (thirdFactor != 1) GraphicsState.fullScreenResolutionModeInUse = 3;
      return 0;
    }
    if (second || first) {
      DisplayState.target = second ? *second : *first;
      GraphicsState.fullScreenResolutionModeInUse = 3;
      return 0;
    }
    mode = 1;
  }
  if (mode == 1) {
    const int displayWidth = display ? display->width : WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
    const int displayHeight = display ? display->height : WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
    // An 800x600 screen fits a 1920x1080 display and keeps the desktop mode; a 1920x1080 screen on
    // a 1280x720 display asks for the largest mode.
    mode = (displayWidth >= screenWidth && displayHeight >= screenHeight) ? 0 : 3;
  }
  if (mode == 3) {
    ChooseLargestMode(display, bits);
  } else {
    TakeDesktopMode(display);
  }
  return 0;
}

// Answers 0 once Windows has accepted a mode, or -1 for an unsupported colour depth or when each
// attempt is refused.
int ChangeDisplayMode() {
  EnsureWinApiBound();
  LogFormatUtf16(u"画面モードの変更処理を開始します %u x %u  %u bit ", GraphicsState.screenWidth,
                 GraphicsState.screenHeight, GraphicsState.colorBits);
  LogIndentIn();
  Gfx_BuildDisplayModeList();
  if (DisplayState.target.colorBits != 16 && DisplayState.target.colorBits != 32) {
    LogAddLineUtf16(u"失敗しました\n");
    LogAddLineUtf16WithError(kErrorUnsupportedColorMode, u"ＶａＤｅｄライブラリが対応していない画面カラーモードが指定されました\n");
    LogIndentOut();
    return -1;
  }
  LogAddLineUtf16(u"画面解像度を変更します... ");
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  mode.dmBitsPerPel = static_cast<DWORD>(GraphicsState.colorBits);
  mode.dmPelsWidth = static_cast<DWORD>(DisplayState.target.width);
  mode.dmPelsHeight = static_cast<DWORD>(DisplayState.target.height);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // A rate of 0 means no preference, so the field is left out and the driver picks one.
  if (GraphicsState.refreshRate != 0) {
    mode.dmDisplayFrequency = static_cast<DWORD>(GraphicsState.refreshRate);
    mode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  bool changed = WinApi.ChangeDisplaySettingsAFunc(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  // The second attempt drops the refresh rate, so a rate the display cannot do does not by itself
  // prevent the change.
  if (!changed) {
    mode.dmDisplayFrequency = 0;
    mode.dmFields &= ~DM_DISPLAYFREQUENCY;
    changed = WinApi.ChangeDisplaySettingsAFunc(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
  }
  // With software drawing requested, a last attempt is made at 32 bits in place of the configured
  // depth.
  if (!changed && GraphicsState.softwareOnlyRequest) {
    mode.dmBitsPerPel = 32;
    changed = WinApi.ChangeDisplaySettingsAFunc(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
  }
  if (!changed) {
    LogAddLineUtf16WithError(kErrorDisplayModeChange, u"画面モードの変更に失敗しました\n");
    LogIndentOut();
    return -1;
  }
  DisplayState.displayModeChanged = 1;
  LogAddLineUtf16(u"成功しました\n");
  // The software present counts this down, painting the target area black before the image in each
  // of the next ten full-screen frames.
  DisplayState.blackoutCounter = 10;
  LogIndentOut();
  return 0;
}

// Fits the screen into the display with its proportions kept and centres it. Mode 2 returns early
// and leaves destRect untouched, as its image is shown unscaled.
int Gfx_GetTargetDisplaySize() {
  EnsureWinApiBound();
  const int mode = GraphicsState.fullScreenResolutionModeInUse;
  if (mode != 0 && mode != 1 && mode != 3) return 0;
  int displayWidth, displayHeight;
  if (mode == 3) {
    displayWidth = DisplayState.target.width;
    displayHeight = DisplayState.target.height;
  } else if (const DisplayInfo* display = Gfx_GetCurrentDisplay()) {
    displayWidth = display->width;
    displayHeight = display->height;
  } else {
    displayWidth = WinApi.GetSystemMetricsFunc(SM_CXSCREEN);
    displayHeight = WinApi.GetSystemMetricsFunc(SM_CYSCREEN);
  }
  DisplayState.lastDisplayWidth = displayWidth;
  DisplayState.lastDisplayHeight = displayHeight;
  // Both sizes are divisors below and in Gfx_ScreenToClientPoint, so zeroes are replaced first.
  if (GraphicsState.screenWidth == 0) GraphicsState.screenWidth = 640;
  if (GraphicsState.screenHeight == 0) GraphicsState.screenHeight = 480;
  const int screenWidth = GraphicsState.screenWidth, screenHeight = GraphicsState.screenHeight;
  // Tries the full display height first. 640x480 on 1920x1080 gives a width of 640 * 1080 / 480 =
  // 1440, which fits, so destRect runs from 240 to 1680 with bars at the sides.
  int fittedWidth = screenWidth * displayHeight / screenHeight, fittedHeight = displayHeight;
  // Too wide, so the width sets the scale. 1920x1080 on 1280x1024 first gives 1820, then becomes
  // 1280x720 with top at 152.
  if (fittedWidth >= displayWidth) {
    fittedWidth = displayWidth;
    fittedHeight = screenHeight * displayWidth / screenWidth;
  }
  DisplayState.lastFittedWidth = fittedWidth;
  DisplayState.lastFittedHeight = fittedHeight;
  PixelRect& r = DisplayState.destRect;
  r.left = (displayWidth - fittedWidth) / 2;
  r.top = (displayHeight - fittedHeight) / 2;
  r.right = r.left + fittedWidth;
  r.bottom = r.top + fittedHeight;
  return 0;
}

namespace {

// The modes in which points are not mapped through the destination rectangle, and a display size
// that cannot be read: true with the result set, false when the caller maps through destRect.
bool PointNeedsNoMapping(int x, int y, int* outX, int* outY, int* result) {
  const int mode = GraphicsState.fullScreenResolutionModeInUse;
  if (mode > 3) return true;
  if (mode == 2) {
    if (outX) *outX = x;
    if (outY) *outY = y;
    return true;
  }
  // destRect is worked out anew for each conversion, so it follows changes of screen size or
  // display.
  if (Gfx_GetTargetDisplaySize() != 0) {
    *result = -1;
    return true;
  }
  return false;
}

}  // namespace

// Takes a display position to screen coordinates. With destRect from 240 to 1680 and a 640-wide
// screen, x = 960 gives 720 * 640 / 1440 = 320. Points on the bars are not clamped: x = 0 gives
// -106.
int Gfx_ClientToScreenPoint(int x, int y, int* outX, int* outY) {
  int result = 0;
  if (PointNeedsNoMapping(x, y, outX, outY, &result)) return result;
  const PixelRect& r = DisplayState.destRect;
  // An empty rectangle would mean dividing by zero below.
  if (r.right == r.left || r.bottom == r.top) return -1;
  if (outX) *outX = (x - r.left) * GraphicsState.screenWidth / (r.right - r.left);
  if (outY) *outY = (y - r.top) * GraphicsState.screenHeight / (r.bottom - r.top);
  return 0;
}

// The reverse mapping: in the same example 320 gives 1440 * 320 / 640 + 240 = 960. Integer
// division drops fractions, so a round trip can shift a point: 241 becomes 0 and returns as 240.
int Gfx_ScreenToClientPoint(int x, int y, int* outX, int* outY) {
  int result = 0;
  if (PointNeedsNoMapping(x, y, outX, outY, &result)) return result;
  const PixelRect& r = DisplayState.destRect;
  if (outX) *outX = (r.right - r.left) * x / GraphicsState.screenWidth + r.left;
  if (outY) *outY = (r.bottom - r.top) * y / GraphicsState.screenHeight + r.top;
  return 0;
}

// Zeroes are stored as given, which lets later code see that no size was set, while the reported
// size and the matrix code get 640x480 in their place.
int Gfx_SetScreenSizeRaw(int width, int height) {
  GraphicsState.screenWidth = width;
  GraphicsState.screenHeight = height;
  GraphicsState.reportedWidth = width != 0 ? width : 640;
  GraphicsState.reportedHeight = height != 0 ? height : 480;
  SetMatrixScreenSize(GraphicsState.reportedWidth, GraphicsState.reportedHeight);
  return 0;
}

int Gfx_GetDisplayCount() {
  if (!DisplayState.table && CollectDisplayInfo() != 0) return -1;
  return DisplayState.count;
}

int Gfx_GetDisplayModeCount(int displayIndex) {
  const DisplayInfo* display = Gfx_GetDisplay(displayIndex);
  return display ? display->modeCount : -1;
}

// Fills the record with -1 before looking, so a bad display or mode index is recognisable in the
// result. The out pointer must not be null.
DisplayModeEntry* Gfx_GetDisplayModeEntry(DisplayModeEntry* out, int modeIndex, int displayIndex) {
  *out = {-1, -1, -1, -1};
  const DisplayInfo* display = Gfx_GetDisplay(displayIndex);
  if (display && modeIndex >= 0 && modeIndex < display->modeCount) *out = display->modes[modeIndex];
  return out;
}

// A negative index selects the display under the mouse cursor. On failure the earlier choice stays
// in force.
int Gfx_SetUseDisplay(int index) {
  EnsureWinApiBound();
  if (!DisplayState.table && CollectDisplayInfo() != 0) return -1;
  if (index < 0) {
    POINT cursor{};
    WinApi.GetCursorPosFunc(&cursor);
    index = -1;
    for (int i = 0; i < DisplayState.count && index < 0; ++i) {
      const RECT& r = DisplayState.table[i].monitorRect;
      // Right and bottom edges are exclusive, so with monitors at 0 to 1920 and 1920 to 3840, x =
      // 1920 belongs only to the second.
      if (cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom) index = i;
    }
    if (index < 0) return -1;
  }
  if (index >= DisplayState.count) return -1;
  GraphicsState.useDisplayIndex = index;
  GraphicsState.displayChosen = 1;
  return 0;
}

}  // namespace VaDed
