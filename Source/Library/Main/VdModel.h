// Start and end hooks of the Model module, called by the library's start and end sequences.
#pragma once

namespace VaDed {
int InitModelModule();
int TermModelModule();
}  // namespace VaDed
