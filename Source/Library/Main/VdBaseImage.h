// Start and end hooks of the BaseImage module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitBaseImageModule();
int TerminateBaseImageModule();
}  // namespace VaDed
