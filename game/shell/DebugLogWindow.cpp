#include "DebugLogWindow.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ControlText.h"
#include "ErrorWindow.h"
#include "ShellGlobals.h"
#include "ShellUtil.h"
#include "TextConvert.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/display/TextEscape.h"
#include "Source/Library/Main/Windows/VdWindow.h"

HWND DebugLogDialogHandle = nullptr;

namespace {

// The dialog's position is kept clear of the monitor's right edge by this many pixels.
constexpr int MonitorEdgeMargin = 200;
constexpr int GapToGameWindow = 2;
// The edit control scrolls by whole characters; its horizontal position is kept in pixels.
constexpr int PixelsPerScrollCharacter = 6;
constexpr int ScrollToEndLines = 65535;

void OpenWithShell(const std::string& utf8Path) {
  ShellExecuteW(VaDed::Win_GetMainWindow(), L"open", Utf8ToWide(utf8Path.c_str()), nullptr, nullptr, SW_SHOWNORMAL);
}

std::function<void(const std::string&)>& FileOpener() {
  static std::function<void(const std::string&)> opener = OpenWithShell;
  return opener;
}

void DestroyDialog() {
  DebugWindowOpen = 0;
  HWND dialog = DebugLogDialogHandle;
  DebugLogDialogHandle = nullptr;
  // The message pump must not hand messages to a window that is gone.
  VaDed::Win_SetDialogWindow(nullptr);
  if (dialog) DestroyWindow(dialog);
}

}  // namespace

std::string DebugLogShownText(const std::string& log) {
  const size_t start = log.size() > DebugLogShownBytes ? log.size() - DebugLogShownBytes : 0;
  std::string tail = log.substr(start);
  tail.resize(std::strlen(tail.c_str()));
  return RestoreLiteralBackslashes(tail);
}

std::string DebugLogFileText(const std::string& log) {
  return RestoreLiteralBackslashes(ReplaceAll(log, "\r\n", "\n"));
}

std::string DebugLogFilePath() {
  // Always a full path inside the game folder: the file is handed to the shell, which must not
  // look a bare name up anywhere else.
  const std::string name = ExeFolder.empty() ? std::string(DebugLogFileName) : ExeFolder + DebugLogFileName;
  std::wstring wide = Utf8ToWide(name.c_str());
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return WideToUtf8(wide.c_str());
  std::vector<wchar_t> full(needed);
  GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  return WideToUtf8(full.data());
}

void SetDebugLogFileOpener(std::function<void(const std::string&)> opener) {
  FileOpener() = opener ? std::move(opener) : OpenWithShell;
}

void DebugLogWindow(HINSTANCE instance) {
  if (DebugLogDialogHandle) DestroyDialog();
  HWND main = VaDed::Win_GetMainWindow();
  HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(DebugLogDialogResource), main, DebugLogWindow_Proc, 0);
  if (!dialog) return;
  DebugLogDialogHandle = dialog;
  VaDed::Win_SetDialogWindow(dialog);

  RECT mainRect{};
  if (main) GetWindowRect(main, &mainRect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor);
  const int x = std::min(static_cast<int>(mainRect.right) + GapToGameWindow,
                         static_cast<int>(monitor.rcMonitor.right) - MonitorEdgeMargin);
  SetWindowPos(dialog, nullptr, x, mainRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dialog, SW_SHOW);
  if (main) SetFocus(main);

  DebugLogText.clear();
  DebugLogChanged = 1;
  DebugWindowOpen = 1;
}

void DebugLogWindow_Close() { DestroyDialog(); }

void DebugLogWindow_Refresh() {
  if (!DebugLogDialogHandle || DebugWindowOpen != 1) return;
  HWND edit = GetDlgItem(DebugLogDialogHandle, DebugLogEditControl);
  const int horizontal = GetScrollPos(edit, SB_HORZ);
  SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
  // The log is in the game's code page, which need not be the system's: it is turned into UTF-16
  // by that code page so that it reads right on any system.
  const std::string shown = CodePageTextToUtf8(DebugLogShownText(DebugLogText).c_str(), nullptr, CurrentLocaleName());
  SetWindowTextW(edit, Utf8ToWide(shown.c_str()));
  SendMessageW(edit, EM_LINESCROLL, horizontal / PixelsPerScrollCharacter, ScrollToEndLines);
  SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(edit, nullptr, TRUE);
  DebugLogChanged = 0;
}

INT_PTR CALLBACK DebugLogWindow_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyDialog();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != DebugLogSaveButton) return FALSE;
      // The game keeps running while the saved file's viewer has the focus.
      VaDed::Win_SetRunWhenInactive(1);
      SaveDebugLog();
      VaDed::Win_SetRunWhenInactive(RunWhenInactive);
      SetFocus(dialog);
      if (HWND main = VaDed::Win_GetMainWindow()) SetFocus(main);
      return TRUE;
    default:
      return FALSE;
  }
}

void SaveDebugLog() {
  const std::string path = DebugLogFilePath();
  // A failed write has already been reported by the writer; the file is opened and the save
  // reported all the same.
  WriteTextFile(DebugLogFileText(DebugLogText), path.c_str());
  FileOpener()(path);
  ShowErrorWindow(MessageCatalog(L"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}
