// Rotated graph draws on Direct3D 11.
#include "VdD3D11Rotate.h"

#include <algorithm>
#include <cmath>

#include "VdBase.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11SoftwareRows.h"

namespace VaDed {

namespace {

float Mirror(int turn) { return turn == 1 ? -1.0f : 1.0f; }

// An edge that a turn by about a right angle made vertical or horizontal and that lies on a whole
// coordinate would sit between two pixel centres: half a pixel back puts it on them.
void SnapAxis(float D3D11GraphCorner::*axis, D3D11GraphCorner (&c)[4]) {
  const float tl = c[0].*axis;
  const float f = std::fabs(tl - std::trunc(tl));
  if ((f < 0.001f || f > 0.999f) && (std::fabs(tl - c[2].*axis) <= 0.01f || std::fabs(tl - c[1].*axis) <= 0.01f)) {
    for (D3D11GraphCorner& corner : c) corner.*axis -= 0.5f;
  }
}

// The software renderer turns and scales a graph about whole pixel (x, y), stepping through the
// graph in fixed point with steps rounded toward zero from a start outside it, so which texel a
// pixel on a texel edge takes differs with the sign of each step and drifts along the rows: the
// device reads where that scan reads. A flipped draw goes through its four-corner blit instead, and
// an unscaled, unturned one shows the same texels either way.
void SetSoftwareScan(D3D11RotateFrame& f, float x, float y, float angle, float scale, int turnX, int turnY) {
  if (GraphicsState.draw.drawMode != 0) return;
  // Software mode flips for any flip value but 0, the device for 1 alone: where they agree, a flip
  // is software's four-corner blit.
  const bool flips = turnX == 1 || turnY == 1, agree = (turnX == 0 || turnX == 1) && (turnY == 0 || turnY == 1);
  if (flips && agree) {
    f.quad = true;
    f.mirror = turnX == 1;
    f.flip = turnY == 1;
  } else if (f.sx < 0 || f.sy < 0) {
    return;
  } else if (!f.turned && f.sx == 1.0f && f.sy == 1.0f) {
    return;
  } else {
    f.scanned = true;
  }
  f.scanX = static_cast<int>(x);
  f.scanY = static_cast<int>(y);
  f.scanAngle = angle;
  f.scanScale = scale;
}

// Appends each tile's rows in its vertex kind, the tile (and its blend tile) bound first as the
// tile walk binds them.
void AppendTileRows(D3D11TileRows& rows, GraphEntry* entry, GraphEntry* blendEntry) {
  if (entry->drawTileCount < 1) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    const int k = static_cast<int>(i % static_cast<size_t>(entry->drawTileCount));
    if (!Graphics_D3D11_BindGraphTile(entry, blendEntry, k)) return;
    const bool blended = D3D11Batch.column == kD3D11ColumnBlend;
    const GraphDrawVertex* origin =
        blended ? Graphics_D3D11_BlendTileFor(blendEntry, k, entry->drawTileCount).vertices : nullptr;
    for (D3D11GraphQuad& q : rows[i]) {
      if (origin)
        Graphics_D3D11_BlendCoordsOfRow(q, origin->x, origin->y, D3D11BlendGraph.invWidth, D3D11BlendGraph.invHeight);
      const D3D11GraphCorner corners[4] = {q[0], q[1], q[2], q[3]};
      Graphics_D3D11_AppendGraphQuad(corners);
    }
  }
}

int DrawRotatedD3D11(const D3D11RotateFrame& frame, GraphEntry* entry, GraphEntry* blendEntry) {
  MemImgQuadPoint points[4];
  if (Graphics_D3D11_SoftwareQuadPoints(frame, entry, points) &&
      Graphics_D3D11_DrawAsSoftwareQuad(points, entry, blendEntry)) return 0;
  const bool symmetric = entry->drawTileCount == 1 && frame.centred;
  const D3D11SoftwareScan scan = Graphics_D3D11_SoftwareScanOf(frame, entry);
  // Tiles laid each as one quad would meet where the device's rasteriser puts their common edge, a
  // hair from where the scan passes from one to the next: several tiles are drawn a row at a time.
  static D3D11TileRows rows;
  if (entry->drawTileCount > 1 && Graphics_D3D11_SoftwareScanRows(scan, entry, 0.5f, rows)) {
    AppendTileRows(rows, entry, blendEntry);
    return 0;
  }
  Graphics_D3D11_WalkGraphTiles(entry, blendEntry, [&](const GraphDrawTile&, D3D11GraphCorner (&corners)[4]) {
    // The grid rule is for graphs drawn without a blend texture.
    const bool snap = frame.grid && frame.turned && D3D11Batch.column == kD3D11ColumnTex;
    if (scan.on && entry->drawTileCount == 1) {
      Graphics_D3D11_PlaceAsSoftwareScan(scan, 0.5f, 0.5f, corners);
    } else {
      Graphics_D3D11_PlaceRotatedCorners(frame, symmetric, snap, corners);
    }
  });
  return 0;
}

}  // namespace

