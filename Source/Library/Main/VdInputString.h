// Start and end hooks of the InputString module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int KeyInput_InitCharBuffer();
int KeyInput_TermCharBuffer();
int KeyInput_ProcessIme();
}  // namespace VaDed
