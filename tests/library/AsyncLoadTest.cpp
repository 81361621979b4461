// Asynchronous loading on the worker pool: many loads at once, worker calls run by the main thread,
// a load the main thread waits for, deletion of loads, a full request table, packed parameters.
#include "VdASyncLoad.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "VdHandle.h"
#include "VdMemory.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kType = HandleType_ShadowMap;

struct LoadEntry {
  HandleEntryHeader header;
  int value;
  DWORD thread;
};

struct Shared {
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  std::atomic<int> done{0};
  std::atomic<int> blockerStarted{0};
  std::atomic<int> blockerDone{0};
  HANDLE release = nullptr;
  DWORD mainThread = 0;
};
Shared* g_Shared = nullptr;

LoadEntry* Entry(int handle) { return reinterpret_cast<LoadEntry*>(FindHandleEntry(handle)); }

// A loader as the library's loaders are written: the request carries the handle and a value.
int QueueLoad(int handle, int value, AsyncLoadFunction function) {
  int size = 0;
  AsyncParamPutInt(nullptr, &size, handle);
  AsyncParamPutInt(nullptr, &size, value);
  AsyncLoadRequest* request = AllocAsyncLoadRequest(size);
  if (request == nullptr) return -1;
  request->function = function;
  int offset = 0;
  AsyncParamPutInt(request->parameters, &offset, handle);
  AsyncParamPutInt(request->parameters, &offset, value);
  int index = -1;
  if (QueueAsyncLoad(request, &index) != 0) return -1;
  BeginHandleAsyncLoad(handle, index);
  return index;
}

void ReadParameters(AsyncLoadRequest* request, int* handle, int* value) {
  int offset = 0;
  *handle = AsyncParamGetInt(request->parameters, &offset);
  *value = AsyncParamGetInt(request->parameters, &offset);
}

void Finish(int handle, int value) {
  if (LoadEntry* entry = Entry(handle)) {
    entry->value = value;
    entry->thread = GetCurrentThreadId();
  }
  g_Shared->done++;
  EndHandleAsyncLoad(handle);
}

void BusyLoad(AsyncLoadRequest* request) {
  int handle, value;
  ReadParameters(request, &handle, &value);
  const int now = ++g_Shared->running;
  int seen = g_Shared->maxRunning;
  while (now > seen && !g_Shared->maxRunning.compare_exchange_weak(seen, now)) {
  }
  volatile unsigned sum = 0;
  for (int i = 0; i < 20000; ++i) sum += static_cast<unsigned>(i * value);
  if (value % 50 == 0) SleepMs(1);
  --g_Shared->running;
  Finish(handle, value * 2);
}

struct TimesThree {
  MainThreadCall call;
  int input;
  DWORD ranOn;
};

int RunTimesThree(MainThreadCall* call) {
  auto* record = reinterpret_cast<TimesThree*>(call);
  record->ranOn = GetCurrentThreadId();
  return record->input * 3;
}

void LoadThroughMainThread(AsyncLoadRequest* request) {
  int handle, value;
  ReadParameters(request, &handle, &value);
  TimesThree record{};
  record.call.function = RunTimesThree;
  record.input = value;
  const int result = CallOnMainThread(&record.call);
  Finish(handle, record.ranOn == g_Shared->mainThread ? result : -1);
}

void BlockingLoad(AsyncLoadRequest* request) {
  int handle, value;
  ReadParameters(request, &handle, &value);
  g_Shared->blockerStarted = 1;
  WaitForSingleObject(g_Shared->release, 20000);
  g_Shared->blockerDone = 1;
  Finish(handle, value);
}

void TryRunNowFromWorker(AsyncLoadRequest* request) {
  int handle, value;
  ReadParameters(request, &handle, &value);
  Finish(handle, RunAsyncLoadNow(request->index));
}

void CreateComFromWorker(AsyncLoadRequest* request) {
  int handle, value;
  ReadParameters(request, &handle, &value);
  static const CLSID kNoSuchClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* object = nullptr;
  const HRESULT result = CreateComInstanceAsync(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object, 1);
  Finish(handle, static_cast<int>(result));
}

void Nothing(AsyncLoadRequest*) {}

class AsyncLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_Shared = new Shared;
    g_Shared->mainThread = GetCurrentThreadId();
    g_Shared->release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(SetupAsyncLoad(GetCurrentThreadId()), 0);
    ASSERT_EQ(StartAsyncLoadWorkers(4), 0);
    HandleTables[kType].checkCounter = 0;
    ASSERT_EQ(RegisterHandleType(kType, sizeof(LoadEntry), 0x8000, nullptr, nullptr, nullptr, L"Load"), 0);
  }
  static void TearDownTestSuite() {
    SetEvent(g_Shared->release);
    UnregisterHandleType(kType);
    StopAsyncLoadWorkers();
    TermAsyncLoad();
    CloseHandle(g_Shared->release);
    delete g_Shared;
    g_Shared = nullptr;
  }
  void SetUp() override {
    // A window an earlier test closed would make the waits for a load end at once.
    WindowState.windowClosed = 0;
    ResetEvent(g_Shared->release);
    g_Shared->running = 0;
    g_Shared->maxRunning = 0;
    g_Shared->done = 0;
    g_Shared->blockerStarted = 0;
    g_Shared->blockerDone = 0;
    SetAsyncLoadWorkerCount(3);
  }
  void TearDown() override {
    SetEvent(g_Shared->release);
    for (int i = 0; i < 2000 && GetAsyncLoadRequestCount() > 0; ++i) {
      ServiceMainThreadCalls();
      SleepMs(5);
    }
    EXPECT_EQ(GetAsyncLoadRequestCount(), 0);
    DeleteHandlesOfType(kType, nullptr);
  }

  // Waits as the library's handle operations wait: the pending request moves to the dedicated
  // thread while the main thread serves worker calls.
  static void Complete(int handle) {
    while (IsHandleAsyncLoading(handle) == 1) {
      const int request = FindHandleEntry(handle)->asyncLoadRequest;
      if (request < 0 || RunAsyncLoadNow(request) != 0) WaitHandleAsyncLoad(handle);
    }
  }

  // One worker allowed, and that one held by a load that waits for the release event.
  static int StartBlocker() {
    SetAsyncLoadWorkerCount(1);
    const int handle = NewHandle(kType, 0, -1);
    const int index = QueueLoad(handle, 7, BlockingLoad);
    // Served as the message pump serves it: a worker the queue's wake-up found still starting is
    // resumed by the service's next pass.
    while (!g_Shared->blockerStarted) {
      ServiceMainThreadCalls();
      SleepMs(1);
    }
    return index;
  }
};

TEST_F(AsyncLoadTest, WorkerCountFollowsTheProcessorsAndIsClamped) {
  EXPECT_EQ(GetAsyncLoadWorkerCount(), 3);
  SetAsyncLoadWorkerCount(0);
  EXPECT_EQ(GetAsyncLoadWorkerCount(), 1);
  SetAsyncLoadWorkerCount(100);
  EXPECT_EQ(GetAsyncLoadWorkerCount(), 32);
  const struct {
    int processors;
    int allowed;
  } cases[] = {{1, 1}, {2, 1}, {4, 3}, {64, 63}};
  for (const auto& c : cases) {
    StopAsyncLoadWorkers();
    ASSERT_EQ(StartAsyncLoadWorkers(c.processors), 0);
    EXPECT_EQ(GetAsyncLoadWorkerCount(), c.allowed) << c.processors;
  }
  StopAsyncLoadWorkers();
  ASSERT_EQ(StartAsyncLoadWorkers(4), 0);
}

// A count stored before set-up is what the start applies, as it was given: 0 lets no worker take
// a load by itself, so a load runs only when it is waited for. Run in a process of its own, since
// the stored count stays for every later start in the process.
int StartWithCountStoredBeforeSetUp(int stored) {
  StopAsyncLoadWorkers();
  TermAsyncLoad();
  SetAsyncLoadWorkerCount(stored);
  if (SetupAsyncLoad(GetCurrentThreadId()) != 0 || StartAsyncLoadWorkers(4) != 0) return 1;
  if (GetAsyncLoadWorkerCount() != stored) return 2;
  if (stored != 0) return 0;
  const int handle = NewHandle(kType, 0, -1);
  if (QueueLoad(handle, 4, BusyLoad) < 0) return 3;
  for (int i = 0; i < 10; ++i) {
    ServiceMainThreadCalls();
    SleepMs(5);
  }
  if (IsHandleAsyncLoading(handle) != 1) return 4;
  // As the library's handle operations wait: the load moves to the dedicated thread.
  while (IsHandleAsyncLoading(handle) == 1) {
    const int request = FindHandleEntry(handle)->asyncLoadRequest;
    if (request < 0 || RunAsyncLoadNow(request) != 0) WaitHandleAsyncLoad(handle);
  }
  if (Entry(handle)->value != 8 || Entry(handle)->thread == g_Shared->mainThread) return 5;
  return 0;
}

