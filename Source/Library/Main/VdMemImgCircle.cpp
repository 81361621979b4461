// The circle kernel: a midpoint stepping over one octant, mirrored eight ways.
#include "VdMemImgRound.h"
#include "VdMemImgShape.h"

namespace VaDed {

using namespace MemImgOps;

void MemImgCircle(MEMIMG* dest, int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY) {
  if (radius < 0) return;
  SolidJob job;
  if (!PrepareSolid(dest, color, job)) return;
  const int64_t cx = x, cy = y, r = radius, fx = flagX != 0 ? 1 : 0, fy = flagY != 0 ? 1 : 0;
  if (BoxMissesClip(job, cx - r, cy - r, cx + r, cy + r)) return;

  if (fill == 0) {
    DispatchSolid(job, [&]<int Depth, int Mode>() {
      const PointWriter<Depth, Mode> point{job};
      int64_t d = 3 - 2 * r, py = r;
      if (fy == 0) {
        point(cx - r, cy);
        point(cx - fx + r, cy);
      }
      if (fx == 0) {
        point(cx, cy - fy + r);
        point(cx, cy - r);
      }
      if (d >= 0) {
        py = r - 1;
        d += 4 * (1 - r);
      }
      d += 6;
      if (py < 1) return;
      for (int64_t px = 1; px <= py; ++px) {
        point(cx - py, cy - fy + px);
        point(cx - fx + py, cy - fy + px);
        point(cx - py, cy - px);
        point(cx - fx + py, cy - px);
        point(cx - px, cy - fy + py);
        point(cx - fx + px, cy - fy + py);
        point(cx - px, cy - py);
        point(cx - fx + px, cy - py);
        if (d >= 0) {
          --py;
          d += 4 * (px - py) + 6;
        } else {
          d += 4 * px + 6;
        }
      }
    });
    return;
  }

  const RowFlags rows(job.clip.bottom, __LINE__);
  if (!rows.get()) return;
  DispatchSolid(job, [&]<int Depth, int Mode>() {
    const SpanWriter<Depth, Mode> span{job, rows.get()};
    int64_t d = 3 - 2 * r, py = r;
    if (fy == 0) span(cy, cx - r, cx - fx + r);
    if (d >= 0) {
      span(cy - fy + r, cx, cx - fx);
      span(cy - r, cx, cx - fx);
      py = r - 1;
      d += 4 * (1 - r);
    }
    d += 6;
    if (py < 1) return;
    for (int64_t px = 1; px <= py; ++px) {
      span(cy - fy + px, cx - py, cx - fx + py);
      span(cy - px, cx - py, cx - fx + py);
      if (d >= 0) {
        span(cy - fy + py, cx - px, cx - fx + px);
        span(cy - py, cx - px, cx - fx + px);
        --py;
        d += 4 * (px - py) + 6;
      } else {
        d += 4 * px + 6;
      }
    }
  });
}

}  // namespace VaDed
