// Blend graphs on Direct3D 11: the blend texture and its parameters in the draw state, the
// back-end body of setting the front end's blend graph, and the shader choice it leads to.
#include "VdD3D11BlendGraph.h"

#include "VdGraphicsBackend.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBlendTable.h"
#include "VdModel.h"

#include <algorithm>

namespace VaDed {

D3D11BlendGraphState D3D11BlendGraph;

namespace {

D3D11BlendGraphState& G = D3D11BlendGraph;

// The wipe's factor colour for a border range above 1: the alpha the blend value is shifted by in
// w (negative below the midpoint of the border), and in z the factor the stage after it scales by.
void WipeFactor(int p, int range, float* scale, float* shift) {
  // (n, q, m): the border's span in the blend value's steps, the midpoint of the border and the
  // weight of a step past it, for the wide, middle and narrow ranges.
  int n = 512, q = 256, m = 255;
  *scale = 1.0f;
  if (range <= 64) {
    n = 1280, q = 1024, m = 64;
    *scale = 4.0f;
  } else if (range <= 128) {
    n = 768, q = 512, m = 128;
    *scale = 2.0f;
  }
  const int u = n - p * n / 255;
  *shift = u < q ? static_cast<float>(255 - u * 255 / q) / -255.0f : static_cast<float>((u - q) * m / 256) / 255.0f;
}

}  // namespace

void Graphics_D3D11_SetAlphaTestState(bool on, int mode, int ref) {
  Graphics_D3D11_StateCache.alphaTestInUse = on ? 1 : 0;
  Graphics_D3D11_StateCache.alphaTestGeneral = on && mode != 5 ? 1 : 0;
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
  const bool force = Graphics_D3D11_StateCache.forceRefresh != 0;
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
  const bool force = Graphics_D3D11_StateCache.forceRefresh != 0;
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
    const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile);
    Graphics_D3D11_DrawState_SetBlendTexture(objects->texture, objects->resourceView, tile->textureWidth,
                                             tile->textureHeight);
    return Graphics_D3D11_DrawState_SetBlendGraphParam(kind, params);
  }
  GraphicsState.draw.blendGraph = -1;
  if (G.texture != nullptr || Graphics_D3D11_StateCache.forceRefresh) {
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

ID3D11PixelShader* Graphics_D3D11_ChooseBlendGraphShader(int variant, int c, int t, int& mode,
                                                         ID3D11ShaderResourceView* resources[2]) {
  const D3D11DrawState& S = D3D11Draw;
  const GraphicsBlendRow row = Graphics_BlendRowFor(mode, S.blendCustom);
  const bool textureAlpha = S.textureAlphaBlend || S.alphaTestTexture;
  bool on = false;
  int function = 5, reference = 0;
  float factor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  bool factorSet = false;
  int ach = 0;
  Graphics_D3D11_VertexBatch.skipDraw = 0;
  if (G.kind == 1) {
    // A wipe past its end shows nothing.
    Graphics_D3D11_VertexBatch.skipDraw = G.borderParam == 255 ? 1 : 0;
    factor[0] = factor[1] = 0.0f;
    if (G.borderRange <= 1) {
      // A hard edge: the blend value against the border, nothing blended.
      on = true;
      function = 7;
      reference = G.borderParam == 0 && textureAlpha ? 1 : G.borderParam;
      mode = 0;
      factor[2] = 1.0f;
      ach = 1;
    } else {
      WipeFactor(G.borderParam, G.borderRange, &factor[2], &factor[3]);
    }
    factorSet = true;
  } else {
    if (S.alphaTestMode == -1) {
      on = G.kind == 0 ? (textureAlpha || row.enable != 0) : row.enable != 0;
    } else {
      on = true;
      function = S.alphaTestMode;
      reference = S.alphaTestRef;
    }
    ach = on && function != 5 ? 1 : 0;
    if (G.kind == 0) {
      factor[3] = G.ratio / 255.0f;
      factorSet = true;
    }
  }
  Graphics_D3D11_SetAlphaTestState(on, function, reference);
  if (factorSet) Graphics_D3D11_StateCache_SetFactorColor(factor);
  Graphics_D3D11_VertexBatch.column = kD3D11ColumnBlend;
  resources[0] = S.textureView;
  resources[1] = G.view;
  const int table = 1 + (G.kind >= 0 && G.kind <= 2 ? G.kind : 0);
  return D3D11BaseShaders.tex[D3D11TexShaderIndex(table, variant, c, t, ach)];
}

int D3D11Backend_SetBlendGraph(GraphEntry* entry, int kind, const int* params) {
  return Graphics_D3D11_SetBlendGraph(entry, kind, params);
}

}  // namespace VaDed
