// Vertex lists on Direct3D 11: 2-D vertices of the caller's own (28 bytes each: x, y, z, rhw, the
// colour as blue, green, red, alpha bytes, u, v), drawn at once, and the draw of vertices at once
// through the common vertex buffer that they and the shapes built row by row use.
#pragma once
#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// `count` vertices of 2-D kind `kind` (0 untextured, 1 textured, 2 with a blend texture) drawn at
// once, past the batch (its callers flush it first); `setVertexShader` binds the kind's own vertex
// shader. Always 0: when the common buffer cannot take them the draw is skipped.
int Graphics_D3D11_CommonVertexBuffer_Draw(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices, int count,
                                           int setVertexShader);
// `count` vertices in `topology`, textured by tile `tileIndex` of `entry`, or untextured without
// one; `style3D` lets fog and the second depth settings apply. `value1` and `value2` are the front
// end's, which this back end has no use for.
int Graphics_D3D11_DrawPolygonList2D(const void* vertices, int count, D3D11_PRIMITIVE_TOPOLOGY topology,
                                     GraphEntry* entry, int transparent, int style3D, int value1, int value2,
                                     int tileIndex);

}  // namespace VaDed
