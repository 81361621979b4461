#include "VdSoftImage.h"

namespace VaDed {
int SoftImage_InitSystem() { return 0; }
int SoftImage_TermSystem() { return 0; }
int SoftImage_DeleteAll() { return 0; }
}  // namespace VaDed
