// The heaps' page provider on Windows (virtual memory), and the stop after heap damage.
#include "VdHeap.h"

#include "VdWinAPI.h"

namespace VaDed {

int PageProviderAlloc(void* userValue, size_t size, PageRegion* region) {
  EnsureWinApiBound();
  void* memory = WinApi.VirtualAllocFunc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) return -1;
  MEMORY_BASIC_INFORMATION info;
  if (WinApi.VirtualQueryFunc(memory, &info, sizeof(info)) == 0) {
    WinApi.VirtualFreeFunc(memory, 0, MEM_RELEASE);
    return -1;
  }
  region->address = memory;
  region->size = info.RegionSize;
  return 0;
}

void* PageProviderAddress(void* userValue, PageRegion* region) { return region->address; }

size_t PageProviderSize(void* userValue, PageRegion* region) { return region->size; }

int PageProviderFree(void* userValue, PageRegion* region) {
  EnsureWinApiBound();
  WinApi.VirtualFreeFunc(region->address, 0, MEM_RELEASE);
  return 0;
}

// A damaged heap cannot be trusted for anything further, not even for an orderly library end:
// the report is in the log, and the process ends at once with the fatal-error exit code.
[[noreturn]] void Heap_StopOnDamage() {
  EnsureWinApiBound();
  WinApi.ExitProcessFunc(static_cast<UINT>(-1));
  __builtin_unreachable();
}

}  // namespace VaDed
