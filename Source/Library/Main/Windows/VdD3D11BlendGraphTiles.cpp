// The tile walk of the graph draws: binding each tile and its blend tile, the corners before
// placement, and the quad in the batch's vertex kind.
#include "VdD3D11BlendGraph.h"

#include "VdGraphicsBackend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Texture.h"
#include "VdModel.h"

namespace VaDed {

namespace {

struct Vertex2D {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(Vertex2D) == 28);

struct VertexBlend2D {
  float x, y, z, rhw;
  uint32_t color, color2;
  float bu, bv;
  float u, v;
};
static_assert(sizeof(VertexBlend2D) == 40);

}  // namespace

// Its own when both graphs have as many tiles, else the first.
const GraphDrawTile& Graphics_D3D11_BlendTileFor(const GraphEntry* blend, int index, int tileCount) {
  return blend->drawTiles[blend->drawTileCount == tileCount ? index : 0];
}

int Graphics_D3D11_GraphDrawFlags(const GraphEntry* entry, int transparent, bool wholePixels) {
  int flags = (transparent ? kDrawTransparent : 0) | (wholePixels ? kDrawWholePixels : 0) | kDrawTexturedGraph;
  if (entry->origImage->format.alphaChannel) flags |= kDrawTextureAlpha;
  if (entry->origImage->format.alphaTest) flags |= kDrawAlphaTestTexture;
  return flags;
}

void Graphics_D3D11_EnterGraphDraw(GraphEntry* entry, int flags) {
  const Graphics_D3D11_TextureRecord* first = D3D11Tile(entry->drawTiles[0].tile);
  if (D3D11Draw.texture != first->texture) Graphics_D3D11_DrawState_SetTexture(first->texture, first->resourceView);
  if (GraphicsState.settingsChanged || D3D11Draw.changed || flags != D3D11Draw.lastFlags) {
    Graphics_D3D11_PrepareDraw(flags);
  }
}

bool Graphics_D3D11_BindGraphTile(GraphEntry* entry, GraphEntry* blend, int index) {
  const Graphics_D3D11_TextureRecord* objects = D3D11Tile(entry->drawTiles[index].tile);
  if (Graphics_D3D11_VertexBatch.column == kD3D11ColumnTex) {
    // The first tile's texture is bound by the draw's entry, unless a later tile's was bound since.
    if (index > 0 || D3D11Draw.texture != objects->texture) {
      Graphics_D3D11_DrawState_SetTexture(objects->texture, objects->resourceView);
      Graphics_D3D11_Select2DShaders();
    }
    return true;
  }
  if (Graphics_D3D11_VertexBatch.column != kD3D11ColumnBlend || blend == nullptr || blend->drawTileCount < 1) return false;
  const TextureTile* blendTile = Graphics_D3D11_BlendTileFor(blend, index, entry->drawTileCount).tile;
  const Graphics_D3D11_TextureRecord* blendObjects = D3D11Tile(blendTile);
  Graphics_D3D11_DrawState_SetTexture(objects->texture, objects->resourceView);
  Graphics_D3D11_DrawState_SetBlendTexture(blendObjects->texture, blendObjects->resourceView,
                                           blendTile->textureWidth, blendTile->textureHeight);
  if (D3D11Draw.textureChanged) Graphics_D3D11_Select2DShaders();
  // The shader choice may have found that this blend draws nothing.
  return Graphics_D3D11_VertexBatch.column == kD3D11ColumnBlend;
}

void Graphics_D3D11_TileCorners(const GraphDrawTile& tile, GraphEntry* blend, int index, int tileCount,
                                D3D11GraphCorner (&corners)[4]) {
  const GraphDrawVertex& tl = tile.vertices[0];
  const GraphDrawVertex& tr = tile.vertices[1];
  const GraphDrawVertex& bl = tile.vertices[2];
  const GraphDrawVertex& br = tile.vertices[3];
  corners[0] = {tl.x, tl.y, tl.u, tl.v, 0, 0};
  corners[1] = {tr.x, tr.y, tr.u, tl.v, 0, 0};
  corners[2] = {bl.x, bl.y, tl.u, bl.v, 0, 0};
  corners[3] = {br.x, br.y, tr.u, bl.v, 0, 0};
  if (Graphics_D3D11_VertexBatch.column != kD3D11ColumnBlend || blend == nullptr || blend->drawTileCount < 1) return;
  // The blend graph lies over the graph pixel for pixel, from the graph's corners before placement.
  const GraphDrawVertex& origin = Graphics_D3D11_BlendTileFor(blend, index, tileCount).vertices[0];
  const D3D11BlendGraphState& b = D3D11BlendGraph;
  const float across[4] = {tl.x, tr.x, tl.x, tr.x}, down[4] = {tl.y, tl.y, bl.y, bl.y};
  for (int k = 0; k < 4; ++k) {
    corners[k].bu = (across[k] - origin.x) * b.invWidth;
    corners[k].bv = (down[k] - origin.y) * b.invHeight;
  }
}

void Graphics_D3D11_AppendGraphQuad(const D3D11GraphCorner (&corners)[4], bool reversed) {
  FlushPendingModelDrawIfAny();
  uint8_t* out = Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  if (out == nullptr) return;
  static constexpr int kOrder[2][6] = {{0, 1, 2, 3, 2, 1}, {0, 2, 1, 3, 1, 2}};
  const int* order = kOrder[reversed ? 1 : 0];
  const float depth = GraphicsState.draw.drawDepth2D;
  const uint32_t color = Graphics_D3D11_VertexBatch.drawColor;
  if (Graphics_D3D11_VertexBatch.column == kD3D11ColumnBlend) {
    auto* v = reinterpret_cast<VertexBlend2D*>(out);
    for (int i = 0; i < 6; ++i) {
      const D3D11GraphCorner& c = corners[order[i]];
      // The second colour is unused by the 2-D shaders; white as the other back end keeps it.
      v[i] = {c.x, c.y, depth, 1.0f, color, 0xFFFFFFFFu, c.bu, c.bv, c.u, c.v};
    }
  } else {
    auto* v = reinterpret_cast<Vertex2D*>(out);
    for (int i = 0; i < 6; ++i) {
      const D3D11GraphCorner& c = corners[order[i]];
      v[i] = {c.x, c.y, depth, 1.0f, color, c.u, c.v};
    }
  }
  Graphics_D3D11_VertexBatch_Commit(6);
}

}  // namespace VaDed
