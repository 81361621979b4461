// Catches any access to a range of memory that the code under test must no longer touch (a block
// it freed): the range's pages are made inaccessible, and each access to them is let through one
// instruction at a time, so neighbours on the same pages keep working while a hit inside the range
// is recorded.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace vdtest {

class ReadWatch {
 public:
  ReadWatch(const void* begin, size_t size) {
    const uintptr_t page = 4096;
    begin_ = reinterpret_cast<uintptr_t>(begin);
    end_ = begin_ + size;
    pageBegin_ = begin_ & ~(page - 1);
    pageSize_ = ((end_ + page - 1) & ~(page - 1)) - pageBegin_;
    active_ = this;
    handler_ = AddVectoredExceptionHandler(1, &ReadWatch::Handle);
    Protect(PAGE_NOACCESS);
  }
  ~ReadWatch() {
    Protect(PAGE_READWRITE);
    RemoveVectoredExceptionHandler(handler_);
    active_ = nullptr;
  }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  bool Touched() const { return touched_.load(); }

 private:
  void Protect(DWORD access) const {
    DWORD old;
    VirtualProtect(reinterpret_cast<void*>(pageBegin_), pageSize_, access, &old);
  }

  static LONG CALLBACK Handle(EXCEPTION_POINTERS* info) {
    ReadWatch* w = active_;
    if (!w) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
      const uintptr_t at = record->ExceptionInformation[1];
      if (at < w->pageBegin_ || at >= w->pageBegin_ + w->pageSize_) return EXCEPTION_CONTINUE_SEARCH;
      if (at >= w->begin_ && at < w->end_) w->touched_ = true;
      // Let this one access through, then close the pages again after it.
      w->Protect(PAGE_READWRITE);
      info->ContextRecord->EFlags |= 0x100;
      w->stepping_ = true;
      return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode == EXCEPTION_SINGLE_STEP && w->stepping_) {
      w->stepping_ = false;
      info->ContextRecord->EFlags &= ~0x100u;
      w->Protect(PAGE_NOACCESS);
      return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static inline ReadWatch* active_ = nullptr;
  uintptr_t begin_ = 0, end_ = 0, pageBegin_ = 0;
  size_t pageSize_ = 0;
  void* handler_ = nullptr;
  std::atomic<bool> stepping_{false};
  std::atomic<bool> touched_{false};
};

}  // namespace vdtest
