// Stand-ins for the kernels and the image reader of later modules (see VdGraphicsInterim.h).
#include "VdGraphicsInterim.h"

namespace VaDed {

void MemImgBlitRotated(MEMIMG*, const MEMIMG*, int, int, float, float, float, int, int, int, const MEMIMG*) {}
void MemImgFillRect(MEMIMG*, const PixelRect*, uint32_t) {}
void MemImgLine(MEMIMG*, int, int, int, int, uint32_t) {}
void MemImgLineList(MEMIMG*, const MemImgLineRecord*, int) {}
void MemImgCircle(MEMIMG*, int, int, int, uint32_t, int, int, int) {}
void MemImgEllipse(MEMIMG*, int, int, int, int, uint32_t, int, int, int) {}

int LoadImageWithAlphaFile(const wchar_t*, const void*, int, const void*, int, BASEIMAGE*, BASEIMAGE*,
                           const ImageLoadParams*, int) {
  return -1;
}

}  // namespace VaDed
