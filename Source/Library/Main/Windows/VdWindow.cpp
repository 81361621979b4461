/*
 * Creates, runs and closes the library's main window on Windows, and logs the system it runs on.
 * The functions share one record, WindowState, which the window procedure updates from messages
 * and the others read. Win_InitWindow clears that record except for settings made beforehand, and
 * it reads the osCode that Win_LogSystemInfo stores, so that one goes first. Activation messages
 * that arrive inside the message pump are queued until Win_RunQueuedActivations hands them to
 * Win_ProcessActivation, which pauses or resumes sound, movies and the display. Win_TermWindow
 * posts a close and pumps messages until the window is destroyed.
 */
#include "VdWindow.h"

#include <cstring>

#include "VdASyncLoad.h"
#include "VdFile.h"
#include "VdFileWin.h"
#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdD3D11Device.h"
#include "VdGraphicsStart.h"
#include "VdInput.h"
#include "VdInputString.h"
#include "VdNetwork.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdMovie.h"
#include "VdSoftSound.h"
#include "VdSound.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdThread.h"
#include "VdWinAPI.h"

namespace VaDed {

WindowModuleState WindowState;

namespace {

// Used when neither a class name nor a title was set. The double start check searches by class
// name, so this value also decides which running windows count as a second copy.
constexpr wchar_t kDefaultClassName[] = L"D123987X";
constexpr wchar_t kDefaultTitle[] = L"VaDed";
// Shortest gap between two presents caused by paints that cover only part of the client area; see
// Win_OnPaint.
constexpr int kPartialPresentIntervalMs = 64;

// True for window mode and for full screen with resolution mode 0. In both cases the window is
// painted, moved and measured like an ordinary desktop window; the other full screen modes take
// the separate branches.
bool ShownOnDesktopWindow() { return WindowState.windowMode == 1 || Gfx_GetFullScreenResolutionMode() == 0; }

// Several places may ask for the end, but only the first request posts WM_CLOSE. Win_InitWindow
// sets the flag back to 0, so a new window can be closed again.
void PostCloseOnce() {
  if (WindowState.closeRequested) return;
  WindowState.closeRequested = 1;
  CallPostMessageW(WindowState.mainWindow, WM_CLOSE, 0, 0);
}

// The background colour the graphics state was given, if any.
bool BackgroundColour(int* red, int* green, int* blue) {
  // The outputs stay unwritten in this case, so a caller may read them only after a true result.
  if (!GraphicsState.clearColorSet) return false;
  *red = GraphicsState.clearColor[0];
  *green = GraphicsState.clearColor[1];
  *blue = GraphicsState.clearColor[2];
  return true;
}

// Sets whether the present waits for the vertical blank; returns the previous setting (1 = waits).
int SwapWaitVSync(int wait) {
  // The stored flag has the opposite sense to the argument, hence the two inversions. Handing the
  // returned value back to this function restores the earlier setting.
  const int previous = GraphicsState.noVSync ? 0 : 1;
  GraphicsState.noVSync = wait ? 0 : 1;
  return previous;
}

// Marks the end in both places that are asked about it: windowClosed makes Win_WaitWhileInactive
// give up with -1, and SetEndRequest tells the system side.
void RequestEnd() {
  WindowState.windowClosed = 1;
  SetEndRequest();
}

// Everything an operation may set before the library starts survives the clearing of the record.
void ClearStateKeepingSettings() {
  // A field missing from the list below returns to its default at each Win_InitWindow. A new
  // setting that may be made before the start has to be added here, or it is lost without notice.
  static WindowModuleState kept;
  kept = WindowState;
  WindowState = WindowModuleState{};
  WindowModuleState& s = WindowState;
  s.windowMode = kept.windowMode;
  s.styleMode = kept.styleMode;
  std::memcpy(s.title, kept.title, sizeof(s.title));
  s.titleSet = kept.titleSet;
  std::memcpy(s.className, kept.className, sizeof(s.className));
  s.iconId = kept.iconId;
  s.runWhenInactive = kept.runWhenInactive;
  s.resizable = kept.resizable;
  s.sizeFree = kept.sizeFree;
  s.extendRateX = kept.extendRateX;
  s.extendRateY = kept.extendRateY;
  s.extendRateSet = kept.extendRateSet;
  s.positionRequested = kept.positionRequested;
  s.requestedX = kept.requestedX;
  s.requestedY = kept.requestedY;
  s.visible = kept.visible;
  s.userProcHook = kept.userProcHook;
  s.dialogWindow = kept.dialogWindow;
  s.aeroDisabled = kept.aeroDisabled;
  s.osCode = kept.osCode;
  std::memcpy(s.osText, kept.osText, sizeof(s.osText));
  s.logicalProcessors = kept.logicalProcessors;
  s.totalPhysicalMemory = kept.totalPhysicalMemory;
  s.availablePhysicalMemory = kept.availablePhysicalMemory;
  // COM is started before the window; clearing the flag here would leave it never ended.
  s.comInitialised = kept.comInitialised;
  s.timerPeriod = kept.timerPeriod;
  s.userWindow = kept.userWindow;
  s.acceleratorTable = kept.acceleratorTable;
  s.cursorClip = kept.cursorClip;
  s.cursorClipRect = kept.cursorClipRect;
  s.maximiseToFullScreen = kept.maximiseToFullScreen;
  s.windowModeChangedCallback = kept.windowModeChangedCallback;
  s.windowModeChangedData = kept.windowModeChangedData;
  s.menuAutoDisplay = kept.menuAutoDisplay;
}

void LogMemory() {
  WindowModuleState& s = WindowState;
  // Codes above 261 are Windows 2000 and later, as NtRow assigns them. The function is looked up
  // at run time, so a system without it falls through to the older query below.
  if (s.osCode > 261) {
    if (HMODULE kernel = LoadLibraryW(L"Kernel32.dll")) {
      using StatusEx = BOOL(WINAPI*)(MEMORYSTATUSEX*);
      auto statusEx = reinterpret_cast<StatusEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "GlobalMemoryStatusEx")));
      if (statusEx) {
        MEMORYSTATUSEX status{};
        // The call refuses a structure whose length is not filled in; MEMORYSTATUSEX is 64 bytes
        // long.
        status.dwLength = 64;
        statusEx(&status);
        s.totalPhysicalMemory = status.ullTotalPhys;
        s.availablePhysicalMemory = status.ullAvailPhys;
        LogFormatUtf16(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", status.ullTotalPhys / 1048576.0,
                       status.ullAvailPhys / 1048576.0);
      }
      FreeLibrary(kernel);
    }
  }
  // Reached on older systems, or when the query above left no figure. The older structure goes
  // through the same conversion: 1048576 bytes make one MB, so 536870912 bytes are logged as
  // 512.00MB.
  if (s.availablePhysicalMemory == 0) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    WinApi.GlobalMemoryStatusFunc(&status);
    s.totalPhysicalMemory = status.dwTotalPhys;
    s.availablePhysicalMemory = status.dwAvailPhys;
    LogFormatUtf16(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", s.totalPhysicalMemory / 1048576.0,
                   s.availablePhysicalMemory / 1048576.0);
    wchar_t line[64];
    WideSnprintf(line, 64, L"%.2fMB\n", s.availablePhysicalMemory / 1048576.0);
    CallOutputDebugStringW(line);
  }
}

