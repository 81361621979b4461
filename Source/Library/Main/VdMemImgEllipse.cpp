// The ellipse kernel: one integer stepping over a quarter, from the end of the longer axis to the
// end of the shorter one, mirrored into the four quadrants.
#include <cstdlib>

#include "VdMemImgEllipseStep.h"
#include "VdMemImgRound.h"
#include "VdMemImgShape.h"

namespace VaDed {

using namespace MemImgOps;

void MemImgEllipse(MEMIMG* dest, int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX,
                   int flagY) {
  if (radiusX == 0 || radiusY == 0) return;
  SolidJob job;
  if (!PrepareSolid(dest, color, job)) return;
  const int64_t cx = x, cy = y, fx = flagX != 0 ? 1 : 0, fy = flagY != 0 ? 1 : 0;
  const int64_t rx = std::llabs(radiusX), ry = std::llabs(radiusY);
  if (BoxMissesClip(job, cx - rx, cy - ry, cx + rx, cy + ry)) return;
  const bool wide = rx >= ry;
  const int64_t a = wide ? rx : ry, b = wide ? ry : rx;

  if (fill == 0) {
    DispatchSolid(job, [&]<int Depth, int Mode>() {
      const PointWriter<Depth, Mode> point{job};
      EllipseStepper t(a, b);
      if (wide && fy == 0) {
        point(cx - a, cy);
        point(cx + a - fx, cy);
      } else if (!wide && fx == 0) {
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
      } else if (!wide && fy == 0) {
        point(cx - t.w, cy);
        point(cx + t.w - fx, cy);
      }
    });
    return;
  }

  const RowFlags rows(job.clip.bottom, 2022);
  if (!rows.get()) return;
  DispatchSolid(job, [&]<int Depth, int Mode>() {
    const SpanWriter<Depth, Mode> span{job, rows.get()};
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
  });
}

}  // namespace VaDed
