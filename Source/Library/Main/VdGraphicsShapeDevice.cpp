// The device back ends' circles, ellipses and thick outlines: the walks, the draw-area tests and
// the blocks of vertices they fill.
#include "VdGraphicsShapeDevice.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"
#include "VdMemImgEllipseStep.h"
#include "VdModel.h"

namespace VaDed {

namespace {

constexpr int kChunkVertices = 2000;
constexpr int kChunkBuffer = 0;
constexpr int kRowBuffer = 1;

// The vertices of one shape, drawn whenever a block is full and once more at the end.
class ShapeVertices {
 public:
  ShapeVertices(const GfxShapeDevice& device, uint32_t color, bool points)
      : device_(device),
        area_(GraphicsState.draw.drawArea),
        depth_(GraphicsState.draw.drawDepth2D),
        color_(Gfx_ShapeVertexColor(color, device.drawColor())),
        points_(points),
        block_(static_cast<GfxShapeVertex*>(Gfx_GetWorkBuffer(kChunkBuffer))) {}
  ShapeVertices(const ShapeVertices&) = delete;
  ShapeVertices& operator=(const ShapeVertices&) = delete;

  // A pixel of an outline, drawn where it lies in the draw area.
  void Point(int64_t px, int64_t py) {
    if (px < area_.left || px >= area_.right || py < area_.top || py >= area_.bottom) return;
    Put(static_cast<float>(px) + device_.pointX, static_cast<float>(py) + device_.pointY);
  }
  // A run xs..xe of a filled shape on one row: drawn once a row, the first run to reach the row
  // being the one drawn, and cut to the draw area.
  void Span(int64_t xs, int64_t xe, int64_t row) {
    if (row < area_.top || row >= area_.bottom || xe < area_.left || xs >= area_.right) return;
    if (rows_ == nullptr || rows_[row]) return;
    rows_[row] = 1;
    Line(xs, xe, row, device_.spanStart, device_.spanEnd, device_.spanRow);
  }
  // A run of a thick outline's ring; its rows all lie in the draw area. A run wholly beside the
  // area is left out: cut to the area it would turn round and start on the area's edge pixel,
  // which a device whose line starts on a pixel centre then draws inside the ring's hole.
  void RingSpan(int64_t xs, int64_t xe, int64_t row) {
    if (xe < area_.left || xs >= area_.right) return;
    Line(xs, xe, row, device_.ringStart, device_.ringEnd, device_.ringRow);
  }
  // The row flags of a filled shape, one byte per row down to the draw area's bottom, cleared.
  bool UseRowFlags() {
    const int rows = area_.bottom > 0 ? area_.bottom : 0;
    if (Gfx_GrowWorkBuffer(kRowBuffer, rows) < 0) return false;
    rows_ = static_cast<uint8_t*>(Gfx_GetWorkBuffer(kRowBuffer));
    if (rows_ != nullptr) std::memset(rows_, 0, static_cast<size_t>(rows));
    return true;
  }
  void Finish() {
    if (count_ > 0) device_.draw(points_, block_, count_);
    count_ = 0;
  }

 private:
  void Line(int64_t xs, int64_t xe, int64_t row, float start, float end, float rowOffset) {
    const int64_t left = xs > area_.left ? xs : area_.left;
    const int64_t right = xe < area_.right - 1 ? xe : area_.right - 1;
    const float y = static_cast<float>(row) + rowOffset;
    Put(static_cast<float>(left) + start, y);
    Put(static_cast<float>(right + 1) + end, y);
  }
  void Put(float x, float y) {
    block_[count_++] = {x, y, depth_, 1.0f, color_};
    if (count_ == kChunkVertices) Finish();
  }

