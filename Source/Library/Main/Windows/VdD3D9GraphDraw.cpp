// Direct3D 9 graph draw bodies: a graph at a point, stretched, on four corners (also through a
// blend graph) and turned, each tile a quad of the vertex batch. Direct3D 9 samples a pixel at its
// integer coordinate, so quads whose edges belong between pixels are placed half a pixel up and to
// the left; the plain four-corner draw takes its corners as given.
#include <cmath>
#include <type_traits>

#include "VdBase.h"
#include "VdD3D9Api.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsTileOnQuad.h"
#include "VdModel.h"

namespace VaDed {

namespace {

constexpr int kD3D9DrawTransparent = 0x1;
constexpr int kD3D9DrawWholePixels = 0x2;
constexpr int kD3D9DrawTexturedGraph = 0x8000;
constexpr int kD3D9DrawTextureAlpha = 0x10000;
constexpr int kD3D9DrawAlphaTestTexture = 0x20000;

// One corner of a tile quad: screen position, texture and blend-texture coordinates.
struct Corner {
  float x, y, u, v, bu, bv;
};
using Quad = Corner[4];  // top-left, top-right, bottom-left, bottom-right

// The corners of a tile's rectangle in graph pixels: x of TL for the left, of TR for the right
// corners, y of TL for the top, of BL for the bottom ones, and their texture coordinates likewise.
void RectangleCorners(const GraphDrawTile& tile, Quad& c) {
  const GraphDrawVertex& tl = tile.vertices[0];
  const GraphDrawVertex& tr = tile.vertices[1];
  const GraphDrawVertex& bl = tile.vertices[2];
  c[0] = {tl.x, tl.y, tl.u, tl.v, 0.0f, 0.0f};
  c[1] = {tr.x, tl.y, tr.u, tl.v, 0.0f, 0.0f};
  c[2] = {tl.x, bl.y, tl.u, bl.v, 0.0f, 0.0f};
  c[3] = {tr.x, bl.y, tr.u, bl.v, 0.0f, 0.0f};
}

// Each corner from its own record.
void RecordCorners(const GraphDrawTile& tile, Quad& c) {
  for (int k = 0; k < 4; ++k) {
    const GraphDrawVertex& r = tile.vertices[k];
    c[k] = {r.x, r.y, r.u, r.v, 0.0f, 0.0f};
  }
}

// Binds the graph's first tile and the blend graph's (or none), and prepares the draw when the
// settings, the draw state or the flags ask for it.
void EnterGraphDraw(GraphEntry* entry, GraphEntry* blend, int flags) {
  IDirect3DTexture9* first = Graphics_D3D9_TileTexture(entry->drawTiles[0].tile);
  if (Graphics_D3D9_DrawState.texture != first) Graphics_D3D9_DrawState_SetTexture(first);
  // The blend texture follows the blend graph given: a shape or vertex list drawn since may have
  // taken it off.
  if (Graphics_D3D9_BlendGraphUsable(blend)) {
    const TextureTile* tile = blend->drawTiles[0].tile;
    Graphics_D3D9_DrawState_SetBlendTexture(Graphics_D3D9_TileTexture(tile), tile->textureWidth, tile->textureHeight);
  } else if (Graphics_D3D9_DrawState.blendTexture) {
    Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  }
  Graphics_D3D9_PrepareDrawIfNeeded(flags);
}

// Writes the varying fields of a quad's six vertices in `order`. Flat shading takes each
// triangle's colour from its first vertex, so only those two get the colour; rhw and the second
// colour stay as the arrays were filled.
template <class Vertex>
void WriteQuad(const Quad& c, const int* order, float z, uint32_t colour) {
  auto* out = reinterpret_cast<Vertex*>(Graphics_D3D9_VertexBatch.write);
  for (int i = 0; i < 6; ++i) {
    const Corner& k = c[order[i]];
    out[i].x = k.x;
    out[i].y = k.y;
    out[i].z = z;
    out[i].u = k.u;
    out[i].v = k.v;
    if constexpr (std::is_same_v<Vertex, D3D9VertexBlend2D>) {
      out[i].bu = k.bu;
      out[i].bv = k.bv;
    }
  }
  out[0].color = colour;
  out[3].color = colour;
}

// Appends one quad of the batch's vertex kind: (TL, TR, BL) and (BR, BL, TR), or reversed
// (TL, BL, TR) and (BR, TR, BL).
void AppendQuad(const Quad& c, bool reversed) {
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  static constexpr int kOrder[2][6] = {{0, 1, 2, 3, 2, 1}, {0, 2, 1, 3, 1, 2}};
  const int* order = kOrder[reversed ? 1 : 0];
  const float z = GraphicsState.draw.drawDepth2D;
  const uint32_t colour = Graphics_D3D9_VertexBatch.drawColor;
  if (Graphics_D3D9_VertexBatch.column == 2) {
    WriteQuad<D3D9VertexBlend2D>(c, order, z, colour);
  } else {
    WriteQuad<D3D9Vertex2D>(c, order, z, colour);
  }
  Graphics_D3D9_VertexBatch_Commit(6);
}

// Walks the graph's tiles in the batch's column: each tile gets its corners in graph pixels (and,
// with a blend graph, the blend coordinates that lay the blend tile over it pixel for pixel), then
// `place(tile, corners)` puts them on the screen and answers whether the quad winds the other way.
template <class Corners, class Place>
int WalkTiles(GraphEntry* entry, GraphEntry* blend, Corners corners, Place place) {
  const int column = Graphics_D3D9_VertexBatch.column;
  if (column == 1) {
    for (int t = 0; t < entry->drawTileCount; ++t) {
      const GraphDrawTile& tile = entry->drawTiles[t];
      if (t > 0) {
        Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(tile.tile));
        Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
      }
      Quad c;
      corners(tile, c);
      AppendQuad(c, place(tile, c));
    }
    return 0;
  }
  if (column != 2 || !Graphics_D3D9_BlendGraphUsable(blend)) return 0;
  for (int t = 0; t < entry->drawTileCount; ++t) {
    const GraphDrawTile& tile = entry->drawTiles[t];
    const GraphDrawTile& blendTile = Graphics_D3D9_BindBlendTile(entry, blend, t);
    Quad c;
    corners(tile, c);
    const float bx = blendTile.vertices[0].x, by = blendTile.vertices[0].y;
    for (Corner& k : c) {
      k.bu = (k.x - bx) * Graphics_D3D9_DrawState.blendInvWidth;
      k.bv = (k.y - by) * Graphics_D3D9_DrawState.blendInvHeight;
    }
    AppendQuad(c, place(tile, c));
  }
  return 0;
}

// Clamps one axis of a placed corner (position p, texture coordinate t, blend coordinate b) into
// [low, high]; the coordinates move by `perPixel` and `blendPerPixel` per screen pixel.
void ClampAxis(float& p, float& t, float& b, float low, float high, float perPixel, float blendPerPixel) {
  const float d = p < low ? low - p : p > high ? high - p : 0.0f;
  p += d;
  t += d * perPixel;
  b += d * blendPerPixel;
}

// Clamps a placed corner into the float draw area, its blend coordinates by the blend texture's
// own step.
void ClampCorner(Corner& c, float perPixelU, float perPixelV) {
  const float* area = GraphicsState.draw.drawAreaF;
  ClampAxis(c.x, c.u, c.bu, area[0], area[2], perPixelU, Graphics_D3D9_DrawState.blendInvWidth);
  ClampAxis(c.y, c.v, c.bv, area[1], area[3], perPixelV, Graphics_D3D9_DrawState.blendInvHeight);
}

enum class Visibility { Inside, Outside, Clipped };

Visibility VisibilityOf(int left, int top, int right, int bottom) {
  const PixelRect& a = GraphicsState.draw.drawArea;
  if (left >= a.left && top >= a.top && right <= a.right && bottom <= a.bottom) return Visibility::Inside;
  if (left >= a.right || right <= a.left || top >= a.bottom || bottom <= a.top) return Visibility::Outside;
  return Visibility::Clipped;
}

// A graph's axis-aligned tiles scaled by (sx, sy) from its top-left corner at (ox, oy), clamped
// into the draw area when `clip`.
int DrawAxisAligned(GraphEntry* entry, GraphEntry* blend, float ox, float oy, float sx, float sy, bool clip) {
  return WalkTiles(entry, blend, RectangleCorners, [&](const GraphDrawTile& tile, Quad& c) {
    for (Corner& k : c) {
      k.x = k.x * sx + ox;
      k.y = k.y * sy + oy;
    }
    if (clip) {
      const float perPixelU = 1.0f / (static_cast<float>(tile.tile->textureWidth) * sx);
      const float perPixelV = 1.0f / (static_cast<float>(tile.tile->textureHeight) * sy);
      for (Corner& k : c) ClampCorner(k, perPixelU, perPixelV);
    }
    return false;
  });
}

// Where a turned graph lands: the screen point (cx, cy) its pivot (px, py) in graph pixels goes
// to, the scale per axis (negative when flipped), the turn, whether the pivot is the exact centre
// (a single tile is then placed from its top corners by point symmetry) and whether the corners
// snap to the pixel grid.
struct TurnFrame {
  float cx, cy, px, py, sx, sy, sine, cosine;
  bool centred, grid;
};

float Mirror(int flip) { return flip == 1 ? -1.0f : 1.0f; }

// A corner's offset from the centre: scaled about the pivot, then turned.
void TurnOffset(const TurnFrame& f, float x, float y, float& ox, float& oy) {
  const float dx = (x - f.px) * f.sx, dy = (y - f.py) * f.sy;
  ox = dx * f.cosine - dy * f.sine;
  oy = dy * f.cosine + dx * f.sine;
}

// An edge a turn by (nearly) a right angle made vertical or horizontal on a whole coordinate
// moves by half a pixel, each axis on its own.
void SnapToGrid(Quad& c) {
  auto snap = [&c](float Corner::*axis) {
    const float first = c[0].*axis;
    const float f = std::fabs(first - std::trunc(first));
    const bool whole = f < 0.001f || f > 0.999f;
    const bool straight = std::fabs(first - c[2].*axis) <= 0.01f || std::fabs(first - c[1].*axis) <= 0.01f;
    if (!whole || !straight) return;
    for (Corner& k : c) k.*axis -= 0.5f;
  };
  snap(&Corner::x);
  snap(&Corner::y);
}

int DrawTurned(GraphEntry* entry, GraphEntry* blend, const TurnFrame& f, bool turned) {
  const bool symmetric = entry->drawTileCount == 1 && f.centred;
  // The grid rule is for graphs drawn without a blend texture.
  const bool snap = f.grid && turned && Graphics_D3D9_VertexBatch.column == 1;
  return WalkTiles(entry, blend, RectangleCorners, [&](const GraphDrawTile&, Quad& c) {
    if (symmetric) {
      float tlx, tly, trx, try_;
      TurnOffset(f, c[0].x, c[0].y, tlx, tly);
      TurnOffset(f, c[1].x, c[1].y, trx, try_);
      c[0].x = f.cx + tlx;
      c[0].y = f.cy + tly;
      c[1].x = f.cx + trx;
      c[1].y = f.cy + try_;
      c[2].x = f.cx - trx;
      c[2].y = f.cy - try_;
      c[3].x = f.cx - tlx;
      c[3].y = f.cy - tly;
      return false;
    }
    for (Corner& k : c) {
      float ox, oy;
      TurnOffset(f, k.x, k.y, ox, oy);
      k.x = ox + f.cx;
      k.y = oy + f.cy;
    }
    if (snap) SnapToGrid(c);
    return false;
  });
}

}  // namespace

