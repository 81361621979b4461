// Software mode's rows and stretch edges for graphs on the Direct3D back ends, tile by tile.
#include "VdD3D11SoftwareRows.h"

#include <algorithm>
#include <cmath>

#include "VdGraphics.h"
#include "VdMemImgQuadScan.h"

namespace VaDed {

namespace {

constexpr double kOne = 262144.0;
// A pixel that reads this close to a texel's edge, in texels, even past the lean, takes its texel
// from a quad of its own at the texel's centre: the device's interpolation is not that exact.
constexpr double kNearEdge = 1.0 / 1024.0;

// A draw tile's graph pixels x0 .. x1 - 1 and y0 .. y1 - 1, and how its texture coordinates follow
// graph pixels.
struct TileArea {
  int64_t x0, y0, x1, y1;
  const GraphDrawVertex* corners;
  double uPer, vPer;
};

// False where a tile of several does not start and end on whole graph pixels (a graph cut at a
// fraction of a pixel): no edge of software's pixels follows it. A single tile is the whole graph.
bool TileAreas(const GraphEntry* entry, std::vector<TileArea>& areas) {
  areas.clear();
  for (int k = 0; k < entry->drawTileCount; ++k) {
    const GraphDrawVertex* t = entry->drawTiles[k].vertices;
    if (t[1].x == t[0].x || t[2].y == t[0].y) return false;
    TileArea a{0, 0, entry->width, entry->height, t, (t[1].u - t[0].u) / (t[1].x - t[0].x),
               (t[2].v - t[0].v) / (t[2].y - t[0].y)};
    if (entry->drawTileCount > 1) {
      for (float edge : {t[0].x, t[1].x, t[0].y, t[2].y})
        if (edge != std::floor(edge)) return false;
      a.x0 = static_cast<int64_t>(t[0].x);
      a.x1 = static_cast<int64_t>(t[1].x);
      a.y0 = static_cast<int64_t>(t[0].y);
      a.y1 = static_cast<int64_t>(t[2].y);
    }
    areas.push_back(a);
  }
  return !areas.empty();
}

void Reset(D3D11TileRows& rows, size_t tiles) {
  rows.resize(tiles);
  for (std::vector<D3D11GraphQuad>& r : rows) r.clear();
}

// The quads of one plane's pixels in one tile.
struct RowWriter {
  const MemImgRotateScan& plane;
  const double* lean;
  float centre;
  const TileArea& area;
  std::vector<D3D11GraphQuad>& out;

  // A corner at screen (x, y) reading graph pixel position (u, v); the blend coordinates keep the
  // position.
  D3D11GraphCorner Corner(double u, double v, double x, double y) const {
    const GraphDrawVertex* t = area.corners;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(t[0].u + (u - t[0].x) * area.uPer),
            static_cast<float>(t[0].v + (v - t[0].y) * area.vPer), static_cast<float>(u), static_cast<float>(v)};
  }

  // Where pixel (i, j) of the plane's box reads, in source pixels: the scan's position moved by
  // the lean off texel edges. The plane is affine, so the device interpolates it exactly between a
  // row's corners but for its rounding.
  void At(double i, double j, double& u, double& v) const {
    const MemImgRotateScan& p = plane;
    u = (static_cast<double>(p.u) + i * static_cast<double>(p.du) + j * static_cast<double>(p.duRow) + lean[0]) / kOne;
    v = (static_cast<double>(p.v) + i * static_cast<double>(p.dv) + j * static_cast<double>(p.dvRow) + lean[1]) / kOne;
  }

  // Pixels first .. last - 1 of row y as one quad, each reading at its centre.
  void Run(int64_t y, int64_t first, int64_t last) const {
    if (first >= last) return;
    const MemImgRotateScan& p = plane;
    const double j = static_cast<double>(y - p.top), top = static_cast<double>(y) + centre - 0.5;
    const double i0 = static_cast<double>(first - p.left) - 0.5, i1 = static_cast<double>(last - p.left) - 0.5;
    const double x0 = static_cast<double>(first) + centre - 0.5, x1 = static_cast<double>(last) + centre - 0.5;
    double u, v;
    D3D11GraphQuad q;
    At(i0, j - 0.5, u, v);
    q[0] = Corner(u, v, x0, top);
    At(i1, j - 0.5, u, v);
    q[1] = Corner(u, v, x1, top);
    At(i0, j + 0.5, u, v);
    q[2] = Corner(u, v, x0, top + 1.0);
    At(i1, j + 0.5, u, v);
    q[3] = Corner(u, v, x1, top + 1.0);
    out.push_back(q);
  }

