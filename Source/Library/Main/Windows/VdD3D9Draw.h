// Direct3D 9 graph and shape draw bodies.
#pragma once
#include <cstdint>

#include "VdGraphics.h"
#include "VdGraphicsBackend.h"

namespace VaDed {

void Graphics_D3D9_UpdateDrawColor();
// The draw flags of a textured graph draw: transparency, texels on whole pixels, and the
// texture's alpha channel and alpha-test flags.
int Graphics_D3D9_GraphDrawFlags(const GraphEntry* entry, int trans, bool wholePixels = false);
// Point and stretched draws: the whole-pixel positions decide visibility and clipping against the
// draw area, the float positions place the vertices; intFlag says the caller gave whole pixels.
// `blend` is the front end's blend graph, or null when none is set.
int Graphics_D3D9_DrawGraphAt(int x, int y, float fx, float fy, GraphEntry* entry, GraphEntry* blend, int trans,
                              int intFlag);
int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                                     GraphEntry* entry, GraphEntry* blend, int trans, int intFlag);
int Graphics_D3D9_DrawGraphQuad(const float* xs, const float* ys, GraphEntry* entry, GraphEntry* blend, int trans);
int Graphics_D3D9_DrawGraphQuadWithBlendGraph(const int* xs, const int* ys, GraphEntry* entry, GraphEntry* blend,
                                              int trans);
void Graphics_D3D9_DrawTileOnQuad(const float* xs, const float* ys, const GraphDrawTile& tile);
// Flips count only when exactly 1. The fast draw takes the float centre, the exact middle as pivot
// and the front end's sine table, without the precise draw's grid rules.
int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                   GraphEntry* blend, int trans, int turnX, int turnY);
int Graphics_D3D9_DrawGraphRotatedFast(float fx, float fy, float scale, float angle, GraphEntry* entry,
                                       GraphEntry* blend, int trans, int turnX, int turnY);

// Blend graphs: the back-end body of setting or clearing the front end's blend graph (its first
// tile's texture and the kind's parameters), whether a blend graph can be drawn with, and the
// binding of graph tile `index` with its blend tile (its own when both graphs have as many tiles,
// else the first), which the answer is.
int Graphics_D3D9_SetBlendGraph(GraphEntry* entry, int kind, const int* params);
bool Graphics_D3D9_BlendGraphUsable(const GraphEntry* blend);
const GraphDrawTile& Graphics_D3D9_BindBlendTile(GraphEntry* entry, GraphEntry* blend, int index);
int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D9_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill);
// Circles and ellipses as points or filled rows, and the thick forms' rings; a thickness below 2 and
// an ellipse without a radius draw nothing.
int Graphics_D3D9_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY);
int Graphics_D3D9_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY);
int Graphics_D3D9_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_D3D9_DrawEllipseThick(int x, int y, int rx, int ry, uint32_t color, int thickness);

// Vertex lists drawn at once from the caller's memory: whole triangles of VERTEX2D vertices,
// textured by one tile of a graph or untextured, and the part-of-image quad list in the batch.
int Graphics_D3D9_SetVertexProcessing(int kind);
int Graphics_D3D9_DrawPolygonList2D(const void* vertices, int count, int primitiveType, GraphEntry* entry,
                                    int transparent, int style3D, int tileIndex);
// The same for the filters: with tileFill each six vertices (a quad's two triangles) take the
// whole first tile of the graph (its u or v exchanged by flipX, flipY), written into the caller's
// list; with shadowMap (a handle,
// 0 for none) the list is textured by that shadow map instead of the graph (an invalid one skips
// the preparation).
int Graphics_D3D9_DrawVertexListForFilter(void* vertices, int count, int primitiveType, GraphEntry* entry,
                                          int transparent, int tileFill, int style3D, int flipX, int flipY,
                                          int tileIndex, int shadowMap);
// With a blend graph bound (batch column 2) each corner also takes its blend-texture coordinates.
int Graphics_D3D9_DrawPolygonIndexed(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry);
// A grid of w x h VERTEX2D vertices, row by row, drawn at once as joined triangle strips; nothing
// for fewer than two or more than 499 columns, or fewer than two rows.
void Graphics_D3D9_DrawVertexGrid(const void* vertices, int w, int h);
// The same with a result: 0 when drawn or without a device, -1 for a grid it cannot draw.
int Graphics_D3D9_DrawGridStrip(const void* vertices, int columns, int rows);

// The draw-target alpha flag, the pixel shaders' additive colour (register 22) and a movie frame
// surface copied into level 0 of its graph's texture.
int Graphics_D3D9_RefreshDrawTargetKind();
int Graphics_D3D9_SetDrawAddColor();
int Graphics_D3D9_UpdateMovieTexture(void* movie, GraphEntry* entry);

}  // namespace VaDed
