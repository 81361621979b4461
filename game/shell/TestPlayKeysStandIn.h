// Stand-in for the test-play keys module: the real one comes with the function keys,
// frame-rate measurement and screenshots module. The script location text follows that module's
// rules, as the error texts depend on it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "EventInterpreterStandIn.h"
#include "Source/Library/Main/Windows/VdWindow.h"

inline void HandleTestPlayKeys() {}
inline void ReloadAllGraphics() {}

// Two values the test-play keys and the window title line keep (system variables 69 and 70).
inline int32_t TestPlayKeyValue69 = 0;
inline int32_t TestPlayKeyValue70 = 0;

// Where an interpreter stands in the event scripts: one entry per interpreter of its call chain,
// towards its callers or down the interpreters it called.
inline std::string FormatScriptLocation(const EventInterpreter* interpreter, bool towardsCallers) {
  if (!interpreter) return {};
  auto entry = [](const EventInterpreter& i) {
    std::string text;
    if (i.eventId != -1) text += "Ev" + std::to_string(i.eventId) + " ";
    if (i.commonEventId != -1) text += "Common" + std::to_string(i.commonEventId);
    return text + " line" + std::to_string(i.children.empty() ? i.programCounter : i.programCounter - 1);
  };
  std::string text;
  if (towardsCallers) {
    for (const EventInterpreter* i = interpreter; i; i = i->parent) text += (text.empty() ? "" : " <- \r\n") + entry(*i);
    return text;
  }
  const EventInterpreter* i = interpreter;
  while (i->parent) i = i->parent;
  for (;;) {
    text += (text.empty() ? "" : " -> \r\n") + entry(*i);
    if (i->children.empty()) break;
    i = &i->children.front();
  }
  return text;
}

// The window's size and mode, which system variables 137 and 138 read and set.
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
// The client size of a full-screen window on this display.
inline void FullScreenClientSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXFULLSCREEN);
  height = GetSystemMetrics(SM_CYFULLSCREEN);
}
