// Stand-ins for the kernels of later modules (see VdGraphicsInterim.h).
#include "VdGraphicsInterim.h"

namespace VaDed {


}  // namespace VaDed
