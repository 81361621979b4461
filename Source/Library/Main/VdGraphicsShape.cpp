// Shapes in one colour (boxes, lines, circles, ellipses, triangles), the two vertex-list draws and
// the row spans of thick circle and ellipse outlines. A shape runs the same steps around its one
// operation as a graph draw does; it counts as a hardware draw whenever a device draws at all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "VdColorFormat.h"
#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdMemImgShape.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsShapeDevice.h"
#include "VdModel.h"

namespace VaDed {

using namespace GfxInternal;

static_assert(sizeof(GfxVertex2D) == 28, "the back ends read polygon vertices 28 bytes apart");
static_assert(sizeof(GfxOutlineSpanRow) == 10, "span rows are five 16-bit values");

namespace {

constexpr int kPolygonCopyBuffer = 0;
constexpr int kSpanBuffer = 1;
constexpr int kUntexturedPolygon = -5;

MEMIMG* SoftTarget() {
  MEMIMG* image = GraphicsState.softDrawImage;
  return image && MemImgIsValid(image) ? image : nullptr;
}

// The steps common to every shape before its own refusals. False when nothing is to be drawn.
bool BeginSoftShape() {
  if (GraphicsState.draw.drawAreaEmpty) return false;
  FlushPendingModelDrawIfAny();
  ActiveWait();
  return true;
}

// From the projection on: the path choice, and the subtractive emulation around the device's
// operation. `direct` is what software mode runs while drawing goes through the mask screen.
template <class Hw, class Sw, class Direct>
int RunShape(bool hardware, PixelRect rect, Hw hw, Sw sw, Direct direct) {
  if (!GraphicsState.draw.projection2DInPlace && GraphicsState.hardware) Gfx_Ensure2DProjection();
  const bool emulate = GraphicsState.draw.blendMode == 3 && !GraphicsState.blendOpSupport && hardware;
  return RunDrawSteps(
      emulate, rect, [&] { return hardware ? hw() : sw(); }, [&] { return hardware ? hw() : direct(); });
}

template <class Hw, class Sw>
int RunShape(PixelRect rect, Hw hw, Sw sw) {
  return RunShape(GraphicsState.hardware != 0, rect, hw, sw, sw);
}

// ---- span rows ---------------------------------------------------------------------------------

int16_t Narrow(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

bool RowInArea(int y) {
  const PixelRect& area = GraphicsState.draw.drawArea;
  return y >= area.top && y < area.bottom;
}

// The outer pair only ever moves outwards, so the row keeps the widest extent of the outer curve.
void WidenOuter(GfxOutlineSpanRow* rows, int y, int left, int right) {
  if (!RowInArea(y)) return;
  GfxOutlineSpanRow& r = rows[y];
  if (!(r.flags & kSpanOuterLeft) || left < r.outerLeft) r.outerLeft = Narrow(left);
  if (!(r.flags & kSpanOuterRight) || right > r.outerRight) r.outerRight = Narrow(right);
  r.flags |= kSpanOuterLeft | kSpanOuterRight;
}

// The inner pair only ever moves inwards: every pixel of the inner curve belongs to the ring, so
// the hole starts past the innermost of them.
void NarrowInner(GfxOutlineSpanRow* rows, int y, int left, int right) {
  if (!RowInArea(y)) return;
  GfxOutlineSpanRow& r = rows[y];
  if (!(r.flags & kSpanInnerLeft) || left > r.innerLeft) r.innerLeft = Narrow(left);
  if (!(r.flags & kSpanInnerRight) || right < r.innerRight) r.innerRight = Narrow(right);
  r.flags |= kSpanInnerLeft | kSpanInnerRight;
}

using SpanSetter = void (*)(GfxOutlineSpanRow*, int, int, int);

// Midpoint circle: each point of the first octant stands for its two mirrored rows.
void WalkCircle(GfxOutlineSpanRow* rows, int cx, int cy, int radius, SpanSetter set) {
  Gfx_WalkCircleOctant(radius, [&](int64_t x, int64_t y, bool) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    set(rows, cy - iy, cx - ix, cx + ix);
    set(rows, cy + iy, cx - ix, cx + ix);
    set(rows, cy - ix, cx - iy, cx + iy);
    set(rows, cy + ix, cx - iy, cx + iy);
  });
}

// Midpoint ellipse over the first quadrant, decision values kept four times over so they stay
// whole numbers.
void WalkEllipse(GfxOutlineSpanRow* rows, int cx, int cy, int rx, int ry, SpanSetter set) {
  const int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t dx = 0, dy = 2 * a2 * y;
  auto plot = [&] {
    const int left = static_cast<int>(cx - x), right = static_cast<int>(cx + x);
    set(rows, static_cast<int>(cy - y), left, right);
    set(rows, static_cast<int>(cy + y), left, right);
  };
  int64_t p = 4 * b2 - 4 * a2 * ry + a2;
  while (dx < dy) {
    plot();
    ++x;
    dx += 2 * b2;
    if (p < 0) {
      p += 4 * (dx + b2);
    } else {
      --y;
      dy -= 2 * a2;
      p += 4 * (dx - dy + b2);
    }
  }
  p = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    plot();
    --y;
    dy -= 2 * a2;
    if (p > 0) {
      p += 4 * (a2 - dy);
    } else {
      ++x;
      dx += 2 * b2;
      p += 4 * (dx - dy + a2);
    }
  }
}

// The two radii of a thick outline: half the thickness outwards, the rest inwards.
void RingRadii(int radius, int thickness, int* outer, int* inner) {
  const int half = thickness / 2;
  *outer = radius + half;
  *inner = radius - half + (thickness % 2 == 0 ? 1 : 0);
}

// Thick outlines in software: the rows of the ring from the span builder, each row drawn as one
// line, or as two where the row crosses the hole.
template <class Spans>
int SoftThickOutline(int thickness, uint32_t color, Spans spans) {
  // An outline without thickness covers no pixel; the radii of one would cross.
  if (thickness < 1) return 0;
  const PixelRect area = GraphicsState.draw.drawArea;
  if (area.bottom <= 0 || area.top >= area.bottom) return 0;
  const int bytes = area.bottom * static_cast<int>(sizeof(GfxOutlineSpanRow));
  if (Gfx_GrowWorkBuffer(kSpanBuffer, bytes) < 0) return -1;
  auto* rows = static_cast<GfxOutlineSpanRow*>(Gfx_GetWorkBuffer(kSpanBuffer));
  std::memset(rows, 0, static_cast<size_t>(bytes));
  if (spans(rows) < 0) return -1;
  MEMIMG* dest = SoftTarget();
  if (!dest) return 0;
  for (int y = std::max(area.top, 0); y < area.bottom; ++y) {
    const GfxOutlineSpanRow& r = rows[y];
    if (!r.flags) continue;
    if ((r.flags & (kSpanInnerLeft | kSpanInnerRight)) && r.innerLeft < r.innerRight) {
      MemImgLine(dest, r.outerLeft, y, r.innerLeft + 1, y, color);
      MemImgLine(dest, r.innerRight, y, r.outerRight + 1, y, color);
    } else {
      MemImgLine(dest, r.outerLeft, y, r.outerRight + 1, y, color);
    }
  }
  return 0;
}

}  // namespace

