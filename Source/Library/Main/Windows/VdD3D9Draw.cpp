// Direct3D 9 graph and shape draw bodies. Direct3D 9 samples a pixel at its integer coordinate,
// so quads whose edges belong between pixels are placed half a pixel up and to the left.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9PackedBlend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdD3D11SoftwareRows.h"
#include "VdGraphics.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsTileOnQuad.h"
#include "VdModel.h"

namespace VaDed {

namespace {

constexpr int kDrawFlagTextured = 0x8000;
constexpr int kDrawFlagTextureAlpha = 0x10000;
constexpr int kDrawFlagAlphaTest = 0x20000;
// With transparency or without: a wipe mixes by the alpha of a graph that has one either way.
constexpr int kDrawFlagOwnAlpha = 0x40000;

float Depth() { return GraphicsState.draw.drawDepth2D; }

}  // namespace

int Graphics_D3D9_GraphDrawFlags(const GraphEntry* entry, int trans) {
  int flags = kDrawFlagTextured;
  if (entry->origImage->format.alphaChannel) flags |= kDrawFlagOwnAlpha;
  if (trans) {
    flags |= 0x1;
    if (entry->origImage->format.alphaChannel) flags |= kDrawFlagTextureAlpha;
    else flags |= kDrawFlagAlphaTest;
  }
  return flags;
}

namespace {

struct Point {
  float x, y;
};

// One corner of a tile quad: screen position, texture and blend-texture coordinates; the same
// record the other hardware back end places, so both share the rotated placement.
using Corner = D3D11GraphCorner;

// Appends one textured quad in the batch's vertex kind, corners top-left, top-right, bottom-left,
// bottom-right: (TL, TR, BL) and (BR, BL, TR), or with `reversed` (TL, BL, TR) and (BR, TR, BL).
// Flat shading takes each triangle's colour from its first vertex, so only those two are written.
void AppendTexturedQuad(const Corner (&c)[4], bool reversed = false) {
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  static constexpr int kOrder[2][6] = {{0, 1, 2, 3, 2, 1}, {0, 2, 1, 3, 1, 2}};
  const int* order = kOrder[reversed ? 1 : 0];
  if (Graphics_D3D9_VertexBatch.column == 2) {
    auto* out = reinterpret_cast<D3D9VertexBlend2D*>(Graphics_D3D9_VertexBatch.write);
    for (int i = 0; i < 6; ++i) {
      const Corner& k = c[order[i]];
      out[i].x = k.x;
      out[i].y = k.y;
      out[i].z = Depth();
      out[i].bu = k.bu;
      out[i].bv = k.bv;
      out[i].u = k.u;
      out[i].v = k.v;
    }
    out[0].color = Graphics_D3D9_VertexBatch.drawColor;
    out[3].color = Graphics_D3D9_VertexBatch.drawColor;
  } else {
    auto* out = reinterpret_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch.write);
    for (int i = 0; i < 6; ++i) {
      const Corner& k = c[order[i]];
      out[i].x = k.x;
      out[i].y = k.y;
      out[i].z = Depth();
      out[i].u = k.u;
      out[i].v = k.v;
    }
    out[0].color = Graphics_D3D9_VertexBatch.drawColor;
    out[3].color = Graphics_D3D9_VertexBatch.drawColor;
  }
  Graphics_D3D9_VertexBatch_Commit(6);
}

// Clamps a corner to the float draw area, moving its texture coordinates by the same distance;
// `texelU` and `texelV` are the coordinate steps per screen pixel. The blend coordinates move by
// the blend texture's own step, as on the other hardware back end.
void ClampCornerD3D9(Corner& c, float texelU, float texelV) {
  const float* af = GraphicsState.draw.drawAreaF;
  float dx = 0, dy = 0;
  if (c.x < af[0]) {
    dx = af[0] - c.x;
  } else if (c.x > af[2]) {
    dx = af[2] - c.x;
  }
  if (c.y < af[1]) {
    dy = af[1] - c.y;
  } else if (c.y > af[3]) {
    dy = af[3] - c.y;
  }
  c.x += dx;
  c.u += dx * texelU;
  c.bu += dx * Graphics_D3D9_DrawState.blendInvWidth;
  c.y += dy;
  c.v += dy * texelV;
  c.bv += dy * Graphics_D3D9_DrawState.blendInvHeight;
}

// Whether a rectangle lies outside the draw area, and whether it lies wholly inside it.
bool OutsideArea(int left, int top, int right, int bottom) {
  const PixelRect& a = GraphicsState.draw.drawArea;
  return left >= a.right || right <= a.left || top >= a.bottom || bottom <= a.top;
}
bool InsideArea(int left, int top, int right, int bottom) {
  const PixelRect& a = GraphicsState.draw.drawArea;
  return left >= a.left && top >= a.top && right <= a.right && bottom <= a.bottom;
}

// Binds a tile's texture and re-derives the stage programs when the binding changed.
void BindTile(const TextureTile* tile) {
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(tile));
  if (Graphics_D3D9_DrawState.textureChanged || Graphics_D3D9_DrawState.reselect)
    Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
}

