#include "VdNetwork.h"

namespace VaDed {
int Net_Shutdown() { return 0; }
}  // namespace VaDed
