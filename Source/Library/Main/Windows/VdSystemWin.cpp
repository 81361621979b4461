/*
 * Starts and stops the library, runs its Windows message pump, and supplies time counts, waits and
 * clipboard text. InitLibraryCore brings the modules up in a fixed order, and EndLibraryCore takes
 * them down once System.started is set. PumpMessagesCore is the call a running program repeats: it
 * empties the message queue, services sound, input, network and main-thread work, and returns -1
 * once the window is closed. While the program is inactive and may not run in the background, the
 * pump stays inside its message passes and runs a smaller set of services there. System and
 * WindowState hold the flags that tie these paths together.
 */
#include "VdSystemWin.h"

#include <windows.h>

#include "VdGraphicsBackend.h"
#include "VdASyncLoad.h"
#include "VdArchive_.h"
#include "VdBase.h"
#include "VdChar.h"
#include "VdFile.h"
#include "VdBaseImage.h"
#include "VdGraphics.h"
#include "VdGraphicsDisplay.h"
#include "VdInput.h"
#include "VdInputString.h"
#include "VdLive2D.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdMovie.h"
#include "VdNetwork.h"
#include "VdSoftImage.h"
#include "VdSoftSound.h"
#include "VdSound.h"
#include "VdSoundConvert.h"
#include "VdSoundStream.h"
#include "VdSystem.h"
#include "VdThread.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// The depth is bits per plane times planes, so 32 bits on one plane give 32. The null window asks
// for the device context of the whole screen, which has to be released again.
int DesktopBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

int FailSystemStart() {
  EndLibraryCore();
  LogIndentOut();
  LogFormatUtf16(u"ＶａＤｅｄライブラリの初期化処理失敗");
  System.initialising = 0;
  return -1;
}

// Whether the chosen display has a mode of the set size whose depth is the set depth, or 32 when
// 32-bit modes are accepted.
bool DisplayServesSetting(int width, int height, int bits, bool accept32) {
  // The display table is collected on first need; if that fails, no mode counts as served.
  if (!DisplayState.table && CollectDisplayInfo() != 0) return false;
  int display = GraphicsState.displayChosen ? GraphicsState.useDisplayIndex : DisplayState.primaryIndex;
  // An index outside the table falls back to the primary display, for example index 2 when two
  // displays were counted.
  if (display < 0 || display >= DisplayState.count) display = DisplayState.primaryIndex;
  const int count = Gfx_GetDisplayModeCount(display);
  for (int i = 0; i < count; ++i) {
    DisplayModeEntry mode;
    Gfx_GetDisplayModeEntry(&mode, i, display);
    if (mode.width == width && mode.height == height && (mode.colorBits == bits || (accept32 && mode.colorBits == 32)))
      return true;
  }
  return false;
}

}  // namespace

void CheckFullScreenDisplayMode() {
  // Only a full-screen setting with a non-zero resolution mode is checked; in the other cases the
  // desktop stays shown, as DesktopShown tells it.
  if (WindowState.windowMode != 0 || Gfx_GetFullScreenResolutionMode() == 0) return;
  bool accept32 = false;
  for (bool retried = false;; retried = true) {
    int width = 0, height = 0;
    Gfx_GetScreenSize(&width, &height);
    const int bits = Gfx_GetColorBitDepth();
    LogFormatUtf16(u"設定されている画面設定 %dx%d %dbit color", width, height, bits);
    if (DisplayServesSetting(width, height, bits, accept32)) return;
    LogFormatUtf16(u"対応している画面モードなし");
    // Only 640 x 480 at 16 bits gets a second round, and just one: once retried is set the
    // function returns whether or not a mode was found, so the loop cannot run on.
    if (retried || width != 640 || height != 480 || bits != 16) return;
    // A software-only request keeps its 16-bit setting and merely accepts a 32-bit mode for it.
    // Otherwise the setting itself is changed, and the next round asks for size and depth afresh.
    if (GraphicsState.softwareOnlyRequest) {
      accept32 = true;
    } else {
      Gfx_SetGraphMode(640, 480, 32, GraphicsState.refreshRate);
    }
  }
}