D3D11RotateFrame Graphics_D3D11_RotateFrame(int x, int y, float fx, float fy, const GraphEntry* entry, double scale,
                                            double angle, int turnX, int turnY, int drawMode) {
  D3D11RotateFrame f{};
  const int w = entry->width, h = entry->height;
  const float halfW = w / 2.0f, halfH = h / 2.0f;
  f.px = halfW;
  f.py = halfH;
  if (drawMode != 0) {
    f.cx = fx;
    f.cy = fy;
    f.px = entry->widthF / 2;
    f.py = entry->heightF / 2;
    f.centred = true;
  } else if (std::fabs(fx - x) >= 0.00001f || std::fabs(fy - y) >= 0.00001f) {
    f.cx = x + 0.5f;
    f.cy = y + 0.5f;
    f.grid = true;
  } else if (scale != 1.0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    f.centred = true;
  } else if (w % 2 == 0 && h % 2 == 0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
  } else if (w % 2 != 0 && h % 2 != 0) {
    f.cx = x - 0.5f;
    f.cy = y - 0.5f;
    f.centred = true;
  } else {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    if (w % 2 != 0) f.px -= 0.5f;
    if (h % 2 != 0) f.py -= 0.5f;
  }
  const float k = static_cast<float>(scale);
  f.sx = Mirror(turnX) * k;
  f.sy = Mirror(turnY) * k;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  f.turned = angle != 0.0;
  if (f.turned) SineCosineF(static_cast<float>(angle), &f.sine, &f.cosine);
  SetSoftwareScan(f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(angle), k, turnX, turnY);
  return f;
}

D3D11RotateFrame Graphics_D3D11_RotateFrameFast(float fx, float fy, const GraphEntry* entry, float scale, float angle,
                                                int turnX, int turnY) {
  D3D11RotateFrame f{};
  f.cx = fx;
  f.cy = fy;
  f.px = entry->widthF / 2;
  f.py = entry->heightF / 2;
  f.sx = Mirror(turnX) * scale;
  f.sy = Mirror(turnY) * scale;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  f.turned = angle != 0.0f;
  if (f.turned) Gfx_TableSinCos(angle, &f.sine, &f.cosine);
  f.centred = true;
  SetSoftwareScan(f, static_cast<float>(static_cast<int>(fx)), static_cast<float>(static_cast<int>(fy)), angle, scale,
                  turnX, turnY);
  return f;
}

void Graphics_D3D11_PlaceRotatedCorners(const D3D11RotateFrame& f, bool symmetric, bool snap,
                                        D3D11GraphCorner (&corners)[4]) {
  // Offset from the centre of a corner given in graph pixels: scaled about the pivot, then turned.
  auto offset = [&f](const D3D11GraphCorner& c, float& ox, float& oy) {
    const float dx = (c.x - f.px) * f.sx, dy = (c.y - f.py) * f.sy;
    ox = dx * f.cosine - dy * f.sine;
    oy = dy * f.cosine + dx * f.sine;
  };
  if (symmetric) {
    float tlx, tly, trx, try_;
    offset(corners[0], tlx, tly);
    offset(corners[1], trx, try_);
    corners[0].x = f.cx + tlx;
    corners[0].y = f.cy + tly;
    corners[1].x = f.cx + trx;
    corners[1].y = f.cy + try_;
    corners[2].x = f.cx - trx;
    corners[2].y = f.cy - try_;
    corners[3].x = f.cx - tlx;
    corners[3].y = f.cy - tly;
    return;
  }
  for (D3D11GraphCorner& c : corners) {
    float ox, oy;
    offset(c, ox, oy);
    c.x = ox + f.cx;
    c.y = oy + f.cy;
  }
  if (snap) {
    SnapAxis(&D3D11GraphCorner::x, corners);
    SnapAxis(&D3D11GraphCorner::y, corners);
  }
}

void Graphics_D3D11_SampleAtPixelCorners(D3D11GraphCorner (&c)[4], float moveX, float moveY) {
  const float ax = c[1].x - c[0].x, ay = c[1].y - c[0].y;
  const float bx = c[2].x - c[0].x, by = c[2].y - c[0].y;
  const float det = ax * by - ay * bx;
  if (det == 0.0f) return;
  // The move in screen pixels as shares of the top and left edges.
  const float along = (moveX * by - moveY * bx) / det, down = (ax * moveY - ay * moveX) / det;
  const float du = along * (c[1].u - c[0].u) + down * (c[2].u - c[0].u);
  const float dv = along * (c[1].v - c[0].v) + down * (c[2].v - c[0].v);
  const float dbu = along * (c[1].bu - c[0].bu) + down * (c[2].bu - c[0].bu);
  const float dbv = along * (c[1].bv - c[0].bv) + down * (c[2].bv - c[0].bv);
  for (D3D11GraphCorner& k : c) {
    k.u += du;
    k.v += dv;
    k.bu += dbu;
    k.bv += dbv;
  }
}

