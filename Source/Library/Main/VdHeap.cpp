// The library's TLSF heap. Blocks are found in constant time through two bitmaps over 32 x 32
// free lists; a freed block merges with its free neighbours at once; a region whose last used
// block goes is given back to the page provider.
#include "VdHeap.h"

#include <cstdio>
#include <cstring>

#include "VdLog.h"

namespace VaDed {

// Ends the process after a heap report that leaves the heap unusable (Windows layer).
[[noreturn]] void Heap_StopOnDamage();

namespace {

// Fills the head and tail guards of every tag, used or free. A byte that differs later means
// something wrote outside its own memory.
constexpr uint8_t kGuardByte = 0xAA;
constexpr uint64_t kOneMiB = 0x100000;
constexpr uint64_t kTwoMiB = 0x200000;
// Tag and block sizes are 32-bit: a region or a search size must stay below this.
constexpr uint64_t kSizeLimit = 0xFFFF0000ull;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }
// Divides instead of masking, so the step need not be a power of two, but it must not be 0. A
// value already on a step stays: 32 by 16 gives 32, 33 gives 48.
inline uint64_t RoundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }
// The builtins behind HighestBit and LowestBit have no defined result for 0, so callers must pass
// a value with at least one bit set.
inline int HighestBit(uint64_t value) { return 63 - __builtin_clzll(value); }
inline int LowestBit(uint32_t value) { return __builtin_ctz(value); }

// Maps a size to its free list: the first index is the highest set bit, the second the five bits
// below it. For 1000 the highest bit is 9 (512), the rest is 488, and 488 >> 4 gives 30, so the
// list is (9, 30) and spans the 16 sizes 992 to 1007. Below 32 there are fewer than five lower
// bits, so they are shifted up instead. The size must not be 0.
void SizeClass(uint64_t size, int* fli, int* sli) {
  const int f = HighestBit(size);
  const uint64_t rest = size & ~(uint64_t{1} << f);
  *fli = f;
  *sli = f >= 5 ? static_cast<int>(rest >> (f - 5)) : static_cast<int>(rest << (5 - f));
}

inline unsigned char* BlockEnd(MemTag* tag) { return Bytes(tag) + tag->size; }
inline unsigned char* TailGuard(MemTag* tag) { return BlockEnd(tag) - kTailGuardSize; }
inline bool IsUsed(const MemTag* tag) { return (tag->flags & kTagUsed) != 0; }

// The 4 bytes added behind the tag keep room for the distance word that PlaceBlock stores directly
// in front of the user address, even when rounding moves the address by nothing.
unsigned char* UserAddressFor(MemTag* tag, uint32_t alignment) {
  return reinterpret_cast<unsigned char*>(RoundUp(Addr(tag) + kMemTagSize + 4, alignment));
}

// The tail guard's place follows from tag->size, so this must run again after every change of a
// block's size; otherwise the next guard check reads ordinary bytes at the new end.
void WriteGuards(MemTag* tag) {
  memset(tag->headGuard, kGuardByte, sizeof(tag->headGuard));
  memset(TailGuard(tag), kGuardByte, kTailGuardSize);
}

// Compares kTailGuardSize bytes for either guard, so the tag's headGuard must be at least that
// long.
bool GuardIntact(const unsigned char* guard) {
  for (size_t i = 0; i < kTailGuardSize; ++i) {
    if (guard[i] != kGuardByte) return false;
  }
  return true;
}

bool GuardsIntact(MemTag* tag) { return GuardIntact(tag->headGuard) && GuardIntact(TailGuard(tag)); }

// With kByTag the pointer is the tag itself; without it, it is a user address and the tag is found
// through the distance word in front of it.
MemTag* TagFrom(void* pointer, int flags) {
  return (flags & kByTag) ? static_cast<MemTag*>(pointer) : MemTagOf(pointer);
}

int TagLine(const MemTag* tag) { return tag->line | ((tag->flags & kTagLineHighBits) << 16); }
int TagId(const MemTag* tag) { return (tag->idHigh << 16) | tag->idLow; }

// Keeps the end of a name that is too long, since the end of a path tells more than its start. The
// rest of the field is zeroed, so the name is always terminated.
void SetTagName(MemTag* tag, const char* file) {
  if (file == nullptr) file = "NoName";
  size_t length = strlen(file);
  const size_t keep = sizeof(tag->name) - 1;
  const char* start = length > keep ? file + (length - keep) : file;
  length = strlen(start);
  memcpy(tag->name, start, length);
  memset(tag->name + length, 0, sizeof(tag->name) - length);
}

// Name, line, ID and time of a block being (re)placed for a caller.
void StampTag(Heap* heap, MemTag* tag, const char* file, int line) {
  // Touches neither the size nor the links, so ReallocMemory can restamp a live block in place.
  // Negative lines become 0 and larger ones are cut to 18 bits; the ID wraps to 0 after 0xFFFFFF.
  SetTagName(tag, file);
  if (line < 0) line = 0;
  line &= 0x3FFFF;
  tag->line = static_cast<uint16_t>(line & 0xFFFF);
  tag->flags = static_cast<uint8_t>((tag->flags & ~kTagLineHighBits) | (line >> 16));
  heap->idCounter = (heap->idCounter + 1) & 0xFFFFFF;
  tag->idHigh = static_cast<uint8_t>(heap->idCounter >> 16);
  tag->idLow = static_cast<uint16_t>(heap->idCounter & 0xFFFF);
  tag->time = heap->time;
}

