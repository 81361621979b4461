#include "VdWindow.h"

#include <objbase.h>

#include <condition_variable>
#include <mutex>

#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdSystem.h"
#include "VdThread.h"

namespace VaDed {

WindowModuleState WindowState;

namespace {

LRESULT CALLBACK Win_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (WindowState.userProcHook) {
    WindowState.hookHandled = 0;
    LRESULT r = WindowState.userProcHook(window, message, wParam, lParam);
    if (WindowState.hookHandled) return r;
  }
  switch (message) {
    case WM_ACTIVATEAPP:
      WindowState.active = LOWORD(wParam) != 0;
      break;
    case WM_SIZE:
      WindowState.minimised = wParam == SIZE_MINIMIZED;
      break;
    case WM_CLOSE:
      // The game decides when to end: the close is recorded and the scene loop sees it.
      if (WindowState.closeState != 1) {
        WindowState.closeState = 4;
        WindowState.closeRequested = 1;
      }
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      WindowState.windowDestroyed = 1;
      WindowState.windowClosed = 1;
      SetEndRequest();
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      Gfx_PresentFrame();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WindowedStyle() {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
  if (WindowState.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

// Ticket lock: arrival order is service order, and the owner may re-enter.
struct LibraryLock {
  std::mutex mutex;
  std::condition_variable turn;
  unsigned long nextTicket = 0, serving = 0;
  DWORD owner = 0;
  int depth = 0;
};
LibraryLock* TheLibraryLock() {
  static LibraryLock lock;
  return &lock;
}

}  // namespace

int Win_InitWindow() {
  WindowState.instance = GetModuleHandleW(nullptr);
  WindowState.windowThreadId = GetCurrentThreadId();
  WindowState.closeRequested = WindowState.closeState = 0;
  WindowState.windowClosed = WindowState.windowDestroyed = 0;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  WindowState.logicalProcessors = static_cast<int>(si.dwNumberOfProcessors);
  if (WindowState.className.empty())
    WindowState.className = WindowState.title.empty() ? L"D123987X" : WindowState.title;

  SeedMersenneTwister(static_cast<uint32_t>(GetMillisecondCount()));

  LogAddLineUtf16(u"ソフトの二重起動検査... ");
  if (FindWindowW(WindowState.className.c_str(), nullptr)) {
    LogAddLineUtf16WithError(16842754, u"二重起動されています、ソフトを終了します\n");
    SetEndRequest();
    return -1;
  }
  LogAddLineUtf16(u"二重起動はされていませんでした\n");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Win_WindowProc;
  wc.hInstance = WindowState.instance;
  wc.hIcon = WindowState.iconId ? LoadIconW(WindowState.instance, MAKEINTRESOURCEW(WindowState.iconId))
                                : LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = WindowState.className.c_str();
  LogAddLineUtf16(u"ウインドウクラスを登録します... ");
  if (RegisterClassExW(&wc)) {
    LogAddLineUtf16(u"登録に成功しました\n");
  } else {
    SetEndRequest();
  }
  if (WindowState.title.empty()) WindowState.title = L"VaDed";

  int width = 640, height = 480;
  Gfx_GetScreenSize(&width, &height);
  int clientW = static_cast<int>(width * WindowState.extendRateX);
  int clientH = static_cast<int>(height * WindowState.extendRateY);
  DWORD style = WindowedStyle();
  LogAddLineUtf16(u"ウインドウモード起動用のウインドウを作成します\n");
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  int frameW = r.right - r.left, frameH = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - frameW) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - frameH) / 2;
  WindowState.mainWindow = CreateWindowExW(0, WindowState.className.c_str(), WindowState.title.c_str(), style,
                                           x > 0 ? x : 0, y > 0 ? y : 0, frameW, frameH, nullptr, nullptr,
                                           WindowState.instance, nullptr);
  if (!WindowState.mainWindow) {
    SetEndRequest();
    LogAddLineUtf16WithError(16842755, u"ウインドウの作成に失敗しました\n");
    return -1;
  }
  LogAddLineUtf16(u"ウインドウの作成に成功しました\n");
  LogAddLineUtf16(u"ウインドウを表示します\n");
  ShowWindow(WindowState.mainWindow, SW_SHOW);
  UpdateWindow(WindowState.mainWindow);
  WindowState.active = 1;

  SetupAsyncLoad(WindowState.windowThreadId);
  if (StartAsyncLoadWorkers(WindowState.logicalProcessors) != 0) {
    LogAddLineUtf16(u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    return -1;
  }
  return 0;
}

int Win_TermWindow() {
  if (!WindowState.mainWindow) return 0;
  LogAddLineUtf16(u"ウィンドウ関連の終了処理... ");
  StopAsyncLoadWorkers();
  TermAsyncLoad();
  if (!WindowState.windowDestroyed) {
    WindowState.closeRequested = 1;
    PostMessageW(WindowState.mainWindow, WM_CLOSE, 0, 0);
  }
  while (!WindowState.windowDestroyed) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      WindowState.windowClosed = 1;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UnregisterClassW(WindowState.className.c_str(), WindowState.instance);
  LogAddLineUtf16(u"完了\n");
  return 0;
}

int Win_InitCom() {
  LogAddLineUtf16(u"ＣＯＭの初期化... ");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LogAddLineUtf16(u"完了\n");
  return 0;
}

int Win_TermCom() {
  LogAddLineUtf16(u"ＣＯＭの終了... ");
  CoUninitialize();
  LogAddLineUtf16(u"完了\n");
  return 0;
}

int Win_LogSystemInfo() {
  LogAddLineUtf16(u"システムの情報を出力します\n");
  LogIndentIn();
  LogFormatUtf16(u"ＶａＤｅｄライブラリ Ver%ls", L"3.24a");
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  LogFormatUtf16(u"論理プロセッサの数 : %d", static_cast<int>(si.dwNumberOfProcessors));
  LogIndentOut();
  return 0;
}

int Win_BringToForeground(HWND window, int) {
  SetForegroundWindow(window);
  return 0;
}

HWND Win_GetMainWindow() { return WindowState.mainWindow; }
int Win_SetIconId(int id) { WindowState.iconId = id; return 0; }
int Win_SetResizable(int resizable, int) { WindowState.resizable = resizable; return 0; }
int Win_SetStyleMode(int mode) { WindowState.styleMode = mode; return 0; }
int Win_SetExtendRate(double x, double y) {
  WindowState.extendRateX = x;
  WindowState.extendRateY = y < 0 ? x : y;
  return 0;
}
int Win_SetTitle(const char* utf8Title) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8Title, -1, nullptr, 0);
  std::wstring title(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8Title, -1, title.data(), n);
  WindowState.title = title;
  if (WindowState.mainWindow) SetWindowTextW(WindowState.mainWindow, title.c_str());
  return 0;
}
int Win_SetRunWhenInactive(int flag) { WindowState.runWhenInactive = flag; return 0; }
int Win_SetMouseCursorVisible(int flag) { return 0; }
int Win_IsActive() { return WindowState.active; }
int Win_GetCloseState(int) { return WindowState.closeState == 4 ? 1 : 0; }
int Win_SetUserWindowProcHook(WNDPROC hook) { WindowState.userProcHook = hook; return 0; }
int Win_SetHookHandled(int flag) { WindowState.hookHandled = flag; return 0; }
int Win_SetDialogWindow(HWND window) { WindowState.dialogWindow = window; return 0; }
int ChangeWindowMode(int windowMode) { WindowState.windowMode = windowMode; return 0; }

void Win_EnterLibraryLock() {
  LibraryLock* lock = TheLibraryLock();
  std::unique_lock guard(lock->mutex);
  DWORD self = GetCurrentThreadId();
  if (lock->depth > 0 && lock->owner == self) {
    ++lock->depth;
    return;
  }
  unsigned long ticket = lock->nextTicket++;
  lock->turn.wait(guard, [&] { return lock->serving == ticket && lock->depth == 0; });
  lock->owner = self;
  lock->depth = 1;
}

void Win_LeaveLibraryLock() {
  LibraryLock* lock = TheLibraryLock();
  std::lock_guard guard(lock->mutex);
  if (lock->depth == 0 || lock->owner != GetCurrentThreadId()) return;
  if (--lock->depth == 0) {
    lock->owner = 0;
    ++lock->serving;
    lock->turn.notify_all();
  }
}

void Win_ReleaseLibraryLock() {}

}  // namespace VaDed
