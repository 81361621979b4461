// The triangle rasteriser's set-up and row walk, shared by the rasteriser and by the renderers that
// cover and read what it covers and reads.
#pragma once
#include <cstdint>

#include "VdMemImgTriangle.h"
#include "VdPixelConvert.h"

namespace VaDed {

// One edge of a triangle in 14.18 fixed point: where it starts, its step a row (rounded toward
// zero) and its rows.
struct MemImgTriangleSegment {
  int64_t startX, startY;
  int64_t step;
  int64_t rows;
};

// One side of the triangle: its upper segment (when it bends at the middle corner) and its lower.
struct MemImgTriangleSide {
  MemImgTriangleSegment segment[2];
  int count = 0;
  int current = 0;
  const MemImgTriangleSegment& Now() const { return segment[current]; }
};

// The texture plane and the edges of a triangle: the source position (1/2^18 source pixels,
// wrapping in 32 bits) of target pixel (x, y) is u0 + (x - refX) * dudx + (y - refY) * dudy across
// and the same with v down.
struct MemImgTriangleSetup {
  int64_t refX, refY;
  uint32_t u0, v0, dudx, dudy, dvdx, dvdy;
  MemImgTriangleSide left, right;
};

// False where the rasteriser draws nothing of the triangle: corners out of its range (texture
// positions too when `textured`), collinear corners, or no row.
bool MemImgTriangleSetUp(const MemImgTriangleVertex* vertices, bool textured, MemImgTriangleSetup& t);

// Calls span(y, x, count) for every row the rasteriser draws under clip: pixels x .. x + count - 1
// of row y, count at least 1.
template <class Span>
void MemImgTriangleWalk(MemImgTriangleSetup t, const PixelRect& clip, Span span) {
  constexpr int64_t kOne = 262144;
  const auto intPart = [](int64_t v) { return v / kOne; };  // toward zero, not floored
  MemImgTriangleSide& l = t.left;
  MemImgTriangleSide& r = t.right;
  int64_t leftX = l.Now().startX, rightX = r.Now().startX;
  int64_t leftRows = l.Now().rows, rightRows = r.Now().rows;
  int64_t y = intPart(l.Now().startY);
  int64_t x = intPart(leftX);
  int64_t count = intPart(rightX) - x;
  for (;;) {
    const int64_t rowLeftX = leftX;
    if (x < clip.left) {
      count -= clip.left - x;
      x = clip.left;
    }
    ++count;  // both ends of the span are drawn
    if (y >= clip.top && y < clip.bottom && x < clip.right && count > 0)
      span(y, x, count < clip.right - x ? count : clip.right - x);
    rightX += r.Now().step;
    leftX = rowLeftX + l.Now().step;
    x = intPart(leftX);
    count = intPart(rightX) - x;
    ++y;
    --leftRows;
    --rightRows;
    if (leftRows == 0) {
      if (l.current + 1 == l.count) return;
      ++l.current;
      leftX = l.Now().startX;
      x = intPart(leftX);
      // The middle corner's row again: a row drawn twice where the top lies above row 0.
      y = intPart(l.Now().startY);
      leftRows = l.Now().rows;
      count = intPart(rightX) - x;
    }
    if (rightRows == 0) {
      if (r.current + 1 == r.count) return;
      ++r.current;
      rightX = r.Now().startX;
      rightRows = r.Now().rows;
      count = intPart(rightX) - x;
    }
  }
}

}  // namespace VaDed
