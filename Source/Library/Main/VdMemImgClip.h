// Rectangle clipping shared by the memory-image kernels. Internal to the memory-image module.
#pragma once
#include <algorithm>
#include <cstdint>

#include "VdMemImg.h"

namespace VaDed::MemImgOps {

struct Rect64 {
  int64_t left, top, right, bottom;
};

// The front end's rectangle intersection, in 64 bits so that edges computed far outside the
// 32-bit range still clip: the first rectangle is first made non-negative in size, then every
// edge is moved into the clip rectangle's range on its own axis.
inline void IntersectRect(Rect64& r, const Rect64& clip) {
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return v > hi ? hi : v < lo ? lo : v; };
  r.bottom = clamp(r.bottom, clip.top, clip.bottom);
  r.top = clamp(r.top, clip.top, clip.bottom);
  r.right = clamp(r.right, clip.left, clip.right);
  r.left = clamp(r.left, clip.left, clip.right);
}

// The rectangle the kernels may write: ClipRect, taken as empty when inverted, and cut to the
// destination view so that a clip rectangle larger than the view cannot reach past its rows.
inline Rect64 EffectiveClip(const MEMIMG* dest) {
  const PixelRect& c = MemImgDrawState.ClipRect;
  Rect64 clip{c.left, c.top, c.right, c.bottom};
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  clip.left = std::max<int64_t>(clip.left, 0);
  clip.top = std::max<int64_t>(clip.top, 0);
  clip.right = std::min<int64_t>(clip.right, dest->Width);
  clip.bottom = std::min<int64_t>(clip.bottom, dest->Height);
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  return clip;
}

inline bool IsInitialisedView(const MEMIMG* view) {
  return view && view->InitMarker == kMemImgInitMarker && view->Base != nullptr;
}

}  // namespace VaDed::MemImgOps
