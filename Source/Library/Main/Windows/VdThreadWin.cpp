// Locks, threads, sleeping and the current directory on Windows, through the function table.
#include "VdThread.h"

#include <cstring>

#include "VdChar.h"
#include "VdWinAPI.h"

namespace VaDed {

int InitializeLock(LockRecord* lock) {
  EnsureWinApiBound();
  WinApi.InitializeCriticalSectionFunc(&lock->section);
  lock->file[0] = '\0';
  return 0;
}

int DeleteLock(LockRecord* lock) {
  EnsureWinApiBound();
  WinApi.DeleteCriticalSectionFunc(&lock->section);
  return 0;
}

int EnterLock(LockRecord* lock, const char* file, int line) {
  EnsureWinApiBound();
  const DWORD thread = WinApi.GetCurrentThreadIdFunc();
  WinApi.EnterCriticalSectionFunc(&lock->section);
  // The fields are written once the section is held, so the lock guards its own record. A long
  // name is cut to leave room for the zero, and a null file gives an empty name.
  size_t length = 0;
  if (file) {
    while (length < sizeof(lock->file) - 1 && file[length] != '\0') ++length;
    memcpy(lock->file, file, length);
  }
  lock->file[length] = '\0';
  lock->line = line;
  lock->ownerThread = thread;
  return 0;
}

int LeaveLock(LockRecord* lock) {
  EnsureWinApiBound();
  WinApi.LeaveCriticalSectionFunc(&lock->section);
  return 0;
}

DWORD WINAPI ThreadEntry(void* parameter) {
  EnsureWinApiBound();
  auto* record = static_cast<ThreadRecord*>(parameter);
  // Parked until the owner has finished preparing the thread.
  WinApi.SuspendThreadFunc(WinApi.GetCurrentThreadFunc());
  record->function(record, record->parameter);
  WinApi.ExitThreadFunc(0);
  return 0;
}

int StartThread(ThreadRecord* record, ThreadFunction function, void* parameter) {
  EnsureWinApiBound();
  // Both fields must be set before the thread exists, because ThreadEntry reads them from this
  // record. The record must stay in place for as long as the thread uses it.
  record->function = function;
  record->parameter = parameter;
  DWORD id = 0;
  record->handle = WinApi.CreateThreadFunc(nullptr, 0, ThreadEntry, record, 0, &id);
  if (record->handle == nullptr) return -1;
  record->threadId = id;
  return 0;
}

int ResumeThreadRecord(ThreadRecord* record) {
  EnsureWinApiBound();
  const DWORD previous = WinApi.ResumeThreadFunc(record->handle);
  // A previous count of 0 means the thread was not suspended, as when a new one has not yet
  // reached the suspend in ThreadEntry. Such a resume is lost, and the owner has to call again.
  return previous != 0 ? 1 : 0;
}

int SuspendSelf() {
  EnsureWinApiBound();
  WinApi.SuspendThreadFunc(WinApi.GetCurrentThreadFunc());
  return 0;
}

int CloseThreadHandle(ThreadRecord* record) {
  EnsureWinApiBound();
  if (record->handle) WinApi.CloseHandleFunc(record->handle);
  // Clearing the handle makes a second close do nothing and IsThreadValid answer 0. The thread
  // itself is not ended by this.
  record->handle = nullptr;
  return 0;
}

int IsThreadValid(ThreadRecord* record) { return record->handle != nullptr ? 1 : 0; }

int SetThreadPriorityLevel(ThreadRecord* record, int level) {
  static const int kPriorities[4] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                                     THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST};
  if (level < 0 || level > 3) return 0;
  EnsureWinApiBound();
  WinApi.SetThreadPriorityFunc(record->handle, kPriorities[level]);
  return 0;
}

DWORD CurrentThreadId() {
  EnsureWinApiBound();
  return WinApi.GetCurrentThreadIdFunc();
}

int SleepMs(int milliseconds) {
  EnsureWinApiBound();
  // A negative value cast to DWORD would become a huge wait, and -1 would be INFINITE.
  WinApi.SleepFunc(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
  return 0;
}

int SetCurrentDir(const wchar_t* path) {
  EnsureWinApiBound();
  wchar_t utf16[2048 / sizeof(wchar_t)];
  if (ConvertText(path, -1, GetWideCodePage(), utf16, sizeof(utf16), kCodePageUtf16Le) <= 0) return -1;
  return WinApi.SetCurrentDirectoryWFunc(utf16) ? 0 : -1;
}

wchar_t* GetCurrentDir(wchar_t* buffer, int sizeBytes) {
  EnsureWinApiBound();
  wchar_t utf16[1024];
  const DWORD got = WinApi.GetCurrentDirectoryWFunc(1024, utf16);
  // A result of 1024 or more is the size needed and not a length, so the buffer holds no usable
  // path. That case and a failure both give an empty string.
  if (got == 0 || got >= 1024) utf16[0] = L'\0';
  if (sizeBytes > 0) {
    if (ConvertText(utf16, -1, kCodePageUtf16Le, buffer, sizeBytes, GetWideCodePage()) <= 0) {
      buffer[0] = L'\0';
    }
  }
  return buffer;
}

}  // namespace VaDed
