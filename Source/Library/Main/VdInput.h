// Start and end hooks of the Input module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int Input_InitSystem();
int Input_TermSystem();
int Input_UpdatePads();
}  // namespace VaDed
