// Counts the bytes the data tests hold through operator new, so that a test can bound the memory a
// loader asks for while it reads a file.
#pragma once
#include <cstdint>

namespace counting {
// Bytes held now.
int64_t BytesHeld();
// Starts a new measure: the peak is put back to what is held now.
void ResetPeak();
// The most bytes held at once since the last ResetPeak.
int64_t PeakBytes();
}  // namespace counting
