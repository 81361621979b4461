// The 2-D draw preparation, shader choice and draw bodies of the Direct3D 11 back end.
#include "VdD3D11Draw2D.h"

#include <algorithm>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBlendTable.h"

namespace VaDed {

D3D11DrawState D3D11Draw;

namespace {

D3D11DrawState& S = D3D11Draw;

struct Vertex2D {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct VertexNoTex2D {
  float x, y, z, rhw;
  uint32_t color;
};

void AlphaTest(bool on, int mode, int ref) {
  Graphics_D3D11_StateCache_SetAlphaTestRef(on ? ref : -1);
  Graphics_D3D11_StateCache_SetAlphaTestMode(on ? mode : 5);
}

// Appends one quad, corners top-left, top-right, bottom-left, bottom-right, as the two triangles
// (TL, TR, BL) and (BR, BL, TR).
template <typename Vertex>
void AppendQuad(const Vertex (&corner)[4]) {
  auto* out = reinterpret_cast<Vertex*>(Graphics_D3D11_VertexBatch_Reserve(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST));
  if (out == nullptr) return;
  static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) out[i] = corner[kOrder[i]];
  Graphics_D3D11_VertexBatch_Commit(6);
}

uint32_t CurrentDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  return Graphics_D3D11_PackDrawColor(d.brightRed, d.brightGreen, d.brightBlue, d.blendMode, d.blendParam);
}

}  // namespace

int Graphics_D3D11_DrawState_Reset() {
  S = {};
  S.alphaTestMode = -1;
  S.changed = 1;
  S.reselect = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view) {
  if (D3D11Api.device == nullptr) return -1;
  if (texture == S.texture && !D3D11StateCache.forceRefresh) return 0;
  if (!D3D11StateCache.forceRefresh) FlushVertexBatch(0);
  if ((texture == nullptr) != (S.texture == nullptr)) S.reselect = 1;
  S.texture = texture;
  S.textureView = view;
  S.textureChanged = 1;
  S.changed = 1;
  return 0;
}

int Graphics_D3D11_Select2DShaders() {
  if (D3D11Api.device == nullptr) return -1;
  S.reselect = 0;
  S.textureChanged = 0;
  S.changed = 1;
  int mode = S.blendMode;
  if (mode == 0) {
    if (GraphicsState.draw.drawTargetKind != 0) mode = 14;
    if (S.texture != nullptr && S.textureAlphaBlend) mode = 1;
  } else if (mode == 3) {
    mode = 16;
  }
  const GraphicsBlendRow row = Graphics_BlendRowFor(mode, S.blendCustom);
  const int c = S.ignoreColor ? 1 : 0;
  ID3D11PixelShader* shader = nullptr;
  if (S.texture == nullptr) {
    const bool on = S.alphaTestMode != -1;
    const int ach = on && S.alphaTestMode != 5 ? 1 : 0;
    AlphaTest(on, S.alphaTestMode, S.alphaTestRef);
    shader = D3D11BaseShaders.noTex[D3D11NoTexShaderIndex(row.variant, ach)];
    D3D11Batch.column = kD3D11ColumnNoTex;
  } else {
    const int t = (S.textureAlphaBlend || S.alphaTestTexture) ? 0 : 1;
    int ach = 0;
    if (S.alphaTestMode == -1) {
      if (S.alphaTestTexture) {
        AlphaTest(true, 5, 16);
      } else {
        AlphaTest(row.enable && row.defaultAlphaTest, 5, 0);
      }
    } else {
      AlphaTest(true, S.alphaTestMode, S.alphaTestRef);
      ach = S.alphaTestMode != 5 ? 1 : 0;
    }
    shader = D3D11BaseShaders.tex[D3D11TexShaderIndex(0, row.variant, c, t, ach)];
    D3D11Batch.column = kD3D11ColumnTex;
    Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &S.textureView);
  }
  if (D3D11Batch.buffer != nullptr && D3D11Batch.mapped == nullptr) Graphics_D3D11_FlushVertexBatch(0);
  Graphics_D3D11_StateCache_SetBlendMode(mode, S.blendCustom, S.keepDestAlpha);
  if (shader != D3D11StateCache.pixelShader) Graphics_D3D11_StateCache_SetPixelShader(shader, 1);
  return 0;
}

void Graphics_D3D11_PrepareDraw(int flags) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  S.changed = 0;
  GraphicsState.settingsChanged = 0;
  int A = 0, B = 0;
  if ((flags & kDrawTexturedGraph) && (flags & kDrawTransparent) &&
      (flags & (kDrawTextureAlpha | kDrawAlphaTestTexture))) {
    if (d.blendMode != 0 && d.blendMode != 8) {
      A = 1;
    } else if (!(flags & kDrawWholePixels) && d.drawMode == 1) {
      A = 1;
    } else {
      A = (flags & kDrawTextureAlpha) ? 1 : 0;
      B = (flags & kDrawAlphaTestTexture) ? 1 : 0;
    }
  }
  if (d.blendMode != S.blendMode || A != S.textureAlphaBlend || B != S.alphaTestTexture) {
    FlushVertexBatch(0);
    S.blendMode = d.blendMode;
    S.textureAlphaBlend = A;
    S.alphaTestTexture = B;
    S.reselect = 1;
  }
  if (d.alphaTestMode != S.alphaTestMode || d.alphaTestRef != S.alphaTestRef) {
    FlushVertexBatch(0);
    S.alphaTestMode = d.alphaTestMode;
    S.alphaTestRef = d.alphaTestRef;
    S.reselect = 1;
  }
  if (S.reselect || S.textureChanged || !D3D11StateCache.pixelShaderByLibrary) Graphics_D3D11_Select2DShaders();
  Graphics_D3D11_StateCache_SetDrawMode(d.drawMode);
  D3D11Batch.drawColor = CurrentDrawColor();
  S.lastFlags = flags;
}