int Graphics_D3D9_GraphDrawFlags(const GraphEntry* entry, int trans, bool wholePixels) {
  int flags = (trans ? kD3D9DrawTransparent : 0) | (wholePixels ? kD3D9DrawWholePixels : 0) | kD3D9DrawTexturedGraph;
  if (entry->origImage->format.alphaChannel) flags |= kD3D9DrawTextureAlpha;
  if (entry->origImage->format.alphaTest) flags |= kD3D9DrawAlphaTestTexture;
  return flags;
}

int Graphics_D3D9_DrawGraphAt(int x, int y, float fx, float fy, GraphEntry* entry, GraphEntry* blend, int trans,
                              int intFlag) {
  if (!D3D9Api.device) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  EnterGraphDraw(entry, blend, Graphics_D3D9_GraphDrawFlags(entry, trans, intFlag == 1));
  const Visibility v = VisibilityOf(x, y, x + entry->width, y + entry->height);
  if (v == Visibility::Outside) return 0;
  return DrawAxisAligned(entry, blend, fx - 0.5f, fy - 0.5f, 1.0f, 1.0f, v == Visibility::Clipped);
}

int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                                     GraphEntry* entry, GraphEntry* blend, int trans, int intFlag) {
  if (!D3D9Api.device || x1 == x2 || y1 == y2) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  EnterGraphDraw(entry, blend,
                 Graphics_D3D9_GraphDrawFlags(entry, trans, intFlag != 0 && GraphicsState.draw.drawMode != 1));
  const float sx = (fx2 - fx1) / entry->widthF;
  const float sy = (fy2 - fy1) / entry->heightF;
  const Visibility v = VisibilityOf(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
  if (v == Visibility::Outside) return 0;
  return DrawAxisAligned(entry, blend, fx1 - 0.5f, fy1 - 0.5f, sx, sy, v == Visibility::Clipped);
}

void Graphics_D3D9_DrawTileOnQuad(const float* xs, const float* ys, const GraphDrawTile& tile) {
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_TileTexture(tile.tile));
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  GfxTileOnQuad geometry;
  Gfx_TileOnQuadGeometry(xs, ys, tile, &geometry);
  if (geometry.parallelogram) {
    Quad c;
    for (int k = 0; k < 4; ++k) {
      const GfxQuadPoint& p = geometry.corners[k];
      c[k] = {p.x, p.y, p.u, p.v, 0.0f, 0.0f};
    }
    AppendQuad(c, geometry.reversed);
    return;
  }
  // Drawn at once: every field of every vertex is written.
  static D3D9Vertex2D grid[kGfxQuadGridSide * kGfxQuadGridSide];
  const float z = GraphicsState.draw.drawDepth2D;
  for (int i = 0; i < kGfxQuadGridSide * kGfxQuadGridSide; ++i) {
    const GfxQuadPoint& p = geometry.grid[i];
    grid[i] = {p.x, p.y, z, 1.0f, Graphics_D3D9_VertexBatch.drawColor, p.u, p.v};
  }
  Graphics_D3D9_DrawVertexGrid(grid, kGfxQuadGridSide, kGfxQuadGridSide);
}