// Draws every draw tile of a graph, each corner placed by `place(tile, corners)`, which answers
// true when it turned the quad over. With `clip` the corners of an axis-aligned draw scaled by
// (sx, sy) are clamped to the draw area. `sample`, when given, moves each pixel's sample point from
// its centre (Graphics_D3D11_SampleAtPixelCorners). With a blend graph each tile is drawn with its blend tile laid over it pixel
// for pixel.
template <class Place>
// `stretchedBlit`: the draw is one the software renderer makes with its stretched blit, whose
// multiplying wipe leaves a graph's texels of alpha 0 as they were, as it leaves a key colour.
int DrawTilesD3D9(GraphEntry* entry, GraphEntry* blend, int trans, Place place, bool clip = false, float sx = 1.0f,
              float sy = 1.0f, const float* sample = nullptr, bool stretchedBlit = false) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  const bool blended = Graphics_D3D9_BlendGraphUsable(blend);
  if (!blended) Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  int flags = Graphics_D3D9_GraphDrawFlags(entry, trans);
  if (stretchedBlit && blended && trans) flags &= ~kDrawFlagOwnAlpha;
  for (int t = 0; t < entry->drawTileCount; ++t) {
    const GraphDrawTile& tile = entry->drawTiles[t];
    const GraphDrawTile* blendTile = nullptr;
    if (blended) {
      blendTile = &Graphics_D3D9_BindBlendTile(entry, blend, t);
    } else {
      BindTile(tile.tile);
    }
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    Corner c[4];
    for (int k = 0; k < 4; ++k) {
      const GraphDrawVertex& r = tile.vertices[k];
      c[k] = {r.x, r.y, r.u, r.v, 0.0f, 0.0f};
      if (blendTile) {
        // Blend coordinates follow graph pixels before placement, from the blend tile's corner.
        c[k].bu = (r.x - blendTile->vertices[0].x) * Graphics_D3D9_DrawState.blendInvWidth;
        c[k].bv = (r.y - blendTile->vertices[0].y) * Graphics_D3D9_DrawState.blendInvHeight;
      }
    }
    const bool reversed = place(tile, c);
    if (sample) Graphics_D3D11_SampleAtPixelCorners(c, sample[0], sample[1]);
    if (clip) {
      const float texelU = 1.0f / (static_cast<float>(tile.tile->textureWidth) * sx);
      const float texelV = 1.0f / (static_cast<float>(tile.tile->textureHeight) * sy);
      for (Corner& k : c) ClampCornerD3D9(k, texelU, texelV);
    }
    AppendTexturedQuad(c, reversed);
  }
  return 0;
}