// Which clock counts finer decides the library's timer: the performance counter unless the
// multimedia timer changed more often in the same stretch.
void TestTimers() {
  // Polls both clocks in a tight loop and counts how often each one shows a new value. The
  // multimedia timer is set to its finest period first, so that it is measured at its best.
  WindowModuleState& s = WindowState;
  LARGE_INTEGER frequency{};
  WinApi.QueryPerformanceFrequencyFunc(&frequency);
  s.perfFrequency = frequency.QuadPart;
  s.perfCounterUsable = frequency.QuadPart != 0;
  TIMECAPS caps{};
  if (WinApi.timeGetDevCapsFunc) WinApi.timeGetDevCapsFunc(&caps, sizeof(caps));
  s.timerPeriod = caps.wPeriodMin;
  if (WinApi.timeBeginPeriodFunc) WinApi.timeBeginPeriodFunc(s.timerPeriod);
  if (!s.perfCounterUsable || !WinApi.timeGetTimeFunc) return;
  LogAddLineUtf16(u"タイマーの精度を検査します\n");
  int mmChanges = 0, perfChanges = 0;
  const DWORD start = WinApi.timeGetTimeFunc();
  DWORD lastMm = start;
  LARGE_INTEGER lastPerf;
  WinApi.QueryPerformanceCounterFunc(&lastPerf);
  // The race ends when either clock reaches 60 changes or after a full second, so a clock that
  // stands still can't hold up the start. The unsigned subtraction stays right when the
  // millisecond count wraps around.
  while (mmChanges < 60 && perfChanges < 60) {
    DWORD now = WinApi.timeGetTimeFunc();
    if (now - start > 999) break;
    if (now != lastMm) {
      ++mmChanges;
      lastMm = now;
    }
    LARGE_INTEGER perf;
    WinApi.QueryPerformanceCounterFunc(&perf);
    if (perf.QuadPart != lastPerf.QuadPart) {
      ++perfChanges;
      lastPerf = perf;
    }
  }
  LogFormatUtf16(u"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mmChanges, perfChanges);
  // A tie keeps the performance counter. With 60 multimedia changes against 12 counter changes the
  // counter is dropped; with 3 against 60 it stays.
  if (perfChanges < mmChanges) {
    s.perfCounterUsable = 0;
    UseMillisecondTimerForCounts();
    LogFormatUtf16(u"Multi Media Timer を使用します Timer 精度 : %d.00 ms ", static_cast<int>(s.timerPeriod));
  } else {
    LogFormatUtf16(u"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ", s.perfFrequency / 1000.0);
  }
}

void RegisterWindowClass() {
  WindowModuleState& s = WindowState;
  // Stays set until Win_InitWindow has finished showing the window. Until then activation messages
  // only record the active flag and don't touch sound, input or graphics.
  s.creatingWindow = 1;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = Win_WindowProc;
  windowClass.hInstance = s.instance;
  // Without an icon id the program's own resource 0x7F00 is looked for.
  windowClass.hIcon = CallLoadIconW(s.instance, MAKEINTRESOURCEW(s.iconId ? s.iconId : 0x7F00));
  windowClass.hCursor = CallLoadCursorW(nullptr, IDC_ARROW);
  // With the null brush Windows doesn't erase the background, so all filling is left to
  // Win_OnPaint.
  windowClass.hbrBackground = static_cast<HBRUSH>(WinApi.GetStockObjectFunc(NULL_BRUSH));
  windowClass.lpszClassName = s.className;
  LogAddLineUtf16(u"ウインドウクラスを登録します... ");
  if (CallRegisterClassExW(&windowClass)) {
    LogAddLineUtf16(u"登録に成功しました\n");
  } else {
    RequestEnd();
  }
}

// Desktop origin, size and DPI of the current display.
void DesktopArea(int* left, int* top, int* width, int* height, int* dpiX, int* dpiY) {
  // The work is done by Win_GetDesktopInfo. If it reports no usable desktop width or height, the
  // device size stands in, each side on its own, so that centring still has something to work
  // with.
  int deviceWidth = 0, deviceHeight = 0;
  *width = *height = 0;
  Win_GetDesktopInfo(&deviceWidth, &deviceHeight, nullptr, nullptr, left, top, width, height, dpiX, dpiY);
  if (*width <= 0) *width = deviceWidth;
  if (*height <= 0) *height = deviceHeight;
}

// The DPI of the display scales the window unless the program chose its own rate.
void ApplyDpiRate(int dpiX, int dpiY) {
  WindowModuleState& s = WindowState;
  // A display at 96 DPI needs no scaling, and a DPI of zero or less is ignored instead of
  // shrinking the window to nothing.
  if (s.extendRateSet || (dpiX == 96 && dpiY == 96) || dpiX <= 0 || dpiY <= 0) return;
  double x = s.extendRateX > 0 ? s.extendRateX : 1.0;
  double y = s.extendRateY > 0 ? s.extendRateY : 1.0;
  // 96 DPI counts as rate 1.0 and multiplies a rate already present. At 144 DPI a rate of 1.0
  // becomes 1.5, so a base width of 640 later gives a client width of 960.
  Win_SetExtendRate(x * dpiX / 96.0, y * dpiY / 96.0);
}

HWND CreateWindowed() {
  WindowModuleState& s = WindowState;
  LogAddLineUtf16(u"ウインドウモード起動用のウインドウを作成します\n");
  DWORD style = Win_WindowedStyle(s.styleMode);
  if (s.visible == 1) style |= WS_VISIBLE;
  if (s.resizable == 1) style |= WS_THICKFRAME;
  const DWORD exStyle = Win_WindowedExStyle(s.styleMode);
  // Only the wish is stored here; Win_InitWindow applies it with Win_SetMouseCursorVisible once
  // the window exists.
  s.cursorVisible = 1;
  int displayWidth = 0, displayHeight = 0, displayLeft = 0, displayTop = 0, dpiX = 96, dpiY = 96;
  DesktopArea(&displayLeft, &displayTop, &displayWidth, &displayHeight, &dpiX, &dpiY);
  // Must come before Win_GetExtendRate below, otherwise the window would be sized with the rate
  // from before the DPI was applied.
  ApplyDpiRate(dpiX, dpiY);
  int baseWidth = 0, baseHeight = 0;
  Win_GetBaseClientSize(&baseWidth, &baseHeight);
  double rateX = 1.0, rateY = 1.0;
  Win_GetExtendRate(&rateX, &rateY);
  const int clientWidth = static_cast<int>(baseWidth * rateX);
  const int clientHeight = static_cast<int>(baseHeight * rateY);
  RECT rect{0, 0, clientWidth, clientHeight};
  // Grows the wanted client area by borders and caption. A 640 by 480 client may become (-8,
  // -31)-(648, 488), which gives frame sizes of 8, 31, 8 and 8 and an outer size of 656 by 519.
  WinApi.AdjustWindowRectExFunc(&rect, style, FALSE, exStyle);
  s.frameLeft = -rect.left;
  s.frameTop = -rect.top;
  s.frameRight = rect.right - clientWidth;
  s.frameBottom = rect.bottom - clientHeight;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int originX = displayLeft + (displayWidth - width) / 2;
  const int originY = displayTop + (displayHeight - height) / 2;
  // The rectangle still starts at minus the frame size, so the shift adds to that. In the example
  // above, on a 1920 by 1080 display at 0, 0, the origin is 632, 280 and the window is placed at
  // 624, 249.
  OffsetRect(&rect, originX, originY);
  LogFormatUtf16(u"ウインドウ矩形 ( %d, %d )-( %d, %d )", static_cast<int>(rect.left), static_cast<int>(rect.top),
                 static_cast<int>(rect.right), static_cast<int>(rect.bottom));
  int x = rect.left, y = rect.top;
  // A requested position replaces the centred one only for the creation call; the rectangle logged
  // above is still the centred one. Win_InitWindow drops the request afterwards, so it serves one
  // window.
  if (s.positionRequested) {
    x = s.requestedX;
    y = s.requestedY;
  }
  return CallCreateWindowExW(exStyle, s.className, s.title, style, x, y, width, height, nullptr, nullptr, s.instance,
                             nullptr);
}

// Makes a borderless topmost popup of the base size at the display's origin. The screen rectangle
// is worked out here from the display, because Win_InitWindow measures the real window only when
// ShownOnDesktopWindow is true.
HWND CreateFullScreen() {
  WindowModuleState& s = WindowState;
  LogAddLineUtf16(u"フルスクリーンモード用のウインドウを作成します\n");
  int left = 0, top = 0, dpiX = 96, dpiY = 96, displayWidth = 0, displayHeight = 0;
  DesktopArea(&left, &top, &displayWidth, &displayHeight, &dpiX, &dpiY);
  ApplyDpiRate(dpiX, dpiY);
  s.cursorVisible = 0;
  int baseWidth = 0, baseHeight = 0;
  Win_GetBaseClientSize(&baseWidth, &baseHeight);
  HWND window = CallCreateWindowExW(WS_EX_TOPMOST, s.className, s.title, WS_POPUP, left, top, baseWidth, baseHeight,
                                    nullptr, nullptr, s.instance, nullptr);
  s.clientRectOnScreen = {left, top, left + displayWidth, top + displayHeight};
  const int mode = Gfx_GetFullScreenResolutionMode();
  // In these two modes the picture area is taken as the base size; in the others it covers the
  // whole display.
  if (mode == 2 || mode == 3) {
    s.clientRectOnScreen.right = left + baseWidth;
    s.clientRectOnScreen.bottom = top + baseHeight;
  }
  return window;
}

void RefreshClientRectOnScreen() {
  WindowModuleState& s = WindowState;
  RECT client;
  // When the client area can't be read, the previous rectangle is kept rather than overwritten
  // with unset values.
  if (!WinApi.GetClientRectFunc(s.mainWindow, &client)) return;
  POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
  WinApi.ClientToScreenFunc(s.mainWindow, &topLeft);
  WinApi.ClientToScreenFunc(s.mainWindow, &bottomRight);
  s.clientRectOnScreen = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Movies and sounds stop while the window is in the background and come back with it.
void PauseForDeactivation() {
  PauseAllMoviesForDeactivation();
  SuspendPlayingSounds(1);
  SuspendSoftSoundPlayers(1);
}
void ResumeAfterDeactivation() {
  ResumeMoviesAfterActivation();
  SuspendPlayingSounds(0);
  SuspendSoftSoundPlayers(0);
}

// Changes only the stacking order. The zero position and size are ignored because of the flags,
// and the window is neither activated nor redrawn.
void SetTopmost(HWND after) {
  WinApi.SetWindowPosFunc(WindowState.mainWindow, after, 0, 0, 0, 0,
                          SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE);
}

struct OsRow {
  const wchar_t* suffix;
  int code;
};

// Maps an NT version to the name in the log and to a code that grows with each release, which lets
// other functions write tests such as osCode > 263 for Vista and later. The order matters: the
// specific rows come before the general row of the same major version, so 5.1 and 5.2 both give
// XP.
OsRow NtRow(DWORD major, DWORD minor, DWORD build) {
  if (major == 3) return {L"NT 3.51", 260};
  if (major == 4) return {L"4.0", 261};
  if (major == 5 && minor == 0) return {L"2000", 262};
  if (major == 5) return {L"XP", 263};
  if (major == 6 && minor == 0) return {L"Vista", 264};
  if (major == 6 && minor == 1) return {L"7", 265};
  if (major == 6 && minor == 2) return {L"8", 266};
  if (major == 6 && minor == 3) return {L"8.1", 267};
  // Windows 11 still reports version 10.0, so only the build number tells them apart: 22631 gives
  // 269, while 19045 falls through to 268.
  if (major == 10 && build >= 22000) return {L"11", 269};
  // Also takes every version not matched above, 6.4 for example.
  return {L"10", 268};
}

}  // namespace

int Win_LogSystemInfo() {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  LogAddLineUtf16(u"システムの情報を出力します\n");
  LogIndentIn();
  LogAddLineUtf16(u"ＶａＤｅｄライブラリ Ver3.24a\n");
  SYSTEM_INFO info;
  WinApi.GetSystemInfoFunc(&info);
  s.logicalProcessors = static_cast<int>(info.dwNumberOfProcessors);
  LogFormatUtf16(u"論理プロセッサの数 : %d", s.logicalProcessors);
  LogAddLineUtf16(u"ＯＳ  ");

  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  CallGetVersionExW(&version);
  const wchar_t* suffix = L"";
  wchar_t extra[16] = L"";
  int buildKnown = 0;
  DWORD build = 0;
  wchar_t service[128] = L"";
  // Kept for two uses: its first letter marks the 95 and 98 editions below, and the NT branch
  // prints it after the build number.
  WideStrCopyBounded(service, sizeof(service), version.szCSDVersion);
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      suffix = L"3.1";
      s.osCode = 0;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (version.dwMinorVersion == 0) {
        suffix = L"95";
        s.osCode = 1;
        if (service[0] == L'C') WideStrCopy(extra, L"OSR2");
      } else if (version.dwMinorVersion == 10) {
        suffix = L"98";
        s.osCode = 2;
        if (service[0] == L'A') WideStrCopy(extra, L"SE");
      } else {
        suffix = L"Me";
        s.osCode = 3;
      }
      break;
    default: {
      DWORD major = version.dwMajorVersion, minor = version.dwMinorVersion;
      build = version.dwBuildNumber;
      buildKnown = 1;
      // From 8.1 on, Windows tells a program that doesn't declare support for it that it is 6.2. A
      // reported 6.2 or higher is therefore checked by other means, while lower versions and a
      // reported 10.0 are taken as they are.
      if (major > 5 && minor > 1) {
        if (WinApi.RtlGetVersionFunc) {
          OSVERSIONINFOW real{};
          real.dwOSVersionInfoSize = sizeof(real);
          WinApi.RtlGetVersionFunc(&real);
          major = real.dwMajorVersion;
          minor = real.dwMinorVersion;
          build = real.dwBuildNumber;
          WideStrCopyBounded(service, sizeof(service), real.szCSDVersion);
        } else if (WinApi.VerifyVersionInfoWFunc && WinApi.VerSetConditionMaskFunc) {
          // Tests major and minor together under one condition. The system compares the major
          // number first and looks at the minor only when the majors are equal.
          auto atLeast = [](DWORD wantMajor, DWORD wantMinor, BYTE condition) {
            OSVERSIONINFOEXW want{};
            want.dwOSVersionInfoSize = sizeof(want);
            want.dwMajorVersion = wantMajor;
            want.dwMinorVersion = wantMinor;
            DWORDLONG mask = WinApi.VerSetConditionMaskFunc(0, VER_MAJORVERSION, condition);
            mask = WinApi.VerSetConditionMaskFunc(mask, VER_MINORVERSION, condition);
            return CallVerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask) != 0;
          };
          // This way yields a range but no build number, so osText gets only the name. The tests
          // run from newest to oldest because an older version's test would also hold on a newer
          // system.
          buildKnown = 0;
          if (atLeast(10, 0, VER_GREATER)) {
            suffix = L"10 After";
            s.osCode = 268;
          } else if (atLeast(10, 0, VER_GREATER_EQUAL) || atLeast(6, 4, VER_GREATER_EQUAL)) {
            suffix = L"10";
            s.osCode = 268;
          } else if (atLeast(6, 3, VER_GREATER_EQUAL)) {
            suffix = L"8.1";
            s.osCode = 267;
          } else {
            suffix = L"8";
            s.osCode = 266;
          }
          // Leaves the whole switch, since the name and code are already set and NtRow would
          // replace them using the reported version.
          break;
        }
      }
      OsRow row = NtRow(major, minor, build);
      suffix = row.suffix;
      s.osCode = row.code;
      break;
    }
  }
  wchar_t name[96];
  WideSnprintf(name, 96, L"Windows%ls%ls", suffix, extra);
  if (buildKnown) {
    WideSnprintf(s.osText, 256, L"%ls ( Build %d %ls )", name, static_cast<int>(build), service);
  } else {
    WideSnprintf(s.osText, 256, L"%ls", name);
  }
  LogFormatWide(L"%ls", s.osText);

  TIMECAPS caps{};
  if (WinApi.timeGetDevCapsFunc) WinApi.timeGetDevCapsFunc(&caps, sizeof(caps));
  // If the timer functions aren't available the structure stays zeroed and the period is 0.
  s.timerPeriod = caps.wPeriodMin;
  if (WinApi.timeBeginPeriodFunc) WinApi.timeBeginPeriodFunc(s.timerPeriod);
  LogIndentOut();
  return 0;
}