// Writes a fresh tag over whatever lay there, with all links and the user address null. It has to
// come before the tag is linked into any list, and the size must already be the block's full size,
// as the tail guard is placed by it.
void InitFreeTag(Heap* heap, MemTag* tag, uint64_t size, uint8_t flags, HeapMemInfo* region) {
  memset(tag, 0, sizeof(MemTag));
  tag->magic = kMemTagMagic;
  SetTagName(tag, "Free");
  tag->flags = flags;
  tag->size = static_cast<uint32_t>(size);
  tag->heap = heap;
  tag->useHeapMem = region;
  tag->time = heap->time;
  WriteGuards(tag);
}

// ---- Lists ---------------------------------------------------------------------------------------

void FreeListInsert(Heap* heap, MemTag* tag) {
  // The list is chosen from the present size and remembered in fli and sli, so the size must be
  // final before the insert. listPrev and listNext also serve the used list; a tag is therefore in
  // one of the two lists at a time, never in both.
  int f, s;
  SizeClass(tag->size, &f, &s);
  tag->fli = static_cast<uint8_t>(f);
  tag->sli = static_cast<uint8_t>(s);
  MemTag*& head = heap->freeLists[f][s];
  tag->listPrev = nullptr;
  tag->listNext = head;
  if (head) head->listPrev = tag;
  head = tag;
  heap->firstLevelBitmap |= 1u << f;
  heap->secondLevelBitmap[f] |= 1u << s;
}

void FreeListRemove(Heap* heap, MemTag* tag) {
  // Uses the remembered class and not the size. A block whose size is about to change is taken out
  // first and inserted again afterwards, which files it under its new class.
  const int f = tag->fli, s = tag->sli;
  if (tag->listPrev) {
    tag->listPrev->listNext = tag->listNext;
  } else {
    heap->freeLists[f][s] = tag->listNext;
  }
  if (tag->listNext) tag->listNext->listPrev = tag->listPrev;
  tag->listPrev = tag->listNext = nullptr;
  // An emptied list must lose its bit, and an emptied row its first-level bit, because
  // FindFreeBlock takes a set bit as proof that a block is there.
  if (heap->freeLists[f][s] == nullptr) {
    heap->secondLevelBitmap[f] &= ~(1u << s);
    if (heap->secondLevelBitmap[f] == 0) heap->firstLevelBitmap &= ~(1u << f);
  }
}

// Within a region the tag list runs in address order, so a block split off must go directly after
// the block it came from. The merges and HeapErrorCheck rely on prev and next being the touching
// neighbours whenever the flags say so.
void TagListInsertAfter(Heap* heap, MemTag* after, MemTag* tag) {
  tag->prev = after;
  tag->next = after->next;
  if (after->next) {
    after->next->prev = tag;
  } else {
    heap->lastTag = tag;
  }
  after->next = tag;
}

// Used for the first tag of a new region. Its list neighbour belongs to another region, which is
// why list links alone do not show that two blocks touch; kTagHasPrev and kTagHasNext do.
void TagListAppend(Heap* heap, MemTag* tag) {
  tag->prev = heap->lastTag;
  tag->next = nullptr;
  if (heap->lastTag) {
    heap->lastTag->next = tag;
  } else {
    heap->firstTag = tag;
  }
  heap->lastTag = tag;
}

// Leaves the neighbours' flags alone. A caller that merges has to carry kTagHasNext over to the
// surviving tag itself.
void TagListUnlink(Heap* heap, MemTag* tag) {
  if (tag->prev) {
    tag->prev->next = tag->next;
  } else {
    heap->firstTag = tag->next;
  }
  if (tag->next) {
    tag->next->prev = tag->prev;
  } else {
    heap->lastTag = tag->prev;
  }
  tag->prev = tag->next = nullptr;
}

// Keeps the used list in the order of the tag list: after the nearest used tag below.
void UsedListInsert(Heap* heap, MemTag* tag) {
  // The tag must already be in the tag list, as the search starts from its prev. Free tags follow
  // one another only where two regions meet, so the walk is normally short.
  MemTag* below = tag->prev;
  while (below && !IsUsed(below)) below = below->prev;
  if (below) {
    tag->listPrev = below;
    tag->listNext = below->listNext;
    if (below->listNext) {
      below->listNext->listPrev = tag;
    } else {
      heap->lastUsedTag = tag;
    }
    below->listNext = tag;
  } else {
    tag->listPrev = nullptr;
    tag->listNext = heap->firstUsedTag;
    if (heap->firstUsedTag) {
      heap->firstUsedTag->listPrev = tag;
    } else {
      heap->lastUsedTag = tag;
    }
    heap->firstUsedTag = tag;
  }
}

void UsedListUnlink(Heap* heap, MemTag* tag) {
  if (tag->listPrev) {
    tag->listPrev->listNext = tag->listNext;
  } else {
    heap->firstUsedTag = tag->listNext;
  }
  if (tag->listNext) {
    tag->listNext->listPrev = tag->listPrev;
  } else {
    heap->lastUsedTag = tag->listPrev;
  }
  tag->listPrev = tag->listNext = nullptr;
}

// ---- Reports -------------------------------------------------------------------------------------

void Report(const char16_t* message) { LogFormatUtf16(message); }

