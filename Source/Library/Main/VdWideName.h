// A char file name in the wide code page, for the operations that take both forms of a name: on
// the stack when short, in tracked memory (tagged with the caller's source name) otherwise.
#pragma once
#include <cstring>

#include "VdChar.h"
#include "VdMemory.h"

namespace VaDed {

class WideFileName {
 public:
  WideFileName(const char* name, const char* sourceName) {
    if (!name) return;
    const size_t length = std::strlen(name);
    wchar_t* buffer = stack_;
    size_t bytes = sizeof(stack_);
    if (length + 16 > kStackUnits) {
      // A char code unit never becomes more than one wide unit, so twice the length suffices.
      bytes = length * 2 + 32;
      heap_ = static_cast<wchar_t*>(TrackedAlloc(bytes, sourceName, __LINE__));
      if (!heap_) return;
      buffer = heap_;
    }
    ConvertText(name, -1, GetCharCodePage(), buffer, static_cast<int>(bytes), GetWideCodePage());
    text_ = buffer;
  }
  ~WideFileName() {
    if (heap_) TrackedFree(heap_);
  }
  WideFileName(const WideFileName&) = delete;
  WideFileName& operator=(const WideFileName&) = delete;
  // Null when there was no name or no memory for it.
  const wchar_t* Get() const { return text_; }

 private:
  static constexpr size_t kStackUnits = 512;
  wchar_t stack_[kStackUnits];
  wchar_t* heap_ = nullptr;
  const wchar_t* text_ = nullptr;
};

}  // namespace VaDed
