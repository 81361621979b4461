#include "VdInputString.h"

namespace VaDed {
int KeyInput_InitCharBuffer() { return 0; }
int KeyInput_TermCharBuffer() { return 0; }
int KeyInput_ProcessIme() { return 0; }
}  // namespace VaDed
