#include "VdWindowCallLock.h"

#include "VdWinAPI.h"

namespace VaDed {

LibraryCallLockState LibraryCallLock;

// Enter and leave bind the function table first, as every operation of the window module does; the
// lock itself calls the kernel directly. The leave that ends the library end thus binds the table
// again after the end unbound it: the system libraries stay loaded for the process, and the next
// start finds the table ready.

namespace {

// First use normally happens on the thread that starts the library, but a worker may get there
// first; the creation is made once whoever arrives.
volatile LONG EventCreationBusy = 0;

void CreateLockEvents() {
  LibraryCallLockState& lock = LibraryCallLock;
  while (InterlockedCompareExchange(&EventCreationBusy, 1, 0) != 0) Sleep(0);
  if (!lock.eventsCreated) {
    for (LibraryCallLockEntry& entry : lock.queue) entry.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    InitializeLock(&lock.guard);
    MemoryBarrier();
    lock.eventsCreated = 1;
  }
  InterlockedExchange(&EventCreationBusy, 0);
}

}  // namespace

void Win_EnterLibraryLock() {
  EnsureWinApiBound();
  LibraryCallLockState& lock = LibraryCallLock;
  if (!lock.eventsCreated) CreateLockEvents();
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    EnterLock(&lock.guard, "VdWindow", __LINE__);
    const int waiting = lock.waitingCount;
    bool take;
    if (lock.locked) {
      take = lock.ownerThread == self;
    } else if (waiting == 0 || lock.ownerThread == self) {
      take = true;
    } else if (lock.queue[0].threadId == self) {
      // Leave the queue; the freed event goes to the end so no two entries ever share one.
      if (waiting > 1) {
        HANDLE event = lock.queue[0].event;
        for (int i = 1; i < waiting; ++i) lock.queue[i - 1] = lock.queue[i];
        lock.queue[waiting - 1].event = event;
        lock.queue[waiting - 1].threadId = 0;
      }
      lock.waitingCount = waiting - 1;
      take = true;
    } else {
      take = false;
    }
    if (take) {
      ++lock.recursionCount;
      lock.locked = 1;
      lock.ownerThread = self;
      LeaveLock(&lock.guard);
      return;
    }
    if (waiting == kLibraryCallLockQueueSize) {
      LeaveLock(&lock.guard);
      Sleep(1);
      continue;
    }
    lock.queue[waiting].threadId = self;
    HANDLE event = lock.queue[waiting].event;
    lock.waitingCount = waiting + 1;
    LeaveLock(&lock.guard);
    WaitForSingleObject(event, INFINITE);
    ResetEvent(event);
  }
}

void Win_LeaveLibraryLock() {
  EnsureWinApiBound();
  LibraryCallLockState& lock = LibraryCallLock;
  EnterLock(&lock.guard, "VdWindow", __LINE__);
  HANDLE wake = nullptr;
  if (lock.recursionCount == 1) {
    lock.locked = 0;
    lock.ownerThread = static_cast<DWORD>(-1);
    if (lock.waitingCount > 0) wake = lock.queue[0].event;
  }
  --lock.recursionCount;
  LeaveLock(&lock.guard);
  if (wake) {
    SetEvent(wake);
    Sleep(0);
  }
}

void Win_ReleaseLibraryLock() {
  LibraryCallLockState& lock = LibraryCallLock;
  if (!lock.eventsCreated) return;
  lock.eventsCreated = 0;
  for (LibraryCallLockEntry& entry : lock.queue) {
    if (entry.event) CloseHandle(entry.event);
    entry.event = nullptr;
  }
  DeleteLock(&lock.guard);
}

}  // namespace VaDed
