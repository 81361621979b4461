// The main window module: the one top-level window the game is shown in, its message procedure,
// activation and the wait while the window is inactive, the window modes and styles, the window
// size and the extend rate, and the settings that may be made before the library starts.
#pragma once
#include <windows.h>

#include <cstdint>

#include "VdWindowCallLock.h"

namespace VaDed {

constexpr int kActivationQueueSize = 512;
constexpr int kErrorDoubleStart = 16842754;
constexpr int kErrorWindowCreation = 16842755;
constexpr int kErrorAsyncLoadThreads = 16842756;

struct ActivationEvent {
  uint32_t state;
  HWND window;
  int isApp;
  int internal;
};

struct WindowModuleState {
  HINSTANCE instance;
  HWND mainWindow;
  DWORD windowThreadId;
  int logicalProcessors;
  RECT windowRect;
  RECT clientRectOnScreen;

  int windowMode;  // 1 windowed, 0 full screen
  int modeChangeInProgress;
  int styleMode;
  int active;
  int minimised;
  int maximised;
  int inActivation;
  int inPaint;
  int windowClosed;     // the window asked the library to end
  int closeRequested;   // the library posted WM_CLOSE itself; never twice
  int windowDestroyed;
  int closeState;       // 4 after WM_CLOSE; 1 while the library ends
  int pseudoInactive;   // a modal loop makes the window count as inactive

  ActivationEvent activationQueue[kActivationQueueSize];
  int activationCount;
  int activationRead;
  int activationWrite;
  int creatingWindow;

  int runWhenInactive;
  WNDPROC userProcHook;
  int hookHandled;
  HWND dialogWindow;
  int wheelAccumulator;
  int lastCharTime;
  int lastChar;
  int aeroDisabled;
  int perfCounterUsable;
  int64_t perfFrequency;
  UINT timerPeriod;
  int comInitialised;
  int osCode;
  wchar_t osText[256];
  wchar_t title[513];  // 512 characters and the end
  int titleSet;
  wchar_t className[256];
  uint64_t totalPhysicalMemory;
  uint64_t availablePhysicalMemory;
  int screenSaverWasActive;

  int inactiveWaitStart;
  int inactiveWaiting;
  int paintSeen;
  int partialPresentClockStarted;
  int lastPartialPresentTime;

  // Window modes, styles and size.
  int visible;
  int resizable;
  int sizeFree;
  double extendRateX;  // 0 or less reads as 1.0
  double extendRateY;
  int extendRateSet;
  int inExtendChange;
  int positionRequested;
  int requestedX;
  int requestedY;
  int frameLeft, frameRight, frameTop, frameBottom;
  RECT maximisedClient;
  int fixedLayout;  // a maximised window's picture is neither centred nor given borders
  RECT maximisedWindow;
  RECT lastMaximisedPlacement;
  int iconId;
  int cursorVisible;
  int cursorShown;

  // Read by the message pump.
  int userWindow;
  HACCEL acceleratorTable;
  int cursorClip;
  RECT cursorClipRect;
  int cursorClipApplied;
  int windowModeChangePending;
  int maximiseToFullScreen;
  void (*windowModeChangedCallback)(void* data);
  void* windowModeChangedData;
  int repaintPending;
  int borderRepaintRequested;  // the Direct3D 9 present paints a maximised window's borders again
  int lastRepaintTime;
  int inactiveSinceSet;
  int inactiveSince;
  int menuAutoDisplay;
};

extern WindowModuleState WindowState;

// Start and end, in this order at start: system information, COM, window; at end: window, COM.
int Win_LogSystemInfo();
int Win_InitCom();
int Win_TermCom();
int Win_InitWindow();
int Win_TermWindow();

LRESULT CALLBACK Win_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One touch sample (WM_TOUCH) into the input module.
int Win_OnTouch(WPARAM wParam, LPARAM lParam);

int Win_OnActivateMessage(uint32_t state, HWND window, int isApp, int internal);
int Win_ProcessActivation(uint32_t state, HWND window, int isApp, int internal);
// Runs the activations held back while the message processing dispatched, oldest first.
int Win_RunQueuedActivations();
int Win_NeedsInactiveWait();
int Win_WaitWhileInactive();
int Win_OnPaint(HDC dc, const RECT* paintRect);

int Win_IsActive();
int Win_GetRunWhenInactive();
HWND Win_GetMainWindow();
HWND Win_GetMonitorWindow();
int Win_IsEndRequested();
int Win_IsWindowMode();
int Win_GetPosition(int* x, int* y);
int Win_GetCloseState(int flag);
int Win_GetToolbarHeight();

int Win_SetRunWhenInactive(int flag);
int Win_SetDialogWindow(HWND window);
int Win_SetUserWindowProcHook(WNDPROC hook);
int Win_SetHookHandled(int flag);
int Win_SetAeroEnabled(int flag);
int Win_ForceForeground(HWND window, int topmost);
inline int Win_BringToForeground(HWND window, int topmost) { return Win_ForceForeground(window, topmost); }

// Window modes, styles and size.
DWORD Win_WindowedStyle(int styleMode);
DWORD Win_WindowedExStyle(int styleMode);
int Win_StyleShowCommand(int styleMode);
int ChangeWindowMode(int windowMode);
int Win_StoreWindowMode(int flag);
int Win_SetStyleMode(int mode);
int Win_ApplyWindowStyle(int recentre);
int Win_SetResizable(int thickFrame, int keepAspect);
int Win_SetExtendRate(double x, double y);
long double Win_GetExtendRate(double* x, double* y);
int Win_SetPosition(int x, int y);
int Win_UpdateWindowSize();
int Win_OnMove(LPARAM lParam);
int Win_OnSizeMessage(WPARAM wParam);
int Win_OnSizing(WPARAM edge, RECT* proposed);
int Win_ScreenToBuffer(int screenX, int screenY, int* outX, int* outY);
int Win_GetCursorPosInBuffer(int* outX, int* outY);
int Win_IsCursorInClient();
int Win_SetMouseCursorVisible(int flag);
int Win_IsCursorVisible();
int Win_ApplyCursorRule();
int Win_RefreshFullScreenCursor();
int Win_SetIconId(int id);
int Win_SetTitle(const char* text);
int Win_SetTitleW(const wchar_t* text);
int Win_GetBaseClientSize(int* width, int* height);
int Win_GetDesktopInfo(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                       int* desktopWidth, int* desktopHeight, int* dpiX, int* dpiY);
int Win_GetDisplayDpi(int* x, int* y, int displayIndex);

// The uniform rate and centring offsets used while maximised with the aspect kept; 0 when the
// window is not in that state.
int Win_GetMaximisedPlacement(double* rate, int* offsetX, int* offsetY);

}  // namespace VaDed