  // The span as runs, a pixel reading near a texel's edge as a quad of its own. Where the reads'
  // fractions wrap past a texel's edge along the rows (a shrink whose rounded step drifts across
  // one), no lean keeps them all off the edges; and a pixel reading a hair inside a tile's edge must
  // not take the texel past it, which on a graph cut from a larger image is the image's pixel beside
  // the graph.
  void Span(const MemImgQuadScanSpan& span) const {
    const MemImgRotateScan& p = plane;
    // The reads moved by the lean, in the scan's fixed point and stepped along the row: every pixel
    // of a zoomed graph is looked at, so the look is kept to a few integer steps.
    constexpr int64_t kMask = static_cast<int64_t>(kOne) - 1, kNear = static_cast<int64_t>(kNearEdge * kOne);
    const int64_t i0 = span.left - p.left, j0 = span.y - p.top;
    int64_t readU = p.u + i0 * p.du + j0 * p.duRow + std::llround(lean[0]);
    int64_t readV = p.v + i0 * p.dv + j0 * p.dvRow + std::llround(lean[1]);
    int64_t first = span.left;
    for (int64_t x = span.left; x < span.right; ++x, readU += p.du, readV += p.dv) {
      const int64_t fu = readU & kMask, fv = readV & kMask;
      if (fu >= kNear && fu <= kMask + 1 - kNear && fv >= kNear && fv <= kMask + 1 - kNear) continue;
      Run(span.y, first, x);
      first = x + 1;
      // The texel the scan reads, exactly.
      const int64_t i = x - p.left, j = span.y - p.top;
      const double tu = static_cast<double>((p.u + i * p.du + j * p.duRow) >> 18) + 0.5;
      const double tv = static_cast<double>((p.v + i * p.dv + j * p.dvRow) >> 18) + 0.5;
      const double left = static_cast<double>(x) + centre - 0.5, top = static_cast<double>(span.y) + centre - 0.5;
      out.push_back({Corner(tu, tv, left, top), Corner(tu, tv, left + 1.0, top), Corner(tu, tv, left, top + 1.0),
                     Corner(tu, tv, left + 1.0, top + 1.0)});
    }
    Run(span.y, first, span.right);
  }
};

// Each span cut where its reads pass from one tile to the next, each part drawn with its tile (into
// the group of rows from `first` on).
void AddRows(const MemImgRotateScan& plane, const double* lean, const std::vector<MemImgQuadScanSpan>& spans,
             const std::vector<TileArea>& areas, float centre, D3D11TileRows& rows, size_t first = 0) {
  for (const MemImgQuadScanSpan& span : spans) {
    for (size_t k = 0; k < areas.size(); ++k) {
      const TileArea& a = areas[k];
      MemImgQuadScanSpan part = span;
      if (areas.size() > 1 && !MemImgSpanPartIn(plane, span, a.x0, a.y0, a.x1, a.y1, part)) continue;
      RowWriter{plane, lean, centre, a, rows[first + k]}.Span(part);
    }
  }
}

// The pixel edge, `boundary` past a whole coordinate, where software's stretch along `a` passes
// from graph pixels before `edge` to those from it on: destination pixel j (from the start) shows
// graph pixel j * 65536 / step rounded down, counted from the far end when mirrored.
float StretchSwitch(const D3D11StretchAxis& a, int64_t edge, float boundary) {
  const int64_t step = a.length * 65536 / a.size;
  const int64_t from = a.mirrored ? a.size - edge : edge;
  return static_cast<float>(a.start + (from * step + 65535) / 65536) + boundary;
}

}  // namespace

bool Graphics_D3D11_SoftwareQuadRows(const MemImgQuadPoint (&points)[4], const GraphEntry* entry, float centre,
                                     D3D11TileRows& rows) {
  static std::vector<TileArea> areas;
  if (GraphicsState.draw.drawMode != 0 || !TileAreas(entry, areas)) return false;
  const PixelRect& area = GraphicsState.draw.drawArea;
  const PixelRect clip{std::max(area.left, 0), std::max(area.top, 0), std::max(area.right, 0), std::max(area.bottom, 0)};
  MemImgQuadTriangleScan scan[2];
  if (!MemImgQuadScanOf(points, entry->width, entry->height, clip, scan)) return false;
  // Software mode draws the pixels of the shared diagonal with both triangles, the second last: with
  // several tiles the second triangle's rows follow all of the first's.
  const size_t groups = areas.size() > 1 ? 2 : 1;
  Reset(rows, areas.size() * groups);
  for (size_t t = 0; t < 2; ++t)
    AddRows(scan[t].plane, scan[t].lean, scan[t].spans, areas, centre, rows, groups > 1 ? t * areas.size() : 0);
  return true;
}