// ---- span builders -------------------------------------------------------------------------------

int Gfx_CircleOutlineSpans(int x, int y, int radius, int thickness, GfxOutlineSpanRow* rows) {
  int outer = 0, inner = 0;
  RingRadii(radius, thickness, &outer, &inner);
  WalkCircle(rows, x, y, outer, WidenOuter);
  WalkCircle(rows, x, y, inner, NarrowInner);
  return 0;
}

int Gfx_EllipseOutlineSpans(int x, int y, int radiusX, int radiusY, int thickness, GfxOutlineSpanRow* rows) {
  int outerX = 0, innerX = 0, outerY = 0, innerY = 0;
  RingRadii(radiusX, thickness, &outerX, &innerX);
  RingRadii(radiusY, thickness, &outerY, &innerY);
  if (outerX <= 0 || outerY <= 0 || innerX <= 0 || innerY <= 0) return -1;
  WalkEllipse(rows, x, y, outerX, outerY, WidenOuter);
  WalkEllipse(rows, x, y, innerX, innerY, NarrowInner);
  return 0;
}

int Gfx_SoftDrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  return SoftThickOutline(thickness, color,
                          [&](GfxOutlineSpanRow* rows) { return Gfx_CircleOutlineSpans(x, y, radius, thickness, rows); });
}

int Gfx_SoftDrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  return SoftThickOutline(thickness, color, [&](GfxOutlineSpanRow* rows) {
    return Gfx_EllipseOutlineSpans(x, y, radiusX, radiusY, thickness, rows);
  });
}

// ---- circles and ellipses ------------------------------------------------------------------------

int Gfx_DrawCircleShape(int x, int y, int radius, uint32_t color, int fill, int thickness) {
  if (!BeginSoftShape()) return 0;
  if (radius < 0) return 0;
  const PixelRect rect{x - radius - 1, y - radius - 1, x + radius + 1, y + radius + 1};
  if (thickness == 1)
    return RunShape(
        rect, [&] { return GfxBackend_DrawCircle(x, y, radius, color, fill, 0, 0); },
        [&] { return Gfx_SoftDrawCircle(x, y, radius, color, fill, 0, 0); });
  return RunShape(
      rect, [&] { return GfxBackend_DrawCircleThick(x, y, radius, color, thickness); },
      [&] { return Gfx_SoftDrawCircleThick(x, y, radius, color, thickness); });
}

