// What the four-corner draw covers and reads, from the rasteriser's own set-up and row walk.
#include "VdMemImgQuadScan.h"

#include <algorithm>
#include <cstdint>

#include "VdMemImgRotateKernels.h"
#include "VdMemImgTriangleWalk.h"

namespace VaDed {

// Turns a four-corner draw into, for each of its two triangles, the row spans whose pixels read
// inside the source and an affine plane giving the fixed-point source position of each pixel.
// Vertices go through the rasteriser's set-up and walk, and the box around the surviving spans
// anchors the plane. The other two functions do the same row cutting on a finished plane: one for
// a whole rotated scan, one to narrow a span to a source rectangle. A refused size returns before
// `scan` is touched.
bool MemImgQuadScanOf(const MemImgQuadPoint* points, int width, int height, const PixelRect& clip,
                      MemImgQuadTriangleScan (&scan)[2]) {
  constexpr int kMaxSource = 8192;
  if (width <= 0 || height <= 0 || width > kMaxSource || height > kMaxSource) return false;
  MemImgTriangleVertex vertices[4];
  MemImgQuadVertices(points, width, height, vertices);
  const int64_t limitU = int64_t{width} * 262144, limitV = int64_t{height} * 262144;
  for (int k = 0; k < 2; ++k) {
    MemImgQuadTriangleScan& s = scan[k];
    s.spans.clear();
    s.plane = {};
    s.lean[0] = s.lean[1] = 0.0;
    MemImgTriangleSetup t;
    // The triangles share an edge: vertices 0, 1, 2, then 1, 2, 3. One that fails set-up keeps the
    // cleared values above.
    if (!MemImgTriangleSetUp(vertices + k, true, t)) continue;
    // The steps wrap in 32 bits as the rasteriser adds them: as signed steps they are the plane's.
    const int64_t du = static_cast<int32_t>(t.dudx), duRow = static_cast<int32_t>(t.dudy);
    const int64_t dv = static_cast<int32_t>(t.dvdx), dvRow = static_cast<int32_t>(t.dvdy);
    const auto at = [&](int64_t x, int64_t y, int64_t& u, int64_t& v) {
      u = int64_t{t.u0} + (x - t.refX) * du + (y - t.refY) * duRow;
      v = int64_t{t.v0} + (x - t.refX) * dv + (y - t.refY) * dvRow;
    };
    MemImgTriangleWalk(t, clip, [&](int64_t y, int64_t x, int64_t count) {
      int64_t u, v, first = 0, last = count - 1;
      at(x, y, u, v);
      MemImgOps::InsideRange(u, du, limitU, first, last);
      MemImgOps::InsideRange(v, dv, limitV, first, last);
      // `last` is inclusive and the span's right is not: x = 100 with first 2 and last 7 gives 102
      // .. 107, stored as 102, 108.
      if (first <= last) s.spans.push_back({y, x + first, x + last + 1});
    });
    if (s.spans.empty()) continue;
    MemImgRotateScan& p = s.plane;
    p.left = p.top = INT64_MAX;
    p.right = p.bottom = INT64_MIN;
    for (const MemImgQuadScanSpan& span : s.spans) {
      p.left = std::min(p.left, span.left);
      p.right = std::max(p.right, span.right);
      p.top = std::min(p.top, span.y);
      p.bottom = std::max(p.bottom, span.y + 1);
    }
    // Moves the origin from the set-up's reference point to the box corner, so this must follow
    // the loop that finds the box.
    at(p.left, p.top, p.u, p.v);
    p.du = du;
    p.dv = dv;
    p.duRow = duRow;
    p.dvRow = dvRow;
    MemImgRotateScanLean(p, width, height, s.lean);
  }
  return true;
}

void MemImgRotateScanSpans(const MemImgRotateScan& scan, int width, int height, std::vector<MemImgQuadScanSpan>& spans) {
  spans.clear();
  const int64_t limitU = int64_t{width} * 262144, limitV = int64_t{height} * 262144;
  // Here y counts from scan.top, because scan.u and scan.v belong to the box's top-left pixel.
  for (int64_t y = 0; y < scan.bottom - scan.top; ++y) {
    int64_t first = 0, last = scan.right - scan.left - 1;
    MemImgOps::InsideRange(scan.u + y * scan.duRow, scan.du, limitU, first, last);
    MemImgOps::InsideRange(scan.v + y * scan.dvRow, scan.dv, limitV, first, last);
    if (first <= last) spans.push_back({scan.top + y, scan.left + first, scan.left + last + 1});
  }
}

bool MemImgSpanPartIn(const MemImgRotateScan& plane, const MemImgQuadScanSpan& span, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1, MemImgQuadScanSpan& part) {
  constexpr int64_t kOne = 262144;
  const int64_t j = span.y - plane.top;
  int64_t first = span.left - plane.left, last = span.right - 1 - plane.left;
  // Subtracting x0 makes the column test start at zero: for columns 16 .. 31, a read at 20.5
  // becomes 4.5 against a limit of 16.
  MemImgOps::InsideRange(plane.u + j * plane.duRow - x0 * kOne, plane.du, (x1 - x0) * kOne, first, last);
  MemImgOps::InsideRange(plane.v + j * plane.dvRow - y0 * kOne, plane.dv, (y1 - y0) * kOne, first, last);
  if (first > last) return false;
  part = {span.y, plane.left + first, plane.left + last + 1};
  return true;
}

}  // namespace VaDed