int Graphics_D3D9_DrawGraphQuadWithBlendGraph(const int* xs, const int* ys, GraphEntry* entry, GraphEntry* blend,
                                              int trans) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3]) {
    return Graphics_D3D9_DrawGraphStretched(xs[0], ys[0], xs[3], ys[3], static_cast<float>(xs[0]),
                                            static_cast<float>(ys[0]), static_cast<float>(xs[3]),
                                            static_cast<float>(ys[3]), entry, blend, trans, 1);
  }
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  EnterGraphDraw(entry, blend, Graphics_D3D9_GraphDrawFlags(entry, trans, true));
  // The graph split along its diagonal from top-right to bottom-left, each half on one triangle of
  // the corners; both maps anchored half a pixel up and to the left.
  const float w = entry->widthF, h = entry->heightF;
  const float x1 = xs[0] - 0.5f, y1 = ys[0] - 0.5f, x4 = xs[3] - 0.5f, y4 = ys[3] - 0.5f;
  const float ax = static_cast<float>(xs[1] - xs[0]), ay = static_cast<float>(ys[1] - ys[0]);
  const float bx = static_cast<float>(xs[2] - xs[0]), by = static_cast<float>(ys[2] - ys[0]);
  const float cx = static_cast<float>(xs[2] - xs[3]), cy = static_cast<float>(ys[2] - ys[3]);
  const float dx = static_cast<float>(xs[1] - xs[3]), dy = static_cast<float>(ys[1] - ys[3]);
  return WalkTiles(entry, blend, RecordCorners, [&](const GraphDrawTile& tile, Quad& c) {
    for (int k = 0; k < 4; ++k) {
      const float gx = c[k].x, gy = c[k].y;
      if (tile.onOrAboveDiagonal[k]) {
        c[k].x = x1 + gx * ax / w + gy * bx / h;
        c[k].y = y1 + gx * ay / w + gy * by / h;
      } else {
        c[k].x = x4 + (w - gx) * cx / w + (h - gy) * dx / h;
        c[k].y = y4 + (w - gx) * cy / w + (h - gy) * dy / h;
      }
    }
    const float cross = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    return !(cross > 0);
  });
}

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
  EnterGraphDraw(entry, blend, Graphics_D3D9_GraphDrawFlags(entry, trans, false));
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

