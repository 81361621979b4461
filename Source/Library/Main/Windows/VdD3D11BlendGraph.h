// Blend graphs on Direct3D 11 and the tile walk every graph draw shares: the blend texture laid
// over the drawn graph pixel for pixel, its kind and parameters, the shader choice it leads to, and
// the walk that binds each tile (and blend tile) and appends its quad in the batch's vertex kind.
#pragma once
#include <type_traits>

#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// The blend half of the 2-D draw state (the rest is D3D11DrawState).
struct D3D11BlendGraphState {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  float width, height;
  float invWidth, invHeight;
  int kind;          // 0 cross-fade, 1 border wipe, 2 alpha multiply
  int ratio;         // kind 0
  int borderParam;   // kind 1
  int borderRange;   // kind 1
};

extern D3D11BlendGraphState D3D11BlendGraph;

void Graphics_D3D11_BlendGraphState_Reset();
int Graphics_D3D11_DrawState_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                             int height);
// params: one value for kind 0, border parameter and range for kind 1, none for kind 2.
int Graphics_D3D11_DrawState_SetBlendGraphParam(int kind, const int* params);
// The back-end body of setting or clearing the front end's blend graph.
int Graphics_D3D11_SetBlendGraph(GraphEntry* entry, int kind, const int* params);

// The alpha test the 2-D shaders apply; off passes every pixel (greater than -1).
void Graphics_D3D11_SetAlphaTestState(bool on, int mode, int ref);
// The textured shader choice while a blend texture is bound: alpha test, factor colour, skip-draw,
// the batch column and the two resources (written to resources[0] and [1]); `mode` is the
// effective blend mode, which a narrow border wipe turns off. Returns the pixel shader.
ID3D11PixelShader* Graphics_D3D11_ChooseBlendGraphShader(int variant, int c, int t, int& mode,
                                                         ID3D11ShaderResourceView* resources[2]);

// ---- the tile walk -----------------------------------------------------------------------------

// Draw-kind flags of a graph draw: transparency, whole pixels, and what the texture's alpha is.
int Graphics_D3D11_GraphDrawFlags(const GraphEntry* entry, int transparent, bool wholePixels);
// Entry of every graph draw: the first tile's texture bound, the preparation run when needed.
void Graphics_D3D11_EnterGraphDraw(GraphEntry* entry, int flags);

// One corner of a tile quad: screen position, texture and blend-texture coordinates.
struct D3D11GraphCorner {
  float x, y;
  float u, v;
  float bu, bv;
};

// Binds tile `index` (and its blend tile) as the batch column asks; false when the column draws no
// graph (nothing is to be drawn).
bool Graphics_D3D11_BindGraphTile(GraphEntry* entry, GraphEntry* blend, int index);
// The blend tile laid over graph tile `index` of a graph in `tileCount` tiles.
const GraphDrawTile& Graphics_D3D11_BlendTileFor(const GraphEntry* blend, int index, int tileCount);
// Corners top-left, top-right, bottom-left, bottom-right of a tile before placement: positions in
// graph pixels, texture coordinates of the tile's rectangle, blend coordinates over the blend tile.
void Graphics_D3D11_TileCorners(const GraphDrawTile& tile, GraphEntry* blend, int index, int tileCount,
                                D3D11GraphCorner (&corners)[4]);
// Appends one quad in the batch's vertex kind: (TL, TR, BL) and (BR, BL, TR), or with `reversed`
// (TL, BL, TR) and (BR, TR, BL).
void Graphics_D3D11_AppendGraphQuad(const D3D11GraphCorner (&corners)[4], bool reversed = false);

// Walks the graph's tiles: each bound, its corners placed by `place(tile, corners)` and appended;
// a `place` that answers true has turned the quad over, and its triangles are wound the other way.
template <class Place>
void Graphics_D3D11_WalkGraphTiles(GraphEntry* entry, GraphEntry* blend, Place place) {
  for (int i = 0; i < entry->drawTileCount; ++i) {
    if (!Graphics_D3D11_BindGraphTile(entry, blend, i)) return;
    D3D11GraphCorner corners[4];
    Graphics_D3D11_TileCorners(entry->drawTiles[i], blend, i, entry->drawTileCount, corners);
    if constexpr (std::is_same_v<decltype(place(entry->drawTiles[i], corners)), bool>) {
      const bool reversed = place(entry->drawTiles[i], corners);
      Graphics_D3D11_AppendGraphQuad(corners, reversed);
    } else {
      place(entry->drawTiles[i], corners);
      Graphics_D3D11_AppendGraphQuad(corners);
    }
  }
}

}  // namespace VaDed
