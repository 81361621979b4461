// Asynchronous loading: loaders queue requests that worker threads run; a worker hands work that
// must run on the main thread through CallOnMainThread and waits for it.
//
// A loader's protocol: measure the parameters with a null block, AllocAsyncLoadRequest, set the
// run function, write the parameters, QueueAsyncLoad, then BeginHandleAsyncLoad with the handle
// and the request's index. The run function reads the parameters in the same order, does the work
// and ends with EndHandleAsyncLoad. When QueueAsyncLoad refuses the request (-1, table full) the
// request has been freed and will never run: the loader must not leave the handle's pending count
// raised (lower it with EndHandleAsyncLoad, or delete the handle) and reports its failure.
#pragma once
#include <windows.h>

#include <cstdint>

#include "VdThread.h"

namespace VaDed {

constexpr int kAsyncLoadTableSize = 0x8000;
constexpr int kAsyncLoadWorkerCount = 32;
constexpr int kAsyncLoadThreadCount = kAsyncLoadWorkerCount + 1;  // the last one is dedicated
constexpr int kMainThreadCallTableSize = 0x8000;

struct AsyncLoadRequest;
using AsyncLoadFunction = void (*)(AsyncLoadRequest* request);

struct AsyncLoadRequest {
  int index;
  int running;
  int* waiterDone;  // set to 1 when the request is removed
  int queueTime;
  AsyncLoadFunction function;
  unsigned char* parameters;  // the block that follows the record
};

struct MainThreadCall;
using MainThreadFunction = int (*)(MainThreadCall* call);

// Callers embed this as the first member of their own record to pass their arguments.
struct MainThreadCall {
  MainThreadFunction function;
  int slot;
  int result;
};

struct AsyncLoadThreadSlot {
  ThreadRecord thread;
  int ended;
  int busy;
  int waitingForMain;
  int suspendedForMain;
  int idle;
  int idleSince;
  AsyncLoadRequest* request;
};

int SetupAsyncLoad(DWORD mainThreadId);
int TermAsyncLoad();
int StartAsyncLoadWorkers(int logicalProcessors);
int StopAsyncLoadWorkers();
int SetAsyncLoadWorkerCount(int count);
int GetAsyncLoadWorkerCount();
AsyncLoadRequest* AllocAsyncLoadRequest(int parameterSize);
// 0 when queued; -1 when the table is full, after which the request has been freed.
// indexOut, when given, receives the request's table index, taken while the table is locked: once
// queued, a request may finish and be freed before the caller could read it from the request.
int QueueAsyncLoad(AsyncLoadRequest* request, int* indexOut = nullptr);
// 0; -1 when there is no such request; -2 when refuseRunning is set and the request runs.
int DeleteAsyncLoadRequest(int index, int refuseRunning);
int GetAsyncLoadRequestCount();
int RunAsyncLoadNow(int index);
int CallOnMainThread(MainThreadCall* call);
int ServiceMainThreadCalls();
int WakeAsyncLoadWorkers(int extra);
int IsMainThread();
// 1 on one of the loading threads, whose device work must be handed to the main thread.
int IsAsyncLoadThread();

// Packed parameters: written and read in the same order with a running offset. With a null block
// the put functions only advance the offset, so a first pass measures the block.
void AsyncParamPutInt(unsigned char* block, int* offset, int value);
void AsyncParamPutInt64(unsigned char* block, int* offset, int64_t value);
void AsyncParamPutString(unsigned char* block, int* offset, const wchar_t* text);
void AsyncParamPutBlock(unsigned char* block, int* offset, const void* data, int size);
int AsyncParamGetInt(const unsigned char* block, int* offset);
int64_t AsyncParamGetInt64(const unsigned char* block, int* offset);
// Null when a null string was stored; otherwise a pointer into the block.
const wchar_t* AsyncParamGetString(const unsigned char* block, int* offset);
// A pointer into the block; the size is stored through size when it is not null.
const void* AsyncParamGetBlock(const unsigned char* block, int* offset, int* size);

}  // namespace VaDed
