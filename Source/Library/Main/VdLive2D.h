// Start and end hooks of the Live2D module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitLive2DModule();
int TermLive2DModule();
}  // namespace VaDed
