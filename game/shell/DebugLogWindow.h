// The debug log window of test play: a small modeless window beside the game window that shows the
// end of a running log (error window entries, variable and picture watch lines, debug comments of
// events), with a button that saves the whole log to "DebugLog.txt" and opens it.
//
// The log itself and its two flags live in this header, so that the event interpreter, which is
// built below the shell, can append to the log without the window.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// The log, in the code page of the game's language; every line ends with "\r\n". A literal
// backslash of game text may still be the three bytes 01 02 01.
inline std::string DebugLogText;
// 1 while the window exists.
inline int DebugWindowOpen = 0;
// Set by every writer after it appended; cleared when the window shows the log again.
inline int DebugLogChanged = 0;

inline constexpr int DebugLogDialogResource = 103;
inline constexpr int DebugLogEditControl = 1001;
inline constexpr int DebugLogHintControl = 1003;
inline constexpr int DebugLogSaveButton = 1005;
// The window shows this many bytes from the end of the log.
inline constexpr size_t DebugLogShownBytes = 2000;
inline constexpr const char* DebugLogFileName = "DebugLog.txt";

// The open dialog; none while closed.
extern HWND DebugLogDialogHandle;

// Opens the window beside the game window, from the dialog resource of the given module; the log
// starts empty.
void DebugLogWindow(HINSTANCE instance);
void DebugLogWindow_Close();
// Shows the end of the log in the window, keeping the horizontal scroll position.
void DebugLogWindow_Refresh();
INT_PTR CALLBACK DebugLogWindow_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Writes the whole log to "DebugLog.txt" in the game folder, opens that file and reports the save.
void SaveDebugLog();

// What the window shows of a log: its last DebugLogShownBytes bytes (the cut counts bytes and may
// fall inside a character), up to the first zero byte, literal backslashes restored.
std::string DebugLogShownText(const std::string& log);
// The log as the saved file holds it before the text-mode write: "\n" line ends, literal
// backslashes restored.
std::string DebugLogFileText(const std::string& log);
// Where the log is saved: "DebugLog.txt" in the game folder, as an absolute UTF-8 path.
std::string DebugLogFilePath();
// Opens the saved file with the shell's default action; tests replace it. An empty function
// restores the default.
void SetDebugLogFileOpener(std::function<void(const std::string& utf8Path)> opener);
