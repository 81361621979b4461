// The starts of sound loads: at once, or packed into a request that an asynchronous-load worker
// runs while the handle counts as loading, so that its first use waits for it.
#include <cstring>
#include <cwchar>

#include "VdASyncLoad.h"
#include "VdBase.h"
#include "VdFile.h"
#include "VdMemory.h"
#include "VdSound.h"
#include "VdSoundStream.h"
#include "VdSystem.h"
#include "VdWideName.h"

namespace VaDed {

namespace {

constexpr size_t kFullPathUnits = 2048;

// Raises a handle's pending-load count for a scope, so that no other thread takes the handle as
// loaded while a worker fills it.
class PendingLoad {
 public:
  PendingLoad(int handle, bool raise) : handle_(raise ? handle : -1) {
    if (handle_ < 0) return;
    const HandleEntryHeader* entry = FindHandleEntry(handle_);
    BeginHandleAsyncLoad(handle_, entry ? entry->asyncLoadRequest : -1);
  }
  ~PendingLoad() {
    if (handle_ >= 0) EndHandleAsyncLoad(handle_);
  }
  PendingLoad(const PendingLoad&) = delete;
  PendingLoad& operator=(const PendingLoad&) = delete;

 private:
  int handle_;
};

// A worker's load is over: its result is kept for the waiters and a failed handle goes as the
// pending count drops, in one step under the table's lock, so no caller sees it half-deleted.
void FinishAsyncSoundLoad(int handle, int result, bool deleteOnFailure) {
  {
    SoundTableLock lock;
    if (HandleEntryHeader* entry = FindHandleEntry(handle)) {
      entry->asyncLoadResult = result < 0 ? -1 : 0;
      if (result < 0 && deleteOnFailure) entry->deleteWhenLoaded = 1;
    }
  }
  EndHandleAsyncLoad(handle);
}

// The request passes through the table's lock first: the loader holds it from the queueing
// until the request's index is on the handle, so the request cannot end before that.
void WaitForQueueing() { SoundTableLock pass; }

void PackParams(unsigned char* block, int* offset, const SoundLoadParams* params) {
  AsyncParamPutBlock(block, offset, params, static_cast<int>(sizeof(SoundLoadParams)));
}

SoundLoadParams UnpackParams(const unsigned char* block, int* offset) {
  SoundLoadParams params;
  std::memcpy(&params, AsyncParamGetBlock(block, offset, nullptr), sizeof params);
  return params;
}

// Queues a request whose parameters pack writes (with a null block it only measures them).
// 0 when queued with the handle counted as loading; -1 when nothing was queued.
template <typename Pack>
int QueueSoundLoad(int handle, AsyncLoadFunction function, Pack pack) {
  int size = 0;
  pack(nullptr, &size);
  AsyncLoadRequest* request = AllocAsyncLoadRequest(size);
  if (!request) return -1;
  request->function = function;
  int offset = 0;
  pack(request->parameters, &offset);
  SoundTableLock lock;
  int index = -1;
  if (QueueAsyncLoad(request, &index) < 0) return -1;
  BeginHandleAsyncLoad(handle, index);
  return 0;
}

void LoadSoundFileJob(AsyncLoadRequest* request) {
  WaitForQueueing();
  const unsigned char* block = request->parameters;
  int offset = 0;
  const SoundLoadParams params = UnpackParams(block, &offset);
  const int handle = AsyncParamGetInt(block, &offset);
  const wchar_t* path = AsyncParamGetString(block, &offset);
  const int bufferCount = AsyncParamGetInt(block, &offset);
  const int unionHandle = AsyncParamGetInt(block, &offset);
  FinishAsyncSoundLoad(handle, LoadSoundFileIntoHandle(&params, handle, path, bufferCount, unionHandle, 1), true);
}

void LoadSoundImageJob(AsyncLoadRequest* request) {
  WaitForQueueing();
  const unsigned char* block = request->parameters;
  int offset = 0;
  const SoundLoadParams params = UnpackParams(block, &offset);
  const int create = AsyncParamGetInt(block, &offset);
  const int handle = AsyncParamGetInt(block, &offset);
  const auto* image = reinterpret_cast<const void*>(static_cast<intptr_t>(AsyncParamGetInt64(block, &offset)));
  const int64_t size = AsyncParamGetInt64(block, &offset);
  const int bufferCount = AsyncParamGetInt(block, &offset);
  const int unionHandle = AsyncParamGetInt(block, &offset);
  const int result = LoadSoundImageIntoHandle(&params, handle, image, size, bufferCount, unionHandle, 1);
  FinishAsyncSoundLoad(handle, result, create != 0);
}

}  // namespace

int StartLoadSoundFile(const SoundLoadParams* params, const wchar_t* path, int bufferCount, int unionHandle, int async,
                       int onWorker) {
  const int handle = NewSoundHandle(params->Is3D, params->SurviveDeleteAll, onWorker);
  if (handle < 0) return -1;
  wchar_t full[kFullPathUnits];
  if (BuildFullPath(path, full, sizeof full, nullptr) < 0) WideStrCopyBounded(full, static_cast<int>(sizeof full), path);

  if (async && !onWorker) {
    const int queued = QueueSoundLoad(handle, LoadSoundFileJob, [&](unsigned char* block, int* offset) {
      PackParams(block, offset, params);
      AsyncParamPutInt(block, offset, handle);
      AsyncParamPutString(block, offset, full);
      AsyncParamPutInt(block, offset, bufferCount);
      AsyncParamPutInt(block, offset, unionHandle);
    });
    if (queued < 0) {
      DeleteHandle(handle);
      return -1;
    }
    return handle;
  }
  const int result = LoadSoundFileIntoHandle(params, handle, full, bufferCount, unionHandle, onWorker);
  // A handle made on a worker counts as loading from its creation until its load has run.
  if (onWorker) EndHandleAsyncLoad(handle);
  if (result < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

int StartLoadSoundFromImage(const SoundLoadParams* params, int create, int handle, const void* image, int64_t size,
                            int bufferCount, int unionHandle, int async, int onWorker) {
  if (create) {
    handle = NewSoundHandle(params->Is3D, params->SurviveDeleteAll, 0);
    if (handle < 0) return -1;
  }
  if (async && !onWorker) {
    const int queued = QueueSoundLoad(handle, LoadSoundImageJob, [&](unsigned char* block, int* offset) {
      PackParams(block, offset, params);
      AsyncParamPutInt(block, offset, create);
      AsyncParamPutInt(block, offset, handle);
      AsyncParamPutInt64(block, offset, static_cast<int64_t>(reinterpret_cast<intptr_t>(image)));
      AsyncParamPutInt64(block, offset, size);
      AsyncParamPutInt(block, offset, bufferCount);
      AsyncParamPutInt(block, offset, unionHandle);
    });
    if (queued < 0) {
      if (create) DeleteHandle(handle);
      return -1;
    }
    return create ? handle : 0;
  }
  int result;
  {
    PendingLoad pending(handle, !create && onWorker);
    result = LoadSoundImageIntoHandle(params, handle, image, size, bufferCount, unionHandle, onWorker);
  }
  if (result < 0) {
    if (create) DeleteHandle(handle);
    return -1;
  }
  return create ? handle : 0;
}

int LoadSoundFile(const wchar_t* path, int bufferCount) {
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  return StartLoadSoundFile(&params, path, bufferCount, -1, GetLoadAsync(), 0);
}

int LoadStreamingSoundFileWide(const wchar_t* name) {
  const int remembered = SoundModule.LoadDefaults.HoldMode;
  const size_t length = std::wcslen(name);
  const bool wave = length >= 3 && (name[length - 3] | 0x20) == L'w' && (name[length - 2] | 0x20) == L'a' &&
                    (name[length - 1] | 0x20) == L'v';
  SoundModule.LoadDefaults.HoldMode = wave ? 3 : 2;
  SoundLoadParams params;
  InitSoundLoadParams(&params);
  const int handle = StartLoadSoundFile(&params, name, 1, -1, GetLoadAsync(), 0);
  SetSoundHoldMode(remembered);
  return handle;
}

int LoadStreamingSoundFile(const char* name) {
  const WideFileName wide(name, __FILE__);
  if (!wide.Get()) return -1;
  return LoadStreamingSoundFileWide(wide.Get());
}

}  // namespace VaDed
