// Start and end hooks of the Network module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int Net_Shutdown();
}  // namespace VaDed
