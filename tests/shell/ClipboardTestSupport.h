// The clipboard's Unicode text as the tests read it back. The clipboard is shared by every test
// process, so a test that writes it holds the window tests' turn (WindowTestTurn) throughout.
#pragma once
#include <windows.h>

#include <string>

#include "WindowTestTurn.h"

inline std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = units;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}
