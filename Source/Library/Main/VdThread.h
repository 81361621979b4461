// Locks that remember their last taker, threads that start suspended, priorities, sleeping, the
// current directory in the wide code page, and the seeding of the library's Mersenne Twister.
#pragma once
#include <windows.h>

#include <cstdint>

namespace VaDed {

// A critical section plus the source file, line and thread of whoever took it last. The record
// is for the debugger and for dumps; nothing decides on it.
struct LockRecord {
  CRITICAL_SECTION section;
  char file[512];
  int line;
  DWORD ownerThread;
};

int InitializeLock(LockRecord* lock);
int DeleteLock(LockRecord* lock);
// Recursive for the owner thread, which must leave as often as it entered.
int EnterLock(LockRecord* lock, const char* file, int line);
int LeaveLock(LockRecord* lock);

struct ThreadRecord;
using ThreadFunction = void (*)(ThreadRecord* record, void* parameter);

struct ThreadRecord {
  ThreadFunction function;
  void* parameter;
  HANDLE handle;  // null when there is no thread
  DWORD threadId;
};

// The new thread parks itself before it runs the function: the owner prepares priority and
// state, then calls ResumeThreadRecord (until it reports that the thread had been suspended).
int StartThread(ThreadRecord* record, ThreadFunction function, void* parameter);
DWORD WINAPI ThreadEntry(void* record);
// 1 when the thread had been suspended (or the call failed), 0 when it was running.
int ResumeThreadRecord(ThreadRecord* record);
int SuspendSelf();
int CloseThreadHandle(ThreadRecord* record);
int IsThreadValid(ThreadRecord* record);
// 0 lowest, 1 below normal, 2 normal, 3 highest; other levels do nothing.
int SetThreadPriorityLevel(ThreadRecord* record, int level);
DWORD CurrentThreadId();
int SleepMs(int milliseconds);

int SetCurrentDir(const wchar_t* path);
wchar_t* GetCurrentDir(wchar_t* buffer, int sizeBytes);

// The library's one MT19937 generator.
struct MersenneTwisterState {
  uint32_t state[624];
  uint32_t output[624];
  int readPosition;
  int seeded;
};
extern MersenneTwisterState MersenneTwister;
int SeedMersenneTwister(uint32_t seed);

}  // namespace VaDed