D3D11SoftwareScan Graphics_D3D11_SoftwareScanOf(const D3D11RotateFrame& frame, const GraphEntry* entry) {
  D3D11SoftwareScan s{};
  if (!frame.scanned) return s;
  const PixelRect& area = GraphicsState.draw.drawArea;
  const MemImgOps::Rect64 clip{std::max(area.left, 0), std::max(area.top, 0), std::max(area.right, 0),
                               std::max(area.bottom, 0)};
  s.on = MemImgRotateScanOf(frame.scanX, frame.scanY, frame.scanAngle, frame.scanScale, frame.scanScale,
                            entry->width, entry->height, clip, s.scan);
  if (s.on) MemImgRotateScanLean(s.scan, entry->width, entry->height, s.lean);
  return s;
}

void Graphics_D3D11_PlaceAsSoftwareScan(const D3D11SoftwareScan& s, float centreX, float centreY,
                                        D3D11GraphCorner (&c)[4]) {
  // The quad is laid where the scan maps the graph's corners, its texture and blend coordinates
  // left as they are: the device then reads at each pixel centre what the scan reads there, and
  // covers just the pixels whose reads fall inside the graph, as software mode draws them. Moving
  // the texture coordinates instead left a row of the device's own coverage reading past the
  // graph's edge, from its neighbour on a shared sheet.
  constexpr double kOne = 262144.0;
  const MemImgRotateScan& n = s.scan;
  const double du = static_cast<double>(n.du), duRow = static_cast<double>(n.duRow);
  const double dv = static_cast<double>(n.dv), dvRow = static_cast<double>(n.dvRow);
  const double det = du * dvRow - duRow * dv;
  if (det == 0.0) return;
  for (int k = 0; k < 4; ++k) {
    const double a = c[k].x * kOne - static_cast<double>(n.u) - s.lean[0];
    const double b = c[k].y * kOne - static_cast<double>(n.v) - s.lean[1];
    const double i = (a * dvRow - duRow * b) / det, j = (du * b - dv * a) / det;
    c[k].x = static_cast<float>(i + centreX + static_cast<double>(n.left));
    c[k].y = static_cast<float>(j + centreY + static_cast<double>(n.top));
  }
}

bool Graphics_D3D11_DrawAsSoftwareQuad(const MemImgQuadPoint (&points)[4], GraphEntry* entry, GraphEntry* blendEntry) {
  static D3D11TileRows rows;
  if (!Graphics_D3D11_SoftwareQuadRows(points, entry, 0.5f, rows)) return false;
  AppendTileRows(rows, entry, blendEntry);
  return true;
}

bool Graphics_D3D11_SoftwareQuadPoints(const D3D11RotateFrame& frame, const GraphEntry* entry,
                                       MemImgQuadPoint (&points)[4]) {
  return frame.quad && MemImgRotateQuadPoints(frame.scanX, frame.scanY, frame.scanAngle, frame.scanScale,
                                              frame.scanScale, entry->width, entry->height, frame.mirror ? 1 : 0,
                                              frame.flip ? 1 : 0, points);
}

bool Graphics_D3D11_SamplesAtPixelCorners(float sx, float sy) {
  return GraphicsState.draw.drawMode == 0 && (std::fabs(sx) != 1.0f || std::fabs(sy) != 1.0f);
}

int Graphics_D3D11_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag) {
  (void)intFlag;  // the front end always passes 0
  if (D3D11Api.device == nullptr || scale == 0.0) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, false));
  const D3D11RotateFrame frame =
      Graphics_D3D11_RotateFrame(x, y, fx, fy, entry, scale, angle, turnX, turnY, GraphicsState.draw.drawMode);
  return DrawRotatedD3D11(frame, entry, blendEntry);
}

int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle,
                                        GraphEntry* entry, GraphEntry* blendEntry, int transparent, int turnX,
                                        int turnY, int unused) {
  (void)x;
  (void)y;
  (void)unused;
  if (D3D11Api.device == nullptr || scale == 0.0f) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, false));
  return DrawRotatedD3D11(Graphics_D3D11_RotateFrameFast(fx, fy, entry, scale, angle, turnX, turnY), entry, blendEntry);
}

int D3D11Backend_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                  GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag) {
  return Graphics_D3D11_DrawGraphRotated(x, y, fx, fy, scale, angle, entry, blendEntry, transparent, turnX, turnY,
                                         intFlag);
}
int D3D11Backend_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle, GraphEntry* entry,
                                      GraphEntry* blendEntry, int transparent, int turnX, int turnY, int unused) {
  return Graphics_D3D11_DrawGraphRotatedFast(x, y, fx, fy, scale, angle, entry, blendEntry, transparent, turnX, turnY,
                                             unused);
}

}  // namespace VaDed