int InitLibraryCore() {
  // A start while the library already runs counts as success and changes nothing.
  if (System.started) return 0;
  LogFormatUtf16(u"ＶａＤｅｄライブラリの初期化処理開始");
  LogIndentIn();
  System.initialising = 1;
  WindowState.windowClosed = 0;
  System.endRequested = 0;

  InitSineTable();
  InitDefaultCodePage();
  StartArchiveLayer();
  SetFileSystemFunctionsChar(nullptr);
  // Kept so that EndLibraryCore can put the working directory back.
  FileStreamGetDirectory(System.savedDirectory, sizeof(System.savedDirectory));
  OpenLogFile();
  CheckFullScreenDisplayMode();

  int bits = DesktopBitsPerPixel();
  // The desktop's depth matters only where the program draws on the desktop as it stands, in a
  // window or with resolution mode 0. A 24-bit depth in the library's own setting is refused in
  // either case.
  if ((bits == 24 && (WindowState.windowMode == 1 || Gfx_GetFullScreenResolutionMode() == 0)) ||
      Gfx_GetColorBitDepth() == 24) {
    LogAddLineUtf16(u"ＶａＤｅｄライブラリは２４ビットカラーモードに対応していません\n");
    LogIndentOut();
    LogFormatUtf16WithError(0x1010001, u"ＶａＤｅｄライブラリの初期化処理失敗");
    System.initialising = 0;
    return -1;
  }

  LARGE_INTEGER frequency;
  // Without a performance counter the frequency is 0, and perfCounterAvailable then sends the
  // count functions below to the multimedia timer.
  System.perfFrequency = QueryPerformanceFrequency(&frequency) ? static_cast<uint64_t>(frequency.QuadPart) : 0;
  System.perfCounterAvailable = System.perfFrequency != 0;

  Win_LogSystemInfo();
  Gfx_SetRestoreCallback(nullptr);
  Win_InitCom();
  if (Win_InitWindow() == -1) return FailSystemStart();
  if (Input_InitSystem() == -1) return FailSystemStart();
  InitSoundConvertPlatform();
  InitSoundModule();
  InitBaseImageModule();
  SoftImage_InitSystem();
  InitMovieModule();
  if (Gfx_InitGraphicsSystem() < 0) return FailSystemStart();
  KeyInput_InitCharBuffer();
  // With this set EndLibraryCore runs the whole shutdown, which a failing model module a few lines
  // below relies on.
  System.started = 1;
  if (WindowState.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0 && !WindowState.userWindow)
    Win_BringToForeground(WindowState.mainWindow, 1);
  Gfx_SetDrawTarget(-2);
  Gfx_SetDrawTarget(-4);
  if (InitModelModule() < 0) return FailSystemStart();
  InitLive2DModule();
  System.initialising = 0;
  LogIndentOut();
  LogFormatUtf16(u"ＶａＤｅｄライブラリの初期化処理終了");
  return 0;
}

int EndLibraryCore() {
  if (!System.started) return 0;
  // Copied first, because the loop near the end still has to recognise this window after the
  // window module has been shut down.
  const HWND mainWindow = WindowState.mainWindow;
  // From here on RunMessagePasses stops after at most ten passes, so an inactive program cannot
  // hold up the shutdown.
  WindowState.closeState = 1;
  SoftImage_DeleteAll();
  Net_Shutdown();
  TermLive2DModule();
  StopFilePlaySound();
  TermModelModule();
  Gfx_ShutdownGraphicsSystem();
  TerminateBaseImageModule();
  SoftImage_TermSystem();
  TermMovieModule();
  Input_TermSystem();
  KeyInput_TermCharBuffer();
  EndSoundModule();
  TermSoundConvertPlatform();
  Win_TermWindow();
  Win_TermCom();
  // Cleared before the pump loop, because PresentPendingDirect3D9Repaint checks it and must not
  // present once the graphics system is gone.
  System.started = 0;
  while (PumpMessagesCore() == 0 && !WindowState.windowClosed && !WindowState.windowDestroyed) {
  }
  // A quit message taken before the end leaves the pump no chance to run the window's close, so
  // the window may still stand here.
  CallUnregisterClassW(WindowState.className, WindowState.instance);
  bool destroyed = false;
  // The found handle must equal the library's own, so a window of another instance with the same
  // class name is not destroyed. The pause gives the window time to go before the next look.
  while (mainWindow && WindowState.className[0] && CallFindWindowW(WindowState.className, nullptr) == mainWindow) {
    if (!WinApi.DestroyWindowFunc(mainWindow)) break;  // not this thread's window: it cannot go from here
    destroyed = true;
    SleepMs(100);
  }
  // The class cannot go while a window of it stands, and a class left registered would make the
  // next start in this process fail to register it.
  if (destroyed) CallUnregisterClassW(WindowState.className, WindowState.instance);
  FileStreamSetDirectory(System.savedDirectory);
  EndArchiveLayer();
  DumpTrackedAllocs();
  CloseLogFile();
  TerminateTrackedMemory();
  // Unbound after the other steps, because calls such as SleepMs and DestroyWindowFunc above go
  // through this table.
  UnbindWinApiTable();
  return 0;
}