int Gfx_DrawEllipse(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness) {
  if (!BeginSoftShape()) return 0;
  if (radiusX <= 0 || radiusY <= 0) return 0;
  const PixelRect rect{x - radiusX - 1, y - radiusY - 1, x + radiusX + 1, y + radiusY + 1};
  if (thickness == 1)
    return RunShape(
        rect, [&] { return GfxBackend_DrawOval(x, y, radiusX, radiusY, color, fill, 0, 0); },
        [&] { return Gfx_SoftDrawOval(x, y, radiusX, radiusY, color, fill, 0, 0); });
  return RunShape(
      rect, [&] { return GfxBackend_DrawOvalThick(x, y, radiusX, radiusY, color, thickness); },
      [&] { return Gfx_SoftDrawOvalThick(x, y, radiusX, radiusY, color, thickness); });
}

// ---- boxes ---------------------------------------------------------------------------------------

int Gfx_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginSoftShape()) return 0;
  return RunShape(
      GraphicsState.hardware != 0, OrderedRect(x1, y1, x2, y2),
      [&] { return GfxBackend_DrawFilledBox(x1, y1, x2, y2, color); },
      [&] { return Gfx_SoftDrawFilledBox(x1, y1, x2, y2, color); },
      [&] {
        const PixelRect box{x1, y1, x2, y2};
        if (MEMIMG* dest = SoftTarget()) MemImgFillRect(dest, &box, color);
        return 0;
      });
}

int Gfx_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginSoftShape()) return 0;
  return RunShape(
      OrderedRect(x1, y1, x2, y2), [&] { return GfxBackend_DrawBoxOutline(x1, y1, x2, y2, color); },
      [&] { return Gfx_SoftDrawBoxOutline(x1, y1, x2, y2, color); });
}

int Gfx_DrawRect(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  return fill ? Gfx_DrawFilledBox(x1, y1, x2, y2, color) : Gfx_DrawBoxOutline(x1, y1, x2, y2, color);
}

// ---- lines ---------------------------------------------------------------------------------------

int Gfx_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
  // An empty draw area draws nothing, thick lines included (the device would keep drawing into
  // the last area that was not empty).
  if (GraphicsState.draw.drawAreaEmpty) return 0;
  if (thickness > 1) return Gfx_DrawThickLine(x1, y1, x2, y2, color, thickness);
  if (!BeginSoftShape()) return 0;
  return RunShape(
      GraphicsState.hardware != 0, OrderedRect(x1, y1, x2, y2),
      [&] { return GfxBackend_DrawLine(x1, y1, x2, y2, color); },
      [&] { return Gfx_SoftDrawLine(x1, y1, x2, y2, color); },
      [&] {
        if (MEMIMG* dest = SoftTarget()) MemImgLine(dest, x1, y1, x2, y2, color);
        return 0;
      });
}

int Gfx_DrawThickLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
  if (thickness <= 1) return Gfx_DrawLineSegment(x1, y1, x2, y2, color, 1);
  const int half = thickness / 2;
  if (thickness % 2 == 1) {
    // An odd width centres exactly on the pixel row or column of an axis-parallel line.
    if (x1 == x2) return Gfx_DrawFilledBox(x1 - half, y1, x1 + thickness - half, y2, color);
    if (y1 == y2) return Gfx_DrawFilledBox(x1, y1 - half, x2, y1 + thickness - half, color);
  }
  ActiveWait();
  if (!GraphicsState.draw.projection2DInPlace && GraphicsState.hardware) Gfx_Ensure2DProjection();
  const double nx = y2 - y1, ny = x1 - x2;
  const double length = std::sqrt(nx * nx + ny * ny);
  // Ends in one point give the band no direction: nothing to draw.
  if (length == 0.0) return 0;
  const double scale = (thickness / 2.0) / length;
  const double vx = nx * scale, vy = ny * scale;
  const double c[8] = {x1 + vx, y1 + vy, x2 + vx, y2 + vy, x2 - vx, y2 - vy, x1 - vx, y1 - vy};
  if (GraphicsState.hardware) {
    float f[8];
    for (int i = 0; i < 8; ++i) f[i] = static_cast<float>(c[i]);
    return GfxBackend_DrawQuadrangle(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], color, 1);
  }
  int n[8];
  for (int i = 0; i < 8; ++i) n[i] = static_cast<int>(c[i]);
  return Gfx_SoftDrawQuadrangle(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], color, 1);
}

// ---- triangles -----------------------------------------------------------------------------------

