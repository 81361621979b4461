// Tracked memory: the allocation layer every library module uses instead of the platform heap.
// Small blocks and large blocks live in separate heaps, so short-lived small allocations do not
// fragment the space that large images and sounds need.
#include "VdMemory.h"

#include <cstring>

#include "VdHeap.h"
#include "VdMemoryPeak.h"
#include "VdLog.h"
#include "VdSystem.h"
#include "VdThread.h"

namespace VaDed {
namespace {

// Hands out, resizes and frees blocks from two growing heaps chosen by size, and keeps the live
// total, its peak and the block count under one lock. An allocation sets the heaps up if need be,
// takes the block and adds the size reported for it, which a free subtracts again. A failed
// allocation or resize logs the live blocks before null is returned.
constexpr size_t kSmallHeapGrowth = 0x400000;
constexpr size_t kLargeHeapGrowth = 0x2000000;

// The lock is created at the first allocation, which happens on the main thread before any
// worker thread exists.
LockRecord g_MemoryLock;
int g_MemoryLockCreated = 0;
int g_Initialised = 0;
Heap g_SmallHeap;
Heap g_LargeHeap;
size_t g_LiveTotal = 0;
size_t g_PeakTotal = 0;
int g_LiveCount = 0;

// Entries nest: TrackedAlloc holds the lock while InitializeTrackedMemory enters it again, so the
// owning thread must be let in a second time and every entry needs its own leave.
void EnterMemoryLock() {
  if (!g_MemoryLockCreated) {
    InitializeLock(&g_MemoryLock);
    g_MemoryLockCreated = 1;
  }
  EnterLock(&g_MemoryLock, __FILE__, __LINE__);
}

void LeaveMemoryLock() { LeaveLock(&g_MemoryLock); }

// The limit itself counts as small: 65536 bytes come from the small heap, 65537 from the large
// one.
Heap* HeapFor(size_t size) { return size <= kSmallBlockLimit ? &g_SmallHeap : &g_LargeHeap; }

}  // namespace

// Sets the heaps up once; until TerminateTrackedMemory clears the flag, a further call changes
// nothing and also returns 0.
int InitializeTrackedMemory() {
  EnterMemoryLock();
  if (!g_Initialised) {
    g_Initialised = 1;
    SetupHeap(&g_SmallHeap, kHeapKindTlsf, 16, 1, kSmallHeapGrowth, nullptr, PageProviderAlloc,
              PageProviderAddress, PageProviderSize, PageProviderFree, nullptr, 0);
    SetupHeap(&g_LargeHeap, kHeapKindTlsf, 16, 1, kLargeHeapGrowth, nullptr, PageProviderAlloc,
              PageProviderAddress, PageProviderSize, PageProviderFree, nullptr, 0);
  }
  LeaveMemoryLock();
  return 0;
}

void* TrackedAlloc(size_t size, const char* file, int line) {
  EnterMemoryLock();
  if (!g_Initialised) InitializeTrackedMemory();
  if (size == 0) size = 1;
  void* block = AllocFromHeap(HeapFor(size), size, 0, file, line);
  if (block) {
    // The size is read from the block, not the request, so that TrackedFree, which has only the
    // pointer, subtracts the same figure.
    g_LiveTotal += GetAllocSize(block);
    if (g_LiveTotal > g_PeakTotal) g_PeakTotal = g_LiveTotal;
    ++g_LiveCount;
  } else {
    DumpTrackedAllocs();
    CheckTrackedHeaps();
  }
  LeaveMemoryLock();
  return block;
}

void* TrackedAllocZeroed(size_t size, const char* file, int line) {
  void* block = TrackedAlloc(size, file, line);
  if (block) memset(block, 0, size);
  return block;
}

void* TrackedRealloc(void* block, size_t size, const char* file, int line) {
  if (block == nullptr) return TrackedAlloc(size, file, line);
  EnterMemoryLock();
  // Read before the resize, as the old block may be gone afterwards. Going from 100 to 300
  // reported bytes raises the total by 200; the count stays, since one block replaces another.
  const size_t oldSize = GetAllocSize(block);
  void* moved = ReallocMemory(block, size, 0, file, line);
  if (moved) {
    g_LiveTotal = g_LiveTotal - oldSize + GetAllocSize(moved);
    if (g_LiveTotal > g_PeakTotal) g_PeakTotal = g_LiveTotal;
  } else {
    DumpTrackedAllocs();
  }
  LeaveMemoryLock();
  return moved;
}

int TrackedFree(void* block) {
  if (block == nullptr) return 0;
  EnterMemoryLock();
  // The size must be read while the block is still allocated.
  g_LiveTotal -= GetAllocSize(block);
  --g_LiveCount;
  FreeMemory(block);
  LeaveMemoryLock();
  return 0;
}

int GetTrackedAllocCount() { return g_LiveCount; }
size_t GetTrackedAllocTotal() { return g_LiveTotal; }

size_t TakeTrackedAllocPeak() {
  EnterMemoryLock();
  const size_t peak = g_PeakTotal;
  // With 5 MB live after a peak of 9 MB, this call returns 9 MB and a second one straight after
  // returns 5 MB.
  g_PeakTotal = g_LiveTotal;
  LeaveMemoryLock();
  return peak;
}

int LogTrackedAllocTotals() {
  // Both figures from one moment: another thread's allocation between the two reads would pair a
  // total with a count it does not belong to.
  EnterMemoryLock();
  const size_t total = g_LiveTotal;
  const int count = g_LiveCount;
  LeaveMemoryLock();
  return LogFormatWide(L"\tTotal size:%lld(%.3fkb)  Alloc num:%d", static_cast<long long>(total),
                       static_cast<double>(total) / 1024.0, count);
}

int DumpTrackedAllocs() {
  EnterMemoryLock();
  LogAddLineUtf16(u"\n");
  LogAddLineUtf16(u"Alloc memory dump\n");
  if (g_Initialised) {
    DumpHeapUsedTags(&g_SmallHeap);
    DumpHeapUsedTags(&g_LargeHeap);
  }
  LogTrackedAllocTotals();
  LogAddLineUtf16(u"\n");
  LeaveMemoryLock();
  return 0;
}

int CheckTrackedHeaps() {
  EnterMemoryLock();
  int result = 0;
  if (g_Initialised) {
    if (HeapErrorCheck(&g_SmallHeap) != 0) result = -1;
    if (HeapErrorCheck(&g_LargeHeap) != 0) result = -1;
  }
  LeaveMemoryLock();
  return result;
}

int ProcessTrackedMemory() {
  EnterMemoryLock();
  if (g_Initialised) {
    // Sixteen bits of seconds wrap after a little over 18 hours: at 70000 seconds the heaps are
    // given 4464.
    const uint16_t seconds = static_cast<uint16_t>(GetMillisecondCount() / 1000);
    SetHeapTime(&g_SmallHeap, seconds);
    SetHeapTime(&g_LargeHeap, seconds);
  }
  LeaveMemoryLock();
  return 0;
}

int TerminateTrackedMemory() {
  EnterMemoryLock();
  if (g_Initialised) {
    ReleaseHeap(&g_SmallHeap);
    ReleaseHeap(&g_LargeHeap);
    g_Initialised = 0;
  }
  LeaveMemoryLock();
  return 0;
}

Heap* GetTrackedHeap(int which) { return which == 0 ? &g_SmallHeap : &g_LargeHeap; }

}  // namespace VaDed
