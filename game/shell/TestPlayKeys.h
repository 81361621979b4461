// The function keys the player and, in test play, the game's author have: window size and full
// screen, speed, the title line's information, the cursor lock, copying shown text, screenshots,
// the debug window, the picture list, the variable watch, a reload of the game data and a reset to
// the title. Also the frame-rate measurement and the window hooks used at start-up.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ScriptLocation.h"
#include "WindowView.h"

// Frames counted in the last two half-second windows.
extern int MeasuredFrameRate;
// 1 after the window was maximised through the system menu, 0 after it was restored.
extern int WindowMaximized;

// Counts this frame when count is set, keeps the play-time seconds, and answers the frame rate.
int MeasureFrameRate(int count);

// The measurement itself, on a millisecond counter that wraps at 2^31.
class FrameRateMeasurement {
 public:
  // Answers the rate; playSeconds grows by every whole second passed, secondStart and msIntoSecond
  // follow the current second.
  int Measure(int count, int nowMs, int32_t& playSeconds, int& secondStart, int32_t& msIntoSecond);

 private:
  bool started_ = false;
  int halfSecondStart_ = 0;
  int frames_ = 0;
  int slots_[2] = {};
  int nextSlot_ = 0;
};

// What the keys do to the window, replaceable by tests.
struct WindowOperations {
  std::function<bool()> isFullScreen;
  std::function<bool()> isActive;
  std::function<double()> extendRate;
  std::function<void(double)> setExtendRate;
  std::function<void(int)> setStyle;
  std::function<void(WPARAM)> systemCommand;  // SC_RESTORE, SC_MAXIMIZE
  std::function<void(int&, int&)> maximisedClientSize;
  std::function<void(int)> changeWindowMode;  // 1 window, 0 full screen
};
WindowOperations& TestPlayWindow();

void HandleTestPlayKeys();
// Loads every graphic of the game again (after a change of screen mode or a device loss).
void ReloadAllGraphics();
void RestoreGraphicsCallback();
void CopyShownTextToClipboard();
// Confines the cursor to the client area while the lock is on; a mode other than -1 sets the lock.
void RunState_UpdateCursorClip(int mode);

LRESULT CALLBACK WindowMaximizeHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MonitorRectList {
  RECT* rects = nullptr;
  int count = 0, capacity = 0;
};
BOOL CALLBACK CollectMonitorRect(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM list);

// "ScreenShot_<year>_<month><day>_<hour>_<minute>_<second>.png" of a local time.
std::string ScreenshotFileName(const SYSTEMTIME& time);
// Saves the screen to a PNG file named by the local time and shows a notice until a key is pressed.
void TakeScreenshot();