// Starts COM for the calling thread as a single-threaded apartment. A second call returns -1
// without touching COM, which keeps the start and the end in Win_TermCom in pairs.
int Win_InitCom() {
  EnsureWinApiBound();
  if (WindowState.comInitialised) return -1;
  LogAddLineUtf16(u"ＣＯＭの初期化... ");
  HRESULT result = WinApi.CoInitializeExFunc ? WinApi.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
  // The flag stays 0 after a failure, so Win_TermCom won't end a COM that was never started. A
  // thread that already had COM in the same mode counts as success and is paired in the same way.
  if (FAILED(result)) return LogAddLineUtf16(u"失敗\n");
  WindowState.comInitialised = 1;
  LogAddLineUtf16(u"成功\n");
  return 0;
}

int Win_TermCom() {
  EnsureWinApiBound();
  if (!WindowState.comInitialised) return -1;
  WinApi.CoUninitializeFunc();
  WindowState.comInitialised = 0;
  LogAddLineUtf16(u"ＣＯＭを終了... 完了\n");
  return 0;
}

// Brings up the window and what depends on it, and returns 0, or -1 with the end already
// requested. The order is fixed: clear the record, start async loading and file access, check for
// another copy, register the class, create the window, then start the workers.
int Win_InitWindow() {
  EnsureWinApiBound();
  ClearStateKeepingSettings();
  WindowModuleState& s = WindowState;
  s.inactiveWaitStart = -1;

  s.instance = CallGetModuleHandleW(nullptr);
  s.windowThreadId = WinApi.GetCurrentThreadIdFunc();
  SetupAsyncLoad(s.windowThreadId);
  StartFileAccess();

  // Has to run before the default title is filled in below: with no title set, the class gets its
  // own fallback name and not the default title.
  if (s.className[0] == 0) WideStrCopyBounded(s.className, sizeof(s.className), s.titleSet ? s.title : kDefaultClassName);

  LogMemory();
  TestTimers();
  SeedMersenneTwister(static_cast<uint32_t>(GetMillisecondCount()));

  // The screen saver stays off while the game runs; its previous state comes back at the end.
  BOOL saverActive = FALSE;
  CallSystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &saverActive, 0);
  // Reduced to 0 or 1, because the same value is passed back as the new setting when the screen
  // saver is restored.
  s.screenSaverWasActive = saverActive ? 1 : 0;
  CallSystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);

  LogAddLineUtf16(u"ソフトの二重起動検査... ");
  // The search must come before this program creates its own window, which has the same class name
  // and would be found.
  if (CallFindWindowW(s.className, nullptr)) {
    LogAddLineUtf16WithError(kErrorDoubleStart, u"二重起動されています、ソフトを終了します\n");
    // Mend: a refused start gives back what it took, the screen saver setting included, since the
    // window's end never runs without a window.
    CallSystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, s.screenSaverWasActive, nullptr, SPIF_SENDCHANGE);
    EndFileAccess();
    TermAsyncLoad();
    RequestEnd();
    return -1;
  }
  LogAddLineUtf16(u"二重起動はされていませんでした\n");

  RegisterWindowClass();
  // A title that was deliberately set to nothing stays empty; only an untouched one gets the
  // default.
  if (s.title[0] == 0 && !s.titleSet) WideStrCopyBounded(s.title, sizeof(s.title), kDefaultTitle);

  s.mainWindow = s.windowMode == 1 ? CreateWindowed() : CreateFullScreen();
  if (!s.mainWindow) {
    RequestEnd();
    LogAddLineUtf16WithError(kErrorWindowCreation, u"ウインドウの作成に失敗しました\n");
    return -1;
  }
  LogAddLineUtf16(u"ウインドウの作成に成功しました\n");
  LogAddLineUtf16(u"ウインドウを表示します\n");
  WinApi.ShowWindowFunc(s.mainWindow, Win_StyleShowCommand(s.styleMode));
  WinApi.UpdateWindowFunc(s.mainWindow);
  if (WinApi.RegisterTouchWindowFunc) WinApi.RegisterTouchWindowFunc(s.mainWindow, 0);
  // These flags describe the new window and must be right before messages are pumped:
  // windowDestroyed ends the loop in Win_TermWindow, and closeRequested blocks PostCloseOnce.
  s.closeRequested = 0;
  s.windowDestroyed = 0;
  s.active = 1;
  if (s.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0) {
    LogAddLineUtf16(u"カーソルを不可視にしました\n");
    WinApi.SetCursorFunc(nullptr);
  }
  LogAddLineUtf16(u"ＩＭＥを無効にしました\n");
  // The key-input strings switch the IME on for themselves when they are used, unless the game
  // keeps it on.
  if (WinApi.WINNLSEnableIMEFunc) WinApi.WINNLSEnableIMEFunc(s.mainWindow, KeyInput_GetImeEnable() ? TRUE : FALSE);
  if (ShownOnDesktopWindow()) RefreshClientRectOnScreen();

  Win_SetMouseCursorVisible(s.cursorVisible);
  s.closeState = 0;
  WinApi.BringWindowToTopFunc(s.mainWindow);
  Win_UpdateWindowSize();
  // From here on activation messages take full effect or go to the queue.
  s.creatingWindow = 0;
  s.positionRequested = 0;
  if (WinApi.DragAcceptFilesFunc) WinApi.DragAcceptFilesFunc(s.mainWindow, FALSE);

  // A failure here leaves the window in place with mainWindow set, so Win_TermWindow still has a
  // window to close and services to stop.
  if (StartAsyncLoadWorkers(s.logicalProcessors) != 0) {
    LogAddLineUtf16WithError(kErrorAsyncLoadThreads, u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    RequestEnd();
    return -1;
  }
  return 0;
}

