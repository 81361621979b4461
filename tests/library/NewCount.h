// Counts the calls of the global operator new in the library tests, so that a case can show that
// a loop allocates nothing.
#pragma once
#include <cstdint>

namespace newcount {
// Calls of operator new (every form) so far, on every thread.
int64_t Calls();
}  // namespace newcount
