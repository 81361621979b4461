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


}  // namespace VaDed