// Draws each tile's rows (Graphics_D3D11_SoftwareQuadRows and Graphics_D3D11_SoftwareScanRows) with
// its texture, and with a blend graph its blend tile laid over it pixel for pixel.
void DrawTileRowsD3D9(D3D11TileRows& rows, GraphEntry* entry, GraphEntry* blend, int trans) {
  Graphics_D3D9_EnsureSceneBegun();
  const bool blended = Graphics_D3D9_BlendGraphUsable(blend);
  if (!blended) Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  const int flags = Graphics_D3D9_GraphDrawFlags(entry, trans);
  for (size_t i = 0; i < rows.size() && entry->drawTileCount > 0; ++i) {
    if (rows[i].empty()) continue;
    const int t = static_cast<int>(i % static_cast<size_t>(entry->drawTileCount));
    const GraphDrawVertex* origin = nullptr;
    if (blended) {
      origin = Graphics_D3D9_BindBlendTile(entry, blend, t).vertices;
    } else {
      BindTile(entry->drawTiles[t].tile);
    }
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    for (D3D11GraphQuad& q : rows[i]) {
      if (origin) {
        Graphics_D3D11_BlendCoordsOfRow(q, origin->x, origin->y, Graphics_D3D9_DrawState.blendInvWidth,
                                        Graphics_D3D9_DrawState.blendInvHeight);
      }
      const Corner c[4] = {q[0], q[1], q[2], q[3]};
      AppendTexturedQuad(c);
    }
  }
}

// A graph drawn as software mode's four-corner blit draws it (Graphics_D3D11_SoftwareQuadRows, on
// this back end's pixel centres), through the blend graph if one is given; false where the
// device's own placement is to draw it.
bool DrawAsSoftwareQuadD3D9(const MemImgQuadPoint (&points)[4], GraphEntry* entry, GraphEntry* blend, int trans) {
  static D3D11TileRows rows;
  if (!D3D9Api.device || !Graphics_D3D11_SoftwareQuadRows(points, entry, 0.0f, rows)) return false;
  DrawTileRowsD3D9(rows, entry, blend, trans);
  return true;
}

// A placement that moves every corner by a map of its graph-pixel position.
template <class Map>
auto EachCorner(Map map) {
  return [map](const GraphDrawTile&, Corner (&c)[4]) {
    for (Corner& k : c) {
      const Point p = map(k.x, k.y);
      k.x = p.x;
      k.y = p.y;
    }
    return false;
  };
}

}  // namespace

void Graphics_D3D9_UpdateDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const uint32_t alpha = d.blendMode != 0 ? static_cast<uint32_t>(d.blendParam & 0xFF) : 255u;
  const uint32_t color = alpha << 24 | static_cast<uint32_t>(d.brightRed) << 16 |
                         static_cast<uint32_t>(d.brightGreen) << 8 | d.brightBlue;
  if (color != Graphics_D3D9_VertexBatch.drawColor) {
    FlushVertexBatch(0);
    Graphics_D3D9_VertexBatch.drawColor = color;
  }
  // Which of the software renderer's roundings the 2-D shaders take in this mode (c16).
  const bool mixes = Graphics_SoftwareMixMode(d.blendMode);
  const float rounding[4] = {0.0f, mixes ? 255.0f / 256.0f : 1.0f,
                             Graphics_SoftwareBrightnessMode(d.blendMode) ? 0.0f : 1000.0f, mixes ? 0.0f : 1000.0f};
  constexpr int kPixelFloat = 3, kRegister = 16;
  D3D9ShaderConstantManager& m = Graphics_D3D9_ShaderConstantManager;
  if (!m.provided[kPixelFloat][0][kRegister] ||
      std::memcmp(m.values[kPixelFloat][0] + kRegister * sizeof rounding, rounding, sizeof rounding) != 0) {
    FlushVertexBatch(0);
    Graphics_D3D9_ShaderConstant_Set(&m, kPixelFloat, 0, kRegister, rounding, 1, 1);
  }
}

