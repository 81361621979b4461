// Locks across threads and their last-taker record, threads that start parked and park
// themselves, priorities, and the growable ring buffer.
#include "VdThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "VdMemory.h"
#include "VdRingBuffer.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Runs the library's locks, threads and ring buffer for real and checks the fields of their
// records directly. Threads start parked, so a test starts them, resumes them, waits on the handle
// and only then closes it. The counters and records live on the test's stack, so a thread has to
// end before its test returns. The ring helpers Write and Read carry the bytes for the buffer
// tests, and the last test changes the current directory of the whole process and puts it back.
struct Counter {
  LockRecord lock;
  long long value = 0;  // deliberately not atomic: the lock alone keeps it right
};

void Hammer(ThreadRecord*, void* parameter) {
  auto* counter = static_cast<Counter*>(parameter);
  for (int i = 0; i < 20000; ++i) {
    EnterLock(&counter->lock, "Hammer.cpp", 1000 + i % 7);
    EnterLock(&counter->lock, "Hammer.cpp", 2000);  // the owner may enter again
    const long long seen = counter->value;
    // Gives up the time slice between the read and the write while the lock is held. If the lock
    // let a second thread in here, its additions would be lost and the total would fall short.
    if (i % 1000 == 0) SleepMs(0);
    counter->value = seen + 1;
    LeaveLock(&counter->lock);
    // One leave for each enter; with one missing, the other threads would wait forever.
    LeaveLock(&counter->lock);
  }
}

// Asks again until the resume takes effect, because the thread may not have reached its parking
// point yet and a single early request could be missed. It does not return if the thread never
// parks.
void ResumeUntilParked(ThreadRecord* record) {
  while (!ResumeThreadRecord(record)) SleepMs(1);
}

TEST(Lock, SerialisesThreadsAndRecordsItsLastTaker) {
  Counter counter;
  InitializeLock(&counter.lock);
  EXPECT_STREQ(counter.lock.file, "");
  ThreadRecord threads[6];
  // All six exist before the first is resumed, so that their loops overlap and compete for the
  // lock.
  for (ThreadRecord& thread : threads) ASSERT_EQ(StartThread(&thread, Hammer, &counter), 0);
  for (ThreadRecord& thread : threads) ResumeUntilParked(&thread);
  for (ThreadRecord& thread : threads) {
    WaitForSingleObject(thread.handle, INFINITE);
    CloseThreadHandle(&thread);
    EXPECT_EQ(thread.handle, nullptr);
  }
  EXPECT_EQ(counter.value, 6 * 20000);
  EXPECT_STREQ(counter.lock.file, "Hammer.cpp");
  EXPECT_EQ(counter.lock.line, 2000);
  // Which worker takes the lock last is up to the scheduler, so a match with any of them will do.
  bool byWorker = false;
  for (ThreadRecord& thread : threads) byWorker |= counter.lock.ownerThread == thread.threadId;
  EXPECT_TRUE(byWorker);

  const std::string longPath(700, 'p');
  EnterLock(&counter.lock, (longPath + "tail").c_str(), 5);
  // The record keeps the first 511 characters of the file name; the other 189 and "tail" are cut
  // off.
  EXPECT_EQ(std::string(counter.lock.file), longPath.substr(0, 511));
  EXPECT_EQ(counter.lock.ownerThread, CurrentThreadId());
  LeaveLock(&counter.lock);
  DeleteLock(&counter.lock);
  // Made again after its deletion: only the file of the last taker is cleared; its line and thread
  // stay as the last use left them.
  InitializeLock(&counter.lock);
  EXPECT_STREQ(counter.lock.file, "");
  EXPECT_EQ(counter.lock.line, 5);
  EXPECT_EQ(counter.lock.ownerThread, CurrentThreadId());
  DeleteLock(&counter.lock);
}

// Atomic because the test polls these counts while the worker is still raising them.
struct Parked {
  std::atomic<int> runs{0};
  std::atomic<int> wakeups{0};
};

