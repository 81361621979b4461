// Direct3D 9 graph and shape draw bodies. Direct3D 9 samples a pixel at its integer coordinate,
// so quads whose edges belong between pixels are placed half a pixel up and to the left.
#include <cmath>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsShapeSpans.h"

namespace VaDed {

namespace {

D3D9VertexBatchRecord& B = Graphics_D3D9_VertexBatch;

constexpr int kDrawFlagTextured = 0x8000;
constexpr int kDrawFlagTextureAlpha = 0x10000;
constexpr int kDrawFlagAlphaTest = 0x20000;
constexpr int kDrawFlagShape = 0x20;

float Depth() { return GraphicsState.draw.drawDepth2D; }

int GraphFlags(const GraphEntry* entry, int trans) {
  int flags = kDrawFlagTextured;
  if (trans) {
    flags |= 0x1;
    if (entry->origImage->format.alphaChannel) flags |= kDrawFlagTextureAlpha;
    else flags |= kDrawFlagAlphaTest;
  }
  return flags;
}

struct Point {
  float x, y;
};

// Appends one textured quad: corners top-left, top-right, bottom-left, bottom-right.
void AppendTexturedQuad(const Point p[4], const GraphDrawVertex v[4]) {
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9Vertex2D*>(B.write);
  const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    out[i].x = p[k].x;
    out[i].y = p[k].y;
    out[i].z = Depth();
    out[i].u = v[k].u;
    out[i].v = v[k].v;
  }
  out[0].color = B.drawColor;
  out[3].color = B.drawColor;
  Graphics_D3D9_VertexBatch_Commit(6);
}

void AppendRect(float x1, float y1, float x2, float y2, uint32_t color) {
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(B.write);
  const Point p[4] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
  const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    out[i].x = p[order[i]].x;
    out[i].y = p[order[i]].y;
    out[i].z = Depth();
    out[i].color = color;
  }
  Graphics_D3D9_VertexBatch_Commit(6);
}

// Binds a tile's texture and re-derives the stage programs when the binding changed.
void BindTile(const TextureTile* tile) {
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(tile));
  if (Graphics_D3D9_DrawState.textureChanged || Graphics_D3D9_DrawState.reselect)
    Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
}

// Draws every draw tile of a graph with each of its corners mapped by `place`.
template <class Place>
int DrawTiles(GraphEntry* entry, int trans, Place place) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  const int flags = GraphFlags(entry, trans);
  for (int t = 0; t < entry->drawTileCount; ++t) {
    const GraphDrawTile& tile = entry->drawTiles[t];
    BindTile(tile.tile);
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    Point p[4];
    for (int k = 0; k < 4; ++k) p[k] = place(tile.vertices[k].x, tile.vertices[k].y);
    AppendTexturedQuad(p, tile.vertices);
  }
  return 0;
}

// The shape colour: brightness times the colour, alpha from the draw colour.
uint32_t ShapeColor(uint32_t color) {
  int r = 0, g = 0, b = 0;
  SplitColorCode(color, &r, &g, &b);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  r = r * d.brightRed / 255;
  g = g * d.brightGreen / 255;
  b = b * d.brightBlue / 255;
  return (B.drawColor & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

bool BeginShape() {
  if (!D3D9Api.device) return false;
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  Graphics_D3D9_DrawState_SetTexture(nullptr);
  Graphics_D3D9_PrepareDrawIfNeeded(kDrawFlagShape);
  if (Graphics_D3D9_DrawState.reselect) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  return true;
}

void AppendLine(float x1, float y1, float x2, float y2, uint32_t color) {
  Graphics_D3D9_VertexBatch_Reserve(2, D3DPT_LINELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(B.write);
  out[0] = {x1, y1, Depth(), 1.0f, color};
  out[1] = {x2, y2, Depth(), 1.0f, color};
  Graphics_D3D9_VertexBatch_Commit(2);
}

}  // namespace

void Graphics_D3D9_UpdateDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const uint32_t alpha = d.blendMode != 0 ? static_cast<uint32_t>(d.blendParam & 0xFF) : 255u;
  const uint32_t color = alpha << 24 | static_cast<uint32_t>(d.brightRed) << 16 |
                         static_cast<uint32_t>(d.brightGreen) << 8 | d.brightBlue;
  if (color != B.drawColor) {
    FlushVertexBatch(0);
    B.drawColor = color;
  }
}

int Graphics_D3D9_DrawGraphAt(float x, float y, GraphEntry* entry, int trans) {
  const float ox = x - 0.5f, oy = y - 0.5f;
  return DrawTiles(entry, trans, [&](float vx, float vy) { return Point{vx + ox, vy + oy}; });
}

int Graphics_D3D9_DrawGraphStretched(float x1, float y1, float x2, float y2, GraphEntry* entry, int trans) {
  if (entry->widthF == 0.0f || entry->heightF == 0.0f || x1 == x2 || y1 == y2) return -1;
  const float sx = (x2 - x1) / entry->widthF;
  const float sy = (y2 - y1) / entry->heightF;
  return DrawTiles(entry, trans,
                   [&](float vx, float vy) { return Point{vx * sx + (x1 - 0.5f), vy * sy + (y1 - 0.5f)}; });
}

// Corners top-left, top-right, bottom-left, bottom-right; points inside are placed bilinearly.
int Graphics_D3D9_DrawGraphQuad(const float* xs, const float* ys, GraphEntry* entry, int trans) {
  const float w = entry->widthF, h = entry->heightF;
  return DrawTiles(entry, trans, [&](float vx, float vy) {
    const float u = vx / w, v = vy / h;
    const float top = xs[0] + (xs[1] - xs[0]) * u, bottom = xs[2] + (xs[3] - xs[2]) * u;
    const float topY = ys[0] + (ys[1] - ys[0]) * u, bottomY = ys[2] + (ys[3] - ys[2]) * u;
    return Point{top + (bottom - top) * v, topY + (bottomY - topY) * v};
  });
}

int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                   int trans, int turn) {
  if (scale == 0.0) return -1;
  const int W = entry->width, H = entry->height;
  float cx, cy, px, py;
  if (GraphicsState.draw.drawMode != 0) {
    cx = fx - 0.5f;
    cy = fy - 0.5f;
    px = entry->widthF / 2;
    py = entry->heightF / 2;
  } else if (std::fabs(fx - x) >= 0.00001f || std::fabs(fy - y) >= 0.00001f) {
    cx = fx;
    cy = fy;
    px = static_cast<float>(W / 2);
    py = static_cast<float>(H / 2);
  } else if (scale != 1.0) {
    cx = x - 0.5f;
    cy = y - 0.5f;
    px = W / 2.0f;
    py = H / 2.0f;
  } else if (W % 2 == 0 && H % 2 == 0) {
    cx = x - 0.5f;
    cy = y - 0.5f;
    px = static_cast<float>(W / 2);
    py = static_cast<float>(H / 2);
  } else if (W % 2 == 1 && H % 2 == 1) {
    cx = static_cast<float>(x);
    cy = static_cast<float>(y);
    px = W / 2.0f;
    py = H / 2.0f;
  } else {
    cx = static_cast<float>(x);
    cy = static_cast<float>(y);
    px = W % 2 == 0 ? W / 2.0f - 0.5f : W / 2.0f;
    py = H % 2 == 0 ? H / 2.0f - 0.5f : H / 2.0f;
  }
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  const float k = static_cast<float>(scale);
  return DrawTiles(entry, trans, [&](float vx, float vy) {
    float dx = (vx - px) * k, dy = (vy - py) * k;
    if (turn) dx = -dx;
    return Point{cx + dx * c - dy * s, cy + dx * s + dy * c};
  });
}

