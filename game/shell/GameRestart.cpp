// The restart of the extended system command: the run ends as at shutdown, then the same program
// starts again with the same parameters.
#include "GameRestart.h"

#include <windows.h>

#include <string>
#include <vector>

#include "GameMain.h"
#include "ShellGlobals.h"
#include "TextConvert.h"
#include "game/data/DataReports.h"

std::wstring RestartCommandLine(const std::wstring& program, const std::string& parameters) {
  std::wstring line = L"\"" + program + L"\"";
  if (!parameters.empty()) line += L" " + Utf8ToWideString(parameters);
  return line;
}

void RestartGame() {
  EndRun();
  const std::wstring folder = Utf8ToWideString(ExeFolder);

  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring program(path.data(), length);
  std::wstring line = RestartCommandLine(program, CommandLineText);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  const bool started = length > 0 && length < path.size() &&
                       CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, &process) != 0;
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ShowDataMessageBoxUtf8("The game could not be started again.", "Restart", MB_OK | MB_ICONERROR);
  }
  ExitProcess(0);
}