namespace {

bool ProgramInactive() {
  const WindowModuleState& w = WindowState;
  return (!w.active || w.minimised) && !w.runWhenInactive;
}

bool DesktopShown() { return WindowState.windowMode == 1 || Gfx_GetFullScreenResolutionMode() == 0; }

// One attempt at a message: any of the thread, else one posted without a window, else one of the
// main window.
bool TakeMessage(MSG* message) {
  if (CallPeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE)) return CallPeekMessageW(message, nullptr, 0, 0, PM_REMOVE);
  if (CallPeekMessageW(message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) return true;
  return CallPeekMessageW(message, WindowState.mainWindow, 0, 0, PM_REMOVE);
}

void ApplyCursorClip() {
  WindowModuleState& w = WindowState;
  if (!w.cursorClip || !w.active || w.minimised || !DesktopShown() || w.cursorClipApplied) return;
  POINT cursor{};
  WinApi.GetCursorPosFunc(&cursor);
  const RECT& r = w.cursorClipRect;
  // Clipping waits until the cursor has entered the rectangle by itself. The left and top edges do
  // not count as inside: with left at 100, x = 100 still waits and x = 101 clips.
  if (cursor.x > r.left && cursor.x <= r.right && cursor.y > r.top && cursor.y <= r.bottom) {
    w.cursorClipApplied = 1;
    WinApi.ClipCursorFunc(&r);
  }
}

// Returns true when the passes are to end at once.
bool DispatchTakenMessages(bool* tookMessage) {
  WindowModuleState& w = WindowState;
  for (;;) {
    MSG message;
    const bool taken = TakeMessage(&message);
    if (taken) {
      *tookMessage = true;
      // A message the dialog has handled goes no further; dispatching it as well would deliver it
      // twice.
      if (!w.dialogWindow || !CallIsDialogMessageW(w.dialogWindow, &message)) {
        if (message.message == WM_ACTIVATEAPP && DesktopShown()) w.active = LOWORD(message.wParam) != 0;
        // A message taken after the close ends the passes undelivered. WM_QUIT sets the flag below
        // this check, so it still goes through its own dispatch.
        if (w.windowClosed) return true;
        if (message.message == WM_QUIT) {
          w.windowClosed = 1;
          SetEndRequest();
        }
        if (!w.acceleratorTable || !CallTranslateAcceleratorW(w.mainWindow, w.acceleratorTable, &message)) {
          WinApi.TranslateMessageFunc(&message);
          CallDispatchMessageW(&message);
        }
      }
    }
    MSG dialogMessage;
    if (w.dialogWindow && CallPeekMessageW(&dialogMessage, w.dialogWindow, 0, 0, PM_REMOVE))
      CallIsDialogMessageW(w.dialogWindow, &dialogMessage);
    if (!taken) return false;
  }
}

// Without a second processor there is no stream-service thread: the pump feeds the streams.
void ServiceSoundsWithoutSecondProcessor() {
  if (WindowState.logicalProcessors >= 2) return;
  ServiceStreamSounds();
  ServiceSoftSoundPlayers();
  ProcessCyclingSoundBuffers();
  PrunePlayingSoundList();
}

void RunIdleServices() {
  ProcessTrackedMemory();
  Net_ProcessHandles(1);
  ServiceSoundsWithoutSecondProcessor();
  DeleteFinishedSounds();
  GfxBackend_ReleaseIdleTempResources();
  ServiceMainThreadCalls();
  SleepMs(1);
}

// The repaint the window asked for while the passes ran, at most one present per pump and per
// repaint interval: the present itself brings the next WM_PAINT.
void PresentPendingDirect3D9Repaint() {
  WindowModuleState& w = WindowState;
  if (GraphicsBackendKind != kBackendD3D9 || !w.repaintPending || !System.started || Gfx_GetDrawTarget() != -2)
    return;
  const int now = GetMillisecondCount();
  // Counts are 31 bits wide and start over, so the elapsed time comes from MillisecondCountSince
  // and not from a plain subtraction.
  if (MillisecondCountSince(now, w.lastRepaintTime) <= 64) return;
  w.repaintPending = 0;
  w.lastRepaintTime = now;
  Gfx_PresentFrame();
}

void RunMessagePasses() {
  WindowModuleState& w = WindowState;
  // A thread's queue holds only messages for its own windows, so a pump on another thread makes a
  // single pass and leaves window mode and cursor alone.
  const bool onWindowThread = WinApi.GetCurrentThreadIdFunc() == w.windowThreadId;
  if (w.windowModeChangePending && w.maximiseToFullScreen && onWindowThread) {
    w.windowModeChangePending = 0;
    ChangeWindowMode((w.windowMode == 0 && Gfx_GetFullScreenResolutionMode() != 0) ? 1 : 0);
    if (w.windowModeChangedCallback) w.windowModeChangedCallback(w.windowModeChangedData);
  }
  bool tookMessage = false, inactiveStamped = false;
  for (int passes = 0;; ++passes) {
    const bool inactive = ProgramInactive();
    // When active, the passes end after one that took no message: with one message waiting, pass 0
    // takes it, pass 1 finds none and the loop breaks at passes == 2. When inactive, they go on
    // until the program is active again, a close is requested or an activation is queued, which is
    // how the pump holds the program still in the background.
    if (passes > 0 && (!inactive || w.closeRequested || w.activationCount > 0) && (!tookMessage || w.windowClosed))
      break;
    if (inactive) {
      // Stamped once per call, so inactiveSince marks the start of the wait and not its latest
      // pass.
      if (!inactiveStamped) {
        w.inactiveSince = GetMillisecondCount();
        w.inactiveSinceSet = 1;
        inactiveStamped = true;
      }
      SleepMs(1);
      const int now = GetMillisecondCount();
      if (w.repaintPending && MillisecondCountSince(now, w.lastRepaintTime) > 64) {
        Gfx_PresentFrame();
        w.lastRepaintTime = now;
        w.repaintPending = 0;
      }
    }
    tookMessage = false;
    if (DispatchTakenMessages(&tookMessage)) break;
    if (inactive) RunIdleServices();
    if (w.windowClosed || !onWindowThread || (w.closeState && passes + 1 >= 10)) break;
  }
  if (onWindowThread && w.menuAutoDisplay == 0) Win_RefreshFullScreenCursor();
}

}  // namespace

