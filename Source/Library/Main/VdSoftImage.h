// Start and end hooks of the SoftImage module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int SoftImage_InitSystem();
int SoftImage_TermSystem();
int SoftImage_DeleteAll();
}  // namespace VaDed
