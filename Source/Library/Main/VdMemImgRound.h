// What the circle and the ellipse kernels share: the points and spans they compose, and the
// buffer of rows already given their span. Internal to the memory-image module.
#pragma once
#include <cstdint>

#include "VdMemImgSolid.h"
#include "VdMemory.h"

namespace VaDed::MemImgOps {

// Composes single points that fall inside the clip rectangle.
template <int Depth, int Mode>
struct PointWriter {
  const SolidJob& job;
  void operator()(int64_t x, int64_t y) const {
    if (x >= job.clip.left && x < job.clip.right && y >= job.clip.top && y < job.clip.bottom)
      ComposePoint<Depth, Mode>(job.c, job.color, SolidAt(job, x, y));
  }
};

// Composes horizontal spans, the first one offered to a row only, so that a fill blends every
// pixel once.
template <int Depth, int Mode>
struct SpanWriter {
  const SolidJob& job;
  uint8_t* rowDone;  // one byte per row 0 .. clip bottom - 1
  void operator()(int64_t row, int64_t xl, int64_t xr) const {
    const Rect64& c = job.clip;
    if (row < c.top || row >= c.bottom || xr < c.left || xl >= c.right || rowDone[row]) return;
    rowDone[row] = 1;
    const int64_t x0 = xl > c.left ? xl : c.left, x1 = xr < c.right - 1 ? xr : c.right - 1;
    if (x0 <= x1) ComposeRun<Depth, Mode>(job.c, job.color, SolidAt(job, x0, row), x1 - x0 + 1);
  }
};

// The row flags of one fill, freed on every path.
class RowFlags {
 public:
  RowFlags(int64_t rows, int line)
      : flags_(static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<size_t>(rows), "RoRidAzuVuveZadedezu3", line))) {}
  ~RowFlags() { TrackedFree(flags_); }
  RowFlags(const RowFlags&) = delete;
  RowFlags& operator=(const RowFlags&) = delete;
  uint8_t* get() const { return flags_; }

 private:
  uint8_t* flags_;
};

// Whether the box [left, right] x [top, bottom] (inclusive) misses the clip rectangle.
inline bool BoxMissesClip(const SolidJob& job, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const Rect64& c = job.clip;
  return right < c.left || left >= c.right || bottom < c.top || top >= c.bottom;
}

}  // namespace VaDed::MemImgOps
