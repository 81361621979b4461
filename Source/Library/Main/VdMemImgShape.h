// Shape kernels of the software renderer: filled rectangles, lines, circles and ellipses drawn
// with one colour (a pixel value in the target's format) under the software draw state.
#pragma once
#include <cstdint>

#include "VdGraphics.h"
#include "VdMemImg.h"

namespace VaDed {

// Fills x from min(x1, x2) to max(x1, x2) - 1 and likewise y; the whole view without a rectangle.
void MemImgFillRect(MEMIMG* dest, const PixelRect* rect, uint32_t color);
// From (x1, y1) toward (x2, y2), the end point itself not drawn.
void MemImgLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color);
void MemImgLineList(MEMIMG* dest, const MemImgLineRecord* records, int count);
// flagX / flagY draw the right / lower half one pixel closer to the centre.
void MemImgCircle(MEMIMG* dest, int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY);
void MemImgEllipse(MEMIMG* dest, int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX,
                   int flagY);

}  // namespace VaDed
