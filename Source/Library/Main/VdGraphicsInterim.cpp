// Stand-ins for the kernels and the image reader of later modules (see VdGraphicsInterim.h).
#include "VdGraphicsInterim.h"

namespace VaDed {

void MemImgRasterTriangle(MEMIMG*, const MEMIMG*, const MemImgTriangleVertex*, int, const MEMIMG*, uint32_t) {}
void MemImgDrawQuad(MEMIMG*, const MEMIMG*, const MemImgQuadPoint*, int, const MEMIMG*) {}

int LoadImageWithAlphaFile(const wchar_t*, const void*, int, const void*, int, BASEIMAGE*, BASEIMAGE*,
                           const ImageLoadParams*, int) {
  return -1;
}

}  // namespace VaDed
