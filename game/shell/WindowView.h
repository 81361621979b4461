// The game window's size and mode as the test-play keys and the system variables change them.
// Header-only, as the data layer below the shell reads it too.
#pragma once
#include <windows.h>

#include <cstdint>

#include "Source/Library/Main/Windows/VdWindow.h"

// Two values the test-play keys and the window title line keep (system variables 69 and 70).
inline int32_t TestPlayKeyValue69 = 0;
inline int32_t TestPlayKeyValue70 = 0;

inline double WindowScale() { return VaDed::WindowState.extendRateX; }
inline void SetWindowScale(double scale) { VaDed::Win_SetExtendRate(scale, -1.0); }
inline bool IsFullScreenMode() { return VaDed::WindowState.windowMode == 0; }
inline bool IsMainWindowMaximized() {
  HWND window = VaDed::Win_GetMainWindow();
  return window && IsZoomed(window);
}
inline void RestoreMainWindow() {
  if (HWND window = VaDed::Win_GetMainWindow()) SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}
inline void MaximizeMainWindow() {
  if (HWND window = VaDed::Win_GetMainWindow()) SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}
// The client size of a maximised window on this display.
inline void FullScreenClientSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXFULLSCREEN);
  height = GetSystemMetrics(SM_CYFULLSCREEN);
}
