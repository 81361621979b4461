/*
 * Start and end of the base-image module, which do no work and return 0.
 */
#include "VdBaseImage.h"

namespace VaDed {
int InitBaseImageModule() { return 0; }
int TerminateBaseImageModule() { return 0; }
}  // namespace VaDed
