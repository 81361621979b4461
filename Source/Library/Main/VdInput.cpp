#include "VdInput.h"

namespace VaDed {
int Input_InitSystem() { return 0; }
int Input_TermSystem() { return 0; }
int Input_UpdatePads() { return 0; }
}  // namespace VaDed
