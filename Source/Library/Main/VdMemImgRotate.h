// The rotated and scaled blit of the software renderer.
#pragma once

#include "VdMemImgTriangle.h"
#include "VdMemImg.h"

namespace VaDed {

// Draws source turned by angle (radians, clockwise on the target) and scaled about its centre,
// which lands on (x, y). Mirrored or flipped draws go to the four-corner blit.
void MemImgBlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scaleX, float scaleY,
                       int trans, int mirror, int flip, const MEMIMG* blendImage);

// Where mirrored and flipped draws go: MemImgDrawQuad. A test may point it elsewhere to see the
// corners handed over.
using MemImgQuadDrawFn = void (*)(MEMIMG* dest, const MEMIMG* source, const MemImgQuadPoint* points, int trans,
                                  const MEMIMG* blendImage);
extern MemImgQuadDrawFn MemImgBlitRotatedQuadDraw;

}  // namespace VaDed