int Graphics_D3D11_SetDrawTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, const PixelRect& area) {
  if (Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0) < 0) return -1;
  const float w = static_cast<float>(area.right - area.left), h = static_cast<float>(area.bottom - area.top);
  if (w <= 0 || h <= 0) return -1;
  Graphics_D3D11_StateCache_SetViewport({static_cast<float>(area.left), static_cast<float>(area.top), w, h, 0, 1});
  // Row order: clip x = 2 (x - left) / w - 1, clip y = 1 - 2 (y - top) / h.
  const float matrix[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0,
                            -1.0f - 2.0f * area.left / w, 1.0f + 2.0f * area.top / h, 0, 1};
  FlushVertexBatch(0);
  return Graphics_D3D11_StateCache_SetViewportMatrix(matrix);
}

namespace {

// Entry steps of every graph draw: the first tile's texture bound, the preparation when needed.
void EnterGraphDraw(GraphEntry* entry, int flags) {
  const D3D11TileObjects* first = D3D11Tile(entry->drawTiles[0].tile);
  if (S.texture != first->texture) Graphics_D3D11_DrawState_SetTexture(first->texture, first->resourceView);
  if (GraphicsState.settingsChanged || S.changed || flags != S.lastFlags) Graphics_D3D11_PrepareDraw(flags);
}

int GraphFlags(const GraphEntry* entry, int transparent, bool wholePixels) {
  int flags = (transparent ? kDrawTransparent : 0) | (wholePixels ? kDrawWholePixels : 0) | kDrawTexturedGraph;
  if (entry->origImage->format.alphaChannel) flags |= kDrawTextureAlpha;
  if (entry->origImage->format.alphaTest) flags |= kDrawAlphaTestTexture;
  return flags;
}

// The tiles as axis-aligned rectangles placed at (fx, fy) and scaled by (sx, sy); with `clip` each
// vertex is clamped to the draw area and its texture coordinate moved with it.
void DrawTiles(GraphEntry* entry, float fx, float fy, float sx, float sy, bool clip) {
  if (D3D11Batch.column != kD3D11ColumnTex) return;
  const float depth = GraphicsState.draw.drawDepth2D;
  const uint32_t color = D3D11Batch.drawColor;
  const float* af = GraphicsState.draw.drawAreaF;
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& tile = entry->drawTiles[i];
    const D3D11TileObjects* objects = D3D11Tile(tile.tile);
    if (i > 0) {
      Graphics_D3D11_DrawState_SetTexture(objects->texture, objects->resourceView);
      Graphics_D3D11_Select2DShaders();
    }
    const GraphDrawVertex& tl = tile.vertices[0];
    const GraphDrawVertex& tr = tile.vertices[1];
    const GraphDrawVertex& bl = tile.vertices[2];
    const float left = tl.x * sx + fx, right = tr.x * sx + fx, top = tl.y * sy + fy, bottom = bl.y * sy + fy;
    Vertex2D corner[4] = {
        {left, top, depth, 1.0f, color, tl.u, tl.v},
        {right, top, depth, 1.0f, color, tr.u, tl.v},
        {left, bottom, depth, 1.0f, color, tl.u, bl.v},
        {right, bottom, depth, 1.0f, color, tr.u, bl.v},
    };
    if (clip) {
      const float du = static_cast<float>(tile.tile->textureWidth) * sx;
      const float dv = static_cast<float>(tile.tile->textureHeight) * sy;
      for (Vertex2D& v : corner) {
        if (v.x < af[0]) {
          v.u += (af[0] - v.x) / du;
          v.x = af[0];
        } else if (v.x > af[2]) {
          v.u -= (v.x - af[2]) / du;
          v.x = af[2];
        }
        if (v.y < af[1]) {
          v.v += (af[1] - v.y) / dv;
          v.y = af[1];
        } else if (v.y > af[3]) {
          v.v -= (v.y - af[3]) / dv;
          v.y = af[3];
        }
      }
    }
    AppendQuad(corner);
  }
}

}  // namespace

int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GraphEntry* entry, int transparent, int intFlag) {
  if (D3D11Api.device == nullptr) return -1;
  if (entry->drawTileCount < 1) return 0;
  EnterGraphDraw(entry, GraphFlags(entry, transparent, intFlag == 1));
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (x >= area.right || x + entry->width <= area.left || y >= area.bottom || y + entry->height <= area.top) return 0;
  const bool inside = x >= area.left && y >= area.top && x + entry->width <= area.right &&
                      y + entry->height <= area.bottom;
  DrawTiles(entry, xf, yf, 1.0f, 1.0f, !inside);
  return 0;
}

int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GraphEntry* entry, int transparent, int intFlag) {
  if (D3D11Api.device == nullptr || x1 == x2 || y1 == y2) return -1;
  if (entry->drawTileCount < 1) return 0;
  EnterGraphDraw(entry, GraphFlags(entry, transparent, intFlag != 0 && GraphicsState.draw.drawMode != 1));
  const float sx = (x2f - x1f) / entry->widthF, sy = (y2f - y1f) / entry->heightF;
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (left >= area.right || right <= area.left || top >= area.bottom || bottom <= area.top) return 0;
  const bool inside = left >= area.left && top >= area.top && right <= area.right && bottom <= area.bottom;
  DrawTiles(entry, x1f, y1f, sx, sy, !inside);
  return 0;
}

}  // namespace VaDed
