// Asynchronous loading on a pool of 33 threads, all made at start: 32 workers below normal
// priority, of which only the allowed number run at once, and one thread of normal priority that
// runs a request the main thread is waiting for. Idle threads park by suspending themselves; the
// thread that queues work resumes them. The main thread never runs a request itself, only the calls
// that workers hand it, so device work stays on the thread that owns the device.
#include "VdASyncLoad.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VdLog.h"
#include "VdMemory.h"
#include "VdSystem.h"
#include "VdSystemWin.h"

namespace VaDed {
namespace {

// Requests travel through one table: QueueAsyncLoad stores a request and wakes a worker, and
// ThreadLoop claims the oldest, runs it unlocked and then removes and frees it. A worker that
// needs the main thread puts a call in a second queue and parks until ServiceMainThreadCalls has
// run it, so the main thread has to keep calling that function while loads are under way. Table,
// call queue, thread slots and counters share one lock, which must be re-entrant because some
// functions take it again while holding it. The order of use is SetupAsyncLoad,
// StartAsyncLoadWorkers, StopAsyncLoadWorkers, TermAsyncLoad.
constexpr int kDedicatedSlot = kAsyncLoadWorkerCount;
// Time budget for one ServiceMainThreadCalls pass. It is tested between calls, so a single long
// call can exceed it.
constexpr int kMainCallSliceMicroseconds = 2000;
// Keeps the stored length within 16 bits: (32765 + 1) * 2 + 2 = 65534, while one character more
// would give 65536 and wrap to 0.
constexpr int kMaxPackedString = 32765;
// With the 2 bytes of the length field this makes 65535, the largest value that field holds.
constexpr int kMaxPackedBlock = 65533;

struct AsyncLoadModule {
  DWORD mainThreadId;
  int setUp;
  volatile int endAll;
  LockRecord lock;
  int allowedCount;
  int storedCount;  // a count set before set-up, applied at start as it was given
  int countStored;
  // Threads not parked. The waker raises it and the thread lowers it itself just before parking or
  // ending.
  int runningCount;
  int suspendedForMainCount;
  volatile int dedicatedPending;
  int dedicatedRequest;
  AsyncLoadRequest* requests[kAsyncLoadTableSize];
  int requestCount;
  // One past the highest used index; entries below it may be null. ThreadLoop peeks at it without
  // the lock and looks again once it holds it.
  volatile int requestEnd;
  MainThreadCall* calls[kMainThreadCallTableSize];
  int callCount;
  AsyncLoadThreadSlot slots[kAsyncLoadThreadCount];
};

AsyncLoadModule g_Async;

void LockAsync() { EnterLock(&g_Async.lock, __FILE__, __LINE__); }
void UnlockAsync() { LeaveLock(&g_Async.lock); }

int ClampWorkerCount(int count) {
  if (count < 1) return 1;
  return count > kAsyncLoadWorkerCount ? kAsyncLoadWorkerCount : count;
}

// Needs the lock held. On failure nothing is changed, so the slot still counts as parked and can
// be tried again later.
bool Resume(AsyncLoadThreadSlot& slot) {
  if (!ResumeThreadRecord(&slot.thread)) return false;
  if (slot.suspendedForMain) {
    slot.suspendedForMain = 0;
    --g_Async.suspendedForMainCount;
  }
  slot.idle = 0;
  ++g_Async.runningCount;
  return true;
}

// WakeAsyncLoadWorkers with the lock held; the number of threads resumed.
int WakeLocked(int extra) {
  int resumed = 0;
  // A thread whose main-thread call has run goes on first.
  for (AsyncLoadThreadSlot& slot : g_Async.slots) {
    if (slot.busy && slot.idle && slot.suspendedForMain && !slot.waitingForMain) {
      if (Resume(slot)) ++resumed;
      break;
    }
  }
  if (g_Async.runningCount >= g_Async.allowedCount + extra) return resumed;

  // The oldest by age, not by reading, so the order holds across the counter's wrap.
  const int now = GetMillisecondCount();
  int lastChosen = -1;
  int repeats = 0;
  for (;;) {
    int chosen = -1;
    for (int i = 0; i < kAsyncLoadWorkerCount; ++i) {
      AsyncLoadThreadSlot& slot = g_Async.slots[i];
      // First choice is a worker parked in the middle of a request, so begun loads finish before
      // new ones start.
      if (!slot.idle || !slot.busy || slot.waitingForMain || slot.request == nullptr) continue;
      if (chosen < 0 || MillisecondCountSince(now, slot.request->queueTime) >
                             MillisecondCountSince(now, g_Async.slots[chosen].request->queueTime))
        chosen = i;
    }
    if (chosen < 0) {
      // No half-done request can go on, so take the worker that has been parked longest; it will
      // pick its own request in ThreadLoop.
      for (int i = 0; i < kAsyncLoadWorkerCount; ++i) {
        AsyncLoadThreadSlot& slot = g_Async.slots[i];
        if (!slot.idle || slot.ended || slot.waitingForMain) continue;
        if (chosen < 0 || MillisecondCountSince(now, slot.idleSince) > MillisecondCountSince(now, g_Async.slots[chosen].idleSince))
          chosen = i;
      }
    }
    if (chosen < 0) break;
    if (Resume(g_Async.slots[chosen])) {
      ++resumed;
      break;
    }
    // Not suspended yet: it parks in a moment. Choose again, but not forever.
    if (chosen == lastChosen) {
      // The third failure in a row on the same slot gives up. The lock is held here, and the
      // thread being waited for may need it.
      if (++repeats >= 3) break;
    } else {
      lastChosen = chosen;
      repeats = 1;
    }
  }
  return resumed;
}

// Call with the lock held and set running before releasing it, or two threads could claim the same
// request. Of requests queued in the same millisecond, the one with the higher index wins.
AsyncLoadRequest* OldestWaitingRequest() {
  AsyncLoadRequest* oldest = nullptr;
  const int now = GetMillisecondCount();
  for (int i = 0; i < g_Async.requestEnd; ++i) {
    AsyncLoadRequest* request = g_Async.requests[i];
    if (request == nullptr || request->running) continue;
    if (oldest == nullptr || MillisecondCountSince(now, request->queueTime) >= MillisecondCountSince(now, oldest->queueTime))
      oldest = request;
  }
  return oldest;
}

int SlotOfCurrentThread() {
  const DWORD self = CurrentThreadId();
  for (int i = 0; i < kAsyncLoadThreadCount; ++i) {
    if (g_Async.slots[i].thread.handle != nullptr && g_Async.slots[i].thread.threadId == self) return i;
  }
  return -1;
}

void ThreadLoop(ThreadRecord* record, void* parameter) {
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
  const bool dedicated = index == kDedicatedSlot;
  AsyncLoadThreadSlot& slot = g_Async.slots[index];
  while (!g_Async.endAll) {
    if (dedicated ? g_Async.dedicatedPending != 0 : g_Async.requestEnd > 0) {
      LockAsync();
      AsyncLoadRequest* request = nullptr;
      if (dedicated) {
        // The entry may have been deleted since it was handed over; the null case below then
        // clears dedicatedPending so that RunAsyncLoadNow stops waiting.
        if (g_Async.dedicatedPending) request = g_Async.requests[g_Async.dedicatedRequest];
      } else {
        request = OldestWaitingRequest();
      }
      if (request) {
        request->running = 1;
        slot.busy = 1;
        slot.request = request;
        UnlockAsync();
        // Runs without the lock, so other threads can queue and finish work meanwhile and the
        // function itself may use CallOnMainThread.
        request->function(request);
        LockAsync();
        // Frees the request. The slot's pointer to it is cleared before the lock is released,
        // because WakeLocked reads queueTime through that pointer.
        DeleteAsyncLoadRequest(request->index, 0);
        slot.busy = 0;
        slot.request = nullptr;
        if (dedicated) g_Async.dedicatedPending = 0;
        UnlockAsync();
        continue;
      }
      if (dedicated) {
        g_Async.dedicatedPending = 0;
        UnlockAsync();
      } else {
        UnlockAsync();
        // Requests exist but all are running. This thread is about to park, so its place goes to
        // another, perhaps one whose main-thread call has finished.
        WakeAsyncLoadWorkers(1);
      }
    }
    LockAsync();
    // Marked idle before it is really suspended. A waker that comes in between fails in Resume and
    // has to try again.
    slot.idle = 1;
    slot.idleSince = GetMillisecondCount();
    --g_Async.runningCount;
    UnlockAsync();
    SuspendSelf();
  }
  LockAsync();
  slot.ended = 1;
  --g_Async.runningCount;
  UnlockAsync();
}

// The offset advances with or without a block, so the measuring pass and the writing pass arrive
// at the same size.
void WriteBytes(unsigned char* block, int* offset, const void* data, int size) {
  if (block && size > 0) memcpy(block + *offset, data, static_cast<size_t>(size));
  *offset += size;
}

void WriteLength(unsigned char* block, int* offset, int length) {
  const uint16_t value = static_cast<uint16_t>(length);
  WriteBytes(block, offset, &value, sizeof(value));
}

int ReadLength(const unsigned char* block, int* offset) {
  uint16_t value;
  memcpy(&value, block + *offset, sizeof(value));
  *offset += sizeof(value);
  return value;
}

}  // namespace

int SetupAsyncLoad(DWORD mainThreadId) {
  if (g_Async.setUp) return -1;
  LogAddLineUtf16(u"非同期読み込み処理の初期化...");
  InitializeLock(&g_Async.lock);
  g_Async.mainThreadId = mainThreadId;
  g_Async.endAll = 0;
  if (g_Async.countStored) g_Async.allowedCount = g_Async.storedCount;
  g_Async.setUp = 1;
  LogAddLineUtf16(u"成功\n");
  return 0;
}

// Stop the workers first: they use this lock, and StopAsyncLoadWorkers does nothing once setUp is
// 0.
int TermAsyncLoad() {
  if (!g_Async.setUp) return -1;
  DeleteLock(&g_Async.lock);
  g_Async.setUp = 0;
  return 0;
}

int StartAsyncLoadWorkers(int logicalProcessors) {
  if (!g_Async.setUp) return -1;
  // Without a stored count one processor is left for the main thread: 8 logical processors allow 7
  // workers, and 1 still allows 1.
  g_Async.allowedCount = g_Async.countStored ? g_Async.storedCount : std::max(1, logicalProcessors - 1);
  g_Async.runningCount = 0;
  g_Async.suspendedForMainCount = 0;
  g_Async.dedicatedPending = 0;
  memset(g_Async.slots, 0, sizeof(g_Async.slots));
  for (int i = 0; i < kAsyncLoadThreadCount; ++i) {
    AsyncLoadThreadSlot& slot = g_Async.slots[i];
    if (StartThread(&slot.thread, ThreadLoop, reinterpret_cast<void*>(static_cast<intptr_t>(i))) != 0) {
      // The threads already made are ended and their handles closed: a later start clears the
      // slots and would leave them running with nothing to end them.
      slot.thread = ThreadRecord{};
      StopAsyncLoadWorkers();
      return -1;
    }
    SetThreadPriorityLevel(&slot.thread, i == kDedicatedSlot ? 2 : 1);
    // Entered as parked and left out of runningCount; the first Resume counts it.
    slot.idle = 1;
    slot.idleSince = GetMillisecondCount();
  }
  SleepMs(16);
  return 0;
}

int StopAsyncLoadWorkers() {
  if (!g_Async.setUp) return 0;
  g_Async.endAll = 1;
  for (int i = 0; i < kAsyncLoadWorkerCount; ++i) {
    AsyncLoadThreadSlot& slot = g_Async.slots[i];
    if (!IsThreadValid(&slot.thread)) continue;
    while (!slot.ended) {
      // A worker may be parked on a main-thread call and can only end after that call has run, so
      // calls are served while waiting.
      ServiceMainThreadCalls();
      // Wakes a parked worker when none runs; it sees endAll and leaves its loop. Ended slots are
      // passed over, so repeated wakes reach the rest.
      if (g_Async.runningCount <= 0) WakeAsyncLoadWorkers(0);
      SleepMs(1);
    }
    CloseThreadHandle(&slot.thread);
  }
  g_Async.endAll = 0;
  return 0;
}

int SetAsyncLoadWorkerCount(int count) {
  // The lock does not exist before set-up, so the count is only stored.
  if (!g_Async.setUp) {
    g_Async.storedCount = count;
    g_Async.countStored = 1;
    return 0;
  }
  LockAsync();
  g_Async.allowedCount = ClampWorkerCount(count);
  UnlockAsync();
  return 0;
}

int GetAsyncLoadWorkerCount() { return g_Async.allowedCount; }

// Record and parameters share one allocation, so freeing the request frees both. Only the record
// is zeroed; the loader must fill the parameter bytes.
AsyncLoadRequest* AllocAsyncLoadRequest(int parameterSize) {
  const size_t total = sizeof(AsyncLoadRequest) + static_cast<size_t>(parameterSize < 0 ? 0 : parameterSize);
  auto* request = static_cast<AsyncLoadRequest*>(TrackedAlloc(total, __FILE__, __LINE__));
  if (request == nullptr) {
    LogFormatUtf16(u"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", static_cast<int>(total));
    return nullptr;
  }
  memset(request, 0, sizeof(AsyncLoadRequest));
  request->index = -1;
  request->parameters = reinterpret_cast<unsigned char*>(request + 1);
  return request;
}

// Takes ownership of the request in every case. After a successful return the caller must not
// touch it, as a worker may already have freed it.
int QueueAsyncLoad(AsyncLoadRequest* request, int* indexOut) {
  if (!g_Async.setUp) {
    TrackedFree(request);
    return -1;
  }
  LockAsync();
  if (g_Async.requestCount >= kAsyncLoadTableSize) {
    LogFormatUtf16(u"非同期読み込みデータの数が許容量を越えました終了します");
    UnlockAsync();
    // Never queued, so never run: nothing else would free it or end the handle's load.
    TrackedFree(request);
    return -1;
  }
  int index = g_Async.requestEnd;
  if (index >= kAsyncLoadTableSize) {
    // The end of the table is reached but requestCount is below its size, so a null entry exists
    // and the search stops inside the table.
    for (index = 0; g_Async.requests[index] != nullptr; ++index) {
    }
  }
  request->index = index;
  request->running = 0;
  request->waiterDone = nullptr;
  request->queueTime = GetMillisecondCount();
  g_Async.requests[index] = request;
  ++g_Async.requestCount;
  if (index == g_Async.requestEnd) g_Async.requestEnd = index + 1;
  if (indexOut) *indexOut = index;
  WakeLocked(0);
  UnlockAsync();
  return 0;
}

int DeleteAsyncLoadRequest(int index, int refuseRunning) {
  if (!g_Async.setUp || index < 0 || index >= kAsyncLoadTableSize) return -1;
  LockAsync();
  AsyncLoadRequest* request = g_Async.requests[index];
  if (request == nullptr) {
    UnlockAsync();
    return -1;
  }
  if (refuseRunning && request->running) {
    UnlockAsync();
    return -2;
  }
  // Tells a main thread waiting in RunAsyncLoadNow; its flag lives on that thread's stack and is
  // written before the request is freed.
  if (request->waiterDone) *request->waiterDone = 1;
  --g_Async.requestCount;
  g_Async.requests[index] = nullptr;
  // Pulls the end back over null entries: with 0, 1 and 4 in use, deleting 4 moves requestEnd from
  // 5 to 2. At 0 the workers know there is nothing to look for.
  if (index == g_Async.requestEnd - 1) {
    int end = index;
    while (end > 0 && g_Async.requests[end - 1] == nullptr) --end;
    g_Async.requestEnd = end;
  }
  TrackedFree(request);
  UnlockAsync();
  return 0;
}

int GetAsyncLoadRequestCount() { return g_Async.requestCount; }

int IsMainThread() { return g_Async.setUp && CurrentThreadId() == g_Async.mainThreadId ? 1 : 0; }

int IsAsyncLoadThread() { return g_Async.setUp && SlotOfCurrentThread() >= 0 ? 1 : 0; }

int RunAsyncLoadNow(int index) {
  if (!IsMainThread() || index < 0 || index >= kAsyncLoadTableSize) return -1;
  LockAsync();
  AsyncLoadRequest* request = g_Async.requests[index];
  if (request == nullptr) {
    UnlockAsync();
    return -1;
  }
  if (request->running) {
    int done = 0;
    // Set under the lock, so the worker cannot remove the request between the running test and
    // this line.
    request->waiterDone = &done;
    UnlockAsync();
    while (!*static_cast<volatile int*>(&done)) {
      // The worker may itself be waiting for the main thread; without this both would wait
      // forever.
      ServiceMainThreadCalls();
      SleepMs(0);
    }
    return 0;
  }
  AsyncLoadThreadSlot& dedicated = g_Async.slots[kDedicatedSlot];
  // Claimed here so that no worker picks it up before the dedicated thread gets to it.
  request->running = 1;
  g_Async.dedicatedRequest = index;
  g_Async.dedicatedPending = 1;
  // Does by hand the bookkeeping of Resume, since the thread is resumed outside the lock and
  // retried until it succeeds.
  dedicated.idle = 0;
  ++g_Async.runningCount;
  UnlockAsync();
  while (!ResumeThreadRecord(&dedicated.thread)) SleepMs(0);
  // Both tests are needed: the thread is also idle while parked on a main-thread call, and it is
  // still on its way to parking just after dedicatedPending clears.
  while (g_Async.dedicatedPending || !dedicated.idle) {
    if (PumpMessagesCore() != 0) break;
    ServiceMainThreadCalls();
    SleepMs(1);
  }
  return 0;
}

// Call only from a loading thread, with the lock not held. The record may live on the caller's
// stack, since the caller stays parked until the call has run. A refusal returns -1 without
// running the function.
int CallOnMainThread(MainThreadCall* call) {
  if (!g_Async.setUp) return -1;
  LockAsync();
  if (g_Async.callCount >= kMainThreadCallTableSize) {
    LogFormatUtf16(u"非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します");
    UnlockAsync();
    return -1;
  }
  const int index = SlotOfCurrentThread();
  if (index < 0) {
    LogFormatUtf16(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
    UnlockAsync();
    return -1;
  }
  AsyncLoadThreadSlot& slot = g_Async.slots[index];
  call->result = 0;
  call->slot = index;
  slot.waitingForMain = 1;
  g_Async.calls[g_Async.callCount++] = call;
  // Done before this slot is marked idle, so the caller cannot be chosen itself.
  WakeLocked(1);
  slot.idle = 1;
  slot.idleSince = GetMillisecondCount();
  --g_Async.runningCount;
  slot.suspendedForMain = 1;
  ++g_Async.suspendedForMainCount;
  UnlockAsync();
  SuspendSelf();
  return call->result;
}

int ServiceMainThreadCalls() {
  if (!IsMainThread()) return -1;
  LockAsync();
  const uint64_t start = GetMicrosecondCount();
  bool first = true;
  while (g_Async.callCount > 0 && (first || GetMicrosecondCount() - start <= kMainCallSliceMicroseconds)) {
    first = false;
    MainThreadCall* call = g_Async.calls[0];
    // Taken off the queue, in order of arrival, before the lock is released, so a nested pass from
    // inside the function cannot run it twice.
    --g_Async.callCount;
    memmove(&g_Async.calls[0], &g_Async.calls[1], sizeof(MainThreadCall*) * static_cast<size_t>(g_Async.callCount));
    UnlockAsync();
    const int result = call->function(call);
    LockAsync();
    // Stored before waitingForMain is cleared, because from then on the worker may be resumed and
    // read it.
    call->result = result;
    g_Async.slots[call->slot].waitingForMain = 0;
    WakeLocked(0);
  }
  // Makes up for wakes that failed because a thread had not parked yet. With 4 allowed and 10
  // requests it aims for 3 running threads, with 2 requests for 2.
  if (g_Async.requestCount > 0) {
    int keep = g_Async.allowedCount - 1;
    if (keep < 1) keep = 1;
    if (g_Async.requestCount < keep) keep = g_Async.requestCount;
    while (g_Async.runningCount < keep) {
      if (WakeLocked(0) == 0) break;
    }
  }
  UnlockAsync();
  return 0;
}

int WakeAsyncLoadWorkers(int extra) {
  if (!g_Async.setUp) return 0;
  LockAsync();
  WakeLocked(extra);
  UnlockAsync();
  return 0;
}

void AsyncParamPutInt(unsigned char* block, int* offset, int value) { WriteBytes(block, offset, &value, 4); }

void AsyncParamPutInt64(unsigned char* block, int* offset, int64_t value) {
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(value));
  const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  WriteBytes(block, offset, &low, 4);
  WriteBytes(block, offset, &high, 4);
}

// The length counts its own 2 bytes: "ab" gives (2 + 1) * 2 + 2 = 8. Null is a bare 2 and an empty
// string 4, so the reader can tell them apart. Longer text is cut at kMaxPackedString.
void AsyncParamPutString(unsigned char* block, int* offset, const wchar_t* text) {
  if (text == nullptr) {
    WriteLength(block, offset, 2);
    return;
  }
  size_t characters = wcslen(text);
  if (characters > kMaxPackedString) characters = kMaxPackedString;
  const int length = static_cast<int>((characters + 1) * 2 + 2);
  WriteLength(block, offset, length);
  WriteBytes(block, offset, text, static_cast<int>(characters * 2));
  const uint16_t terminator = 0;
  WriteBytes(block, offset, &terminator, 2);
}

// A size above kMaxPackedBlock is cut without notice, and a negative one is stored as empty.
void AsyncParamPutBlock(unsigned char* block, int* offset, const void* data, int size) {
  if (size < 0) size = 0;
  if (size > kMaxPackedBlock) size = kMaxPackedBlock;
  WriteLength(block, offset, size + 2);
  WriteBytes(block, offset, data, size);
}

int AsyncParamGetInt(const unsigned char* block, int* offset) {
  int value;
  // Copied rather than read through a cast, since a string or block of odd size before it can
  // leave the offset unaligned.
  memcpy(&value, block + *offset, 4);
  *offset += 4;
  return value;
}

int64_t AsyncParamGetInt64(const unsigned char* block, int* offset) {
  uint32_t low, high;
  memcpy(&low, block + *offset, 4);
  memcpy(&high, block + *offset + 4, 4);
  *offset += 8;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// The text is not copied: it lies in the request's memory and is gone once the run function has
// returned and the request is deleted.
const wchar_t* AsyncParamGetString(const unsigned char* block, int* offset) {
  const int length = ReadLength(block, offset);
  if (length <= 2) return nullptr;
  const auto* text = reinterpret_cast<const wchar_t*>(block + *offset);
  *offset += length - 2;
  return text;
}

// An empty block gives size 0 and a pointer that is not null, so test the size and not the
// pointer.
const void* AsyncParamGetBlock(const unsigned char* block, int* offset, int* size) {
  const int length = ReadLength(block, offset);
  const void* data = block + *offset;
  *offset += length - 2;
  if (size) *size = length - 2;
  return data;
}

}  // namespace VaDed
