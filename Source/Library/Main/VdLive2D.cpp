#include "VdLive2D.h"

namespace VaDed {
int InitLive2DModule() { return 0; }
int TermLive2DModule() { return 0; }
}  // namespace VaDed
