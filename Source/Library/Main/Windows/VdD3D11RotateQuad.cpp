// Graphs drawn onto four free corner points on Direct3D 11: a parallelogram as two triangles, any
// other quadrangle as a grid that follows the corners bilinearly, and, with a blend graph, the two
// halves of the graph each on one triangle of the corners.
#include "VdD3D11RotateQuad.h"

#include <cmath>

#include "VdGraphicsBackend.h"
#include "VdGraphicsGridStrip.h"
#include "VdGraphicsTileOnQuad.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Texture.h"
#include "VdModel.h"

namespace VaDed {

namespace {

// Draws a graph onto four corner points, given top-left, top-right, bottom-left, bottom-right. The
// quad draw truncates the corners and takes the blend-graph path while a blend graph is set;
// otherwise it sets up the draw state once and places the graph tile by tile. Each tile ends
// either in the shared vertex batch, when its shape is a parallelogram, or in an immediate grid
// draw, which flushes the pending work first. Both paths use the texture and shaders bound just
// before the geometry is computed.
constexpr int kGridSide = kGfxQuadGridSide;

struct GridVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// Vertices are passed on as an untyped pointer, so the size must be exactly 16 bytes of position,
// 4 of colour and 8 of texture coordinates.
static_assert(sizeof(GridVertex) == 28);

// The grid's vertices live from one call to the next, holding nothing of value between.
GridVertex g_Grid[kGridSide * kGridSide];

}  // namespace

void Graphics_D3D11_DrawVertexGrid(const void* vertices, int w, int h) {
  if (D3D11Api.device == nullptr || w < 2 || h < 2 || w > kD3D11MaxGridColumns) return;
  // Work queued earlier has to reach the device before this immediate draw, or it would land on
  // top of the grid instead of beneath it.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Gfx_ForEachGridStrip(w, h, [&](const uint16_t* indices, int n) {
    // Each strip is drawn with the whole vertex array, because its indices count from the grid's
    // first vertex.
    Graphics_D3D11_CommonBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, vertices, w * h, indices, n,
                                            DXGI_FORMAT_R16_UINT, 1);
  });
}

void Graphics_D3D11_DrawTileOnQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                   const GraphDrawTile& tile) {
  const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile.tile);
  Graphics_D3D11_DrawState_SetTexture(objects->texture, objects->resourceView);
  // Shaders are chosen again only when the bind above really changed the texture, which spares the
  // work for runs of tiles on one texture.
  if (D3D11Draw.textureChanged) Graphics_D3D11_Select2DShaders();
  GfxTileOnQuad geometry;
  Gfx_TileOnQuadGeometry(xs, ys, tile, &geometry);
  if (geometry.parallelogram) {
    D3D11GraphCorner corners[4];
    for (int k = 0; k < 4; ++k) {
      const GfxQuadPoint& p = geometry.corners[k];
      corners[k] = {p.x, p.y, p.u, p.v, 0, 0};
    }
    // Joins the batch and is drawn at a later flush, unlike the grid below.
    Graphics_D3D11_AppendGraphQuad(corners, geometry.reversed);
    return;
  }
  // The grid bypasses the batch, so the current 2-D depth and draw colour are written into its
  // vertices here.
  const float depth = GraphicsState.draw.drawDepth2D;
  const uint32_t color = Graphics_D3D11_VertexBatch.drawColor;
  for (int i = 0; i < kGridSide * kGridSide; ++i) {
    const GfxQuadPoint& p = geometry.grid[i];
    g_Grid[i] = {p.x, p.y, depth, 1.0f, color, p.u, p.v};
  }
  Graphics_D3D11_DrawVertexGrid(g_Grid, kGridSide, kGridSide);
}

