// Blend graphs on Direct3D 11: the blend texture and its parameters in the draw state, the
// back-end body of setting the front end's blend graph, and the shader choice it leads to.
#include "VdD3D11BlendGraph.h"

#include "VdGraphicsBackend.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11PackedBlend.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBlendTable.h"
#include "VdMemImg.h"
#include "VdModel.h"

#include <algorithm>

namespace VaDed {

D3D11BlendGraphState D3D11BlendGraph;

namespace {

D3D11BlendGraphState& G = D3D11BlendGraph;

// The wipe's factor colour: the step of the software renderer's border table in z and the shift
// the border gives in w, which the wipe shader turns into that table's weight for every blend value.
void WipeFactor(int border, int range, float* step, float* shift) {
  *step = 1.0f / static_cast<float>(std::clamp(range, 0, 255) + 1);
  *shift = static_cast<float>(MemImgBlendGraphShift(border, range));
}

}  // namespace

void Graphics_D3D11_SetAlphaTestState(bool on, int mode, int ref) {
  Graphics_D3D11_StateCache_SetAlphaTestRef(on ? ref : -1);
  Graphics_D3D11_StateCache_SetAlphaTestMode(on ? mode : 5);
}

void Graphics_D3D11_BlendGraphState_Reset() {
  G = {};
  G.borderParam = -1;
}

int Graphics_D3D11_DrawState_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                             int height) {
  if (D3D11Api.device == nullptr) return -1;
  const bool force = D3D11StateCache.forceRefresh != 0;
  if (texture == G.texture && !force) return 0;
  if (!force) {
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
  }
  if ((texture == nullptr) != (G.texture == nullptr)) D3D11Draw.reselect = 1;
  G.texture = texture;
  G.view = view;
  if (texture != nullptr) {
    G.width = static_cast<float>(width);
    G.height = static_cast<float>(height);
    G.invWidth = 1.0f / G.width;
    G.invHeight = 1.0f / G.height;
  }
  D3D11Draw.textureChanged = 1;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendGraphParam(int kind, const int* params) {
  if (D3D11Api.device == nullptr) return -1;
  const bool force = D3D11StateCache.forceRefresh != 0;
  const int first = params != nullptr ? params[0] : 0;
  const int second = params != nullptr && kind == 1 ? params[1] : 0;
  if (kind >= 0 && kind <= 2) {
    const bool same = kind == G.kind && (kind != 0 || first == G.ratio) &&
                      (kind != 1 || (first == G.borderParam && second == G.borderRange));
    if (same && !force) return 0;
    if (!force) {
      FlushVertexBatch(0);
      FlushPendingModelDrawIfAny();
    }
  }
  G.kind = kind;
  if (kind == 0) G.ratio = first;
  if (kind == 1) {
    G.borderParam = first;
    G.borderRange = second;
  }
  D3D11Draw.reselect = 1;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_SetBlendGraph(GraphEntry* entry, int kind, const int* params) {
  if (D3D11Api.device == nullptr) return -1;
  if (entry != nullptr && entry->origImage != nullptr && entry->origImage->format.inTextures &&
      entry->drawTileCount > 0) {
    const TextureTile* tile = entry->drawTiles[0].tile;
    const D3D11TileObjects* objects = D3D11Tile(tile);
    Graphics_D3D11_DrawState_SetBlendTexture(objects->texture, objects->resourceView, tile->textureWidth,
                                             tile->textureHeight);
    return Graphics_D3D11_DrawState_SetBlendGraphParam(kind, params);
  }
  GraphicsState.draw.blendGraph = -1;
  if (G.texture != nullptr || D3D11StateCache.forceRefresh) {
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    D3D11Draw.textureChanged = 1;
    D3D11Draw.reselect = 1;
    D3D11Draw.changed = 1;
    G.texture = nullptr;
    G.view = nullptr;
  }
  return 0;
}

ID3D11PixelShader* Graphics_D3D11_ChooseBlendGraphShader(int variant, int c, int t, int& mode) {
  const D3D11DrawState& S = D3D11Draw;
  const GraphicsBlendRow row = Graphics_BlendRowFor(mode, S.blendCustom);
  const bool textureAlpha = S.textureAlphaBlend || S.alphaTestTexture;
  bool on = false;
  int function = 5, reference = 0;
  const float* factor = nullptr;
  float factorColor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  int ach = 0;
  D3D11Batch.skipDraw = 0;
  if (G.kind == 1) {
    // The weight goes through blending at every range, as the software renderer's table gives
    // part weights also at a hard edge; a wipe past its end shows nothing.
    D3D11Batch.skipDraw = G.borderParam == 255 ? 1 : 0;
    factorColor[0] = factorColor[1] = 0.0f;
    WipeFactor(G.borderParam, G.borderRange, &factorColor[2], &factorColor[3]);
    factor = factorColor;
  } else {
    if (S.alphaTestMode == -1) {
      const bool enable = row.enable != 0;
      on = G.kind == 0 ? (textureAlpha || enable) : enable;
    } else {
      on = true;
      function = S.alphaTestMode;
      reference = S.alphaTestRef;
    }
    ach = on && function != 5 ? 1 : 0;
    if (G.kind == 0) {
      factorColor[3] = G.ratio / 255.0f;
      factor = factorColor;
    }
  }
  Graphics_D3D11_SetAlphaTestState(on, function, reference);
  if (factor != nullptr) Graphics_D3D11_StateCache_SetFactorColor(factor);
  D3D11Batch.column = kD3D11ColumnBlend;
  ID3D11ShaderResourceView* views[2] = {S.textureView, G.view};
  Graphics_D3D11_StateCache_SetPSShaderResources(0, 2, views);
  const int table = 1 + (G.kind >= 0 && G.kind <= 2 ? G.kind : 0);
  // A wipe gives the software renderer's pixels only on a copy of what lies under it; past its end
  // it still draws, as that renderer does: the border table's last faint weights, and where the
  // weight is 0 subtracting still sets the lowest bits of green and red and multiplying blackens.
  if (G.kind == 1 && S.alphaTestMode == -1 && !S.addColor) {
    if (ID3D11PixelShader* wipe = Graphics_D3D11_WipeBlendShader(mode, c, t, S.keyedTexture || S.stretchedBlit,
                                                                 S.wholeTextureAlpha != 0)) {
      D3D11Batch.skipDraw = 0;
      return wipe;
    }
  }
  return D3D11BaseShaders.tex[D3D11TexShaderIndex(table, variant, c, t, ach)];
}

int D3D11Backend_SetBlendGraph(GraphEntry* entry, int kind, const int* params) {
  return Graphics_D3D11_SetBlendGraph(entry, kind, params);
}

}  // namespace VaDed