// Undoes Win_InitWindow and does nothing without a window, so a second call is harmless. The
// screen saver and IME settings go back first, while the window handle is still valid.
int Win_TermWindow() {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  if (!s.mainWindow) return 0;
  LogAddLineUtf16(u"ウィンドウ関連の終了処理... ");
  CallSystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, s.screenSaverWasActive, nullptr, SPIF_SENDCHANGE);
  if (WinApi.WINNLSEnableIMEFunc) WinApi.WINNLSEnableIMEFunc(s.mainWindow, TRUE);
  Win_SetMouseCursorVisible(1);
  PostCloseOnce();
  // WM_CLOSE is only posted, so it has to be pumped: it leads to DestroyWindow and then
  // WM_DESTROY, which sets windowDestroyed. A non-zero result from the pump ends the wait as well.
  while (!s.windowDestroyed && PumpMessagesCore() == 0) {
  }
  // Comes after the loop because Windows refuses to unregister a class while one of its windows
  // exists.
  CallUnregisterClassW(s.className, s.instance);
  KeyInput_EndAll();
  s.mainWindow = nullptr;
  StopAsyncLoadWorkers();
  EndFileAccess();
  TermAsyncLoad();
  if (WinApi.timeEndPeriodFunc) WinApi.timeEndPeriodFunc(s.timerPeriod);
  LogAddLineUtf16(u"完了\n");
  return 0;
}

