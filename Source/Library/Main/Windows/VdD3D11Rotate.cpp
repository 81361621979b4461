// Rotated graph draws on Direct3D 11.
#include "VdD3D11Rotate.h"

#include <algorithm>
#include <cmath>

#include "VdBase.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdMemImgQuadScan.h"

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

// Appends the quads in the bound tile's vertex kind; false where the batch draws no plain graph.
bool AppendRows(const std::vector<D3D11GraphQuad>& rows) {
  if (D3D11Batch.column != kD3D11ColumnTex) return false;
  for (const D3D11GraphQuad& q : rows) {
    const D3D11GraphCorner corners[4] = {q[0], q[1], q[2], q[3]};
    Graphics_D3D11_AppendGraphQuad(corners);
  }
  return true;
}

int DrawRotatedD3D11(const D3D11RotateFrame& frame, GraphEntry* entry, GraphEntry* blendEntry) {
  MemImgQuadPoint points[4];
  if (Graphics_D3D11_SoftwareQuadPoints(frame, entry, points) &&
      Graphics_D3D11_DrawAsSoftwareQuad(points, entry, blendEntry)) return 0;
  const bool symmetric = entry->drawTileCount == 1 && frame.centred;
  const D3D11SoftwareScan scan = Graphics_D3D11_SoftwareScanOf(frame, entry);
  Graphics_D3D11_WalkGraphTiles(entry, blendEntry, [&](const GraphDrawTile&, D3D11GraphCorner (&corners)[4]) {
    // The grid rule is for graphs drawn without a blend texture.
    const bool snap = frame.grid && frame.turned && D3D11Batch.column == kD3D11ColumnTex;
    if (scan.on) {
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
  // Tiles meet where the device's corners put their common edge, half a pixel from where the texels
  // read at pixel corners change tiles: a graph in several tiles keeps the device's own texels.
  if (!frame.scanned || entry->drawTileCount != 1) return s;
  const PixelRect& area = GraphicsState.draw.drawArea;
  const MemImgOps::Rect64 clip{std::max(area.left, 0), std::max(area.top, 0), std::max(area.right, 0),
                               std::max(area.bottom, 0)};
  s.on = MemImgRotateScanOf(frame.scanX, frame.scanY, frame.scanAngle, frame.scanScale, frame.scanScale,
                            entry->width, entry->height, clip, s.scan);
  if (!s.on) return s;
  // Software mode turns about the graph's whole middle pixel, the device about its own pivot: the
  // scan moves by the screen distance between the two, so that the texels stay on the device's
  // corners.
  const float dx = (entry->width / 2 - frame.px) * frame.sx, dy = (entry->height / 2 - frame.py) * frame.sy;
  const double moveX = dx * frame.cosine - dy * frame.sine, moveY = dy * frame.cosine + dx * frame.sine;
  MemImgRotateScan& n = s.scan;
  n.u -= std::llround(moveX * static_cast<double>(n.du) + moveY * static_cast<double>(n.duRow));
  n.v -= std::llround(moveX * static_cast<double>(n.dv) + moveY * static_cast<double>(n.dvRow));
  MemImgRotateScanLean(n, entry->width, entry->height, s.lean);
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
  static std::vector<D3D11GraphQuad> rows;
  if (blendEntry != nullptr || !Graphics_D3D11_SoftwareQuadRows(points, entry, 0.5f, rows)) return false;
  if (!Graphics_D3D11_BindGraphTile(entry, nullptr, 0)) return true;
  return AppendRows(rows);
}

bool Graphics_D3D11_SoftwareQuadPoints(const D3D11RotateFrame& frame, const GraphEntry* entry,
                                       MemImgQuadPoint (&points)[4]) {
  return frame.quad && MemImgRotateQuadPoints(frame.scanX, frame.scanY, frame.scanAngle, frame.scanScale,
                                              frame.scanScale, entry->width, entry->height, frame.mirror ? 1 : 0,
                                              frame.flip ? 1 : 0, points);
}

bool Graphics_D3D11_SoftwareQuadRows(const MemImgQuadPoint (&points)[4], const GraphEntry* entry, float centre,
                                     std::vector<D3D11GraphQuad>& rows) {
  rows.clear();
  if (GraphicsState.draw.drawMode != 0 || entry->drawTileCount != 1) return false;
  const PixelRect& area = GraphicsState.draw.drawArea;
  const PixelRect clip{std::max(area.left, 0), std::max(area.top, 0), std::max(area.right, 0), std::max(area.bottom, 0)};
  MemImgQuadTriangleScan scan[2];
  if (!MemImgQuadScanOf(points, entry->width, entry->height, clip, scan)) return false;
  // Texture coordinates follow graph pixels over the tile's rectangle.
  const GraphDrawVertex* t = entry->drawTiles[0].vertices;
  if (t[1].x == t[0].x || t[2].y == t[0].y) return false;
  const double uPer = (t[1].u - t[0].u) / (t[1].x - t[0].x), vPer = (t[2].v - t[0].v) / (t[2].y - t[0].y);
  constexpr double kOne = 262144.0;
  // A pixel that reads this close to a texel's edge, in texels, even past the lean, takes its texel
  // from a quad of its own at the texel's centre: the device's interpolation is not that exact.
  constexpr double kNearEdge = 1.0 / 1024.0;
  const auto texture = [&](double u, double v, double x, double y) {
    return D3D11GraphCorner{static_cast<float>(x), static_cast<float>(y),
                            static_cast<float>(t[0].u + (u - t[0].x) * uPer),
                            static_cast<float>(t[0].v + (v - t[0].y) * vPer), 0.0f, 0.0f};
  };
  for (const MemImgQuadTriangleScan& s : scan) {
    const MemImgRotateScan& p = s.plane;
    // Where pixel (i, j) of the plane's box reads, in source pixels: the scan's position moved by
    // the lean off texel edges. The plane is affine, so the device interpolates it exactly between
    // a row's corners but for its rounding.
    const auto at = [&](double i, double j, double& u, double& v) {
      u = (static_cast<double>(p.u) + i * static_cast<double>(p.du) + j * static_cast<double>(p.duRow) + s.lean[0]) / kOne;
      v = (static_cast<double>(p.v) + i * static_cast<double>(p.dv) + j * static_cast<double>(p.dvRow) + s.lean[1]) / kOne;
    };
    // Pixels first .. last - 1 of row y as one quad, each reading at its centre.
    const auto run = [&](int64_t y, int64_t first, int64_t last) {
      if (first >= last) return;
      const double j = static_cast<double>(y - p.top), top = static_cast<double>(y) + centre - 0.5;
      const double i0 = static_cast<double>(first - p.left) - 0.5, i1 = static_cast<double>(last - p.left) - 0.5;
      const double x0 = static_cast<double>(first) + centre - 0.5, x1 = static_cast<double>(last) + centre - 0.5;
      double u, v;
      D3D11GraphQuad q;
      at(i0, j - 0.5, u, v);
      q[0] = texture(u, v, x0, top);
      at(i1, j - 0.5, u, v);
      q[1] = texture(u, v, x1, top);
      at(i0, j + 0.5, u, v);
      q[2] = texture(u, v, x0, top + 1.0);
      at(i1, j + 0.5, u, v);
      q[3] = texture(u, v, x1, top + 1.0);
      rows.push_back(q);
    };
    for (const MemImgQuadScanSpan& span : s.spans) {
      int64_t first = span.left;
      for (int64_t x = span.left; x < span.right; ++x) {
        double u, v;
        at(static_cast<double>(x - p.left), static_cast<double>(span.y - p.top), u, v);
        const double fu = u - std::floor(u), fv = v - std::floor(v);
        if (fu >= kNearEdge && fu <= 1.0 - kNearEdge && fv >= kNearEdge && fv <= 1.0 - kNearEdge) continue;
        run(span.y, first, x);
        first = x + 1;
        // The texel the scan reads, exactly.
        const int64_t i = x - p.left, j = span.y - p.top;
        const double tu = static_cast<double>((p.u + i * p.du + j * p.duRow) >> 18) + 0.5;
        const double tv = static_cast<double>((p.v + i * p.dv + j * p.dvRow) >> 18) + 0.5;
        const double left = static_cast<double>(x) + centre - 0.5, top = static_cast<double>(span.y) + centre - 0.5;
        rows.push_back({texture(tu, tv, left, top), texture(tu, tv, left + 1.0, top), texture(tu, tv, left, top + 1.0),
                        texture(tu, tv, left + 1.0, top + 1.0)});
      }
      run(span.y, first, span.right);
    }
  }
  return true;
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
