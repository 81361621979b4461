// The rows of a circle or ellipse as the device back ends draw them: the front end's ring records
// turned into runs of whole pixels, so that every pixel of the shape is written once even when
// blending.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VdGraphics.h"
#include "VdMemImgEllipseStep.h"

namespace VaDed {

// The ring records of a shape, one per row up to the draw area's bottom; a filled shape is a ring
// thicker than its radius. Empty when the draw area holds no row or the front end refuses the shape.
inline std::vector<GfxOutlineSpanRow> Gfx_ShapeSpanRows(int x, int y, int rx, int ry, int fill, int thickness) {
  const int bottom = GraphicsState.draw.drawArea.bottom;
  if (bottom <= 0) return {};
  std::vector<GfxOutlineSpanRow> rows(static_cast<size_t>(bottom));
  const int ring = fill ? (rx > ry ? rx : ry) + 2 : thickness;
  const int result = rx == ry ? Gfx_CircleOutlineSpans(x, y, rx, ring, rows.data())
                              : Gfx_EllipseOutlineSpans(x, y, rx, ry, ring, rows.data());
  if (result < 0) return {};
  return rows;
}

// A span writer into row records, the first span of a row winning; rows outside the draw area are
// left out and the ends clamped to it, so that the records hold any radius.
class GfxFilledRows {
 public:
  GfxFilledRows() {
    const PixelRect& area = GraphicsState.draw.drawArea;
    if (area.bottom > 0) rows.resize(static_cast<size_t>(area.bottom));
  }
  void operator()(int64_t xs, int64_t xe, int64_t row) {
    const PixelRect& area = GraphicsState.draw.drawArea;
    if (row < area.top || row >= area.bottom || xe < area.left || xs >= area.right || xe < xs) return;
    GfxOutlineSpanRow& out = rows[static_cast<size_t>(row)];
    if (out.flags != 0) return;
    out.outerLeft = static_cast<int16_t>(std::max<int64_t>(xs, area.left));
    out.outerRight = static_cast<int16_t>(std::min<int64_t>(xe, area.right - 1));
    out.flags = kSpanOuterLeft | kSpanOuterRight;
  }
  std::vector<GfxOutlineSpanRow> rows;
};

// The rows of a filled circle as the software renderer fills them: the midpoint walk's spans, the
// first span that reaches a row being the widest.
inline std::vector<GfxOutlineSpanRow> Gfx_FilledCircleRows(int x, int y, int r) {
  GfxFilledRows fill;
  if (fill.rows.empty() || r < 0) return {};
  const auto span = [&](int64_t xs, int64_t xe, int64_t row) { fill(xs, xe, row); };
  int64_t b = r, d = 3 - 2 * b;
  span(x - b, x + b, y);
  if (d >= 0) {
    span(x, x, y + b);
    span(x, x, y - b);
    --b;
    d -= 4 * b;
  }
  d += 6;
  if (b <= 0) return std::move(fill.rows);
  for (int64_t i = 1;; ++i) {
    span(x - b, x + b, y + i);
    span(x - b, x + b, y - i);
    if (d >= 0) {
      span(x - i, x + i, y + b);
      span(x - i, x + i, y - b);
      --b;
      d -= 4 * b;
    }
    d += 4 * i + 6;
    if (i + 1 > b) break;
  }
  return std::move(fill.rows);
}

// The rows of a filled ellipse as the software renderer fills them; none when a radius is 0.
inline std::vector<GfxOutlineSpanRow> Gfx_FilledEllipseRows(int x, int y, int radiusX, int radiusY) {
  GfxFilledRows span;
  if (span.rows.empty() || radiusX == 0 || radiusY == 0) return {};
  const int64_t cx = x, cy = y, rx = std::llabs(radiusX), ry = std::llabs(radiusY);
  const bool wide = rx >= ry;
  EllipseFilledSpans(cx, cy, wide ? rx : ry, wide ? ry : rx, wide, 0, 0,
                     [&](int64_t row, int64_t xs, int64_t xe) { span(xs, xe, row); });
  return std::move(span.rows);
}

// Calls point(px, py) for every pixel of a one-pixel ellipse outline as the software renderer
// plots it; nothing when a radius is 0.
template <class Point>
void Gfx_ForEachEllipseOutlinePoint(int x, int y, int radiusX, int radiusY, const Point& point) {
  if (radiusX == 0 || radiusY == 0) return;
  const int64_t rx = std::llabs(radiusX), ry = std::llabs(radiusY);
  const bool wide = rx >= ry;
  EllipseOutlinePoints(x, y, wide ? rx : ry, wide ? ry : rx, wide, 0, 0, point);
}

// Calls emit(left, right, row) for every run, right exclusive: the whole row, or the two sides of
// an outline's hole.
template <class Emit>
void Gfx_ForEachShapeSpan(const std::vector<GfxOutlineSpanRow>& rows, int fill, Emit emit) {
  for (size_t y = 0; y < rows.size(); ++y) {
    const GfxOutlineSpanRow& r = rows[y];
    if (!(r.flags & kSpanOuterLeft)) continue;
    const int row = static_cast<int>(y);
    const bool hole = !fill && (r.flags & kSpanInnerLeft) && (r.flags & kSpanInnerRight) &&
                      r.innerRight - r.innerLeft > 1;
    if (hole) {
      emit(r.outerLeft, r.innerLeft + 1, row);
      emit(r.innerRight, r.outerRight + 1, row);
    } else {
      emit(r.outerLeft, r.outerRight + 1, row);
    }
  }
}

// Calls emit(left, right, row) for every run of whole pixels of a circle or ellipse inside the
// draw area, right exclusive, as the software renderer covers them: a filled shape by its filled
// rows, a one-pixel ellipse outline by its plotted points, any other outline by its ring. Both
// device back ends draw their ellipses from these runs.
template <class Emit>
void Gfx_ForEachEllipseRun(int x, int y, int rx, int ry, int fill, int thickness, Emit emit) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  const PixelRect& area = GraphicsState.draw.drawArea;
  const auto clipped = [&](int left, int right, int row) {
    left = std::max(left, area.left);
    right = std::min(right, area.right);
    if (left >= right || row < area.top || row >= area.bottom) return;
    emit(left, right, row);
  };
  if (rx != ry && !fill && thickness <= 1) {
    // Points of a huge ellipse far outside the area are dropped before they narrow to int.
    Gfx_ForEachEllipseOutlinePoint(x, y, rx, ry, [&](int64_t px, int64_t py) {
      if (px >= area.left && px < area.right && py >= area.top && py < area.bottom) {
        clipped(static_cast<int>(px), static_cast<int>(px) + 1, static_cast<int>(py));
      }
    });
    return;
  }
  std::vector<GfxOutlineSpanRow> rows;
  if (fill) {
    rows = rx == ry ? Gfx_FilledCircleRows(x, y, rx) : Gfx_FilledEllipseRows(x, y, rx, ry);
  } else {
    rows = Gfx_ShapeSpanRows(x, y, rx, ry, 0, thickness);
  }
  Gfx_ForEachShapeSpan(rows, fill, clipped);
}

}  // namespace VaDed