TEST_F(AsyncLoadTest, ACountStoredBeforeSetUpIsAppliedAsGiven) {
  for (const int stored : {0, -3, 5}) {
    EXPECT_EXIT(std::exit(StartWithCountStoredBeforeSetUp(stored)), ::testing::ExitedWithCode(0), "") << stored;
  }
}

// The threads of this process, once their number has stopped changing (ended threads leave late).
int SettledThreadCount() {
  auto count = [] {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
  };
  int last = count();
  for (int i = 0; i < 50; ++i) {
    SleepMs(20);
    const int now = count();
    if (now == last) break;
    last = now;
  }
  return last;
}

TEST_F(AsyncLoadTest, TheStartMakesEveryThreadOfThePool) {
  StopAsyncLoadWorkers();
  const int before = SettledThreadCount();
  ASSERT_EQ(StartAsyncLoadWorkers(64), 0);
  EXPECT_EQ(SettledThreadCount() - before, kAsyncLoadThreadCount) << "32 workers and the dedicated thread";
  const int handle = NewHandle(kType, 0, -1);
  ASSERT_GE(QueueLoad(handle, 21, BusyLoad), 0);
  ASSERT_EQ(WaitHandleAsyncLoad(handle), 0);
  EXPECT_EQ(Entry(handle)->value, 42);
  EXPECT_NE(Entry(handle)->thread, g_Shared->mainThread);
  EXPECT_EQ(SettledThreadCount() - before, kAsyncLoadThreadCount) << "a load makes no thread of its own";
  StopAsyncLoadWorkers();
  ASSERT_EQ(StartAsyncLoadWorkers(4), 0);
}

// Thread creation that fails from the given call on.
int g_CreateThreadCalls = 0;
int g_CreateThreadFailsFrom = 0;
decltype(WinApi.CreateThreadFunc) g_RealCreateThread = nullptr;
HANDLE WINAPI FailingCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE start,
                                  LPVOID parameter, DWORD flags, LPDWORD id) {
  if (++g_CreateThreadCalls >= g_CreateThreadFailsFrom) return nullptr;
  return g_RealCreateThread(attributes, stack, start, parameter, flags, id);
}

// The threads made before the one that failed end with the failed start: none is left running
// when the start is tried again.
TEST_F(AsyncLoadTest, AThreadThatCannotBeMadeFailsTheStart) {
  StopAsyncLoadWorkers();
  const int before = SettledThreadCount();
  for (const int failsFrom : {1, 20, kAsyncLoadThreadCount}) {
    g_RealCreateThread = WinApi.CreateThreadFunc;
    g_CreateThreadCalls = 0;
    g_CreateThreadFailsFrom = failsFrom;
    WinApi.CreateThreadFunc = FailingCreateThread;
    const int result = StartAsyncLoadWorkers(4);
    WinApi.CreateThreadFunc = g_RealCreateThread;
    EXPECT_EQ(result, -1) << "creation fails from thread " << failsFrom;
    EXPECT_EQ(g_CreateThreadCalls, failsFrom);
    EXPECT_EQ(SettledThreadCount(), before) << "threads left by the start that failed at " << failsFrom;
  }
  ASSERT_EQ(StartAsyncLoadWorkers(4), 0);
  EXPECT_EQ(SettledThreadCount() - before, kAsyncLoadThreadCount);
  // The pool works again once threads can be made.
  const int handle = NewHandle(kType, 0, -1);
  ASSERT_GE(QueueLoad(handle, 5, BusyLoad), 0);
  Complete(handle);
  EXPECT_EQ(Entry(handle)->value, 10);
}

