// Kernels of the software renderer's triangle, transform and shape modules, which the graphics
// front end calls but which arrive with later modules. Their stand-ins (VdGraphicsInterim.cpp)
// draw nothing; each stand-in and its declaration here go when the real function lands.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdMemImg.h"

namespace VaDed {

// A triangle corner: position in whole target pixels, texture position in whole source pixels.
struct MemImgTriangleVertex {
  int x, y;
  int u, v;
};

void MemImgRasterTriangle(MEMIMG* dest, const MEMIMG* source, const MemImgTriangleVertex* vertices, int trans,
                          const MEMIMG* blendImage, uint32_t color);
// Where the source's top-left, top-right, bottom-left and bottom-right corners land, in whole pixels.
struct MemImgQuadPoint {
  int x, y;
};
void MemImgDrawQuad(MEMIMG* dest, const MEMIMG* source, const MemImgQuadPoint* points, int trans,
                    const MEMIMG* blendImage);
void MemImgBlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scaleX, float scaleY,
                       int trans, int mirror, int flip, const MEMIMG* blendImage);
void MemImgFillRect(MEMIMG* dest, const PixelRect* rect, uint32_t color);
void MemImgLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color);
void MemImgLineList(MEMIMG* dest, const MemImgLineRecord* records, int count);
void MemImgCircle(MEMIMG* dest, int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY);
void MemImgEllipse(MEMIMG* dest, int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX,
                   int flagY);

}  // namespace VaDed