// Callers pass null when the magic is wrong, because no field of such a tag can be relied on for
// printing. Locks held at this point are not left, as the process ends here.
[[noreturn]] void StopWithTag(const char16_t* message, MemTag* tag) {
  Report(message);
  if (tag) PrintMemTagInfo(tag, kByTag);
  Heap_StopOnDamage();
}

// ---- Placing and releasing -----------------------------------------------------------------------

// Finds a free block certain to hold a search size: one list above the size's own list, so any
// block found fits without a walk. Sets *tooLarge when no list can ever hold it.
MemTag* FindFreeBlock(Heap* heap, uint64_t searchSize, bool* tooLarge) {
  int f, s;
  // For a search size of 1000 the class is (9, 30), so the search starts at (9, 31), whose
  // smallest block has 1008 bytes. From list 31 the step goes on to list 0 of the next row. Sizes
  // from 0xFC000000 up are in the last list of all, so nothing lies above them and they count as
  // too large.
  SizeClass(searchSize, &f, &s);
  if (++s >= kTlsfSecondLevels) {
    s = 0;
    ++f;
  }
  *tooLarge = f >= kTlsfFirstLevels;
  if (*tooLarge) return nullptr;
  uint32_t second = heap->secondLevelBitmap[f] & (~0u << s);
  if (second == 0) {
    // Only rows above f are of interest now. The test for the last row avoids a shift by 32, which
    // is undefined for a 32-bit value.
    const uint32_t first = f + 1 < kTlsfFirstLevels ? heap->firstLevelBitmap & (~0u << (f + 1)) : 0;
    if (first == 0) return nullptr;
    f = LowestBit(first);
    second = heap->secondLevelBitmap[f];
  }
  // The lowest set bit is the list with the smallest blocks that still fit, which keeps larger
  // blocks whole for larger requests.
  return heap->freeLists[f][LowestBit(second)];
}

// Splits off what lies behind a used block's new end when it is worth a free block of its own.
// A free block behind it joins the remainder, so two free blocks never touch.
void SplitBehind(Heap* heap, MemTag* tag, unsigned char* newEnd) {
  // newEnd must be on a 16-byte boundary and not beyond the block's end, since the difference is
  // taken as unsigned. The used block must already be counted at its full size in totalUseSize,
  // because the remainder is moved from there to the free total.
  unsigned char* end = BlockEnd(tag);
  const uint64_t rest = static_cast<uint64_t>(end - newEnd);
  // A small remainder stays part of the used block as slack. Nothing is written in this case, so a
  // caller that changed the block's size has to write the guards itself.
  if (rest < kMinSplitSize) return;
  auto* free = reinterpret_cast<MemTag*>(newEnd);
  // The remainder always has the used block before it, and it takes over the block's former answer
  // to whether something touches its end.
  InitFreeTag(heap, free, rest, static_cast<uint8_t>(kTagHasPrev | (tag->flags & kTagHasNext)), tag->useHeapMem);
  TagListInsertAfter(heap, tag, free);
  tag->flags |= kTagHasNext;
  tag->size = static_cast<uint32_t>(newEnd - Bytes(tag));
  heap->totalUseSize -= static_cast<long long>(rest);
  heap->totalFreeSize += static_cast<long long>(rest);
  ++heap->freeTagNum;
  // Happens when ReallocMemory shrinks a block in front of a free one. In PlaceBlock the block was
  // free itself, so its neighbour cannot be free. The neighbour's bytes are in totalFreeSize
  // already; only the number of free tags drops.
  if ((free->flags & kTagHasNext) && !IsUsed(free->next)) {
    MemTag* next = free->next;
    FreeListRemove(heap, next);
    free->size += next->size;
    free->flags = static_cast<uint8_t>((free->flags & ~kTagHasNext) | (next->flags & kTagHasNext));
    TagListUnlink(heap, next);
    --heap->freeTagNum;
    WriteGuards(free);
  }
  FreeListInsert(heap, free);
  WriteGuards(tag);
}

// Turns a free block into a used one of rounded size r for the caller.
void* PlaceBlock(Heap* heap, MemTag* block, uint64_t rounded, size_t size, uint32_t alignment,
                 const char* file, int line) {
  // The search size leaves enough margin for the shift to the aligned address, so a block that
  // does not fit here means that the lists or the tag are damaged.
  unsigned char* user = UserAddressFor(block, alignment);
  if (user + rounded + kTailGuardSize > BlockEnd(block)) {
    LogFormatUtf16(u"TLSF カテゴリ構造エラー 2  MemTag->Size %d", static_cast<int>(block->size));
    Heap_StopOnDamage();
  }
  ++heap->useTagNum;
  ++block->useHeapMem->useMemTagCount;
  // Has to come before UsedListInsert, which reuses the same two link fields. The block is counted
  // as used at its whole size here; SplitBehind gives the unused part back to the free total.
  FreeListRemove(heap, block);
  --heap->freeTagNum;
  heap->totalFreeSize -= block->size;
  heap->totalUseSize += block->size;

  // Keeps only the neighbour flags, so old line bits and kTagNoDump do not pass on to the new
  // owner.
  block->flags = static_cast<uint8_t>((block->flags & (kTagHasNext | kTagHasPrev)) | kTagUsed);
  StampTag(heap, block, file, line);
  block->userAddress = user;
  block->userSize = static_cast<uint32_t>(size);
  // MemTagOf reads this word to get from the user address back to the tag. The gap varies with the
  // alignment, so it cannot be a constant.
  const uint32_t distance = static_cast<uint32_t>(user - Bytes(block));
  memcpy(user - 4, &distance, sizeof(distance));
  UsedListInsert(heap, block);

  // The next tag must start on a 16-byte boundary, so the end of the tail guard is rounded up.
  // This also keeps all block sizes multiples of 16.
  unsigned char* next = reinterpret_cast<unsigned char*>(RoundUp(Addr(user) + rounded + kTailGuardSize, 16));
  SplitBehind(heap, block, next);
  WriteGuards(block);
  return user;
}

