// Blend graphs on Direct3D 9: the blend texture and its kind in the draw state, and the binding of
// each graph tile together with the blend tile laid over it.
#include "VdD3D9Api.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdModel.h"

namespace VaDed {

bool Graphics_D3D9_BlendGraphUsable(const GraphEntry* blend) {
  return blend != nullptr && blend->origImage != nullptr && blend->origImage->format.inTextures &&
         blend->drawTileCount > 0 && Graphics_D3D9_TileTexture(blend->drawTiles[0].tile) != nullptr;
}

int Graphics_D3D9_SetBlendGraph(GraphEntry* entry, int kind, const int* params) {
  if (!D3D9Api.device) return -1;
  if (Graphics_D3D9_BlendGraphUsable(entry)) {
    const TextureTile* tile = entry->drawTiles[0].tile;
    Graphics_D3D9_DrawState_SetBlendTexture(Graphics_D3D9_TileTexture(tile), tile->textureWidth, tile->textureHeight);
    return Graphics_D3D9_DrawState_SetBlendGraphParam(kind, params);
  }
  // A graph without a texture cannot be laid over a draw: the front end forgets it.
  GraphicsState.draw.blendGraph = -1;
  return Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
}

const GraphDrawTile& Graphics_D3D9_BindBlendTile(GraphEntry* entry, GraphEntry* blend, int index) {
  const GraphDrawTile& blendTile = blend->drawTiles[blend->drawTileCount == entry->drawTileCount ? index : 0];
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(entry->drawTiles[index].tile));
  Graphics_D3D9_DrawState_SetBlendTexture(Graphics_D3D9_TileTexture(blendTile.tile), blendTile.tile->textureWidth,
                                          blendTile.tile->textureHeight);
  if (Graphics_D3D9_DrawState.textureChanged) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  return blendTile;
}

}  // namespace VaDed