TEST_F(AsyncLoadTest, ManyLoadsRunOnTheWorkersWithinTheAllowedCount) {
  const int count = 3000;
  std::vector<int> handles;
  for (int i = 0; i < count; ++i) {
    handles.push_back(NewHandle(kType, 0, -1));
    ASSERT_GE(QueueLoad(handles.back(), i, BusyLoad), 0);
  }
  for (int i = 0; i < count; i += 2) Complete(handles[i]);
  for (int i = 1; i < count; i += 2) ASSERT_EQ(WaitHandleAsyncLoad(handles[i]), 0);
  EXPECT_EQ(g_Shared->done, count);
  for (int i = 0; i < count; ++i) {
    LoadEntry* entry = Entry(handles[i]);
    ASSERT_EQ(entry->value, i * 2) << i;
    ASSERT_NE(entry->thread, g_Shared->mainThread) << i;
  }
  // The allowed workers, one more while a worker hands over, and the dedicated thread.
  EXPECT_LE(g_Shared->maxRunning, 3 + 2);
  EXPECT_GE(g_Shared->maxRunning, 2);
}

TEST_F(AsyncLoadTest, WorkersHaveTheMainThreadRunTheirCalls) {
  std::vector<int> handles;
  for (int i = 0; i < 300; ++i) {
    handles.push_back(NewHandle(kType, 0, -1));
    ASSERT_GE(QueueLoad(handles.back(), i, LoadThroughMainThread), 0);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i % 3 == 0) {
      Complete(handles[i]);
    } else {
      WaitHandleAsyncLoad(handles[i]);
    }
    EXPECT_EQ(Entry(handles[i])->value, static_cast<int>(i) * 3) << i;
  }
}

TEST_F(AsyncLoadTest, WaitedForLoadRunsOnTheDedicatedThreadWhileTheWorkerIsBusy) {
  StartBlocker();
  const int handle = NewHandle(kType, 0, -1);
  const int index = QueueLoad(handle, 5, BusyLoad);
  SleepMs(50);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 1);  // the only allowed worker is held
  EXPECT_EQ(RunAsyncLoadNow(index), 0);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 0);
  EXPECT_EQ(Entry(handle)->value, 10);
  EXPECT_EQ(g_Shared->blockerDone, 0);
  EXPECT_EQ(RunAsyncLoadNow(index), -1);  // gone
  SetEvent(g_Shared->release);
}

TEST_F(AsyncLoadTest, OnlyTheMainThreadWaitsAndOnlyWorkersHandOver) {
  vdtest::LogCapture log;
  const int handle = NewHandle(kType, 0, -1);
  QueueLoad(handle, 1, TryRunNowFromWorker);
  WaitHandleAsyncLoad(handle);
  EXPECT_EQ(Entry(handle)->value, -1);

  TimesThree record{};
  record.call.function = RunTimesThree;
  EXPECT_EQ(CallOnMainThread(&record.call), -1);
  EXPECT_EQ(record.ranOn, 0u);
  EXPECT_TRUE(log.Contains("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\r\n")) << log.Text();

  std::thread outsider([] { EXPECT_EQ(ServiceMainThreadCalls(), -1); });
  outsider.join();
}

TEST_F(AsyncLoadTest, ComObjectsOfWorkersAreCreatedByTheMainThread) {
  static const CLSID kNoSuchClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* object = nullptr;
  const HRESULT direct = CreateComInstanceAsync(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object, 0);
  EXPECT_TRUE(FAILED(direct));
  const int handle = NewHandle(kType, 0, -1);
  QueueLoad(handle, 0, CreateComFromWorker);
  WaitHandleAsyncLoad(handle);
  EXPECT_EQ(Entry(handle)->value, static_cast<int>(direct));
}

