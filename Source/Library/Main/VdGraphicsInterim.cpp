// Stand-ins for the kernels of later modules (see VdGraphicsInterim.h).
#include "VdGraphicsInterim.h"

namespace VaDed {

void MemImgRasterTriangle(MEMIMG*, const MEMIMG*, const MemImgTriangleVertex*, int, const MEMIMG*, uint32_t) {}
void MemImgDrawQuad(MEMIMG*, const MEMIMG*, const MemImgQuadPoint*, int, const MEMIMG*) {}
void MemImgBlitRotated(MEMIMG*, const MEMIMG*, int, int, float, float, float, int, int, int, const MEMIMG*) {}
void MemImgFillRect(MEMIMG*, const PixelRect*, uint32_t) {}
void MemImgLine(MEMIMG*, int, int, int, int, uint32_t) {}
void MemImgLineList(MEMIMG*, const MemImgLineRecord*, int) {}
void MemImgCircle(MEMIMG*, int, int, int, uint32_t, int, int, int) {}
void MemImgEllipse(MEMIMG*, int, int, int, int, uint32_t, int, int, int) {}

}  // namespace VaDed
