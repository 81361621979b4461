// The rotated and scaled blit of the software renderer.
#pragma once

#include "VdMemImgClip.h"
#include "VdMemImgTriangle.h"
#include "VdMemImg.h"

namespace VaDed {

// Draws source turned by angle (radians, clockwise on the target) and scaled about its centre,
// which lands on (x, y). Mirrored or flipped draws go to the four-corner blit.
void MemImgBlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scaleX, float scaleY,
                       int trans, int mirror, int flip, const MEMIMG* blendImage);

// What the rotated blit reads for each target pixel of its box (left, top inclusive, right, bottom
// exclusive): the source position, in 1/2^18 source pixels, of pixel (left + i, top + j) is
// u + i * du + j * duRow across and v + i * dv + j * dvRow down, and its texel that position
// rounded down. Other renderers that take this blit's texels use it.
struct MemImgRotateScan {
  int64_t left, top, right, bottom;
  int64_t u, v, du, dv, duRow, dvRow;
};
// The scan of an unmirrored, unflipped draw of a width x height source under clip; false when the
// draw shows nothing.
bool MemImgRotateScanOf(int x, int y, float angle, float scaleX, float scaleY, int width, int height,
                        const MemImgOps::Rect64& clip, MemImgRotateScan& scan);
// Where mirrored and flipped draws go: MemImgDrawQuad. A test may point it elsewhere to see the
// corners handed over.
using MemImgQuadDrawFn = void (*)(MEMIMG* dest, const MEMIMG* source, const MemImgQuadPoint* points, int trans,
                                  const MEMIMG* blendImage);
extern MemImgQuadDrawFn MemImgBlitRotatedQuadDraw;

}  // namespace VaDed