int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShape()) return -1;
  AppendRect(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y2 - 0.5f, ShapeColor(color));
  return 0;
}

int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShape()) return -1;
  const uint32_t c = ShapeColor(color);
  if (x2 - x1 <= 2 || y2 - y1 <= 2) {
    AppendRect(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y2 - 0.5f, c);
    return 0;
  }
  AppendRect(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y1 + 0.5f, c);
  AppendRect(x1 - 0.5f, y2 - 1.5f, x2 - 0.5f, y2 - 0.5f, c);
  AppendRect(x1 - 0.5f, y1 + 0.5f, x1 + 0.5f, y2 - 1.5f, c);
  AppendRect(x2 - 1.5f, y1 + 0.5f, x2 - 0.5f, y2 - 1.5f, c);
  return 0;
}

int Graphics_D3D9_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShape()) return -1;
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  if (x1 == x2) ey += y1 < y2 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x1 < x2 ? -0.1f : 0.1f;
  AppendLine(static_cast<float>(x1), static_cast<float>(y1), ex, ey, ShapeColor(color));
  return 0;
}

int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (!BeginShape()) return -1;
  const uint32_t c = ShapeColor(color);
  if (!fill) {
    AppendLine(x1, y1, x2, y2, c);
    AppendLine(x2, y2, x3, y3, c);
    AppendLine(x3, y3, x1, y1, c);
    return 0;
  }
  Graphics_D3D9_VertexBatch_Reserve(3, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(B.write);
  const float sx = -0.5f, sy = -0.5f;
  out[0] = {x1 + sx, y1 + sy, Depth(), 1.0f, c};
  out[1] = {x2 + sx, y2 + sy, Depth(), 1.0f, c};
  out[2] = {x3 + sx, y3 + sy, Depth(), 1.0f, c};
  Graphics_D3D9_VertexBatch_Commit(3);
  return 0;
}

int Graphics_D3D9_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill) {
  if (!BeginShape()) return -1;
  const uint32_t c = ShapeColor(color);
  if (!fill) {
    for (int i = 0; i < 4; ++i) AppendLine(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], c);
    return 0;
  }
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(B.write);
  const int order[6] = {0, 1, 3, 0, 3, 2};
  for (int i = 0; i < 6; ++i) out[i] = {xs[order[i]] - 0.5f, ys[order[i]] - 0.5f, Depth(), 1.0f, c};
  Graphics_D3D9_VertexBatch_Commit(6);
  return 0;
}

int Graphics_D3D9_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int thickness) {
  if (!BeginShape()) return -1;
  const std::vector<GfxOutlineSpanRow> rows = Gfx_ShapeSpanRows(x, y, rx, ry, fill, thickness);
  const uint32_t c = ShapeColor(color);
  const float a = D3D9Backend.pixelCenterX;
  const float b = D3D9Backend.pixelCenterY;
  Gfx_ForEachShapeSpan(rows, fill, [&](int left, int right, int row) {
    const float top = static_cast<float>(row) + b;
    AppendRect(left + a, top, right + b, top + 1.0f, c);
  });
  return 0;
}

}  // namespace VaDed
