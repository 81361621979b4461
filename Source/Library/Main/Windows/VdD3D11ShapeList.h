// Vertex lists on Direct3D 11: 2-D vertices of the caller's own (28 bytes each: x, y, z, rhw, the
// colour as blue, green, red, alpha bytes, u, v), drawn at once.
#pragma once
#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// `count` vertices in `topology`, textured by tile `tileIndex` of `entry`, or untextured without
// one; `style3D` lets fog and the second depth settings apply.
int Graphics_D3D11_DrawPolygonList2D(const void* vertices, int count, D3D11_PRIMITIVE_TOPOLOGY topology,
                                     GraphEntry* entry, int transparent, int style3D, int tileIndex);

}  // namespace VaDed
