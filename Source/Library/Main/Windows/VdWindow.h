// The main window module: window state, the window procedure, window options set before start,
// and the library call lock.
#pragma once
#include <windows.h>
#include <string>

namespace VaDed {

struct WindowModuleState {
  HWND mainWindow = nullptr;
  DWORD windowThreadId = 0;
  HINSTANCE instance = nullptr;
  int windowMode = 1;
  int userWindow = 0;
  int active = 1;
  int minimised = 0;
  int closeRequested = 0;
  int closeState = 0;  // 4: the user asked to close, 1: the library is ending
  int windowClosed = 0;
  int windowDestroyed = 0;
  int runWhenInactive = 0;
  HWND dialogWindow = nullptr;
  HACCEL acceleratorTable = nullptr;
  int iconId = 0;
  int resizable = 0;
  int styleMode = 0;
  double extendRateX = 1.0, extendRateY = 1.0;
  std::wstring title;
  std::wstring className;
  int logicalProcessors = 1;
  int inactiveSinceSet = 0;
  int inactiveSince = 0;
  WNDPROC userProcHook = nullptr;
  int hookHandled = 0;
};

extern WindowModuleState WindowState;

int Win_InitWindow();
int Win_TermWindow();
int Win_InitCom();
int Win_TermCom();
int Win_LogSystemInfo();
int Win_BringToForeground(HWND window, int flag);

HWND Win_GetMainWindow();
int Win_SetIconId(int id);
int Win_SetResizable(int resizable, int other);
int Win_SetStyleMode(int mode);
int Win_SetExtendRate(double x, double y);
int Win_SetTitle(const char* utf8Title);
int Win_SetRunWhenInactive(int flag);
int Win_SetMouseCursorVisible(int flag);
int Win_IsActive();
int Win_GetCloseState(int onlyAsk);
int Win_SetUserWindowProcHook(WNDPROC hook);
int Win_SetHookHandled(int flag);
int Win_SetDialogWindow(HWND window);
int ChangeWindowMode(int windowMode);

// The library call lock: one thread at a time, waiting threads served in arrival order,
// recursive for its owner.
void Win_EnterLibraryLock();
void Win_LeaveLibraryLock();
void Win_ReleaseLibraryLock();

}  // namespace VaDed