int Graphics_D3D9_DrawGraphAt(int x, int y, float fx, float fy, GraphEntry* entry, GraphEntry* blend, int trans) {
  if (!D3D9Api.device) return -1;
  if (entry->drawTileCount < 1) return 0;
  if (OutsideArea(x, y, x + entry->width, y + entry->height)) return 0;
  const bool inside = InsideArea(x, y, x + entry->width, y + entry->height);
  const float ox = fx - 0.5f, oy = fy - 0.5f;
  return DrawTilesD3D9(entry, blend, trans, EachCorner([&](float vx, float vy) { return Point{vx + ox, vy + oy}; }),
                   !inside);
}

int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                                     GraphEntry* entry, GraphEntry* blend, int trans) {
  if (!D3D9Api.device || x1 == x2 || y1 == y2) return -1;
  if (entry->widthF == 0.0f || entry->heightF == 0.0f) return -1;
  if (entry->drawTileCount < 1) return 0;
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (OutsideArea(left, top, right, bottom)) return 0;
  const bool inside = InsideArea(left, top, right, bottom);
  const float sx = (fx2 - fx1) / entry->widthF;
  const float sy = (fy2 - fy1) / entry->heightF;
  // The software renderer stretches between the whole corners and samples each pixel's top-left corner.
  const float sample[2] = {
      Graphics_D3D11_SoftwareSampleMove(std::min(fx1, fx2) - static_cast<float>(left), kStretchLead),
      Graphics_D3D11_SoftwareSampleMove(std::min(fy1, fy2) - static_cast<float>(top), kStretchLead)};
  // Point-filtered tiles meet where software mode passes from one to the next.
  const D3D11StretchAxis axes[2] = {{left, right - left, x1 > x2, entry->width},
                                    {top, bottom - top, y1 > y2, entry->height}};
  const bool edges = entry->drawTileCount > 1 && GraphicsState.draw.drawMode == 0;
  const auto place = EachCorner([&](float vx, float vy) { return Point{vx * sx + (fx1 - 0.5f), vy * sy + (fy1 - 0.5f)}; });
  return DrawTilesD3D9(
      entry, blend, trans,
      [&](const GraphDrawTile& tile, Corner (&c)[4]) {
        place(tile, c);
        if (edges) Graphics_D3D11_StretchTileEdges(tile, axes, -0.5f, c);
        return false;
      },
      !inside, sx, sy, Graphics_D3D11_SamplesAtPixelCorners(sx, sy) ? sample : nullptr,
      right - left != entry->width || bottom - top != entry->height || x1 > x2 || y1 > y2);
}

// One tile on the corners: two triangles for a parallelogram, else an 8 x 8 grid drawn at once.
void Graphics_D3D9_DrawTileOnQuad(const float* xs, const float* ys, const GraphDrawTile& tile) {
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(tile.tile));
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  GfxTileOnQuad geometry;
  Gfx_TileOnQuadGeometry(xs, ys, tile, &geometry);
  const float depth = Depth();
  if (geometry.parallelogram) {
    Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
    auto* out = reinterpret_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch.write);
    static constexpr int kOrder[2][6] = {{0, 1, 2, 3, 2, 1}, {0, 2, 1, 3, 1, 2}};
    const int* order = kOrder[geometry.reversed ? 1 : 0];
    for (int i = 0; i < 6; ++i) {
      const GfxQuadPoint& p = geometry.corners[order[i]];
      out[i] = {p.x, p.y, depth, 1.0f, Graphics_D3D9_VertexBatch.drawColor, p.u, p.v};
    }
    Graphics_D3D9_VertexBatch_Commit(6);
    return;
  }
  static D3D9Vertex2D grid[kGfxQuadGridSide * kGfxQuadGridSide];
  for (int i = 0; i < kGfxQuadGridSide * kGfxQuadGridSide; ++i) {
    const GfxQuadPoint& p = geometry.grid[i];
    grid[i] = {p.x, p.y, depth, 1.0f, Graphics_D3D9_VertexBatch.drawColor, p.u, p.v};
  }
  Graphics_D3D9_DrawGridStrip(grid, kGfxQuadGridSide, kGfxQuadGridSide);
}

