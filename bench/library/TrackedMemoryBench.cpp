// The tracked allocator against the C run-time's malloc on the same mixed workload: mostly small
// blocks with some large ones, freed in a shuffled order with a working set kept alive, and a
// share of reallocations.
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Bench.h"
#include "VdMemory.h"

namespace {

struct Step {
  int kind;  // 0 allocate, 1 free, 2 reallocate
  size_t size;
  size_t slot;
};

constexpr size_t kSlots = 2048;
constexpr int kSteps = 100000;

// Both cases replay this one list: the fixed seed and the static make sizes, slots and order
// identical for either allocator.
const std::vector<Step>& Workload() {
  static const std::vector<Step> steps = [] {
    std::mt19937 random(7);
    std::vector<Step> out;
    std::vector<bool> used(kSlots, false);
    for (int i = 0; i < kSteps; ++i) {
      const size_t slot = random() % kSlots;
      const int pick = static_cast<int>(random() % 100);
      // Of the draws, 70% give 8 to 127 bytes, 25% give 128 to 4127 and 5% give 4096 to 204095.
      size_t size = pick < 70 ? 8 + random() % 120 : pick < 95 ? 128 + random() % 4000 : 4096 + random() % 200000;
      // Tracking occupancy keeps the list valid: an empty slot can only be allocated, while a used
      // one is resized about one time in four and otherwise freed.
      if (!used[slot]) {
        out.push_back({0, size, slot});
        used[slot] = true;
      } else if (random() % 4 == 0) {
        out.push_back({2, size, slot});
      } else {
        out.push_back({1, 0, slot});
        used[slot] = false;
      }
    }
    // Frees whatever is still held, so a replay ends with the slots empty and the next one
    // overwrites no live pointer.
    for (size_t slot = 0; slot < kSlots; ++slot) {
      if (used[slot]) out.push_back({1, 0, slot});
    }
    return out;
  }();
  return steps;
}

template <typename Alloc, typename Realloc, typename Free>
void Run(Alloc alloc, Realloc realloc, Free free) {
  // Each instantiation of the template has its own array, so blocks of the two allocators never
  // mix.
  static void* slots[kSlots];
  for (const Step& step : Workload()) {
    void*& p = slots[step.slot];
    if (step.kind == 0) {
      p = alloc(step.size);
      static_cast<char*>(p)[0] = 1;
    } else if (step.kind == 2) {
      p = realloc(p, step.size);
      // The block may have moved, so p, a reference into slots, takes the new address before its
      // last byte is touched.
      static_cast<char*>(p)[step.size - 1] = 2;
    } else {
      free(p);
      p = nullptr;
    }
  }
  bench::Keep(slots[0]);
}

BENCHMARK_CASE("memory: tracked allocator, mixed workload", 20, 0) {
  Run([](size_t size) { return VaDed::TrackedAlloc(size, __FILE__, __LINE__); },
      [](void* p, size_t size) { return VaDed::TrackedRealloc(p, size, __FILE__, __LINE__); },
      [](void* p) { VaDed::TrackedFree(p); });
}

BENCHMARK_CASE("memory: C run-time malloc, mixed workload", 20, 0) {
  Run([](size_t size) { return std::malloc(size); }, [](void* p, size_t size) { return std::realloc(p, size); },
      [](void* p) { std::free(p); });
}

}  // namespace
