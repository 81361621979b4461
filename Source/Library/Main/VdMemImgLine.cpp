// The line kernel and the line list.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "VdMemImgShape.h"
#include "VdMemImgSolid.h"

namespace VaDed {

using namespace MemImgOps;

namespace {

// Sign of a * b - c * d, exact for magnitudes below 2^35 (coordinate differences of 32-bit
// points in half-pixel units), whose products do not fit 64 bits: each factor is split at bit 17 and the partial sums
// are carried from the low end.
int ProductDifferenceSign(int64_t a, int64_t b, int64_t c, int64_t d) {
  constexpr int64_t kMask = (int64_t{1} << 17) - 1;
  const int64_t ah = a >> 17, al = a & kMask, bh = b >> 17, bl = b & kMask;
  const int64_t ch = c >> 17, cl = c & kMask, dh = d >> 17, dl = d & kMask;
  int64_t low = al * bl - cl * dl;
  int64_t mid = ah * bl + al * bh - ch * dl - cl * dh + (low >> 17);
  low &= kMask;
  const int64_t high = ah * bh - ch * dh + (mid >> 17);
  mid &= kMask;
  if (high != 0) return high > 0 ? 1 : -1;
  return (mid | low) != 0 ? 1 : 0;
}

// Whether the segment passes through the rectangle [left, right] x [top, bottom]: the box tests of
// both axes, then whether the rectangle's corners lie on both sides of the segment's line. A line
// that only touches a corner does not pass through.
bool SegmentMeetsRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t left, int64_t top, int64_t right,
                      int64_t bottom) {
  if (std::max(x1, x2) < left || std::min(x1, x2) > right) return false;
  if (std::max(y1, y2) < top || std::min(y1, y2) > bottom) return false;
  const int64_t corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  bool below = false, above = false;
  for (const auto& k : corners) {
    const int s = ProductDifferenceSign(x2 - x1, k[1] - y1, y2 - y1, k[0] - x1);
    if (s < 0) below = true;
    if (s > 0) above = true;
  }
  return below && above;
}

// Truncation toward zero with a defined result for any double; the clamps that follow bring the
// value into the clip range.
int64_t Trunc(double v) {
  if (!(v == v)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

void MemImgLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color) {
  SolidJob job;
  // The line steps by the store's pixel size whatever the store's alpha flag.
  if (!PrepareSolid(dest, color, job, SolidStep::StorePixels)) return;
  const int64_t L = job.clip.left, T = job.clip.top, R = job.clip.right, B = job.clip.bottom;
  // A clip of no width or height holds no pixel (and would give the clamps below reversed bounds).
  if (L >= R || T >= B) return;
  if (std::min(y1, y2) >= B || std::min(x1, x2) >= R || std::max(y1, y2) < T || std::max(x1, x2) < L) return;
  // A segment that only passes by the rectangle would otherwise leave one pixel where its clamped
  // start point lands. Every pixel a line steps on is one whose square (half a pixel around its
  // centre) the line passes through, so the test is made against the clip rectangle's pixel
  // squares, in half-pixel units: a line that cuts a corner pixel's edge keeps it. (With even end
  // points and odd edges, no line runs along an edge.)
  if (!SegmentMeetsRect(2 * int64_t{x1}, 2 * int64_t{y1}, 2 * int64_t{x2}, 2 * int64_t{y2}, 2 * L - 1, 2 * T - 1,
                        2 * R - 1, 2 * B - 1))
    return;

  const double kx = y1 == y2 ? 0.0 : static_cast<double>(int64_t{x2} - x1) / static_cast<double>(int64_t{y2} - y1);
  const double ky = x1 == x2 ? 0.0 : static_cast<double>(int64_t{y2} - y1) / static_cast<double>(int64_t{x2} - x1);
  const double bx = x1 - y1 * kx, by = y1 - x1 * ky;
  const auto xAt = [&](int64_t y) { return Trunc(static_cast<double>(y) * kx + bx); };
  const auto yAt = [&](int64_t x) { return Trunc(static_cast<double>(x) * ky + by); };

  // A coordinate below low moves to toLow, one at or past high to toHigh, and the other
  // coordinate follows the line there.
  const auto pull = [](int64_t& a, int64_t& b, int64_t low, int64_t high, int64_t toLow, int64_t toHigh,
                       const auto& along) {
    if (a < low) {
      a = toLow;
      b = along(toLow);
    } else if (a >= high) {
      a = toHigh;
      b = along(toHigh);
    }
  };
  // The start stays on the first pixel inside; the end, never drawn, goes one pixel outside.
  int64_t sx1 = x1, sy1 = y1, ex2 = x2, ey2 = y2;
  pull(sx1, sy1, L, R, L, R - 1, yAt);
  pull(ex2, ey2, L, R, L - 1, R, yAt);
  pull(sy1, sx1, T, B, T, B - 1, xAt);
  pull(ey2, ex2, T, B, T - 1, B, xAt);
  sx1 = std::clamp(sx1, L, R - 1);
  sy1 = std::clamp(sy1, T, B - 1);
  ex2 = std::clamp(ex2, L - 1, R);
  ey2 = std::clamp(ey2, T - 1, B);

  const int64_t dx = ex2 - sx1, dy = ey2 - sy1;
  if (dx == 0 && dy == 0) return;
  const int64_t stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
  const int64_t ax = std::abs(dx), ay = std::abs(dy);
  DispatchSolid(job, [&]<int Depth, int Mode>() {
    int64_t x = sx1, y = sy1;
    // Only the minor axis can step onto the row or column just outside a clipped end.
    const auto put = [&] {
      if (x >= L && x < R && y >= T && y < B) ComposePoint<Depth, Mode>(job.c, job.color, SolidAt(job, x, y));
    };
    if (ax >= ay) {
      int64_t e = ax / 2;
      for (int64_t i = 0; i < ax; ++i) {
        put();
        e += ay;
        x += stepX;
        if (e >= ax) {
          y += stepY;
          e -= ax;
        }
      }
    } else {
      int64_t e = ay / 2;
      for (int64_t i = 0; i < ay; ++i) {
        put();
        e += ax;
        y += stepY;
        if (e >= ay) {
          x += stepX;
          e -= ay;
        }
      }
    }
  });
}

void MemImgLineList(MEMIMG* dest, const MemImgLineRecord* records, int count) {
  if (!records) return;
  for (int i = 0; i < count; ++i) {
    const MemImgLineRecord& r = records[i];
    MemImgLine(dest, r.x1, r.y1, r.x2, r.y2, r.color);
  }
}

}  // namespace VaDed
