#include "VdStartupSteps.h"

#include <windows.h>

#include <cstdio>

namespace VaDed {

namespace {

struct StartupStepRecord {
  const char* name;
  ULONGLONG time;  // 100 ns units of the system clock
};

constexpr int kMaxStartupSteps = 64;
StartupStepRecord StartupStepList[kMaxStartupSteps];
int StartupStepCount = 0;
int StartupTimesKept = -1;
bool StartupTimesWritten = false;
wchar_t StartupTimesPath[MAX_PATH];

// The precise clock is bound by name: an import of it would keep the program from loading on
// systems older than it, for a benchmark's sake.
ULONGLONG StartupClockNow() {
  using ClockFunction = void(WINAPI*)(LPFILETIME);
  static const ClockFunction clock = [] {
    const auto precise = reinterpret_cast<ClockFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    return precise ? precise : &GetSystemTimeAsFileTime;
  }();
  FILETIME now;
  clock(&now);
  return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

bool StartupStepsEnabled() {
  if (StartupTimesKept < 0) {
    DWORD n = GetEnvironmentVariableW(L"VD_STARTUP_TIMES", StartupTimesPath, MAX_PATH);
    StartupTimesKept = n > 0 && n < MAX_PATH ? 1 : 0;
  }
  return StartupTimesKept == 1;
}

void StartupStep(const char* name) {
  if (!StartupStepsEnabled() || StartupStepCount == kMaxStartupSteps) return;
  StartupStepList[StartupStepCount++] = {name, StartupClockNow()};
}

bool StartupStepsWrite() {
  if (!StartupStepsEnabled() || StartupTimesWritten) return false;
  StartupTimesWritten = true;
  // The process's creation is the zero of every figure: the time Wine or Windows spends before
  // the program's first instruction belongs to the start as a player sees it.
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
  const ULONGLONG zero = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  FILE* file = _wfopen(StartupTimesPath, L"w");
  if (!file) return false;
  for (int i = 0; i < StartupStepCount; ++i)
    std::fprintf(file, "%s\t%.1f\n", StartupStepList[i].name, static_cast<double>(StartupStepList[i].time - zero) / 10000.0);
  return std::fclose(file) == 0;
}

}  // namespace VaDed