// Turns one touch message into one record of the contacts that are down, and passes it to the
// input side. Up to 16 contacts are read into the stack array; larger counts use tracked memory
// that is freed at the end.
int Win_OnTouch(WPARAM wParam, LPARAM lParam) {
  EnsureWinApiBound();
  if (!WinApi.GetTouchInputInfoFunc) return 0;
  const UINT count = LOWORD(wParam);
  TOUCHINPUT stackInputs[16];
  TOUCHINPUT* inputs = stackInputs;
  if (count > 16) {
    inputs = static_cast<TOUCHINPUT*>(TrackedAlloc(sizeof(TOUCHINPUT) * count, __FILE__, __LINE__));
    if (!inputs) {
      // The touch handle belongs to this message and has to be closed even when there is no memory
      // to read it into.
      if (WinApi.CloseTouchInputHandleFunc) WinApi.CloseTouchInputHandleFunc(reinterpret_cast<HTOUCHINPUT>(lParam));
      return 0;
    }
  }
  if (count > 0 &&
      WinApi.GetTouchInputInfoFunc(reinterpret_cast<HTOUCHINPUT>(lParam), count, inputs, sizeof(TOUCHINPUT))) {
    TouchRecord record{};
    // The time arrives in milliseconds and is stored in microseconds, widened first so the product
    // can't overflow 32 bits.
    record.time = static_cast<int64_t>(inputs[0].dwTime) * 1000;
    for (UINT i = 0; i < count && record.count < kMaxTouchPoints; ++i) {
      // Lifted contacts are left out. When the last finger goes up the record holds no points but
      // is still added, which is how the input side learns that nothing is touched. Contacts
      // beyond kMaxTouchPoints are dropped.
      if (inputs[i].dwFlags & TOUCHEVENTF_UP) continue;
      TouchPoint& point = record.points[record.count++];
      point.id = static_cast<int32_t>(inputs[i].dwID);
      // Touch positions come in hundredths of a pixel, so 64050 is screen pixel 640, which is then
      // converted to buffer coordinates.
      Win_ScreenToBuffer(inputs[i].x / 100, inputs[i].y / 100, &point.x, &point.y);
    }
    Input_AddTouchData(&record);
  }
  if (WinApi.CloseTouchInputHandleFunc) WinApi.CloseTouchInputHandleFunc(reinterpret_cast<HTOUCHINPUT>(lParam));
  if (inputs != stackInputs) TrackedFree(inputs);
  return 0;
}