// Counts a wake-up only after SuspendSelf returns, so the test can tell a real resume from a
// request alone.
void RunThenParkTwice(ThreadRecord*, void* parameter) {
  auto* parked = static_cast<Parked*>(parameter);
  parked->runs++;
  for (int i = 0; i < 2; ++i) {
    SuspendSelf();
    parked->wakeups++;
  }
}

TEST(Thread, StartsParkedAndParksItself) {
  Parked parked;
  ThreadRecord record{};
  EXPECT_EQ(IsThreadValid(&record), 0);
  ASSERT_EQ(StartThread(&record, RunThenParkTwice, &parked), 0);
  EXPECT_EQ(IsThreadValid(&record), 1);
  // Long enough for a thread that was wrongly started running to raise the count.
  SleepMs(50);
  EXPECT_EQ(parked.runs, 0);  // nothing runs before its owner resumes it

  ResumeUntilParked(&record);
  while (parked.runs == 0) SleepMs(1);
  for (int wake = 1; wake <= 2; ++wake) {
    // The worker may have counted the last wake-up without having parked again yet; the retry
    // covers that gap.
    ResumeUntilParked(&record);
    while (parked.wakeups < wake) SleepMs(1);
  }
  EXPECT_EQ(WaitForSingleObject(record.handle, 5000), WAIT_OBJECT_0);
  // Starts at 1 so that the 0 checked below must come from the thread.
  DWORD code = 1;
  GetExitCodeThread(record.handle, &code);
  EXPECT_EQ(code, 0u);
  CloseThreadHandle(&record);
}

void ReturnAtOnce(ThreadRecord*, void*) {}

TEST(Thread, PriorityLevelsMapToThePlatformsAndOthersChangeNothing) {
  ThreadRecord record{};
  ASSERT_EQ(StartThread(&record, ReturnAtOnce, nullptr), 0);
  // The rows run in order on one thread. Level 3 sets the highest priority, and 4 and -1 are
  // expected to leave it there, so those two rows depend on coming after it.
  const struct {
    int level;
    int priority;
  } cases[] = {{0, THREAD_PRIORITY_LOWEST}, {1, THREAD_PRIORITY_BELOW_NORMAL}, {2, THREAD_PRIORITY_NORMAL},
               {3, THREAD_PRIORITY_HIGHEST}, {4, THREAD_PRIORITY_HIGHEST}, {-1, THREAD_PRIORITY_HIGHEST}};
  for (const auto& c : cases) {
    SetThreadPriorityLevel(&record, c.level);
    EXPECT_EQ(GetThreadPriority(record.handle), c.priority) << c.level;
  }
  // The thread is let end by itself: stopped from outside while it still starts, it would keep the
  // process's loader lock and every thread made after it would never run.
  ResumeUntilParked(&record);
  EXPECT_EQ(WaitForSingleObject(record.handle, 10000), WAIT_OBJECT_0);
  CloseThreadHandle(&record);
}

// ---- Ring buffer --------------------------------------------------------------------------------

void Write(RingBuffer* ring, const std::string& bytes) {
  // Must come first: growing changes the buffer, its size and the positions used below. A failed
  // assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(RingBufferReserve(ring, bytes.size()), 0);
  // The room up to the buffer's end. What does not fit there goes to the start, and without a wrap
  // the second copy has length 0.
  size_t first = ring->bufferSize - ring->writePosition;
  if (first > bytes.size()) first = bytes.size();
  memcpy(ring->buffer + ring->writePosition, bytes.data(), first);
  memcpy(ring->buffer, bytes.data() + first, bytes.size() - first);
  ring->writePosition = (ring->writePosition + bytes.size()) % ring->bufferSize;
  ring->dataCount += bytes.size();
}

// A refused read comes back as a marker text, so callers can compare every outcome as a string.
std::string Read(RingBuffer* ring, size_t count, int peek = 0) {
  std::string out(count, '\0');
  if (RingBufferGet(ring, out.data(), count, peek) != 0) return "<refused>";
  return out;
}