int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                   GraphEntry* blend, int trans, int turnX, int turnY) {
  if (!D3D9Api.device || scale == 0.0) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  EnterGraphDraw(entry, blend, Graphics_D3D9_GraphDrawFlags(entry, trans, false));
  TurnFrame f{};
  const int w = entry->width, h = entry->height;
  f.px = w / 2.0f;
  f.py = h / 2.0f;
  if (GraphicsState.draw.drawMode != 0) {
    f.cx = fx - 0.5f;
    f.cy = fy - 0.5f;
    f.px = entry->widthF / 2;
    f.py = entry->heightF / 2;
    f.centred = true;
  } else if (std::fabs(fx - static_cast<float>(x)) >= 0.00001f || std::fabs(fy - static_cast<float>(y)) >= 0.00001f) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    f.grid = true;
  } else if (scale != 1.0) {
    f.cx = x - 0.5f;
    f.cy = y - 0.5f;
    f.centred = true;
  } else if (w % 2 == 0 && h % 2 == 0) {
    f.cx = x - 0.5f;
    f.cy = y - 0.5f;
  } else if (w % 2 != 0 && h % 2 != 0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    f.centred = true;
  } else {
    // One side odd: the pivot gives up half a pixel on the even side.
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    if (w % 2 == 0) f.px -= 0.5f;
    if (h % 2 == 0) f.py -= 0.5f;
  }
  const float k = static_cast<float>(scale);
  f.sx = Mirror(turnX) * k;
  f.sy = Mirror(turnY) * k;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  if (angle != 0.0) SineCosineF(static_cast<float>(angle), &f.sine, &f.cosine);
  return DrawTurned(entry, blend, f, angle != 0.0);
}

int Graphics_D3D9_DrawGraphRotatedFast(float fx, float fy, float scale, float angle, GraphEntry* entry,
                                       GraphEntry* blend, int trans, int turnX, int turnY) {
  if (!D3D9Api.device || scale == 0.0f) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D9_EnsureSceneBegun();
  EnterGraphDraw(entry, blend, Graphics_D3D9_GraphDrawFlags(entry, trans, false));
  TurnFrame f{};
  f.cx = fx - 0.5f;
  f.cy = fy - 0.5f;
  f.px = entry->widthF / 2;
  f.py = entry->heightF / 2;
  f.sx = Mirror(turnX) * scale;
  f.sy = Mirror(turnY) * scale;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  if (angle != 0.0f) Gfx_TableSinCos(angle, &f.sine, &f.cosine);
  f.centred = true;
  return DrawTurned(entry, blend, f, angle != 0.0f);
}

}  // namespace VaDed
