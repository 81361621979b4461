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


// Reads an image (from a wide file name, or from a file image in memory) and its separate alpha
// image: -1 on failure, 0 when an alpha image was found, 1 when not.
int LoadImageWithAlphaFile(const wchar_t* fileName, const void* fileImage, int fileImageSize,
                           const void* alphaFileImage, int alphaFileImageSize, BASEIMAGE* image,
                           BASEIMAGE* alphaImage, const ImageLoadParams* params, int noSeparateAlpha);

}  // namespace VaDed