TEST(RingBuffer, GrowsByHalfItsDataPlusTheRequestPlus1000) {
  RingBuffer ring;
  RingBufferInit(&ring);
  EXPECT_EQ(RingBufferReserve(&ring, 100), 0);
  EXPECT_EQ(ring.bufferSize, 1100u);
  // The whole size can be filled: 1,100 bytes fit an empty buffer of 1,100.
  EXPECT_EQ(RingBufferReserve(&ring, 1100), 0);  // fits: nothing moves
  EXPECT_EQ(ring.bufferSize, 1100u);
  Write(&ring, std::string(1000, 'a'));
  // Only 100 bytes are free beside the 1,000 stored, so the buffer grows to 1,500 + 200 + 1,000 =
  // 2,700.
  EXPECT_EQ(RingBufferReserve(&ring, 200), 0);
  EXPECT_EQ(ring.bufferSize, 1000u * 3 / 2 + 200 + 1000);
  EXPECT_EQ(Read(&ring, 1000), std::string(1000, 'a'));
  RingBufferRelease(&ring);
  EXPECT_EQ(ring.buffer, nullptr);
  EXPECT_EQ(ring.bufferSize, 0u);
}

TEST(RingBuffer, ReadsRefusePeekAndWrapInOrder) {
  // Taken before the ring allocates; the same count at the end shows that growing and releasing
  // left nothing behind.
  const int count = GetTrackedAllocCount();
  RingBuffer ring;
  RingBufferInit(&ring);
  Write(&ring, "123456789");
  // Ten bytes asked of nine: the read is refused whole, and neither the count nor the position
  // moves.
  EXPECT_EQ(Read(&ring, 10), "<refused>");
  EXPECT_EQ(ring.dataCount, 9u);
  EXPECT_EQ(ring.readPosition, 0u);
  EXPECT_EQ(Read(&ring, 4, 1), "1234");
  EXPECT_EQ(ring.dataCount, 9u);
  EXPECT_EQ(Read(&ring, 4), "1234");
  EXPECT_EQ(ring.readPosition, 4u);

  // Push the data across the end of the 1,009-byte buffer and read it back across the seam.
  const size_t size = ring.bufferSize;
  // Fills the buffer exactly to its end: 9 + 1,000 = 1,009, so the write position returns to 0.
  Write(&ring, std::string(size - 9, 'x'));
  // Takes 1,002 of the 1,005 bytes and leaves three x's at 1,006 to 1,008, so the next write lies
  // at the start while the oldest data is at the end.
  EXPECT_EQ(Read(&ring, size - 9 + 5 - 3), "56789" + std::string(size - 9 - 3, 'x'));
  Write(&ring, "abcdef");
  EXPECT_EQ(ring.bufferSize, size);  // it fitted without growing
  EXPECT_LT(ring.writePosition, ring.readPosition);
  EXPECT_EQ(Read(&ring, 9, 1), "xxxabcdef");
  // Growing a wrapped ring keeps the order.
  ASSERT_EQ(RingBufferReserve(&ring, size), 0);
  EXPECT_EQ(ring.readPosition, 0u);
  EXPECT_EQ(Read(&ring, 9), "xxxabcdef");
  EXPECT_EQ(ring.dataCount, 0u);
  RingBufferRelease(&ring);
  EXPECT_EQ(GetTrackedAllocCount(), count);
}

}  // namespace

namespace VD_UNITY_ID {

TEST(CurrentDirectory, IsSetAndReadInTheWideCodePage) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps runs at the same time apart, and the Japanese letters show that the path
  // survives as wide text.
  const std::wstring folder = std::wstring(temp) + L"vdlib_フォルダ_" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);

  EXPECT_EQ(VaDed::SetCurrentDir(folder.c_str()), 0);
  wchar_t buffer[1024];
  // The size is given in bytes, 2,048 for 1,024 characters.
  EXPECT_EQ(VaDed::GetCurrentDir(buffer, sizeof(buffer)), buffer);
  EXPECT_EQ(std::wstring(buffer), folder);
  EXPECT_EQ(VaDed::SetCurrentDir((folder + L"\\missing").c_str()), -1);

  // Has to come before the removal, since Windows does not remove a folder that is a process's
  // current directory.
  SetCurrentDirectoryW(saved);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