// The region size for a request that no list can serve, before the growth step is added.
uint64_t GrowthBase(uint64_t rounded) {
  // Grows the size by one percent or 1 MiB, whichever is more, until it falls in a higher list
  // than the request, as FindFreeBlock never looks in the request's own list. For 10 MiB, list
  // (23, 8), one percent is less than 1 MiB, so the first try is 11 MiB, list (23, 12), and that
  // is returned.
  int rf, rs;
  SizeClass(rounded, &rf, &rs);
  uint64_t size = rounded;
  for (;;) {
    const uint64_t percent = size / 100;
    size += percent > kOneMiB ? percent : kOneMiB;
    int f, s;
    SizeClass(size, &f, &s);
    if (f > rf || s > rs) return size;
  }
}

// Asks for the base size plus the growth step and halves the step after each refusal, ending after
// the first try with a step below 2 MiB. A step of 8 MiB is tried as 8, 4, 2 and 1 MiB. Sizes at
// or above kSizeLimit are passed over without asking the provider. Answers 0 once a region was
// added.
int GrowHeap(Heap* heap, uint64_t rounded) {
  if (!heap->growable) return -1;
  const uint64_t base = GrowthBase(rounded);
  uint64_t step = heap->growthStep;
  for (;;) {
    const uint64_t want = base + step;
    if (want < kSizeLimit && AddHeapRegion(heap, nullptr, static_cast<size_t>(want)) == 0) return 0;
    if (step < kTwoMiB) return -1;
    step /= 2;
  }
}

// 0 stands for the heap's own alignment and anything below 16 becomes 16. Other values pass
// unchanged.
uint32_t EffectiveAlignment(Heap* heap, uint32_t alignment) {
  if (alignment == 0) return heap->aligned;
  return alignment < 16 ? 16 : alignment;
}

// A block that the caller gave back: out of the used list and merged with free neighbours.
MemTag* ReleaseAndMerge(Heap* heap, MemTag* tag) {
  // The counts are moved for this block alone, before any merge changes its size. Each merge then
  // takes one free tag off the count and leaves the totals as they are, because the neighbour's
  // bytes were free already.
  --heap->useTagNum;
  --tag->useHeapMem->useMemTagCount;
  ++heap->freeTagNum;
  heap->totalUseSize -= tag->size;
  heap->totalFreeSize += tag->size;
  tag->flags &= static_cast<uint8_t>(~kTagUsed);
  UsedListUnlink(heap, tag);

  // The flag test keeps merges inside one region: the first tag of a region has no kTagHasPrev,
  // even though the tag list links it to another region's tag.
  if ((tag->flags & kTagHasPrev) && !IsUsed(tag->prev)) {
    MemTag* prev = tag->prev;
    FreeListRemove(heap, prev);
    // The lower tag survives and takes over the size and the upper edge of the released one, so
    // tag must point to it before the upper neighbour is looked at.
    prev->size += tag->size;
    prev->flags = static_cast<uint8_t>((prev->flags & ~kTagHasNext) | (tag->flags & kTagHasNext));
    TagListUnlink(heap, tag);
    --heap->freeTagNum;
    tag = prev;
  }
  if ((tag->flags & kTagHasNext) && !IsUsed(tag->next)) {
    MemTag* next = tag->next;
    FreeListRemove(heap, next);
    tag->size += next->size;
    tag->flags = static_cast<uint8_t>((tag->flags & ~kTagHasNext) | (next->flags & kTagHasNext));
    TagListUnlink(heap, next);
    --heap->freeTagNum;
  }
  // Guards and list come last, as both depend on the final size. The surviving tag is returned
  // because the one passed in may no longer be a block.
  WriteGuards(tag);
  FreeListInsert(heap, tag);
  return tag;
}

}  // namespace

// Works only for the exact address an allocation returned. Any other address yields a random
// distance, which is why callers test the magic before they use the tag. Null must be caught
// before.
MemTag* MemTagOf(void* pointer) {
  uint32_t distance;
  memcpy(&distance, Bytes(pointer) - 4, sizeof(distance));
  return reinterpret_cast<MemTag*>(Bytes(pointer) - distance);
}

// Without a first region the heap starts empty, and a growable one gets its first region from the
// provider on the first allocation. The alignment becomes a multiple of 16: 0 gives 16, 24 gives
// 32. The structure is cleared first, so this must not run on a heap in use. When the first region
// is refused the answer is -1, but the lock exists and ReleaseHeap still has to delete it.
int SetupHeap(Heap* heap, int kind, uint32_t alignment, int growable, size_t growthStep,
              void* providerUserValue, PageAllocFunction alloc, PageAddressFunction address,
              PageSizeFunction size, PageFreeFunction free, void* firstRegion, size_t firstRegionSize) {
  memset(heap, 0, sizeof(Heap));
  InitializeLock(&heap->lock);
  heap->lockCreated = 1;
  heap->kind = kind;
  heap->aligned = alignment == 0 ? 16 : static_cast<uint32_t>(RoundUp(alignment, 16));
  heap->growable = growable;
  heap->growthStep = growthStep;
  heap->providerUserValue = providerUserValue;
  heap->providerAlloc = alloc;
  heap->providerAddress = address;
  heap->providerSize = size;
  heap->providerFree = free;
  if (firstRegion != nullptr && AddHeapRegion(heap, firstRegion, firstRegionSize) != 0) return -1;
  return 0;
}

