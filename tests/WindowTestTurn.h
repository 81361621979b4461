// The tests run as parallel processes in one Wine session; the window class, activation, the
// screen-saver setting and the clipboard are shared by all of them, so a test that uses any of
// them holds this turn for its whole run.
#pragma once
#include <windows.h>

class WindowTestTurn {
 public:
  WindowTestTurn() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\VdLibraryWindowTests")) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
  }
  ~WindowTestTurn() {
    if (mutex_) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  WindowTestTurn(const WindowTestTurn&) = delete;
  WindowTestTurn& operator=(const WindowTestTurn&) = delete;

 private:
  HANDLE mutex_;
};
