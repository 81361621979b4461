// The software renderer's triangle rasteriser and the four-corner draw built on it.
#pragma once
#include <cstdint>

#include "VdMemImg.h"

namespace VaDed {

// A triangle corner: position in whole target pixels, texture position in whole source pixels
// measured at texel edges (a corner on the source's right edge has u equal to its width).
struct MemImgTriangleVertex {
  int x, y;
  int u, v;
};

// Fills one triangle of dest, textured affinely from source or, without a source, in the flat
// colour (a pixel value of dest's format), under the draw state's clip rectangle, blend mode,
// parameter and bright colour. trans skips the source's transparent texels; blendImage (one byte a
// pixel, at least the source's size) weights each texel. Corners outside -8192..8191, texture
// positions outside -8192..8192 of a textured triangle and sources larger than 8192 draw nothing;
// a flat triangle's texture positions are never read.
void MemImgRasterTriangle(MEMIMG* dest, const MEMIMG* source, const MemImgTriangleVertex* vertices, int trans,
                          const MEMIMG* blendImage, uint32_t color);

// Where the source's top-left, top-right, bottom-left and bottom-right corners land, in whole pixels.
struct MemImgQuadPoint {
  int x, y;
};
// The corners of the four-corner draw of a width x height source: its triangles are (0, 1, 2) and
// (1, 2, 3).
void MemImgQuadVertices(const MemImgQuadPoint* points, int width, int height, MemImgTriangleVertex (&vertices)[4]);
// Draws the whole source onto four points as the two triangles (0, 1, 2) and (1, 2, 3).
void MemImgDrawQuad(MEMIMG* dest, const MEMIMG* source, const MemImgQuadPoint* points, int trans,
                    const MEMIMG* blendImage);

}  // namespace VaDed
