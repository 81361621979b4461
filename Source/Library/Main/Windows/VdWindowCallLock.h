// The library call lock: the library's start, end and message processing run one thread at a
// time. The lock is recursive for its owner and hands over strictly in arrival order: a thread that
// finds the lock free while others already wait queues behind them. Every queue entry owns an
// event of its own, so a release wakes exactly the oldest waiter.
#pragma once
#include <windows.h>

#include "VdThread.h"

namespace VaDed {

constexpr int kLibraryCallLockQueueSize = 4096;

struct LibraryCallLockEntry {
  DWORD threadId;
  HANDLE event;  // manual reset; travels with its entry when the queue shifts
};

struct LibraryCallLockState {
  int recursionCount;
  int locked;
  DWORD ownerThread;  // all bits set after the final release
  LibraryCallLockEntry queue[kLibraryCallLockQueueSize];
  int eventsCreated;
  int waitingCount;
  LockRecord guard;  // never held while sleeping or waiting
};

extern LibraryCallLockState LibraryCallLock;

void Win_EnterLibraryLock();
void Win_LeaveLibraryLock();
// Closes the events and deletes the guard; the next enter makes a fresh set.
void Win_ReleaseLibraryLock();

}  // namespace VaDed
