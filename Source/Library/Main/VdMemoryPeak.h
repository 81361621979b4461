// The high-water mark of tracked memory, for measuring what one piece of work takes at its most.
#pragma once
#include <cstddef>

namespace VaDed {

// The most the live blocks have come to since the last call (or the start); the count then starts
// again from what is live now.
size_t TakeTrackedAllocPeak();

}  // namespace VaDed
