// Run-time errors of the game layer: three lines appended to "Game_ErrorLog.txt" and to the debug
// log, then shown in a box over the game until the player dismisses it. Nothing else of the
// game runs meanwhile, so the game stands still at the point of the error.
#pragma once
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* ErrorLogFileName = "Game_ErrorLog.txt";
inline constexpr const char* ErrorLogSeparator = "--------------------";

// The three lines of the last error shown, joined by line feeds (string system variable 54).
inline std::string LastErrorText;

// The window shows at once, also in the middle of a frame's drawing: over the back buffer, through
// no mask, with the frame as drawn so far under it (a frame drawn into a screen of its own is
// copied out first). The frame then goes on drawing where it was: its draw target, mask and blend
// are put back, and the pictures set their draw state anew.
void ShowErrorWindow(std::string line1, std::string line2, std::string line3);

// Appends one line to the error log in the current folder. True when the file opened at the
// first attempt; otherwise the file is deleted and made again, and the line written when it can be.
bool AppendErrorLog(const std::string& line);

// Whether a report would be shown now: not while the title reset runs, the run ends, or a reload
// waits for the next frame.
bool ErrorWindowCanShow();

// Hands the error window, its gate, whether it draws text and the error location to the data
// layer's reports.
void InstallErrorWindowHooks();

// What the window draws: a dark box across the screen and the lines in it.
struct ErrorWindowText {
  int x = 0, y = 0;
  std::string text;
};
struct ErrorWindowLayout {
  int left = 0, top = 0, right = 0, bottom = 0;
  int red = 0, green = 0, blue = 0;
  int alpha = 0;
  std::vector<ErrorWindowText> texts;
};
// Lays the lines out; a first or second line as wide as the screen or wider is drawn in two
// halves of its bytes.
ErrorWindowLayout LayoutErrorWindow(const std::string& line1, const std::string& line2, const std::string& line3,
                                    const std::function<int(const std::string&)>& textWidth);
// Draws the layout over the current screen (the graphics front end fills this in).
void DrawErrorWindow(const ErrorWindowLayout& layout);

// What the window's wait depends on; tests replace it to drive the wait.
struct ErrorWindowPlatform {
  std::function<bool()> endRequested;  // the library asked its window to close
  std::function<bool()> pumpMessages;  // true when the pump reports an end request
  std::function<void()> updateInput;   // refreshes TheGameInput
  std::function<void(int)> wait;       // milliseconds, pumping messages meanwhile
  std::function<void()> testPlayKeys;
  std::function<void(const ErrorWindowLayout&)> draw;  // draws and presents
};
ErrorWindowPlatform DefaultErrorWindowPlatform();
// An empty member keeps the default.
void SetErrorWindowPlatform(ErrorWindowPlatform platform);
