// Stand-ins for the kernels and the image reader of later modules (see VdGraphicsInterim.h).
#include "VdGraphicsInterim.h"

namespace VaDed {


int LoadImageWithAlphaFile(const wchar_t*, const void*, int, const void*, int, BASEIMAGE*, BASEIMAGE*,
                           const ImageLoadParams*, int) {
  return -1;
}

}  // namespace VaDed
