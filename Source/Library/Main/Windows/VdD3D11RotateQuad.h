// Graphs drawn onto four free corner points on Direct3D 11. Corners are given top-left, top-right,
// bottom-left, bottom-right.
#pragma once
#include "VdD3D11BlendGraph.h"
#include "VdGraphics.h"
#include "VdGraphicsGridStrip.h"

namespace VaDed {

// The widest vertex grid whose strip (with its joins) fits one index list.
constexpr int kD3D11MaxGridColumns = kGfxMaxGridColumns;

// The last argument is the front end's, which this back end has no use for.
int Graphics_D3D11_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphEntry* entry, GraphEntry* blendEntry, int transparent, int unused);
// While a blend graph is set: whole-pixel corners; a rectangle becomes a stretched draw.
int Graphics_D3D11_DrawGraphQuadWithBlendGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                               GraphEntry* entry, GraphEntry* blendEntry, int transparent, int unused);
// One tile on the corners: two triangles for a parallelogram, else an 8 x 8 grid drawn at once.
void Graphics_D3D11_DrawTileOnQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                   const GraphDrawTile& tile);
// Draws h rows of w textured 2-D vertices as triangle strips, at once; nothing for fewer than two
// rows or columns, or more columns than a strip holds.
void Graphics_D3D11_DrawVertexGrid(const void* vertices, int w, int h);

}  // namespace VaDed
