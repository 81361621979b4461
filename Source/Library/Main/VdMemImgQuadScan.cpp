// What the four-corner draw covers and reads, from the rasteriser's own set-up and row walk.
#include "VdMemImgQuadScan.h"

#include <algorithm>
#include <cstdint>

#include "VdMemImgRotateKernels.h"
#include "VdMemImgTriangleWalk.h"

namespace VaDed {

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
    at(p.left, p.top, p.u, p.v);
    p.du = du;
    p.dv = dv;
    p.duRow = duRow;
    p.dvRow = dvRow;
    MemImgRotateScanLean(p, width, height, s.lean);
  }
  return true;
}

}  // namespace VaDed
