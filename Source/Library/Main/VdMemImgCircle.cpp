// The circle kernel: a midpoint stepping over one octant, mirrored eight ways.
#include <algorithm>
#include <optional>
#include <cmath>

#include "VdMemImgRound.h"
#include "VdMemImgShape.h"

namespace VaDed {

using namespace MemImgOps;

namespace {

uint64_t Square(int64_t v) { return static_cast<uint64_t>(v) * static_cast<uint64_t>(v); }
// y^2 + (y - 1)^2, the stepping's measure of a row offset.
uint64_t RowMeasure(int64_t y) { return Square(y) + Square(y - 1); }

// Where the stepping stands at step x >= 1 (x <= r) without taking the steps there: its row
// offset is the largest y with 2 x^2 + y^2 + (y - 1)^2 < 2 r^2, and its decision value is
// 2 (x + 1)^2 + y^2 + (y - 1)^2 - 2 r^2. Huge circles that cross the clip rectangle jump over the
// steps that put nothing inside it.
struct CircleJump {
  int64_t r;
  // Steps whose points or spans can reach the clip rectangle: those whose x or y lies in one of
  // the two offset ranges (below and above the centre) of the clip rectangle's rows.
  int64_t lo[2], hi[2];

  bool Seen(int64_t x, int64_t y) const {
    for (int i = 0; i < 2; ++i)
      if ((x >= lo[i] && x <= hi[i]) || (y >= lo[i] && y <= hi[i])) return true;
    return false;
  }
  void StateAt(int64_t x, int64_t& y, int64_t& d) const {
    const uint64_t limit = 2 * Square(r) - 2 * Square(x);
    y = static_cast<int64_t>((1.0 + std::sqrt(std::max(0.0, 2.0 * static_cast<double>(limit) - 1.0))) / 2.0);
    while (RowMeasure(y + 1) < limit) ++y;
    while (y > 0 && RowMeasure(y) >= limit) --y;
    // Taken modulo 2^64: the true value is small.
    d = static_cast<int64_t>(2 * Square(x + 1) + RowMeasure(y) - 2 * Square(r));
  }
  // The first step after x at which y has come down to yv or below.
  int64_t FirstWithRowAtMost(int64_t x, int64_t yv) const {
    const uint64_t full = 2 * Square(r), reach = RowMeasure(yv + 1);
    if (full <= reach) return x + 1;
    const uint64_t m = full - reach;
    int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(m) / 2.0));
    while (2 * Square(k) < m) ++k;
    while (k > 0 && 2 * Square(k - 1) >= m) --k;
    return std::max(k, x + 1);
  }
  // Moves (x, y, d) to the next step that can reach the clip rectangle; false when none is left.
  bool Advance(int64_t& x, int64_t& y, int64_t& d) const {
    if (Seen(x, y)) return true;
    int64_t next = INT64_MAX;
    for (int i = 0; i < 2; ++i) {
      if (lo[i] > x && lo[i] <= hi[i]) next = std::min(next, lo[i]);
      if (hi[i] >= 1 && lo[i] <= hi[i] && y > hi[i]) next = std::min(next, FirstWithRowAtMost(x, hi[i]));
    }
    if (next > r) return false;
    x = next;
    StateAt(x, y, d);
    return x <= y;
  }
};

// The midpoint stepping shared by both forms: first(turning) at x = 0, then each(x, y, turning)
// for every step x up to the diagonal, where turning tells that y comes down after this step.
template <class First, class Each>
void StepCircle(int64_t r, const CircleJump& jump, const First& first, const Each& each) {
  int64_t d = 3 - 2 * r, y = r;
  first(d >= 0);
  if (d >= 0) {
    y = r - 1;
    d += 4 * (1 - r);
  }
  d += 6;
  if (y < 1) return;
  for (int64_t x = 1; x <= y; ++x) {
    if (!jump.Advance(x, y, d)) break;
    each(x, y, d >= 0);
    if (d >= 0) {
      --y;
      d += 4 * (x - y) + 6;
    } else {
      d += 4 * x + 6;
    }
  }
}

}  // namespace

void MemImgCircle(MEMIMG* dest, int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY) {
  if (radius < 0) return;
  // A fill takes its row flags first, one byte for every row down to the clip rectangle's bottom,
  // and holds them for the whole call, whatever it turns out to draw; without them it draws
  // nothing.
  std::optional<RowFlags> rows;
  if (fill != 0) {
    rows.emplace(std::max<int64_t>(MemImgDrawState.ClipRect.bottom, 0), __LINE__);
    if (!rows->get()) return;
  }
  SolidJob job;
  if (!PrepareSolid(dest, color, job)) return;
  const int64_t cx = x, cy = y, r = radius, fx = flagX != 0 ? 1 : 0, fy = flagY != 0 ? 1 : 0;
  if (BoxMissesClip(job, cx - r, cy - r, cx + r, cy + r)) return;
  // Rows cy - fy + k and cy - k lie inside the clip rectangle for these offsets k.
  const CircleJump jump{r,
                        {job.clip.top - cy + fy, cy - job.clip.bottom + 1},
                        {job.clip.bottom - 1 - cy + fy, cy - job.clip.top}};

  if (fill == 0) {
    DispatchSolid(job, [&]<int Depth, int Mode>() {
      const PointWriter<Depth, Mode> point{job};
      StepCircle(
          r, jump,
          [&](bool) {
            if (fy == 0) {
              point(cx - r, cy);
              point(cx - fx + r, cy);
            }
            if (fx == 0) {
              point(cx, cy - fy + r);
              point(cx, cy - r);
            }
          },
          [&](int64_t px, int64_t py, bool) {
            point(cx - py, cy - fy + px);
            point(cx - fx + py, cy - fy + px);
            point(cx - py, cy - px);
            point(cx - fx + py, cy - px);
            point(cx - px, cy - fy + py);
            point(cx - fx + px, cy - fy + py);
            point(cx - px, cy - py);
            point(cx - fx + px, cy - py);
          });
    });
    return;
  }

  DispatchSolid(job, [&]<int Depth, int Mode>() {
    const SpanWriter<Depth, Mode> span{job, rows->get()};
    StepCircle(
        r, jump,
        [&](bool turning) {
          if (fy == 0) span(cy, cx - r, cx - fx + r);
          if (turning) {
            span(cy - fy + r, cx, cx - fx);
            span(cy - r, cx, cx - fx);
          }
        },
        [&](int64_t px, int64_t py, bool turning) {
          span(cy - fy + px, cx - py, cx - fx + py);
          span(cy - px, cx - py, cx - fx + py);
          if (turning) {
            span(cy - fy + py, cx - px, cx - fx + px);
            span(cy - py, cx - px, cx - fx + px);
          }
        });
  });
}

}  // namespace VaDed
