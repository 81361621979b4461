// Solid-colour composition: how the filled rectangle, line, circle and ellipse kernels write one
// colour under the software draw state. The per-channel arithmetic is the blits' own operation on
// a "white" source; what differs is the colour's preparation (the bright colour scales by
// floor(c * b / 256) here, against the blits' floor(c * b / 255) table rows), so that step stays
// in this file. Internal to the memory-image module.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VdMemImgClip.h"
#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

// Everything a shape kernel decides before its first pixel.
struct SolidJob {
  KernelContext c;
  uint32_t color;  // prepared
  int depth;       // 16 or 32
  int modeIndex;   // into kModeCodes
  uint8_t* origin;  // the view's top-left pixel
  ptrdiff_t pitch;
  int bytes;  // per pixel
  Rect64 clip;  // the clip rectangle cut to the view
};

// Fills the job for a shape drawn into dest with color; false when nothing may be drawn (an
// unready view, a colour type other than 0 and 1, a store with a palette or alpha, whose pixels
// are not the 2 or 4 bytes the rules write, or a mode and parameter that draw nothing).
bool PrepareSolid(const MEMIMG* dest, uint32_t color, SolidJob& job);

// The shapes' mode rules: alpha blending at full weight is a copy, and alpha blending, adding and
// subtracting at P = 0 draw nothing.
inline int SolidModeIndex(int mode, int p) {
  if (mode == 1) {
    if (p == 0) return -1;
    if (p == 255) mode = 0;
  }
  if ((mode == 2 || mode == 3) && p == 0) return -1;
  for (int i = 0; i < 7; ++i)
    if (kModeCodes[i] == mode) return i;
  return -1;
}

// The new value of one pixel d under the colour.
template <int Depth, int Mode>
inline uint32_t SolidPixel(const KernelContext& c, uint32_t color, uint32_t d) {
  return PixelOp<uint32_t, Depth, Mode, false, true, false>(c, color, 0u, 0u, d);
}

template <int Depth, int Mode>
inline void ComposePoint(const KernelContext& c, uint32_t color, uint8_t* p) {
  if constexpr (Depth == 16) {
    Store16(p, SolidPixel<16, Mode>(c, color, Mode == 0 ? 0u : Load16(p)));
  } else {
    Store32(p, SolidPixel<32, Mode>(c, color, Mode == 0 ? 0u : Load32(p)));
  }
}

// count pixels from p to the right.
template <int Depth, int Mode>
inline void ComposeRun(const KernelContext& c, uint32_t color, uint8_t* p, int64_t count) {
  constexpr int kBytes = Depth / 8;
  int64_t x = 0;
  const Lane4 col = Splat<Lane4>(color);
  for (; x + 4 <= count; x += 4) {
    uint8_t* q = p + x * kBytes;
    if constexpr (Depth == 32) {
      const Lane4 d = Mode == 0 ? col : Load4x32(q);
      Store4x32(q, PixelOpLane8<Mode, false, true, false>(c, col, Splat<Lane4>(0), Splat<Lane4>(0), d));
    } else {
      const Lane4 d = Mode == 0 ? col : Load4x16(q);
      Store4x16(q, PixelOp<Lane4, 16, Mode, false, true, false>(c, col, Splat<Lane4>(0), Splat<Lane4>(0), d));
    }
  }
  for (; x < count; ++x) ComposePoint<Depth, Mode>(c, color, p + x * kBytes);
}

// Calls f.template operator()<Depth, Mode>() for the job's depth and mode, so that every shape has
// one loop per depth and mode with nothing but the pixel rule inside.
template <int Depth, class F>
inline void DispatchSolidMode(int modeIndex, F& f) {
  switch (modeIndex) {
    case 0: f.template operator()<Depth, 0>(); break;
    case 1: f.template operator()<Depth, 1>(); break;
    case 2: f.template operator()<Depth, 2>(); break;
    case 3: f.template operator()<Depth, 3>(); break;
    case 4: f.template operator()<Depth, 4>(); break;
    case 5: f.template operator()<Depth, 10>(); break;
    case 6: f.template operator()<Depth, 11>(); break;
    default: break;
  }
}
template <class F>
inline void DispatchSolid(const SolidJob& job, F&& f) {
  if (job.depth == 16) {
    DispatchSolidMode<16>(job.modeIndex, f);
  } else {
    DispatchSolidMode<32>(job.modeIndex, f);
  }
}

// The address of pixel (x, y), which the caller has clipped.
inline uint8_t* SolidAt(const SolidJob& job, int64_t x, int64_t y) {
  return job.origin + y * job.pitch + x * job.bytes;
}

}  // namespace VaDed::MemImgOps