bool Graphics_D3D11_SoftwareScanRows(const D3D11SoftwareScan& scan, const GraphEntry* entry, float centre,
                                     D3D11TileRows& rows) {
  static std::vector<TileArea> areas;
  static std::vector<MemImgQuadScanSpan> spans;
  if (!scan.on || !TileAreas(entry, areas)) return false;
  Reset(rows, areas.size());
  MemImgRotateScanSpans(scan.scan, entry->width, entry->height, spans);
  AddRows(scan.scan, scan.lean, spans, areas, centre, rows);
  return true;
}

void Graphics_D3D11_BlendCoordsOfRow(D3D11GraphQuad& quad, float originX, float originY, float invWidth,
                                     float invHeight) {
  for (D3D11GraphCorner& c : quad) {
    c.bu = (c.bu - originX) * invWidth;
    c.bv = (c.bv - originY) * invHeight;
  }
}

void Graphics_D3D11_StretchTileEdges(const GraphDrawTile& tile, const D3D11StretchAxis (&axes)[2], float boundary,
                                     D3D11GraphCorner (&c)[4]) {
  // The corners on the tile's near and far side of each axis: left and right, then top and bottom.
  static constexpr int kSides[2][2][2] = {{{0, 2}, {1, 3}}, {{0, 1}, {2, 3}}};
  static constexpr float D3D11GraphCorner::*kPosition[2] = {&D3D11GraphCorner::x, &D3D11GraphCorner::y};
  static constexpr float D3D11GraphCorner::*kTexture[2] = {&D3D11GraphCorner::u, &D3D11GraphCorner::v};
  static constexpr float D3D11GraphCorner::*kBlend[2] = {&D3D11GraphCorner::bu, &D3D11GraphCorner::bv};
  const float graph[2][2] = {{tile.vertices[0].x, tile.vertices[1].x}, {tile.vertices[0].y, tile.vertices[2].y}};
  for (int axis = 0; axis < 2; ++axis) {
    const D3D11StretchAxis& a = axes[axis];
    if (a.size <= 0 || a.length <= 0) continue;
    const auto pos = kPosition[axis], tex = kTexture[axis], blend = kBlend[axis];
    const int nearCorner = kSides[axis][0][0], farCorner = kSides[axis][1][0];
    const float length = c[farCorner].*pos - c[nearCorner].*pos;
    if (length == 0.0f) continue;
    const float texPer = (c[farCorner].*tex - c[nearCorner].*tex) / length;
    const float blendPer = (c[farCorner].*blend - c[nearCorner].*blend) / length;
    for (int side = 0; side < 2; ++side) {
      const float edge = graph[axis][side];
      // The graph's own edges are where software's rectangle ends, as the device places them.
      if (edge <= 0.0f || edge >= static_cast<float>(a.size) || edge != std::floor(edge)) continue;
      const float to = StretchSwitch(a, static_cast<int64_t>(edge), boundary);
      for (int k : kSides[axis][side]) {
        const float move = to - c[k].*pos;
        c[k].*pos = to;
        c[k].*tex += move * texPer;
        c[k].*blend += move * blendPer;
      }
    }
  }
}

// The software renderer turns and scales a graph about whole pixel (x, y), stepping through the
// graph in fixed point with steps rounded toward zero from a start outside it, so which texel a
// pixel on a texel edge takes differs with the sign of each step and drifts along the rows: the
// device reads where that scan reads. A flipped draw goes through its four-corner blit instead, and
// an unscaled, unturned one shows the same texels either way.
void Graphics_D3D11_SetSoftwareScan(D3D11RotateFrame& f, float x, float y, float angle, float scale, int turnX, int turnY) {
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

bool Graphics_D3D11_SoftwareQuadPoints(const D3D11RotateFrame& frame, const GraphEntry* entry,
                                       MemImgQuadPoint (&points)[4]) {
  return frame.quad && MemImgRotateQuadPoints(frame.scanX, frame.scanY, frame.scanAngle, frame.scanScale,
                                              frame.scanScale, entry->width, entry->height, frame.mirror ? 1 : 0,
                                              frame.flip ? 1 : 0, points);
}

bool Graphics_D3D11_SamplesAtPixelCorners(float sx, float sy) {
  return GraphicsState.draw.drawMode == 0 && (std::fabs(sx) != 1.0f || std::fabs(sy) != 1.0f);
}

}  // namespace VaDed
