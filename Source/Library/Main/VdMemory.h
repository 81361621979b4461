// Tracked memory: every library allocation carries the caller's source file and line. Blocks up to
// 0x10000 bytes come from the small-block heap, larger ones from the large-block heap.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VaDed {

// Size 0 is taken as 1. Null on failure, after the dump of every live block has been logged.
void* TrackedAlloc(size_t size, const char* file, int line);
void* TrackedAllocZeroed(size_t size, const char* file, int line);
// A null pointer allocates; on failure null is returned and the old block stays valid.
void* TrackedRealloc(void* block, size_t size, const char* file, int line);
int TrackedFree(void* block);

int GetTrackedAllocCount();
size_t GetTrackedAllocTotal();
int LogTrackedAllocTotals();
int DumpTrackedAllocs();
int CheckTrackedHeaps();
int InitializeTrackedMemory();
int ProcessTrackedMemory();
int TerminateTrackedMemory();

// The heap a block of this size is taken from: 0 small, 1 large.
constexpr size_t kSmallBlockLimit = 0x10000;

struct Heap;
Heap* GetTrackedHeap(int which);

}  // namespace VaDed
