// Software mode's rows and stretch edges for graphs on the Direct3D back ends, tile by tile.
#include "VdD3D11SoftwareRows.h"

#include <algorithm>
#include <cmath>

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

}  // namespace VaDed
