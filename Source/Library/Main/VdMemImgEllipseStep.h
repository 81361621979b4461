// The ellipse stepping of the software renderer, which the device back ends walk as well so that
// their ellipses cover the same pixels.
#pragma once
#include <cstdint>

namespace VaDed {

// The stepping state; 64 bits throughout, since a x a overflows 32 bits past a radius of 46,340.
struct EllipseStepper {
  int64_t b, K;
  int64_t u, w = 0, s = 0, d, e;

  EllipseStepper(int64_t major, int64_t minor) : b(minor), K(major * major / minor), u(major), d(3 - 2 * major), e(3 - 4 * major) {}

  void Feed() {
    s += b;
    if (s >= K) {
      s -= K;
      ++w;
    }
  }
  void Step() {
    if (d < 0) {
      Feed();
      d += 4 * w + 2;
      e += 4 * w;
    } else {
      --u;
      if (e >= 0) {
        d -= 4 * u;
        e += 2 - 4 * u;
      } else {
        Feed();
        d += 4 * (w - u) + 2;
        e += 4 * (w - u) + 2;
      }
    }
  }
  // Takes at once the run of coming steps that would only feed the accumulator and move d and e:
  // every step starts with d < 0 and none raises w, so none changes what is drawn. Long thin
  // ellipses take about a x a / b of them.
  void SkipQuietSteps() {
    if (d >= 0) return;
    const int64_t untilRaise = (K - 1 - s) / b;
    const int64_t rise = 4 * w + 2;
    const int64_t untilTurn = (-d + rise - 1) / rise;
    const int64_t n = untilRaise < untilTurn ? untilRaise : untilTurn;
    if (n <= 0) return;
    s += n * b;
    d += n * rise;
    e += n * 4 * w;
  }
};


// Which flag keeps the ends of a tall outline's axes. The software renderer draws the top and
// bottom when fx is 0 and the centre row's two points when fy is 0: each pair is left out exactly
// when the moved-in half closes the ring there by itself. The device back ends key the top and
// bottom to fy and the centre row to fx, which on its own would leave a ring with one half moved
// in open: with fx 1 and fy 0 its centre row holds no point, with fx 0 and fy 1 its top and bottom
// have a gap of one pixel. So a device outline draws a pair its key leaves out unless both halves
// move in, the one case where the walk closes the ring alone. Wide outlines draw alike.
enum class TallEnds { Software, Device };

// Calls point(px, py) for every pixel of a one-pixel outline, a pixel more than once where the
// quadrants meet; fx and fy draw the right and lower halves one pixel closer to the centre.
template <class Point>
void EllipseOutlinePoints(int64_t cx, int64_t cy, int64_t a, int64_t b, bool wide, int64_t fx, int64_t fy,
                          const Point& point, TallEnds ends = TallEnds::Software) {
  EllipseStepper t(a, b);
  const bool bothIn = fx != 0 && fy != 0;
  const bool tallMajorEnds = ends == TallEnds::Device ? fy == 0 || !bothIn : fx == 0;
  const bool tallMinorEnds = ends == TallEnds::Device ? fx == 0 || !bothIn : fy == 0;
  if (wide && fy == 0) {
    point(cx - a, cy);
    point(cx + a - fx, cy);
  } else if (!wide && tallMajorEnds) {
    point(cx, cy - a);
    point(cx, cy + a - fy);
  }
  for (;;) {
    t.SkipQuietSteps();
    const int64_t u0 = t.u, w0 = t.w;
    t.Step();
    if (t.u <= 0) break;
    if (t.u == u0 && t.w == w0) continue;
    const int64_t u = t.u, w = t.w;
    if (wide) {
      point(cx - u, cy + w - fy);
      point(cx + u - fx, cy + w - fy);
      point(cx - u, cy - w);
      point(cx + u - fx, cy - w);
    } else {
      point(cx + w - fx, cy - u);
      point(cx + w - fx, cy + u - fy);
      point(cx - w, cy - u);
      point(cx - w, cy + u - fy);
    }
  }
  if (wide && fx == 0) {
    point(cx, cy - t.w);
    point(cx, cy + t.w - fy);
  } else if (!wide && tallMinorEnds) {
    point(cx - t.w, cy);
    point(cx + t.w - fx, cy);
  }
}

// Calls span(row, left, right) for the rows of a filled ellipse, right inclusive; a row may come
// more than once, the first span being the one to keep.
template <class Span>
void EllipseFilledSpans(int64_t cx, int64_t cy, int64_t a, int64_t b, bool wide, int64_t fx, int64_t fy,
                        const Span& span) {
  EllipseStepper t(a, b);
  if (wide) {
    if (fy == 0) span(cy, cx - a, cx + a - fx);
    for (;;) {
      t.SkipQuietSteps();
      const int64_t w0 = t.w;
      t.Step();
      if (t.u < 0) break;
      if (t.w == w0) continue;
      span(cy + t.w - fy, cx - t.u, cx + t.u - fx);
      span(cy - t.w, cx - t.u, cx + t.u - fx);
    }
  } else {
    while (t.u >= 0) {
      t.SkipQuietSteps();
      if (t.d >= 0) {
        span(cy - t.u, cx - t.w, cx + t.w - fx);
        span(cy + t.u - fy, cx - t.w, cx + t.w - fx);
      }
      t.Step();
    }
  }
}

}  // namespace VaDed