int PumpMessagesCore() {
  EnsureWinApiBound();
  WindowModuleState& w = WindowState;
  if (System.pumpReentryGuard) return 0;
  System.inPump = 1;
  ApplyCursorClip();
  if (!w.mainWindow) {
    System.inPump = 0;
    return w.windowClosed ? -1 : 0;
  }
  // With userWindow set no messages are taken here, yet the services below still run.
  if (!w.userWindow) RunMessagePasses();
  PresentPendingDirect3D9Repaint();
  if (!w.closeRequested) Win_RunQueuedActivations();

  ServiceSoundsWithoutSecondProcessor();
  DeleteFinishedSounds();
  GfxBackend_ReleaseIdleTempResources();
  if (!w.windowClosed) ServiceMainThreadCalls();
  ProcessMusicHandles();
  Input_UpdateKeyboard(0);
  Input_UpdatePads();
  Net_ProcessHandles(1);
  ProcessTrackedMemory();
  HandleAudioDeviceChange();
  // While this is set, a pump call made from inside KeyInput_ProcessIme returns 0 at once instead
  // of running the services a second time.
  System.pumpReentryGuard = 1;
  KeyInput_ProcessIme();
  System.pumpReentryGuard = 0;
  System.inPump = 0;
  return w.windowClosed ? -1 : 0;
}

