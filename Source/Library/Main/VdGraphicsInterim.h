// Kernels of the software renderer's triangle, transform and shape modules and the image reader
// entry point, which the graphics front end calls but which arrive with later modules. Their
// stand-ins (VdGraphicsInterim.cpp) draw or read nothing; each stand-in and its declaration here
// go when the real function lands.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdMemImg.h"
#include "VdMemImgTriangle.h"

namespace VaDed {

void MemImgBlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scaleX, float scaleY,
                       int trans, int mirror, int flip, const MEMIMG* blendImage);
void MemImgFillRect(MEMIMG* dest, const PixelRect* rect, uint32_t color);
void MemImgLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color);
void MemImgLineList(MEMIMG* dest, const MemImgLineRecord* records, int count);
void MemImgCircle(MEMIMG* dest, int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY);
void MemImgEllipse(MEMIMG* dest, int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX,
                   int flagY);

// Reads an image (from a wide file name, or from a file image in memory) and its separate alpha
// image: -1 on failure, 0 when an alpha image was found, 1 when not.
int LoadImageWithAlphaFile(const wchar_t* fileName, const void* fileImage, int fileImageSize,
                           const void* alphaFileImage, int alphaFileImageSize, BASEIMAGE* image,
                           BASEIMAGE* alphaImage, const ImageLoadParams* params, int noSeparateAlpha);

}  // namespace VaDed