// With a blend graph: integer corners, the graph split along its diagonal from top-right to
// bottom-left, each half on one triangle of the corners; both maps anchored half a pixel up and to
// the left. An axis-aligned rectangle is a stretched draw.
int Graphics_D3D9_DrawGraphQuadWithBlendGraph(const int* xs, const int* ys, GraphEntry* entry, GraphEntry* blend,
                                              int trans) {
  if (xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3]) {
    return Graphics_D3D9_DrawGraphStretched(xs[0], ys[0], xs[3], ys[3], static_cast<float>(xs[0]),
                                            static_cast<float>(ys[0]), static_cast<float>(xs[3]),
                                            static_cast<float>(ys[3]), entry, blend, trans);
  }
  if (!D3D9Api.device) return -1;
  // The draw goes straight after whatever was batched before it.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (entry->drawTileCount < 1) return 0;
  const float w = entry->widthF, h = entry->heightF;
  const float x1 = xs[0] - 0.5f, y1 = ys[0] - 0.5f, x4 = xs[3] - 0.5f, y4 = ys[3] - 0.5f;
  auto upperLeft = [&](float cx, float cy, float& x, float& y) {
    x = x1 + cx * (xs[1] - xs[0]) / w + cy * (xs[2] - xs[0]) / h;
    y = y1 + cx * (ys[1] - ys[0]) / w + cy * (ys[2] - ys[0]) / h;
  };
  auto lowerRight = [&](float cx, float cy, float& x, float& y) {
    x = x4 + (w - cx) * (xs[2] - xs[3]) / w + (h - cy) * (xs[1] - xs[3]) / h;
    y = y4 + (w - cx) * (ys[2] - ys[3]) / w + (h - cy) * (ys[1] - ys[3]) / h;
  };
  return DrawTilesD3D9(entry, blend, trans, [&](const GraphDrawTile& tile, Corner (&c)[4]) {
    for (int k = 0; k < 4; ++k) {
      const GraphDrawVertex& r = tile.vertices[k];
      if (tile.onOrAboveDiagonal[k]) {
        upperLeft(r.x, r.y, c[k].x, c[k].y);
      } else {
        lowerRight(r.x, r.y, c[k].x, c[k].y);
      }
    }
    const float cross = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    return !(cross > 0);
  });
}

bool Graphics_D3D9_DrawGraphQuadAsSoftware(const MemImgQuadPoint (&points)[4], GraphEntry* entry, GraphEntry* blend,
                                           int trans) {
  if (!D3D9Api.device || entry->drawTileCount < 1) return false;
  return DrawAsSoftwareQuadD3D9(points, entry, blend, trans);
}

// Corners top-left, top-right, bottom-left, bottom-right, used as they are (no half-pixel move).
int Graphics_D3D9_DrawGraphQuad(const float* xs, const float* ys, GraphEntry* entry, GraphEntry* blend, int trans) {
  if (!D3D9Api.device) return -1;
  if (GraphicsState.draw.blendGraph > 0) {
    int ix[4], iy[4];
    for (int k = 0; k < 4; ++k) {
      ix[k] = static_cast<int>(xs[k]);
      iy[k] = static_cast<int>(ys[k]);
    }
    return Graphics_D3D9_DrawGraphQuadWithBlendGraph(ix, iy, entry, blend, trans);
  }
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(entry->drawTiles[0].tile));
  Graphics_D3D9_PrepareDrawIfNeeded(Graphics_D3D9_GraphDrawFlags(entry, trans));
  if (entry->drawTileCount == 1) {
    Graphics_D3D9_DrawTileOnQuad(xs, ys, entry->drawTiles[0]);
    return 0;
  }
  for (int i = 0; i < entry->drawTileCount; ++i) {
    const GraphDrawTile& tile = entry->drawTiles[i];
    float tx[4], ty[4];
    for (int k = 0; k < 4; ++k)
      Gfx_MapIntoQuad(xs, ys, entry->widthF, entry->heightF, tile.vertices[k].x, tile.vertices[k].y, tx[k], ty[k]);
    Graphics_D3D9_DrawTileOnQuad(tx, ty, tile);
  }
  return 0;
}