TEST_F(AsyncLoadTest, RequestsAreDeletedOnlyWhileTheyWait) {
  const int blocker = StartBlocker();
  const int handle = NewHandle(kType, 0, -1);
  const int waiting = QueueLoad(handle, 3, BusyLoad);
  const int count = GetAsyncLoadRequestCount();
  EXPECT_EQ(DeleteAsyncLoadRequest(blocker, 1), -2);
  EXPECT_EQ(GetAsyncLoadRequestCount(), count);

  // Deleting a handle whose load has not started drops its request.
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(GetAsyncLoadRequestCount(), count - 1);
  EXPECT_EQ(DeleteAsyncLoadRequest(waiting, 1), -1);

  // The waiter's flag is set when a waiting request goes.
  AsyncLoadRequest* request = AllocAsyncLoadRequest(0);
  request->function = Nothing;
  ASSERT_EQ(QueueAsyncLoad(request), 0);
  const int second = request->index;
  int flag = 0;
  request->waiterDone = &flag;
  EXPECT_EQ(DeleteAsyncLoadRequest(second, 1), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(DeleteAsyncLoadRequest(second, 1), -1);
  SetEvent(g_Shared->release);
}

TEST_F(AsyncLoadTest, DeletingAHandleWhoseLoadRunsWaitsForTheLoad) {
  const int blocker = StartBlocker();
  (void)blocker;
  const int handle = NewHandle(kType, 0, -1);
  // The blocker's handle is the one with the running load: find it through the live list.
  int running = -1;
  for (HandleListNode* node = HandleTables[kType].liveHead.next; node != &HandleTables[kType].liveTail;
       node = node->next) {
    if (node->handle != handle) running = node->handle;
  }
  ASSERT_NE(running, -1);
  std::thread releaser([] {
    SleepMs(100);
    SetEvent(g_Shared->release);
  });
  EXPECT_EQ(DeleteHandle(running), 0);
  EXPECT_EQ(g_Shared->blockerDone, 1);
  EXPECT_EQ(FindHandleEntry(running), nullptr);
  releaser.join();
  DeleteHandle(handle);
}

// Mend: a load that cannot be queued fails at once instead of leaving its handle waiting.
TEST_F(AsyncLoadTest, FullRequestTableFailsTheLoadCleanly) {
  vdtest::LogCapture log;
  StartBlocker();
  std::vector<int> fillers;
  while (GetAsyncLoadRequestCount() < kAsyncLoadTableSize) {
    AsyncLoadRequest* request = AllocAsyncLoadRequest(0);
    ASSERT_NE(request, nullptr);
    request->function = Nothing;
    ASSERT_EQ(QueueAsyncLoad(request), 0);
    fillers.push_back(request->index);
  }
  const int memory = GetTrackedAllocCount();
  const int handle = NewHandle(kType, 1, -1);  // pending from its creation, as a loader makes it
  ASSERT_EQ(QueueLoad(handle, 9, BusyLoad), -1);
  EXPECT_EQ(IsHandleAsyncLoading(handle), 1);
  EndHandleAsyncLoad(handle);  // the loader gives up its pending load
  EXPECT_EQ(IsHandleAsyncLoading(handle), 0);
  EXPECT_EQ(WaitHandleAsyncLoad(handle), 0);
  EXPECT_EQ(GetTrackedAllocCount(), memory + 1);  // only the handle's entry: the request was freed
  EXPECT_TRUE(log.Contains("非同期読み込みデータの数が許容量を越えました終了します\r\n"));

  for (int index : fillers) ASSERT_EQ(DeleteAsyncLoadRequest(index, 1), 0);
  SetEvent(g_Shared->release);
}

TEST(AsyncParameters, ReadBackInTheOrderWritten) {
  const unsigned char bytes[] = {9, 8, 7, 6, 5};
  auto write = [&](unsigned char* block, int* offset) {
    AsyncParamPutInt(block, offset, -5);
    AsyncParamPutInt64(block, offset, 0x0123456789ABCDEFll);
    AsyncParamPutString(block, offset, nullptr);
    AsyncParamPutString(block, offset, L"");
    AsyncParamPutString(block, offset, L"日本語の名前");
    AsyncParamPutBlock(block, offset, bytes, sizeof(bytes));
  };
  int size = 0;
  write(nullptr, &size);
  EXPECT_EQ(size, 4 + 8 + 2 + 4 + (6 + 1) * 2 + 2 + 5 + 2);
  std::vector<unsigned char> block(static_cast<size_t>(size));
  int written = 0;
  write(block.data(), &written);
  EXPECT_EQ(written, size);
  EXPECT_EQ(block[4], 0xEF);  // the 64-bit value's low half first

  int offset = 0;
  EXPECT_EQ(AsyncParamGetInt(block.data(), &offset), -5);
  EXPECT_EQ(AsyncParamGetInt64(block.data(), &offset), 0x0123456789ABCDEFll);
  EXPECT_EQ(AsyncParamGetString(block.data(), &offset), nullptr);
  const wchar_t* empty = AsyncParamGetString(block.data(), &offset);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, L"");
  EXPECT_STREQ(AsyncParamGetString(block.data(), &offset), L"日本語の名前");
  int blockSize = 0;
  const int blockStart = offset + 2;
  const void* data = AsyncParamGetBlock(block.data(), &offset, &blockSize);
  EXPECT_EQ(data, block.data() + blockStart);
  EXPECT_EQ(blockSize, 5);
  EXPECT_EQ(memcmp(data, bytes, 5), 0);
  EXPECT_EQ(offset, size);
}

}  // namespace
