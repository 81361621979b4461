// Replaces the global operator new and delete of the data tests with counting ones. Each block
// carries its size in a header in front of it, so that the unsized delete can count it too.
#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace VD_UNITY_ID {

constexpr size_t Header = 16;  // keeps the block aligned as malloc's
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};

void* Take(size_t size) noexcept {
  void* block = std::malloc(size + Header);
  if (!block) return nullptr;
  *static_cast<size_t*>(block) = size;
  const int64_t now = held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(block) + Header;
}

void Give(void* p) noexcept {
  if (!p) return;
  void* block = static_cast<char*>(p) - Header;
  held.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}

void* TakeOrThrow(size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}

}  // namespace
using namespace VD_UNITY_ID;

namespace counting {
int64_t BytesHeld() { return held.load(); }
void ResetPeak() { peak.store(held.load()); }
int64_t PeakBytes() { return peak.load(); }
}  // namespace counting

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