// The value is copied into each tag as it is made or stamped and shows up in the printed tag
// lines; existing tags keep their older time.
int SetHeapTime(Heap* heap, uint16_t time) {
  heap->time = time;
  return 0;
}

// Takes either the caller's memory or, for a null address, pages from the provider, which needs a
// growable heap. The region's own record lies at its start, followed by the first tag, and
// everything behind becomes one free block.
int AddHeapRegion(Heap* heap, void* address, size_t size) {
  PageRegion provided{};
  int fromProvider = 0;
  if (address == nullptr) {
    if (!heap->growable) return -1;
    // Asks for at least 16 bytes more than wanted, as room for aligning the start: 0x200000
    // becomes 0x200010. Requests below 1 MiB are raised to 1 MiB and 16 bytes.
    const size_t ask = size < kOneMiB ? 0x100010 : ((size + 31) & ~static_cast<size_t>(15));
    if (heap->providerAlloc(heap->providerUserValue, ask, &provided) != 0) {
      LogFormatUtf16(u"ヒープ用メモリの確保に失敗しました");
      return -1;
    }
    address = heap->providerAddress(heap->providerUserValue, &provided);
    size = heap->providerSize(heap->providerUserValue, &provided);
    fromProvider = 1;
  }
  unsigned char* start = Bytes(address);
  unsigned char* end = start + size;
  auto* region = reinterpret_cast<HeapMemInfo*>(RoundUp(Addr(start), 16));
  auto* first = reinterpret_cast<MemTag*>(RoundUp(Addr(region + 1), 16));
  if (Bytes(first) >= end || static_cast<uint64_t>(end - Bytes(first)) < kMinSplitSize) {
    if (fromProvider) heap->providerFree(heap->providerUserValue, &provided);
    return -1;
  }
  // Block sizes are multiples of 16 and must fit the tag's 32-bit size, so a larger region is used
  // only up to kSizeLimit.
  uint64_t tagSpace = static_cast<uint64_t>(end - Bytes(first)) & ~uint64_t{15};
  if (tagSpace > kSizeLimit) tagSpace = kSizeLimit;

  memset(region, 0, sizeof(HeapMemInfo));
  region->address = address;
  region->size = size;
  region->alignedStart = Bytes(region);
  region->usableSize = static_cast<size_t>(end - Bytes(region));
  region->firstTag = first;
  region->firstTagSize = static_cast<size_t>(tagSpace);
  region->fromProvider = fromProvider;
  region->providerRegion = provided;

  // Up to here only the new memory was written, which no other thread can reach yet. GrowHeap
  // arrives with the lock already held, so the lock must allow the same thread to enter again.
  EnterLock(&heap->lock, __FILE__, __LINE__);
  // No neighbour flags are set: the first block touches nothing, and blocks of different regions
  // are never merged.
  InitFreeTag(heap, first, tagSpace, 0, region);
  region->next = heap->regions;
  if (heap->regions) heap->regions->prev = region;
  heap->regions = region;
  TagListAppend(heap, first);
  FreeListInsert(heap, first);
  ++heap->freeTagNum;
  heap->totalFreeSize += static_cast<long long>(tagSpace);
  LeaveLock(&heap->lock);
  return 0;
}

// Null is the answer for size 0, for a size no list can serve and when the heap cannot grow. The
// returned block belongs to the caller until FreeMemory or a moving ReallocMemory.
void* AllocFromHeap(Heap* heap, size_t size, uint32_t alignment, const char* file, int line) {
  if (size == 0) return nullptr;
  alignment = EffectiveAlignment(heap, alignment);
  const uint64_t rounded = RoundUp(size, alignment);
  // Adds room for the tag, the guards and the shift to an aligned address to the rounded size. For
  // 100 bytes at alignment 16 the rounded size is 112, and the search asks for that plus
  // kMinSplitSize and up to 31 bytes, cut to a multiple of 16.
  const uint64_t search = (rounded + kMinSplitSize + 2ull * alignment - 1) / alignment * alignment;
  if (search >= kSizeLimit) return nullptr;

  EnterLock(&heap->lock, __FILE__, __LINE__);
  bool grown = false;
  for (;;) {
    bool tooLarge = false;
    MemTag* block = FindFreeBlock(heap, search, &tooLarge);
    if (block) {
      void* user = PlaceBlock(heap, block, rounded, size, alignment, file, line);
      LeaveLock(&heap->lock);
      return user;
    }
    // One growth at most: if the search still fails with the new region, another would not help. A
    // size that is too large for every list does not grow the heap at all.
    if (tooLarge || grown || GrowHeap(heap, rounded) != 0) break;
    grown = true;
  }
  LeaveLock(&heap->lock);
  return nullptr;
}