// Receives the window's messages. A case that ends with break still goes on to DefWindowProc at
// the bottom, while one that returns keeps the message from it; keep that difference in mind when
// adding a case.
LRESULT CALLBACK Win_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  if (s.userProcHook) {
    // Cleared before each call, so the hook must set it anew through Win_SetHookHandled for every
    // message it wants to keep. Otherwise its result is dropped and normal handling follows.
    s.hookHandled = 0;
    LRESULT result = s.userProcHook(window, message, wParam, lParam);
    if (s.hookHandled) return result;
  }
  switch (message) {
    case WM_DESTROY:
      LogAddLineUtf16(u"ウインドウが破棄されようとしています\n");
      s.windowDestroyed = 1;
      WinApi.PostQuitMessageFunc(0);
      RequestEnd();
      LogAddLineUtf16(u"ソフトを終了する準備が整いました\n");
      break;
    case WM_MOVE:
      WinApi.GetWindowRectFunc(window, &s.windowRect);
      if (ShownOnDesktopWindow() && !s.modeChangeInProgress) Win_OnMove(lParam);
      break;
    case WM_SIZE:
      Win_OnSizeMessage(wParam);
      break;
    case WM_ACTIVATE:
      Win_OnActivateMessage(static_cast<uint32_t>(wParam), reinterpret_cast<HWND>(lParam), 0, 0);
      break;
    case MM_MCINOTIFY:
      // Only a file that played to its end starts again: the notices that a close or a new play
      // sends would otherwise restart the music for ever.
      if (wParam == MCI_NOTIFY_SUCCESSFUL) RestartMciMidi();
      break;
    case WM_ACTIVATEAPP:
      // Only the loss of focus is passed on; the return arrives through WM_ACTIVATE. When both
      // messages report the same loss, the second finds the active flag already changed and has no
      // further effect.
      if (wParam == 0) Win_OnActivateMessage(0, reinterpret_cast<HWND>(lParam), 1, 0);
      break;
    case WM_PAINT: {
      s.repaintPending = 1;
      PAINTSTRUCT paint;
      // BeginPaint is needed even when nothing is drawn: it marks the area as valid, and without
      // it Windows would keep sending WM_PAINT.
      HDC dc = WinApi.BeginPaintFunc(window, &paint);
      if (ShownOnDesktopWindow()) {
        // While this is set Win_NeedsInactiveWait answers 0, so a present made from the paint
        // can't start waiting for the window to become active.
        s.inPaint = 1;
        Win_OnPaint(dc, &paint.rcPaint);
        s.inPaint = 0;
      }
      WinApi.EndPaintFunc(window, &paint);
      break;
    }
    case WM_CLOSE:
      LogAddLineUtf16(u"ウインドウを閉じようとしています\n");
      // WM_DESTROY is handled inside this call, so windowDestroyed is already set when it returns.
      // The case returns 0 so that the default handling doesn't destroy the window a second time.
      WinApi.DestroyWindowFunc(s.mainWindow);
      if (s.closeState == 0) s.closeState = 4;
      return 0;
    case WM_SETCURSOR:
      // A right click on the frame or the start of a move can set the pseudo-inactive state
      // without a later exit message. The next cursor message then ends it, so the game doesn't
      // stay paused.
      if (s.pseudoInactive) {
        s.pseudoInactive = 0;
        Win_OnActivateMessage(1, nullptr, 0, 1);
      }
      Win_ApplyCursorRule();
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      Win_ApplyCursorRule();
      break;
    case WM_DISPLAYCHANGE:
      if (ShownOnDesktopWindow() && !s.modeChangeInProgress && static_cast<int>(wParam) != Gfx_GetColorBitDepth()) {
        // The new colour depth is in wParam. A change to 24 or 8 bits ends the program even with a
        // restore callback; other depths end it only without one.
        if (!Gfx_HasRestoreCallback() || wParam == 24 || wParam == 8) {
          LogAddLineUtf16(u"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
          PostCloseOnce();
        } else {
          ResumeMoviesAfterActivation();
        }
      }
      break;
    case WM_NCHITTEST:
      // In scaled full screen with hardware rendering, the top eight screen rows are reported as
      // the menu, so that moving the mouse there counts as touching a menu bar.
      if (s.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0 && Gfx_IsHardwareRendering() &&
          HIWORD(lParam) < 8)
        return HTMENU;
      break;
    case WM_NCRBUTTONDOWN:
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      // Menus and window dragging run their own message loop, during which the game doesn't
      // advance, so the window is treated as inactive. Win_ProcessActivation is called directly
      // because the queue would hold the pause back while the pump is running.
      if (ShownOnDesktopWindow() && !s.pseudoInactive) {
        s.pseudoInactive = 1;
        Win_ProcessActivation(0, nullptr, 0, 1);
      }
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      if (s.pseudoInactive) {
        s.pseudoInactive = 0;
        Win_OnActivateMessage(1, nullptr, 0, 1);
      }
      break;
    case WM_SYSCHAR:
      // Keeps Alt plus a character from the default handling, which would look for a menu entry
      // and beep when there is none.
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they have to be masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MOVE:
          if (!s.pseudoInactive) {
            s.pseudoInactive = 1;
            Win_ProcessActivation(0, nullptr, 0, 1);
          }
          break;
        case SC_MONITORPOWER:
        case SC_SCREENSAVE:
          // Returning without the default handling stops the monitor from powering down and the
          // screen saver from starting.
          return 1;
      }
      break;
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<short>(HIWORD(wParam));
      // Turning the wheel the other way discards what was gathered: 240 followed by -120 gives
      // -120, not 120. The cast to short above matters here, since the high word 0xFF88 has to be
      // read as -120.
      if ((delta < 0 && s.wheelAccumulator > 0) || (delta > 0 && s.wheelAccumulator < 0)) {
        s.wheelAccumulator = delta;
      } else {
        s.wheelAccumulator += delta;
      }
      break;
    }
    case WM_KEYDOWN:
      KeyInput_OnKeyDown(static_cast<unsigned>(wParam));
      break;
    case WM_CHAR:
      KeyInput_OnChar(static_cast<unsigned>(wParam));
      break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
      return KeyInput_OnImeMessage(window, message, wParam, lParam);
    case WM_DEVICECHANGE:
      if (wParam == 7) Input_ReportPadsReady();  // DBT_DEVNODES_CHANGED
      break;
    case WM_TOUCH:
      Win_OnTouch(wParam, lParam);
      break;
    case WM_USER + 111:
      Input_SetF10Flag(wParam == 1 ? 1 : 0);
      break;
    case kNetworkSocketMessage:
      return Net_OnSocketMessage(window, message, wParam, lParam);
    case WM_SIZING:
      if (s.windowMode == 1 && !s.sizeFree) Win_OnSizing(wParam, reinterpret_cast<RECT*>(lParam));
      break;
    case WM_MOVING:
      if (s.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0)
        WinApi.GetWindowRectFunc(s.mainWindow, reinterpret_cast<RECT*>(lParam));
      break;
  }
  return CallDefWindowProcW(window, message, wParam, lParam);
}