  const GfxShapeDevice& device_;
  const PixelRect area_;
  const float depth_;
  const uint32_t color_;
  const bool points_;
  GfxShapeVertex* const block_;
  uint8_t* rows_ = nullptr;
  int count_ = 0;
};

void FlushPendingDrawing() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// The block the vertices collect in; false when it cannot be had.
bool GrowVertexBlock() {
  return Gfx_GrowWorkBuffer(kChunkBuffer, kChunkVertices * static_cast<int>(sizeof(GfxShapeVertex))) >= 0;
}

// The filled forms' answer when their row flags cannot be had: nothing is drawn, and the answer
// is the log's (-1 only when the log cannot take the line).
int RowFlagsFailed() { return LogAddLineUtf16(u"メモリの確保に失敗しました in G_D3D_DrawCircle"); }

void CircleOutline(ShapeVertices& out, int64_t x, int64_t y, int64_t r, int64_t dx, int64_t dy) {
  Gfx_WalkCircleOctant(r, [&](int64_t i, int64_t b, bool) {
    if (i == 0) {
      if (dy == 0) {
        out.Point(x - b, y);
        out.Point(x - dx + b, y);
      }
      if (dx == 0) {
        out.Point(x, y - dy + b);
        out.Point(x, y - b);
      }
      return;
    }
    out.Point(x - b, y - dy + i);
    out.Point(x - dx + b, y - dy + i);
    out.Point(x - dx + i, y - dy + b);
    out.Point(x - i, y - dy + b);
    out.Point(x - dx + b, y - i);
    out.Point(x - b, y - i);
    out.Point(x - dx + i, y - b);
    out.Point(x - i, y - b);
  });
}

void FilledCircle(ShapeVertices& out, int64_t x, int64_t y, int64_t r, int64_t dx, int64_t dy) {
  Gfx_WalkCircleOctant(r, [&](int64_t i, int64_t b, bool turning) {
    if (i == 0) {
      if (dy == 0) out.Span(x - b, x - dx + b, y);
      if (turning) {
        out.Span(x, x - dx, y - dy + b);
        out.Span(x, x - dx, y - b);
      }
      return;
    }
    out.Span(x - b, x - dx + b, y - dy + i);
    out.Span(x - b, x - dx + b, y - i);
    if (turning) {
      out.Span(x - i, x - dx + i, y - dy + b);
      out.Span(x - i, x - dx + i, y - b);
    }
  });
}

// The rows of a thick outline's ring: the two sides of the hole where the row crosses it.
void Ring(ShapeVertices& out, const GfxOutlineSpanRow* rows) {
  const PixelRect& area = GraphicsState.draw.drawArea;
  for (int y = area.top; y < area.bottom; ++y) {
    const GfxOutlineSpanRow& r = rows[y];
    if (r.flags == 0) continue;
    if ((r.flags & (kSpanInnerLeft | kSpanInnerRight)) && r.innerRight > r.innerLeft) {
      out.RingSpan(r.outerLeft, r.innerLeft, y);
      out.RingSpan(r.innerRight, r.outerRight, y);
    } else {
      out.RingSpan(r.outerLeft, r.outerRight, y);
    }
  }
}

// A thick outline from the ring records `spans` fills; nothing when they refuse the ring.
template <class Spans>
int ThickOutline(const GfxShapeDevice& device, uint32_t color, int thickness, const Spans& spans) {
  if (thickness <= 1) return 0;
  FlushPendingDrawing();
  if (!GrowVertexBlock()) return -1;
  if (!device.enter()) return 0;
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (area.top < 0 || area.bottom <= area.top) return 0;
  const int bytes = area.bottom * static_cast<int>(sizeof(GfxOutlineSpanRow));
  // Without room for the ring's records the ring is left out silently, as a ring the span walk
  // refuses is: the device is there, so the answer stays 0.
  if (Gfx_GrowWorkBuffer(kRowBuffer, bytes) < 0) return 0;
  auto* rows = static_cast<GfxOutlineSpanRow*>(Gfx_GetWorkBuffer(kRowBuffer));
  std::memset(rows, 0, static_cast<size_t>(bytes));
  if (spans(rows) < 0) return 0;
  ShapeVertices out(device, color, false);
  Ring(out, rows);
  out.Finish();
  return 0;
}

}  // namespace

uint32_t Gfx_ShapeVertexColor(uint32_t color, uint32_t drawColor) {
  int red = 0, green = 0, blue = 0;
  SplitColorCode(color, &red, &green, &blue);
  const auto channel = [&](int c, int shift) {
    const int bright = static_cast<int>(drawColor >> shift & 0xFF);
    return static_cast<uint32_t>(c * bright / 255) << shift;
  };
  return (drawColor & 0xFF000000u) | channel(red, 16) | channel(green, 8) | channel(blue, 0);
}

bool Gfx_ShapeBoxInArea(int x1, int y1, int x2, int y2, PixelRect* box) {
  *box = {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
  Gfx_IntersectRect(box, &GraphicsState.draw.drawArea);
  return box->left < box->right && box->top < box->bottom;
}

void Gfx_ShapeOutlineBands(int x1, int y1, int x2, int y2, PixelRect (&bands)[4]) {
  if (x2 < x1 || y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  bands[0] = {x1, y1, x2, y1 + 1};
  bands[1] = {x2 - 1, y1 + 1, x2, y2};
  bands[2] = {x1, y1 + 1, x1 + 1, y2};
  bands[3] = {x1 + 1, y2 - 1, x2 - 1, y2};
}

int Gfx_TriangleSecondCorner(int x1, int y1, int x2, int y2, int x3, int y3) {
  const int64_t e = (static_cast<int64_t>(x2) - x1) * (static_cast<int64_t>(y3) - y1) -
                    (static_cast<int64_t>(x3) - x1) * (static_cast<int64_t>(y2) - y1);
  const int cull = GraphicsState.draw.cullMode;
  return (cull == 1 && e <= 0) || (cull == 2 && e >= 0) ? 2 : 1;
}

int Gfx_DeviceDrawCircle(const GfxShapeDevice& device, int x, int y, int radius, uint32_t color, int fill,
                         int adjustX, int adjustY) {
  FlushPendingDrawing();
  if (!GrowVertexBlock()) return -1;
  if (!device.enter()) return 0;
  ShapeVertices out(device, color, !fill);
  // The adjustments move the right half left and the lower half up by their own amounts.
  const int64_t dx = adjustX, dy = adjustY;
  if (fill) {
    if (!out.UseRowFlags()) return RowFlagsFailed();
    FilledCircle(out, x, y, radius, dx, dy);
  } else {
    CircleOutline(out, x, y, radius, dx, dy);
  }
  out.Finish();
  return 0;
}

int Gfx_DeviceDrawEllipse(const GfxShapeDevice& device, int x, int y, int radiusX, int radiusY, uint32_t color,
                          int fill, int adjustX, int adjustY) {
  FlushPendingDrawing();
  if (radiusX == 0 || radiusY == 0) return 0;
  if (!GrowVertexBlock()) return -1;
  if (!device.enter()) return 0;
  ShapeVertices out(device, color, !fill);
  const int64_t rx = std::llabs(radiusX), ry = std::llabs(radiusY), dx = adjustX, dy = adjustY;
  // The walk runs along the longer axis; a wide ellipse's major offsets are columns.
  const bool wide = rx >= ry;
  const int64_t major = wide ? rx : ry, minor = wide ? ry : rx;
  if (fill) {
    if (!out.UseRowFlags()) return RowFlagsFailed();
    EllipseFilledSpans(x, y, major, minor, wide, dx, dy,
                       [&](int64_t row, int64_t xs, int64_t xe) { out.Span(xs, xe, row); });
  } else {
    EllipseOutlinePoints(
        x, y, major, minor, wide, dx, dy, [&](int64_t px, int64_t py) { out.Point(px, py); }, TallEnds::Device);
  }
  out.Finish();
  return 0;
}

int Gfx_DeviceDrawCircleThick(const GfxShapeDevice& device, int x, int y, int radius, uint32_t color,
                              int thickness) {
  return ThickOutline(device, color, thickness, [&](GfxOutlineSpanRow* rows) {
    return Gfx_CircleOutlineSpans(x, y, radius, thickness, rows);
  });
}

int Gfx_DeviceDrawEllipseThick(const GfxShapeDevice& device, int x, int y, int radiusX, int radiusY,
                               uint32_t color, int thickness) {
  return ThickOutline(device, color, thickness, [&](GfxOutlineSpanRow* rows) {
    return Gfx_EllipseOutlineSpans(x, y, radiusX, radiusY, thickness, rows);
  });
}

}  // namespace VaDed
