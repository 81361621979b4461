#include <cstdlib>

#include "Bench.h"
#include "VdMemory.h"

// A running game always holds blocks of the library's large heap (its screens, data and caches),
// so a picture or a stream it loads and frees reuses pages of a live region. Without such a block
// the heap gives its emptied region back to the system after every round, and each round would
// be timed on fresh pages, whose first touch costs more than many decoders' whole work on virtual
// machines like this one. VD_BENCH_FRESH_HEAP=1 times the rounds that way instead.
// Runs every benchmark whose name holds the first argument (all when none is given).
int main(int argc, char** argv) {
  void* gameMemory = std::getenv("VD_BENCH_FRESH_HEAP") ? nullptr : VaDed::TrackedAlloc(VaDed::kSmallBlockLimit + 1, "BenchMain", __LINE__);
  const int result = bench::RunAll(argc > 1 ? argv[1] : nullptr);
  if (gameMemory) VaDed::TrackedFree(gameMemory);
  return result;
}
