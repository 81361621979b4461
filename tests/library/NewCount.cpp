// Replaces the global operator new and delete of the library tests with ones that count the calls
// and hand the blocks to malloc and free.
#include "NewCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace VD_UNITY_ID {

std::atomic<int64_t> calls{0};

void* Take(size_t size) noexcept {
  calls.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* TakeOrThrow(size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}

}  // namespace
using namespace VD_UNITY_ID;

namespace newcount {
int64_t Calls() { return calls.load(); }
}  // namespace newcount

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