int Gfx_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (!BeginSoftShape()) return 0;
  const PixelRect rect{std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}),
                       std::max({y1, y2, y3})};
  return RunShape(
      rect, [&] { return GfxBackend_DrawTriangle(x1, y1, x2, y2, x3, y3, color, fill); },
      [&] { return Gfx_SoftDrawTriangle(x1, y1, x2, y2, x3, y3, color, fill); });
}

// ---- vertex lists --------------------------------------------------------------------------------

int Gfx_DrawPolygonList2D(const GfxVertex2D* vertices, int triangleCount, int reserved, int graph, int trans) {
  ActiveWait();
  GraphEntry* entry = nullptr;
  if (graph != kUntexturedPolygon) {
    entry = Gfx_FindGraphEntry(graph, 0);
    if (!entry || !entry->origImage) return -1;
    if (entry->origImage->movie >= 0) {
      Gfx_UpdateGraphMovie(entry);
      // The frame transfer may have moved the entry.
      entry = Gfx_FindGraphEntry(graph, 1);
      if (!entry || !entry->origImage) return -1;
    }
  }
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const bool bright = d.brightRed != 255 || d.brightGreen != 255 || d.brightBlue != 255;
  const bool faded = d.blendMode != 0 && d.blendParam < 255;
  const GfxVertex2D* drawn = vertices;
  if ((bright || faded) && vertices && triangleCount > 0) {
    // The device takes brightness and blend parameter from the vertex colours; the caller's list
    // stays as it was, the modulated copy lives in a work buffer kept for the next call.
    const int count = triangleCount * 3;
    if (Gfx_GrowWorkBuffer(kPolygonCopyBuffer, count * static_cast<int>(sizeof(GfxVertex2D))) < 0) return -1;
    auto* copy = static_cast<GfxVertex2D*>(Gfx_GetWorkBuffer(kPolygonCopyBuffer));
    const int32_t* alphaRow = MemImgMulTable[d.blendMode == 0 ? 255 : std::clamp(d.blendParam, 0, 255)];
    for (int i = 0; i < count; ++i) {
      GfxVertex2D v = vertices[i];
      v.blue = static_cast<uint8_t>(MemImgMulTable[d.brightBlue][v.blue]);
      v.green = static_cast<uint8_t>(MemImgMulTable[d.brightGreen][v.green]);
      v.red = static_cast<uint8_t>(MemImgMulTable[d.brightRed][v.red]);
      v.alpha = static_cast<uint8_t>(alphaRow[v.alpha]);
      copy[i] = v;
    }
    drawn = copy;
  }
  if (!d.projection2DInPlace && GraphicsState.hardware) Gfx_Ensure2DProjection();
  const bool hardware = entry ? entry->origImage->format.inTextures != 0 : GraphicsState.hardware != 0;
  if (!hardware) return 0;
  auto op = [&] { return GfxBackend_DrawPolygon2D(drawn, triangleCount, reserved, entry, trans, 0, 0, 0, 0); };
  return RunShape(true, d.drawArea, op, op, op);
}

int Gfx_DrawPolygonIndexed(const GfxPrimitiveRecord* record, int graph) {
  if (!GraphicsState.started) return -1;
  if (GraphicsState.draw.drawAreaEmpty) return 0;
  ActiveWait();
  if (!record) return -1;
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry || !entry->origImage) return -1;
  GraphEntry* blend = nullptr;
  const int blendGraph = GraphicsState.draw.blendGraph;
  if (blendGraph >= 1) {
    blend = Gfx_FindGraphEntry(blendGraph, 0);
    // Running the blend graph's load may have moved the drawn graph's entry.
    entry = Gfx_FindGraphEntry(graph, 1);
    if (!entry || !blend) return -1;
    if (!GraphicsState.hardware) {
      const int* placement = GraphicsState.draw.blendGraphPlacement;
      if (placement[0] || placement[1] || placement[2] || blend->width < entry->width ||
          blend->height < entry->height)
        return -1;
    }
  }
  if (!GraphicsState.draw.projection2DInPlace && GraphicsState.hardware) Gfx_Ensure2DProjection();
  if (!entry->origImage->format.inTextures || record->count <= 0 || !record->quads) return 0;
  auto op = [&] { return GfxBackend_DrawPrimitiveIndexed2D(record, entry, blend); };
  const bool emulate = GraphicsState.draw.blendMode == 3 && !GraphicsState.blendOpSupport;
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int q = 0; q < record->count; ++q) {
    for (const GfxPrimitiveVertex& v : record->quads[q].corners) {
      const int x = static_cast<int>(v.x), y = static_cast<int>(v.y);
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  // The quads' own bounds with a pixel of margin, so that a quad at a fraction of a pixel keeps
  // its last column; not narrowed to the draw area.
  return RunDrawSteps(emulate, {left - 1, top - 1, right + 1, bottom + 1}, op, op, false);
}

}  // namespace VaDed