int FreeMemory(void* pointer, int flags) {
  if (pointer == nullptr) return 0;
  MemTag* tag = TagFrom(pointer, flags);
  // The magic is tested before the lock because the heap, and with it the lock, is read from the
  // tag.
  if (tag->magic != kMemTagMagic) {
    StopWithTag(u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
                nullptr);
  }
  Heap* heap = tag->heap;
  EnterLock(&heap->lock, __FILE__, __LINE__);
  if (!GuardsIntact(tag)) {
    StopWithTag(u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", tag);
  }
  if (!IsUsed(tag)) StopWithTag(u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました", tag);

  MemTag* merged = ReleaseAndMerge(heap, tag);
  HeapMemInfo* region = merged->useHeapMem;
  // With no used block left, the merges have joined the region into a single free block, which is
  // what SubHeapMemory demands. Regions supplied by the caller stay. Afterwards merged and region
  // may lie in returned pages and must not be read.
  if (region->useMemTagCount == 0 && region->fromProvider) SubHeapMemory(heap, region);
  LeaveLock(&heap->lock);
  return 0;
}

// Gives the size the caller asked for, without rounding or slack. Takes no lock, and the pointer
// must not be null.
size_t GetAllocSize(void* pointer, int flags) {
  MemTag* tag = TagFrom(pointer, flags);
  if (tag->magic != kMemTagMagic) {
    StopWithTag(u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
                nullptr);
  }
  if (!IsUsed(tag)) {
    StopWithTag(u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました", tag);
  }
  return tag->userSize;
}

// A null pointer gives null and no new block. Otherwise the block is kept, resized in place or
// moved. When null comes back for a live block, that block is unchanged and still belongs to the
// caller.
void* ReallocMemory(void* pointer, size_t size, uint32_t alignment, const char* file, int line, int flags) {
  if (pointer == nullptr) return nullptr;
  MemTag* tag = TagFrom(pointer, flags);
  if (tag->magic != kMemTagMagic) {
    StopWithTag(u"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
                nullptr);
  }
  Heap* heap = tag->heap;
  EnterLock(&heap->lock, __FILE__, __LINE__);
  // Size 0 does not free the block; the caller still has to do that.
  if (size == 0) {
    LeaveLock(&heap->lock);
    return nullptr;
  }
  // The checks come before the same-size shortcut: a stale pointer to a freed block would
  // otherwise be stamped as a live allocation and handed back as valid.
  if (!GuardsIntact(tag)) {
    StopWithTag(u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", tag);
  }
  if (!IsUsed(tag)) StopWithTag(u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました", tag);
  if (size == tag->userSize) {
    StampTag(heap, tag, file, line);
    tag->flags &= static_cast<uint8_t>(~kTagNoDump);
    LeaveLock(&heap->lock);
    return tag->userAddress;
  }

  alignment = EffectiveAlignment(heap, alignment);
  const uint64_t rounded = RoundUp(size, alignment);
  unsigned char* user = tag->userAddress;
  const bool alignedInPlace = Addr(user) % alignment == 0;
  // All bytes from the user address to the tail guard, including slack that rounding or an omitted
  // split left, so a block can often grow a little without a neighbour.
  const uint64_t space = static_cast<uint64_t>(TailGuard(tag) - user);
  MemTag* next = (tag->flags & kTagHasNext) ? tag->next : nullptr;

  // The free neighbour counts with its whole size, as its tag disappears too. With 160 bytes of
  // space, a request for 200 at alignment 16 needs 208; a free neighbour of 64 bytes gives 224, so
  // the block grows in place.
  if (alignedInPlace && (space >= rounded || (next && !IsUsed(next) && space + next->size >= rounded))) {
    if (space < rounded) {
      FreeListRemove(heap, next);
      --heap->freeTagNum;
      heap->totalFreeSize -= next->size;
      heap->totalUseSize += next->size;
      tag->size += next->size;
      tag->flags = static_cast<uint8_t>((tag->flags & ~kTagHasNext) | (next->flags & kTagHasNext));
      TagListUnlink(heap, next);
    }
    StampTag(heap, tag, file, line);
    tag->flags &= static_cast<uint8_t>(~kTagNoDump);
    tag->userSize = static_cast<uint32_t>(size);
    unsigned char* newEnd = reinterpret_cast<unsigned char*>(RoundUp(Addr(user) + rounded + kTailGuardSize, 16));
    SplitBehind(heap, tag, newEnd);
    // Needed even when SplitBehind split nothing: after taking in the neighbour the block ends
    // elsewhere, and the tail guard must stand there.
    WriteGuards(tag);
    LeaveLock(&heap->lock);
    return user;
  }

  // The old block stays used during this call, so its contents survive a growth of the heap and a
  // failure leaves it as it was.
  void* moved = AllocFromHeap(heap, size, alignment, file, line);
  if (moved == nullptr) {
    LeaveLock(&heap->lock);
    return nullptr;
  }
  // Copies no more than either block holds. rounded can be the smaller one when the block moves
  // only because its address does not suit the new alignment.
  memcpy(moved, user, space < rounded ? space : rounded);
  FreeMemory(tag, kByTag);
  LeaveLock(&heap->lock);
  return moved;
}

// The region must have shrunk to one free block that covers it. All conditions are tested and
// logged before the process is stopped, so that the log shows everything that is wrong at once.
int SubHeapMemory(Heap* heap, HeapMemInfo* region) {
  EnterLock(&heap->lock, __FILE__, __LINE__);
  bool damaged = false;
  if (region->useMemTagCount != 0) {
    LogFormatUtf16(u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  HeapMemInfo->UseMemTagCount:%d",
                   region->useMemTagCount);
    damaged = true;
  }
  MemTag* tag = region->firstTag;
  if (IsUsed(tag)) {
    Report(u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
    PrintMemTagInfo(tag, kByTag);
    damaged = true;
  }
  if (tag->useHeapMem != region) {
    LogFormatUtf16(u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
                   static_cast<unsigned long long>(Addr(tag->useHeapMem)),
                   static_cast<unsigned long long>(Addr(region)));
    PrintMemTagInfo(tag, kByTag);
    damaged = true;
  }
  if (tag->flags & kTagHasNext) {
    Report(u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
    PrintMemTagInfo(tag, kByTag);
    damaged = true;
  }
  if (damaged) Heap_StopOnDamage();

  heap->totalFreeSize -= tag->size;
  --heap->freeTagNum;
  // The tag lies inside the region, so it must be out of both lists before the pages go back to
  // the provider.
  TagListUnlink(heap, tag);
  FreeListRemove(heap, tag);
  if (region->prev) {
    region->prev->next = region->next;
  } else {
    heap->regions = region->next;
  }
  if (region->next) region->next->prev = region->prev;
  if (region->fromProvider) {
    // Copied to the stack because the region record is itself in the pages being freed.
    PageRegion provided = region->providerRegion;
    heap->providerFree(heap->providerUserValue, &provided);
  }
  LeaveLock(&heap->lock);
  return 0;
}

int PrintMemTagInfo(void* pointer, int flags) {
  MemTag* tag = TagFrom(pointer, flags);
  if (tag->flags & kTagNoDump) return 0;
  char line[512];
  int length = snprintf(line, sizeof(line),
                        "\tsize:%10lld(%10.3fkb)  user size:%10lld(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08llx",
                        static_cast<long long>(tag->size), tag->size / 1024.0,
                        static_cast<long long>(tag->userSize), tag->userSize / 1024.0, tag->time, tag->name,
                        TagLine(tag), TagId(tag), static_cast<unsigned long long>(Addr(tag->userAddress)));
  // snprintf returns the length the full text would have had, so it is capped. The 64 bytes kept
  // free are enough for the data part: 8 for its opening, 48 for 16 bytes in hex, then the
  // bracket, newline and terminator.
  if (length < 0 || length > static_cast<int>(sizeof(line)) - 64) length = static_cast<int>(sizeof(line)) - 64;
  length += snprintf(line + length, sizeof(line) - length, "  data:[");
  const uint32_t count = tag->userAddress ? (tag->userSize < 16 ? tag->userSize : 16) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    length += snprintf(line + length, sizeof(line) - length, "%02x ", tag->userAddress[i]);
  }
  if (count > 0) --length;  // the last blank gives way to the closing bracket
  snprintf(line + length, sizeof(line) - length, "]\n");
  LogAddLineSjis(line);
  return 0;
}

// Lists used blocks in tag list order and holds the lock throughout, so no block can be freed
// while it is being printed. Blocks marked kTagNoDump are skipped by PrintMemTagInfo.
int DumpHeapUsedTags(Heap* heap) {
  EnterLock(&heap->lock, __FILE__, __LINE__);
  for (MemTag* tag = heap->firstUsedTag; tag; tag = tag->listNext) PrintMemTagInfo(tag, kByTag);
  LeaveLock(&heap->lock);
  return 0;
}

// Compares the tag list, used list, free lists and counters with each other under the lock and
// changes nothing. Findings are logged and the check goes on; the answer is 0 without findings,
// else -1.
int HeapErrorCheck(Heap* heap) {
  EnterLock(&heap->lock, __FILE__, __LINE__);
  int errors = 0;
  auto finding = [&](const char16_t* message, MemTag* tag) {
    Report(message);
    if (tag) PrintMemTagInfo(tag, kByTag);
    ++errors;
  };

  // 1-2. Every tag: magic, region, guards, alignment. A tag without its magic ends the walk,
  // as its links cannot be trusted.
  long long total = 0;
  for (MemTag* tag = heap->firstTag; tag; tag = tag->next) {
    if (tag->magic != kMemTagMagic) {
      finding(u"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
              nullptr);
      LeaveLock(&heap->lock);
      return -1;
    }
    HeapMemInfo* region = tag->useHeapMem;
    unsigned char* regionStart = Bytes(region->firstTag);
    unsigned char* regionEnd = regionStart + region->firstTagSize;
    if (Bytes(tag) < regionStart || BlockEnd(tag) > regionEnd) {
      finding(u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE", tag);
    } else if (!GuardsIntact(tag)) {
      finding(u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", tag);
    }
    total += tag->size;
  }
  for (MemTag* tag = heap->firstTag; tag; tag = tag->next) {
    if (Addr(tag) % 16 != 0) finding(u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE", tag);
  }

  // 3. Sizes.
  if (total != heap->totalUseSize + heap->totalFreeSize) {
    LogFormatUtf16(u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
                   total, heap->totalUseSize + heap->totalFreeSize);
    ++errors;
  }
  // Splits and merges only move bytes between the tags of a region, so the sum of all block sizes
  // must equal the space each region started with.
  long long regionTotal = 0;
  for (HeapMemInfo* region = heap->regions; region; region = region->next) {
    regionTotal += static_cast<long long>(region->firstTagSize);
  }
  if (total != regionTotal) {
    LogFormatUtf16(u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld", total, regionTotal);
    ++errors;
  }

  // 4-5. Links and free neighbours.
  for (MemTag* tag = heap->firstTag; tag; tag = tag->next) {
    if ((tag->flags & kTagHasPrev) && (tag->prev == nullptr || BlockEnd(tag->prev) != Bytes(tag))) {
      LogFormatUtf16(u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
                     static_cast<unsigned long long>(tag->prev ? Addr(BlockEnd(tag->prev)) : 0),
                     static_cast<unsigned long long>(Addr(tag)));
      PrintMemTagInfo(tag, kByTag);
      ++errors;
    }
    if ((tag->flags & kTagHasNext) && (tag->next == nullptr || Bytes(tag->next) != BlockEnd(tag))) {
      LogFormatUtf16(u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx",
                     static_cast<unsigned long long>(Addr(tag->next)),
                     static_cast<unsigned long long>(Addr(BlockEnd(tag))));
      PrintMemTagInfo(tag, kByTag);
      ++errors;
    }
  }
  for (MemTag* tag = heap->firstTag; tag; tag = tag->next) {
    // Two touching free blocks would mean that a merge was missed, as ReleaseAndMerge and
    // SplitBehind both join them.
    if (IsUsed(tag)) continue;
    if ((tag->flags & kTagHasPrev) && tag->prev && !IsUsed(tag->prev)) {
      finding(u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています", tag);
    }
    if ((tag->flags & kTagHasNext) && tag->next && !IsUsed(tag->next)) {
      finding(u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています", tag);
    }
  }

  // 6. The used list.
  int useNum = 0;
  long long useSize = 0;
  for (MemTag* tag = heap->firstUsedTag; tag; tag = tag->listNext) {
    if (!IsUsed(tag)) finding(u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました", tag);
    ++useNum;
    useSize += tag->size;
  }
  if (useNum != heap->useTagNum) {
    LogFormatUtf16(u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d", useNum,
                   heap->useTagNum);
    ++errors;
  }
  if (useSize != heap->totalUseSize) {
    LogFormatUtf16(u"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
                   useSize, heap->totalUseSize);
    ++errors;
  }

  // 7. The TLSF index.
  int freeNum = 0;
  long long freeSize = 0;
  for (int i = 0; i < kTlsfFirstLevels; ++i) {
    if ((heap->firstLevelBitmap & (1u << i)) && heap->secondLevelBitmap[i] == 0) {
      Report(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
      ++errors;
    }
    for (int j = 0; j < kTlsfSecondLevels; ++j) {
      if ((heap->secondLevelBitmap[i] & (1u << j)) && heap->freeLists[i][j] == nullptr) {
        Report(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
        ++errors;
      }
      for (MemTag* tag = heap->freeLists[i][j]; tag; tag = tag->listNext) {
        if (IsUsed(tag)) {
          finding(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました", tag);
        }
        // Two separate tests: first the class remembered in the tag against the list it is in,
        // then the class worked out anew from its size. The second finds a size that was changed
        // while the block stayed in its list.
        if (tag->fli != i || tag->sli != j) {
          LogFormatUtf16(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d",
                         tag->fli, i, tag->sli, j);
          PrintMemTagInfo(tag, kByTag);
          ++errors;
        }
        int msb, sli;
        SizeClass(tag->size, &msb, &sli);
        if (msb != i || sli != j) {
          LogFormatUtf16(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d", msb, i, sli, j);
          PrintMemTagInfo(tag, kByTag);
          ++errors;
        }
        ++freeNum;
        freeSize += tag->size;
      }
    }
  }
  if (freeNum != heap->freeTagNum) {
    LogFormatUtf16(u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d", freeNum,
                   heap->freeTagNum);
    ++errors;
  }
  if (freeSize != heap->totalFreeSize) {
    LogFormatUtf16(u"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
                   freeSize, heap->totalFreeSize);
    ++errors;
  }

  // 8. User addresses.
  for (MemTag* tag = heap->firstUsedTag; tag; tag = tag->listNext) {
    HeapMemInfo* region = tag->useHeapMem;
    unsigned char* regionStart = Bytes(region->firstTag);
    unsigned char* regionEnd = regionStart + region->firstTagSize;
    if (tag->userAddress < regionStart || tag->userAddress >= regionEnd) {
      finding(u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE", tag);
    }
    if (Addr(tag->userAddress) % heap->aligned != 0) {
      LogFormatUtf16(u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
                     static_cast<unsigned long long>(Addr(tag->userAddress)), heap->aligned);
      PrintMemTagInfo(tag, kByTag);
      ++errors;
    }
  }

  LeaveLock(&heap->lock);
  return errors == 0 ? 0 : -1;
}

// Returns the provider's pages even if blocks are still in use, so all user addresses of the heap
// become invalid. Memory supplied by the caller is left to the caller. The cleared structure has
// lockCreated 0, which makes a second call do nothing.
int ReleaseHeap(Heap* heap) {
  if (!heap->lockCreated) return 0;
  EnterLock(&heap->lock, __FILE__, __LINE__);
  for (HeapMemInfo* region = heap->regions; region;) {
    // Read before the pages are freed, as the region record goes with them.
    HeapMemInfo* next = region->next;
    if (region->fromProvider) {
      PageRegion provided = region->providerRegion;
      heap->providerFree(heap->providerUserValue, &provided);
    }
    region = next;
  }
  LeaveLock(&heap->lock);
  DeleteLock(&heap->lock);
  memset(heap, 0, sizeof(Heap));
  return 0;
}

}  // namespace VaDed
