#include "VdSoundConvert.h"

namespace VaDed {
int InitSoundConvertPlatform() { return 0; }
int TermSoundConvertPlatform() { return 0; }
}  // namespace VaDed
