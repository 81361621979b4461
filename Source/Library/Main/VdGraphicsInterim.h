// Kernels of the software renderer's triangle, transform and shape modules, which the graphics
// front end calls but which arrive with later modules. Their stand-ins (VdGraphicsInterim.cpp)
// draw nothing; each stand-in and its declaration here go when the real function lands.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdGraphics.h"
#include "VdMemImg.h"
#include "VdMemImgTriangle.h"

namespace VaDed {


}  // namespace VaDed
