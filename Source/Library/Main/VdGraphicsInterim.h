// Kernels of the software renderer's triangle, transform and shape modules and the image reader
// entry point, which the graphics front end calls but which arrive with later modules. Their
// stand-ins (VdGraphicsInterim.cpp) draw or read nothing; each stand-in and its declaration here
// go when the real function lands.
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

// Reads an image (from a wide file name, or from a file image in memory) and its separate alpha
// image: -1 on failure, 0 when an alpha image was found, 1 when not.
int LoadImageWithAlphaFile(const wchar_t* fileName, const void* fileImage, int fileImageSize,
                           const void* alphaFileImage, int alphaFileImageSize, BASEIMAGE* image,
                           BASEIMAGE* alphaImage, const ImageLoadParams* params, int noSeparateAlpha);

}  // namespace VaDed
