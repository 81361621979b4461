// The blocks of the library's large and small heaps that the benchmarks hold for a whole run, as
// a running game holds its screens, data, handles and caches: a picture or a stream loaded and
// freed then reuses pages of a live region. Without them a heap gives its emptied region back to
// the system after every round, and each round would be timed on fresh pages, whose first touch
// costs more than many decoders' whole work on virtual machines like this one; even the small
// heap's region, taken and given back for one memory stream's record, costs a quarter of a
// millisecond a round. VD_BENCH_FRESH_HEAP=1 times the rounds that way instead.
#pragma once
#include <cstdlib>

#include "VdMemory.h"
#include "VdSystem.h"

namespace bench {

// One block of each heap: past the small-block limit, and a small one.
inline void** HeldGameMemory() {
  static void* blocks[2] = {};
  return blocks;
}

inline void HoldGameMemory() {
  void** held = HeldGameMemory();
  if (held[0] != nullptr || std::getenv("VD_BENCH_FRESH_HEAP")) return;
  held[0] = VaDed::TrackedAlloc(VaDed::kSmallBlockLimit + 1, "GameMemory", __LINE__);
  held[1] = VaDed::TrackedAlloc(64, "GameMemory", __LINE__);
}

inline void ReleaseGameMemory() {
  void** held = HeldGameMemory();
  for (int i = 0; i < 2; ++i) {
    VaDed::TrackedFree(held[i]);
    held[i] = nullptr;
  }
}

// Ending the library gives every heap back to the system, the held block with it: the block is
// let go first and taken again in the new heap, never freed after its heap is gone.
inline void EndLibraryHoldingGameMemory() {
  ReleaseGameMemory();
  VaDed::EndLibrary();
  HoldGameMemory();
}

}  // namespace bench
