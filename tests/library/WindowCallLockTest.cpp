#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "VdWinAPI.h"
#include "VdWindowCallLock.h"

namespace VD_UNITY_ID {

using VaDed::LibraryCallLock;

int Waiting() {
  VaDed::EnterLock(&LibraryCallLock.guard, __FILE__, __LINE__);
  int n = LibraryCallLock.waitingCount;
  VaDed::LeaveLock(&LibraryCallLock.guard);
  return n;
}

// Up to ten seconds: a thread's start can take seconds on a loaded machine, and the wait ends as
// soon as the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    Sleep(1);
  }
  return false;
}

// Threads that take the lock once, note their turn and leave.
class CallLockOrder : public ::testing::Test {
 protected:
  void StartTaker(int id) {
    threads_.emplace_back([this, id] {
      threadIds_[id] = GetCurrentThreadId();
      VaDed::Win_EnterLibraryLock();
      {
        std::lock_guard<std::mutex> hold(orderLock_);
        order_.push_back(id);
      }
      Sleep(2);
      VaDed::Win_LeaveLibraryLock();
    });
  }
  void JoinAll() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void TearDown() override {
    // A case that stopped early may still hold the lock its takers wait for.
    while (LibraryCallLock.locked && LibraryCallLock.ownerThread == GetCurrentThreadId()) VaDed::Win_LeaveLibraryLock();
    if (!threads_.empty()) JoinAll();
  }

  std::vector<std::thread> threads_;
  std::mutex orderLock_;
  std::vector<int> order_;
  std::atomic<DWORD> threadIds_[8] = {};
};

TEST_F(CallLockOrder, RecursiveOwnerFreesTheLockOnlyAtItsLastLeave) {
  VaDed::Win_EnterLibraryLock();
  VaDed::Win_EnterLibraryLock();
  VaDed::Win_EnterLibraryLock();
  EXPECT_EQ(LibraryCallLock.recursionCount, 3);
  EXPECT_EQ(LibraryCallLock.ownerThread, GetCurrentThreadId());
  StartTaker(0);
  ASSERT_TRUE(WaitFor([] { return Waiting() == 1; }));
  VaDed::Win_LeaveLibraryLock();
  VaDed::Win_LeaveLibraryLock();
  Sleep(20);
  EXPECT_TRUE(order_.empty()) << "a waiter got in before the owner's last leave";
  EXPECT_EQ(LibraryCallLock.locked, 1);
  VaDed::Win_LeaveLibraryLock();
  JoinAll();
  EXPECT_EQ(order_, std::vector<int>{0});
  EXPECT_EQ(LibraryCallLock.locked, 0);
  EXPECT_EQ(LibraryCallLock.recursionCount, 0);
  EXPECT_EQ(LibraryCallLock.ownerThread, static_cast<DWORD>(-1));
}

TEST_F(CallLockOrder, WaitersAreServedInArrivalOrder) {
  VaDed::Win_EnterLibraryLock();
  for (int id = 0; id < 6; ++id) {
    StartTaker(id);
    ASSERT_TRUE(WaitFor([id] { return Waiting() == id + 1; }));
  }
  for (int id = 0; id < 6; ++id) EXPECT_EQ(LibraryCallLock.queue[id].threadId, threadIds_[id].load());
  VaDed::Win_LeaveLibraryLock();
  JoinAll();
  EXPECT_EQ(order_, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Waiting(), 0);
  // Every entry still owns an event of its own after the queue shifted.
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(LibraryCallLock.queue[i].event, nullptr);
    for (int k = i + 1; k < 8; ++k) EXPECT_NE(LibraryCallLock.queue[i].event, LibraryCallLock.queue[k].event);
  }
}

// Between a release and the wake-up of the oldest waiter the lock is free, yet a newcomer must
// queue behind that waiter. The waiter is held suspended to keep that moment open.
TEST_F(CallLockOrder, NewcomerQueuesBehindAWokenWaiterThatHasNotRunYet) {
  VaDed::Win_EnterLibraryLock();
  StartTaker(0);
  ASSERT_TRUE(WaitFor([] { return Waiting() == 1; }));
  HANDLE first = OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadIds_[0]);
  ASSERT_NE(first, nullptr);
  SuspendThread(first);
  VaDed::Win_LeaveLibraryLock();
  EXPECT_EQ(LibraryCallLock.locked, 0);
  StartTaker(1);
  ASSERT_TRUE(WaitFor([] { return Waiting() == 2; }));
  EXPECT_EQ(LibraryCallLock.locked, 0);
  EXPECT_EQ(LibraryCallLock.queue[1].threadId, threadIds_[1].load());
  ResumeThread(first);
  CloseHandle(first);
  JoinAll();
  EXPECT_EQ(order_, (std::vector<int>{0, 1}));
}

TEST_F(CallLockOrder, AFullQueueMakesANewcomerRetryInsteadOfQueueing) {
  VaDed::Win_EnterLibraryLock();
  VaDed::EnterLock(&LibraryCallLock.guard, __FILE__, __LINE__);
  LibraryCallLock.waitingCount = VaDed::kLibraryCallLockQueueSize;
  VaDed::LeaveLock(&LibraryCallLock.guard);
  StartTaker(0);
  Sleep(30);
  EXPECT_EQ(Waiting(), VaDed::kLibraryCallLockQueueSize);
  EXPECT_TRUE(order_.empty());
  VaDed::EnterLock(&LibraryCallLock.guard, __FILE__, __LINE__);
  LibraryCallLock.waitingCount = 0;
  VaDed::LeaveLock(&LibraryCallLock.guard);
  VaDed::Win_LeaveLibraryLock();
  JoinAll();
  EXPECT_EQ(order_, std::vector<int>{0});
}

TEST(CallLockLifetime, ReleasedEventsAreMadeAgainByTheNextEnter) {
  VaDed::Win_EnterLibraryLock();
  VaDed::Win_LeaveLibraryLock();
  VaDed::Win_ReleaseLibraryLock();
  EXPECT_EQ(LibraryCallLock.eventsCreated, 0);
  EXPECT_EQ(LibraryCallLock.queue[0].event, nullptr);
  VaDed::Win_EnterLibraryLock();
  EXPECT_EQ(LibraryCallLock.eventsCreated, 1);
  EXPECT_NE(LibraryCallLock.queue[0].event, nullptr);
  VaDed::Win_LeaveLibraryLock();
}

// Enter and leave each bind the function table first, so the leave that follows the library end's
// unbinding leaves it bound.
TEST(CallLockLifetime, EnterAndLeaveEachBindTheFunctionTable) {
  VaDed::UnbindWinApiTable();
  VaDed::Win_EnterLibraryLock();
  EXPECT_EQ(VaDed::WinApi.bound, 1) << "after the enter";
  VaDed::UnbindWinApiTable();
  VaDed::Win_LeaveLibraryLock();
  EXPECT_EQ(VaDed::WinApi.bound, 1) << "after the leave";
  EXPECT_NE(VaDed::WinApi.SleepFunc, nullptr);
}

}  // namespace