int Graphics_D3D11_DrawGraphQuadWithBlendGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                               GraphEntry* entry, GraphEntry* blendEntry, int transparent,
                                               [[maybe_unused]] int unused) {
  const int xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  // Left and right edges vertical, top and bottom level: an upright rectangle, which needs no
  // split into triangles and goes to the stretched draw by its top-left and bottom-right corners.
  if (xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3]) {
    return Graphics_D3D11_DrawGraphStretched(xs[0], ys[0], xs[3], ys[3], static_cast<float>(xs[0]),
                                             static_cast<float>(ys[0]), static_cast<float>(xs[3]),
                                             static_cast<float>(ys[3]), entry, blendEntry, transparent, 1);
  }
  if (D3D11Api.device == nullptr) return -1;
  // A graph without tiles counts as drawn; leaving here keeps the draw state untouched.
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, true));
  const float w = entry->widthF, h = entry->heightF;
  // Corners on or above the diagonal from top-right to bottom-left follow the top-left triangle of
  // the corners, the others the bottom-right one.
  auto upperLeft = [&](float cx, float cy, float& x, float& y) {
    x = xs[0] + cx * (xs[1] - xs[0]) / w + cy * (xs[2] - xs[0]) / h;
    y = ys[0] + cx * (ys[1] - ys[0]) / w + cy * (ys[2] - ys[0]) / h;
  };
  // Measures back from the bottom-right corner. For a 10 x 10 graph on (0,0), (100,0), (0,50),
  // (120,60), the point (5,5) gives x = 120 - 60 - 10 = 50 and y = 60 - 5 - 30 = 25. The other
  // mapping gives the same (50,25), so the two halves meet along the diagonal without a gap.
  auto lowerRight = [&](float cx, float cy, float& x, float& y) {
    x = xs[3] + (w - cx) * (xs[2] - xs[3]) / w + (h - cy) * (xs[1] - xs[3]) / h;
    y = ys[3] + (w - cx) * (ys[2] - ys[3]) / w + (h - cy) * (ys[1] - ys[3]) / h;
  };
  Graphics_D3D11_WalkGraphTiles(entry, blendEntry, [&](const GraphDrawTile& tile, D3D11GraphCorner (&c)[4]) {
    for (int k = 0; k < 4; ++k) {
      const GraphDrawVertex& record = tile.vertices[k];
      if (tile.onOrAboveDiagonal[k]) {
        upperLeft(record.x, record.y, c[k].x, c[k].y);
      } else {
        lowerRight(record.x, record.y, c[k].x, c[k].y);
      }
      c[k].u = record.u;
      c[k].v = record.v;
    }
    // Cross product of the tile's top and left edges on the screen, where y grows downwards. An
    // upright tile with edges (10,0) and (0,10) gives 100 and returns false; a mirrored or
    // collapsed one returns true.
    const float cross = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    return !(cross > 0);
  });
  return 0;
}

int Graphics_D3D11_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphEntry* entry, GraphEntry* blendEntry, int transparent, int unused) {
  if (D3D11Api.device == nullptr) return -1;
  if (GraphicsState.draw.blendGraph > 0) {
    // Truncates towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
    const auto i = [](float v) { return static_cast<int>(v); };
    return Graphics_D3D11_DrawGraphQuadWithBlendGraph(i(x1), i(y1), i(x2), i(y2), i(x3), i(y3), i(x4), i(y4), entry,
                                                      blendEntry, transparent, unused);
  }
  const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, false));
  if (entry->drawTileCount == 1) {
    Graphics_D3D11_DrawTileOnQuad(x1, y1, x2, y2, x3, y3, x4, y4, entry->drawTiles[0]);
    return 0;
  }
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& tile = entry->drawTiles[i];
    float tx[4], ty[4];
    for (int k = 0; k < 4; ++k) {
      // Every tile corner is mapped through the quadrangle of the whole graph, so tiles that share
      // a corner in graph pixels also share it on the screen.
      Gfx_MapIntoQuad(xs, ys, entry->widthF, entry->heightF, tile.vertices[k].x, tile.vertices[k].y, tx[k], ty[k]);
    }
    Graphics_D3D11_DrawTileOnQuad(tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], tx[3], ty[3], tile);
  }
  return 0;
}

int D3D11Backend_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               GraphEntry* entry, GraphEntry* blendEntry, int transparent, int unused) {
  return Graphics_D3D11_DrawGraphQuad(x1, y1, x2, y2, x3, y3, x4, y4, entry, blendEntry, transparent, unused);
}

}  // namespace VaDed
