// The ellipse kernel: one integer stepping over a quarter, from the end of the longer axis to the
// end of the shorter one, mirrored into the four quadrants.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "VdMemImgEllipseStep.h"
#include "VdMemImgRound.h"
#include "VdMemImgShape.h"

namespace VaDed {

using namespace MemImgOps;

void MemImgEllipse(MEMIMG* dest, int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX,
                   int flagY) {
  if (radiusX == 0 || radiusY == 0) return;
  // A fill holds its row flags for the whole call, whatever it turns out to draw; without them
  // it draws nothing.
  std::optional<RowFlags> rows;
  if (fill != 0) {
    rows.emplace(std::max<int64_t>(MemImgDrawState.ClipRect.bottom, 0), 2022);
    if (!rows->get()) return;
  }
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
      EllipseOutlinePoints(cx, cy, a, b, wide, fx, fy, point);
    });
    return;
  }

  DispatchSolid(job, [&]<int Depth, int Mode>() {
    const SpanWriter<Depth, Mode> span{job, rows->get()};
    EllipseFilledSpans(cx, cy, a, b, wide, fx, fy, span);
  });
}

}  // namespace VaDed
