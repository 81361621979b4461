// The library's own heap: a two-level segregated-fit allocator over regions taken from a page
// provider. Every block, used or free, starts with a MemTag that names where it was allocated and
// guards the user data on both sides; a consistency check walks every tag and every list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdThread.h"

namespace VaDed {

constexpr uint32_t kMemTagMagic = 0x4D454D44;  // "DMEM" in memory
constexpr int kHeapKindTlsf = 2;
constexpr int kTlsfFirstLevels = 32;
constexpr int kTlsfSecondLevels = 32;

// Tag flags.
constexpr uint8_t kTagLineHighBits = 0x03;  // bits 16-17 of the line
constexpr uint8_t kTagUsed = 0x04;
constexpr uint8_t kTagHasNext = 0x08;  // another block follows in the same region
constexpr uint8_t kTagHasPrev = 0x10;  // another block precedes in the same region
constexpr uint8_t kTagNoDump = 0x20;

struct Heap;
struct HeapMemInfo;

struct MemTag {
  uint32_t magic;
  char name[18];
  uint8_t flags;
  uint8_t fli;
  uint8_t sli;
  uint8_t idHigh;  // bits 16-23 of the allocation ID
  uint16_t idLow;  // bits 0-15
  uint16_t time;
  uint16_t line;  // bits 0-15 of the line
  uint32_t size;  // from this tag to the next
  uint32_t unused;
  unsigned char* userAddress;
  uint32_t userSize;
  MemTag* prev;  // neighbours in the heap's tag list
  MemTag* next;
  MemTag* listPrev;  // used list for a used block, its free list for a free one
  MemTag* listNext;
  Heap* heap;
  HeapMemInfo* useHeapMem;
  uint8_t headGuard[16];
};

// What the page provider hands out; kept in the region to give the memory back.
struct PageRegion {
  void* address;
  size_t size;
};

using PageAllocFunction = int (*)(void* userValue, size_t size, PageRegion* region);  // 0 or -1
using PageAddressFunction = void* (*)(void* userValue, PageRegion* region);
using PageSizeFunction = size_t (*)(void* userValue, PageRegion* region);
using PageFreeFunction = int (*)(void* userValue, PageRegion* region);

struct HeapMemInfo {
  void* address;  // as the provider gave it
  size_t size;
  unsigned char* alignedStart;
  size_t usableSize;
  MemTag* firstTag;
  size_t firstTagSize;  // the tag space of the region
  int useMemTagCount;
  HeapMemInfo* prev;
  HeapMemInfo* next;
  int fromProvider;
  PageRegion providerRegion;
};

struct Heap {
  int growable;
  size_t growthStep;
  void* providerUserValue;
  PageAllocFunction providerAlloc;
  PageAddressFunction providerAddress;
  PageSizeFunction providerSize;
  PageFreeFunction providerFree;
  uint32_t aligned;
  int kind;
  uint32_t idCounter;
  uint16_t time;
  HeapMemInfo* regions;
  int freeTagNum;
  long long totalFreeSize;
  int useTagNum;
  long long totalUseSize;
  MemTag* firstTag;
  MemTag* lastTag;
  MemTag* firstUsedTag;
  MemTag* lastUsedTag;
  LockRecord lock;
  int lockCreated;
  uint32_t firstLevelBitmap;
  uint32_t secondLevelBitmap[kTlsfFirstLevels];
  MemTag* freeLists[kTlsfFirstLevels][kTlsfSecondLevels];
};

// Layout derived from the tag: where the user data starts (16-byte alignment), the smallest
// remainder worth splitting off as a free block, and the tail guard.
constexpr size_t kMemTagSize = sizeof(MemTag);
constexpr size_t kTailGuardSize = 16;
constexpr size_t kUserOffset = (kMemTagSize + 4 + 15) & ~static_cast<size_t>(15);
constexpr size_t kMinSplitSize = kUserOffset + 48;

// Passing the tag instead of the user pointer.
constexpr int kByTag = 1;

int SetupHeap(Heap* heap, int kind, uint32_t alignment, int growable, size_t growthStep,
              void* providerUserValue, PageAllocFunction alloc, PageAddressFunction address,
              PageSizeFunction size, PageFreeFunction free, void* firstRegion, size_t firstRegionSize);
void* AllocFromHeap(Heap* heap, size_t size, uint32_t alignment, const char* file, int line);
int FreeMemory(void* pointer, int flags = 0);
size_t GetAllocSize(void* pointer, int flags = 0);
void* ReallocMemory(void* pointer, size_t size, uint32_t alignment, const char* file, int line, int flags = 0);
int AddHeapRegion(Heap* heap, void* address, size_t size);
int SubHeapMemory(Heap* heap, HeapMemInfo* region);
int HeapErrorCheck(Heap* heap);
int DumpHeapUsedTags(Heap* heap);
int PrintMemTagInfo(void* pointer, int flags = 0);
int ReleaseHeap(Heap* heap);
int SetHeapTime(Heap* heap, uint16_t time);

// The tag in front of a user pointer (no check).
MemTag* MemTagOf(void* pointer);

int PageProviderAlloc(void* userValue, size_t size, PageRegion* region);
void* PageProviderAddress(void* userValue, PageRegion* region);
size_t PageProviderSize(void* userValue, PageRegion* region);
int PageProviderFree(void* userValue, PageRegion* region);

}  // namespace VaDed