[[noreturn]] void ErrorExit(const wchar_t* message) {
  if (message) LogAddLineWide(message);
  LogAddLineWide(L"\n");
  EndLibraryCore();
  Win_ReleaseLibraryLock();
  ExitProcess(static_cast<UINT>(-1));
}

// The multimedia timer is bound through the function table like every other system function: an
// import of its library would let a planted copy beside the executable be loaded at start.
int GetMillisecondCount() {
  EnsureWinApiBound();
  const auto readTimer = WinApi.timeGetTimeFunc;
  // The mask keeps the count from going negative, which leaves -1 free to mean that there is no
  // timer. The count therefore starts again at 0 after 2147483648 ms, a little under 25 days.
  return readTimer ? static_cast<int>(readTimer() & 0x7FFFFFFF) : -1;
}

void UseMillisecondTimerForCounts() { System.perfCounterAvailable = 0; }

uint64_t GetPerfCount() {
  if (System.perfCounterAvailable) {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart);
  }
  EnsureWinApiBound();
  const auto readTimer = WinApi.timeGetTimeFunc;
  return readTimer ? readTimer() : 0;
}

uint64_t GetMicrosecondCount() {
  if (System.perfCounterAvailable) return PerfCountToMicroseconds(GetPerfCount());
  EnsureWinApiBound();
  const auto readTimer = WinApi.timeGetTimeFunc;
  // A timer value of 5 ms gives 5000. All bits set marks a missing timer.
  return readTimer ? static_cast<uint64_t>(readTimer()) * 1000 : ~uint64_t{0};
}

int GetLocalDateTime(LocalDateTime* out) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  *out = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  return 0;
}

int WaitMilliseconds(int ms) {
  uint64_t start = GetPerfCount();
  // The last 4 ms are spun, since Sleep may overrun its time. A wait of 20 ms pumps and sleeps for
  // 16 and spins for the rest; a wait of 4 ms or less only spins and pumps nothing. A non-zero
  // pump result ends the wait early.
  if (ms > 4) {
    uint64_t sleepUntil = start + MillisecondsToPerfCount(ms - 4);
    while (GetPerfCount() < sleepUntil) {
      if (PumpMessagesCore() != 0) return 0;
      Sleep(1);
    }
  }
  uint64_t end = start + MillisecondsToPerfCount(ms);
  while (GetPerfCount() < end) {
  }
  return 0;
}

int WaitForKey() {
  constexpr int kinds = kInputKeyboard | kInputPads | kInputMouse;
  // A key still held from before does not count: first every key is let go.
  for (;;) {
    if (PumpMessages() != 0) return 0;
    if (!Input_AnyKeyDown(kinds)) break;
    SleepMs(1);
  }
  for (;;) {
    if (PumpMessages() != 0) return 0;
    if (const int down = Input_AnyKeyDown(kinds)) return down;
    SleepMs(1);
  }
}

int GetClipboardTextPlatform(wchar_t* buffer) {
  EnsureWinApiBound();
  if (!OpenClipboard(WindowState.mainWindow)) return -1;
  int result = -1;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (!buffer) {
        // The size query answers in bytes, not characters: a block of 8 bytes gives 9.
        result = static_cast<int>(GlobalSize(data)) + 1;
      } else if (auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The whole text is copied with its terminator, so the caller's buffer must already have
        // room for it.
        lstrcpyW(buffer, text);
        GlobalUnlock(data);
        result = 0;
      }
    }
  }
  CloseClipboard();
  return result;
}

int SetClipboardTextPlatform(const wchar_t* text) {
  EnsureWinApiBound();
  size_t bytes = (lstrlenW(text) + 1) * sizeof(wchar_t);
  // GMEM_FIXED makes the handle the address of the memory, so memcpy needs no lock. Three
  // characters take (3 + 1) * 2 = 8 bytes.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes);
  if (!block) return 0;
  memcpy(block, text, bytes);
  if (!OpenClipboard(WindowState.mainWindow)) {
    // The clipboard has not taken the block, so it is still this function's to free.
    GlobalFree(block);
    return 0;
  }
  // Emptying the clipboard makes the main window its owner and has to come before new data is set.
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  return 0;
}

}  // namespace VaDed