namespace {

// Where the precise rotated draw puts the graph on this back end, whose pixel centres lie on whole
// coordinates. Most cases are the other back end's half a pixel up and to the left; an odd-sized
// graph at scale 1 is placed on its own rule, so it lands one pixel apart there.
D3D11RotateFrame RotateFrame(int x, int y, float fx, float fy, const GraphEntry* entry, double scale, double angle,
                             int turnX, int turnY) {
  D3D11RotateFrame f = Graphics_D3D11_RotateFrame(x, y, fx, fy, entry, scale, angle, turnX, turnY,
                                                  GraphicsState.draw.drawMode);
  const int w = entry->width, h = entry->height;
  const bool scaleOne = scale == 1.0 && GraphicsState.draw.drawMode == 0 && !f.grid;
  if (scaleOne && w % 2 != 0 && h % 2 != 0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
  } else if (scaleOne && (w % 2 != 0 || h % 2 != 0)) {
    // One side odd: the pivot gives up half a pixel on the even side instead of the odd one.
    f.px = w % 2 == 0 ? w / 2.0f - 0.5f : w / 2.0f;
    f.py = h % 2 == 0 ? h / 2.0f - 0.5f : h / 2.0f;
  } else {
    f.cx -= 0.5f;
    f.cy -= 0.5f;
  }
  return f;
}

int DrawRotatedD3D9(const D3D11RotateFrame& frame, GraphEntry* entry, GraphEntry* blend, int trans) {
  MemImgQuadPoint points[4];
  if (Graphics_D3D11_SoftwareQuadPoints(frame, entry, points) && DrawAsSoftwareQuadD3D9(points, entry, blend, trans))
    return 0;
  const bool symmetric = entry->drawTileCount == 1 && frame.centred;
  const D3D11SoftwareScan scan = Graphics_D3D11_SoftwareScanOf(frame, entry);
  // Several tiles meet on the pixel edges where the scan passes from one to the next.
  static D3D11TileRows rows;
  if (D3D9Api.device && entry->drawTileCount > 1 && Graphics_D3D11_SoftwareScanRows(scan, entry, 0.0f, rows)) {
    DrawTileRowsD3D9(rows, entry, blend, trans);
    return 0;
  }
  return DrawTilesD3D9(entry, blend, trans, [&](const GraphDrawTile&, Corner (&c)[4]) {
    // The grid rule is for graphs drawn without a blend texture.
    const bool snap = frame.grid && frame.turned && Graphics_D3D9_VertexBatch.column == 1;
    if (scan.on && entry->drawTileCount == 1) {
      Graphics_D3D11_PlaceAsSoftwareScan(scan, 0.0f, 0.0f, c);
    } else {
      Graphics_D3D11_PlaceRotatedCorners(frame, symmetric, snap, c);
    }
    return false;
  });
}

}  // namespace

int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                   GraphEntry* blend, int trans, int turnX, int turnY) {
  if (!D3D9Api.device || scale == 0.0) return -1;
  if (entry->drawTileCount < 1) return 0;
  return DrawRotatedD3D9(RotateFrame(x, y, fx, fy, entry, scale, angle, turnX, turnY), entry, blend, trans);
}

int Graphics_D3D9_DrawGraphRotatedFast(float fx, float fy, float scale, float angle, GraphEntry* entry,
                                       GraphEntry* blend, int trans, int turnX, int turnY) {
  if (!D3D9Api.device || scale == 0.0f) return -1;
  if (entry->drawTileCount < 1) return 0;
  D3D11RotateFrame frame = Graphics_D3D11_RotateFrameFast(fx, fy, entry, scale, angle, turnX, turnY);
  frame.cx -= 0.5f;
  frame.cy -= 0.5f;
  return DrawRotatedD3D9(frame, entry, blend, trans);
}


}  // namespace VaDed