// Decides when an activation change takes effect. Inside the pump it is queued, so devices aren't
// released or restored in the middle of message handling; during creation it is handled at once,
// as it is when the queue is full, so no event is dropped.
int Win_OnActivateMessage(uint32_t state, HWND window, int isApp, int internal) {
  WindowModuleState& s = WindowState;
  if (System.inPump && !s.creatingWindow && s.activationCount < kActivationQueueSize) {
    s.activationQueue[s.activationWrite] = {state, window, isApp, internal};
    s.activationWrite = (s.activationWrite + 1) % kActivationQueueSize;
    ++s.activationCount;
    return 0;
  }
  return Win_ProcessActivation(state, window, isApp, internal);
}

int Win_RunQueuedActivations() {
  WindowModuleState& s = WindowState;
  while (s.activationCount > 0) {
    // The entry is copied and removed before it is handled, so events added meanwhile can reuse
    // its slot and nothing runs twice. Such new events are handled in this same loop.
    ActivationEvent event = s.activationQueue[s.activationRead];
    s.activationRead = (s.activationRead + 1) % kActivationQueueSize;
    --s.activationCount;
    Win_ProcessActivation(event.state, event.window, event.isApp, event.internal);
  }
  return 0;
}

int Win_ProcessActivation(uint32_t state, HWND, int, int) {
  EnsureWinApiBound();
  WindowModuleState& s = WindowState;
  s.inActivation = 1;
  // The low word holds the activation state and the high word is non-zero for a minimised window.
  // So 1 and 2 mean active, while 0x00200001, activated but minimised, counts as inactive.
  const int becomesActive = (state >= 1 && state <= 0xFFFF) ? 1 : 0;
  if (s.creatingWindow) {
    s.active = (state & 0xFFFF) != 0;
  } else if (becomesActive != s.active) {
    s.active = becomesActive;
    const bool fullScreen = s.windowMode == 0;
    const bool scaledFullScreen = fullScreen && Gfx_GetFullScreenResolutionMode() != 0;
    if (becomesActive) {
      if (KeyInput_ImeOpenWithStatus()) KeyInput_RequestImeReset();
      if (!scaledFullScreen) GfxBackend_CheckDeviceLost();
      if (scaledFullScreen) {
        // Before the library has started there is no device to bring back and nothing paused to
        // resume.
        if (System.started) {
          if (GraphicsBackendKind == kBackendD3D11) {
            Graphics_D3D11_SetFullscreenState(1);
          } else {
            Gfx_RestoreGraphicsDevice();
          }
          ResumeAfterDeactivation();
        }
      } else {
        if (!s.runWhenInactive) ResumeAfterDeactivation();
        // The window gave up its topmost place when it lost focus, in the last branch below, and
        // takes it back here.
        if (fullScreen) SetTopmost(HWND_TOPMOST);
      }
      Input_ReacquireDevices();
    } else if (scaledFullScreen) {
      if (GraphicsBackendKind == kBackendD3D11) {
        Graphics_D3D11_SetFullscreenState(0);
      } else {
        GfxBackend_ReleaseDeviceResources();
      }
      // On Vista and later, or with software rendering, the desktop's own display mode is restored
      // and the window minimised, so that it doesn't cover the desktop at the wrong resolution.
      if (s.osCode > 263 || !Gfx_IsHardwareRendering()) {
        WinApi.ChangeDisplaySettingsAFunc(nullptr, 0);
        WinApi.ShowWindowFunc(s.mainWindow, SW_MINIMIZE);
      }
      if (GraphicsBackendKind == kBackendD3D9) {
        // A Direct3D 9 device lost in full screen comes back only through the restore callback:
        // without one the program ends in order. The sounds stop whatever the program asked for.
        Win_SetAeroEnabled(1);
        if (!Gfx_HasRestoreCallback()) {
          LogAddLineUtf16(u"復元関数が登録されていないため終了します\n");
          PostCloseOnce();
          // This early return skips the end of the function, so the flag has to be cleared here as
          // well.
          s.inActivation = 0;
          return -1;
        }
        PauseForDeactivation();
      } else {
        if (!s.runWhenInactive) PauseForDeactivation();
        Input_ReacquireDevices();
      }
    } else {
      if (!s.runWhenInactive) PauseForDeactivation();
      Input_ReacquireDevices();
      if (fullScreen) SetTopmost(HWND_NOTOPMOST);
    }
  }
  Input_RefreshVibration();
  s.inActivation = 0;
  return 0;
}

// Answers 1 when the caller should wait: the window is inactive or minimised and the program
// didn't ask to keep running. During a flip, a graphics start or a paint the answer is 0, because
// waiting would pump messages in the middle of that work.
int Win_NeedsInactiveWait() {
  WindowModuleState& s = WindowState;
  if (GraphicsState.flipInProgress || GraphicsStartRunning || s.inPaint || (s.active && !s.minimised)) return 0;
  return s.runWhenInactive ? 0 : 1;
}

// Holds the caller here, pumping messages, until the window is active and not minimised. Returns 0
// when the game may go on; -1 means the window was already closed, and any other non-zero value
// comes from the pump.
int Win_WaitWhileInactive() {
  WindowModuleState& s = WindowState;
  if (Win_NeedsInactiveWait() != 1 || !s.mainWindow) return 0;
  if (s.windowClosed) return -1;
  s.inactiveWaitStart = GetMillisecondCount();
  s.inactiveWaiting = 1;
  int result;
  do {
    result = PumpMessagesCore();
  } while (result == 0 && (!s.active || s.minimised));
  s.inactiveWaiting = 0;
  return result;
}

