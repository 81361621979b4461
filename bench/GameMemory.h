// The block of the library's large heap that the benchmarks hold for a whole run, as a running
// game holds its screens, data and caches: a picture or a stream loaded and freed then reuses
// pages of a live region. Without it the heap gives its emptied region back to the system after
// every round, and each round would be timed on fresh pages, whose first touch costs more than
// many decoders' whole work on virtual machines like this one. VD_BENCH_FRESH_HEAP=1 times the
// rounds that way instead.
#pragma once
#include <cstdlib>

#include "VdMemory.h"
#include "VdSystem.h"

namespace bench {

inline void*& HeldGameMemory() {
  static void* block = nullptr;
  return block;
}

inline void HoldGameMemory() {
  if (HeldGameMemory() == nullptr && !std::getenv("VD_BENCH_FRESH_HEAP"))
    HeldGameMemory() = VaDed::TrackedAlloc(VaDed::kSmallBlockLimit + 1, "GameMemory", __LINE__);
}

inline void ReleaseGameMemory() {
  VaDed::TrackedFree(HeldGameMemory());
  HeldGameMemory() = nullptr;
}

// Ending the library gives every heap back to the system, the held block with it: the block is
// let go first and taken again in the new heap, never freed after its heap is gone.
inline void EndLibraryHoldingGameMemory() {
  ReleaseGameMemory();
  VaDed::EndLibrary();
  HoldGameMemory();
}

}  // namespace bench
