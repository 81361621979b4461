// Holds the one loading worker allowed with a request that waits until it is let go, so that a
// request queued behind it runs only when the main thread waits for it, on the dedicated thread.
#pragma once
#include <windows.h>

#include <cstdint>

#include "VdASyncLoad.h"
#include "VdThread.h"

class HeldLoadingWorker {
 public:
  // The asynchronous loader must be set up; on return the worker runs the holding request.
  HeldLoadingWorker() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    VaDed::SetAsyncLoadWorkerCount(1);
    int size = 0;
    VaDed::AsyncParamPutInt64(nullptr, &size, 0);
    VaDed::AsyncLoadRequest* request = VaDed::AllocAsyncLoadRequest(size);
    if (!request) return;
    request->function = Hold;
    int offset = 0;
    VaDed::AsyncParamPutInt64(request->parameters, &offset, reinterpret_cast<intptr_t>(this));
    if (VaDed::QueueAsyncLoad(request) != 0) return;
    while (!started_) VaDed::SleepMs(1);
    held_ = true;
  }
  ~HeldLoadingWorker() {
    LetGo();
    CloseHandle(release_);
  }
  HeldLoadingWorker(const HeldLoadingWorker&) = delete;
  HeldLoadingWorker& operator=(const HeldLoadingWorker&) = delete;

  bool Held() const { return held_; }
  // 1 once the holding request has ended: let go, or tired of waiting after a minute.
  LONG Ended() const { return ended_; }
  // Lets the worker go and serves the loading threads' calls until every queued request has run.
  void LetGo() {
    SetEvent(release_);
    while (VaDed::GetAsyncLoadRequestCount() > 0) {
      VaDed::ServiceMainThreadCalls();
      VaDed::SleepMs(1);
    }
  }

 private:
  static void Hold(VaDed::AsyncLoadRequest* request) {
    int offset = 0;
    auto* self = reinterpret_cast<HeldLoadingWorker*>(
        static_cast<intptr_t>(VaDed::AsyncParamGetInt64(request->parameters, &offset)));
    InterlockedExchange(&self->started_, 1);
    WaitForSingleObject(self->release_, 60000);
    InterlockedExchange(&self->ended_, 1);
  }

  HANDLE release_;
  volatile LONG started_ = 0, ended_ = 0;
  bool held_ = false;
};