int Win_OnPaint(HDC dc, const RECT* paintRect) {
  WindowModuleState& s = WindowState;
  s.paintSeen = 1;
  if (!System.started) {
    HBRUSH brush = nullptr;
    int red, green, blue;
    if (BackgroundColour(&red, &green, &blue))
      brush = WinApi.CreateSolidBrushFunc(RGB(red, green, blue));
    // The stock black brush is the fallback both without a colour and when creating the brush
    // failed. Only a brush created here is deleted, as stock objects belong to the system.
    WinApi.FillRectFunc(dc, paintRect, brush ? brush : static_cast<HBRUSH>(WinApi.GetStockObjectFunc(BLACK_BRUSH)));
    if (brush) WinApi.DeleteObjectFunc(brush);
    return 0;
  }
  // Set before the early returns, so the request is recorded even when this paint presents nothing
  // itself.
  s.borderRepaintRequested = 1;
  if (Gfx_GetDrawTarget() != -2) return 0;
  // A Direct3D 9 present repaints the window under Wine, so presenting here would bring the next
  // WM_PAINT at once and the message passes would never end: the pump presents it after the passes.
  if (GraphicsBackendKind == kBackendD3D9) return 0;
  // The present is made without waiting for the vertical blank, so a burst of paint messages
  // doesn't hold up the message loop by a frame each. The previous setting is put back below.
  const int waited = SwapWaitVSync(0);
  RECT client;
  WinApi.GetClientRectFunc(s.mainWindow, &client);
  // A paint of the whole client area is presented at once. Partial paints, such as those from a
  // window dragged across this one, come in quick series and are thinned out.
  if (EqualRect(&client, paintRect)) {
    Gfx_PresentFrame();
  } else {
    const int now = GetMillisecondCount();
    // The first partial paint only starts the clock. With paints at 1000, 1050 and 1065 ms, the
    // first sets the time, the second is skipped at 50 ms, and the third presents at 65 ms, being
    // over 64.
    if (!s.partialPresentClockStarted) {
      s.partialPresentClockStarted = 1;
      s.lastPartialPresentTime = now;
    } else if (MillisecondCountSince(now, s.lastPartialPresentTime) > kPartialPresentIntervalMs) {
      s.lastPartialPresentTime = now;
      Gfx_PresentFrame();
    }
  }
  SwapWaitVSync(waited);
  return 0;
}

int Win_IsActive() { return WindowState.active; }
int Win_GetRunWhenInactive() { return WindowState.runWhenInactive; }
HWND Win_GetMainWindow() { return WindowState.mainWindow; }
HWND Win_GetMonitorWindow() { return WindowState.mainWindow; }
// Reports that PostCloseOnce has posted a close. A WM_CLOSE from another source, such as the close
// button, doesn't set this flag and shows in Win_GetCloseState instead.
int Win_IsEndRequested() { return WindowState.closeRequested; }
int Win_IsWindowMode() { return WindowState.windowMode; }
int Win_GetToolbarHeight() { return 0; }

void Win_FileTimeToLocalDate(uint64_t fileTime, FileDate* out) {
  EnsureWinApiBound();
  *out = {};
  // Splits the 64-bit time into its low and high halves; the cast of the low half drops the upper
  // 32 bits. The output was zeroed above, so a failed conversion gives a date of all zeros.
  const FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local;
  SYSTEMTIME t;
  // The system time is left unwritten when either conversion fails.
  if (!WinApi.FileTimeToLocalFileTimeFunc(&utc, &local) || !WinApi.FileTimeToSystemTimeFunc(&local, &t)) return;
  *out = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// Gives the corner of the whole window including its frame, not of the client area. Either pointer
// may be null, and without a readable window the result is 0, 0.
int Win_GetPosition(int* x, int* y) {
  EnsureWinApiBound();
  RECT rect{};
  WinApi.GetWindowRectFunc(WindowState.mainWindow, &rect);
  if (x) *x = rect.left;
  if (y) *y = rect.top;
  return 0;
}

// Becomes 1 once the window procedure has handled WM_CLOSE, and goes back to 0 when Win_InitWindow
// makes a new window.
int Win_GetCloseState(int) { return WindowState.closeState == 4 ? 1 : 0; }

int Win_SetRunWhenInactive(int flag) {
  WindowState.runWhenInactive = flag;
  return 0;
}
int Win_SetDialogWindow(HWND window) {
  WindowState.dialogWindow = window;
  return 0;
}
int Win_SetUserWindowProcHook(WNDPROC hook) {
  WindowState.userProcHook = hook;
  return 0;
}
// Meant to be called from inside the hook: the window procedure clears the flag before each call
// and reads it right after.
int Win_SetHookHandled(int flag) {
  WindowState.hookHandled = flag;
  return 0;
}

int Win_SetAeroEnabled(int flag) {
  EnsureWinApiBound();
  const int disabled = flag == 0 ? 1 : 0;
  // Desktop composition is switched only when the wish differs from the last one recorded. The
  // wish is stored even where the function doesn't exist, and it survives the clearing in
  // Win_InitWindow.
  if (disabled != WindowState.aeroDisabled && WinApi.DwmEnableCompositionFunc)
    WinApi.DwmEnableCompositionFunc(flag ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
  WindowState.aeroDisabled = disabled;
  return 0;
}

int Win_ForceForeground(HWND window, int topmost) {
  EnsureWinApiBound();
  const DWORD foregroundThread = WinApi.GetWindowThreadProcessIdFunc(WinApi.GetForegroundWindowFunc(), nullptr);
  const DWORD targetThread = WinApi.GetWindowThreadProcessIdFunc(window, nullptr);
  // Windows lets a background program take the foreground only under certain conditions. Sharing
  // input with the thread that owns it, and setting the lock timeout to 0, lifts that for the call
  // below. Both must be undone afterwards, since they reach beyond this program.
  WinApi.AttachThreadInputFunc(foregroundThread, targetThread, TRUE);
  DWORD timeout = 0;
  CallSystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
  CallSystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  WinApi.SetForegroundWindowFunc(window);
  // For this setting the pointer argument carries the number itself, not an address, hence the
  // cast.
  CallSystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)),
                            0);
  WinApi.AttachThreadInputFunc(foregroundThread, targetThread, FALSE);
  if (topmost == 1)
    WinApi.SetWindowPosFunc(WindowState.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
  return 0;
}

}  // namespace VaDed
