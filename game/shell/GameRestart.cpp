// The restart of the extended system command: the run ends, then the same program starts again
// with the same parameters.
#include "GameRestart.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GameMain.h"
#include "ShellGlobals.h"
#include "TextConvert.h"

void RestartGame() {
  EndRunForRestart();
  // The wide forms, so that a program path or parameters outside the system's code page start too.
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length > 0 && length < path.size()) {
    const std::wstring parameters = Utf8ToWideString(CommandLineText);
    ShellExecuteW(nullptr, nullptr, path.data(), parameters.c_str(), L"", SW_SHOWNORMAL);
  }
  std::exit(0);
}
