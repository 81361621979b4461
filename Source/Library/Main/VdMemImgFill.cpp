// The solid-colour preparation shared by the shape kernels, and the filled rectangle.
#include <algorithm>

#include "VdMemImgShape.h"
#include "VdMemImgSolid.h"

namespace VaDed {

using namespace MemImgOps;

bool MemImgOps::PrepareSolid(const MEMIMG* dest, uint32_t color, SolidJob& job, SolidStep step) {
  if (!IsInitialisedView(dest)) return false;
  const MemImgBase* base = dest->Base;
  // The alpha flag is left to each shape: a 32-bit store with alpha is drawn as any other, while a
  // 16-bit one keeps 4 bytes a pixel, which the 2-byte steps would write across unless the shape
  // steps by the store's pixels.
  if (base->UsePalette == 1) return false;
  if (base->ColorType != 0 && base->ColorType != 1) return false;
  job.depth = base->ColorType == 0 ? 16 : 32;
  job.bytes = job.depth / 8;
  if (step == SolidStep::StorePixels && base->Format->bytesPerPixel >= job.bytes) job.bytes = base->Format->bytesPerPixel;
  if (base->Format->bytesPerPixel != job.bytes) return false;
  const int p = std::clamp(MemImgDrawState.BlendParam, 0, 255);
  job.modeIndex = SolidModeIndex(MemImgDrawState.BlendMode, p);
  if (job.modeIndex < 0) return false;
  const uint32_t bright = MemImgDrawState.BrightColor;
  InitContext(job.c, static_cast<uint32_t>(p), bright);
  if ((bright & 0xFFFFFFu) != 0xFFFFFFu) {
    const uint32_t br = (bright >> 16) & 0xFFu, bg = (bright >> 8) & 0xFFu, bb = bright & 0xFFu;
    if (job.depth == 32) {
      color = (color & 0xFF000000u) | ((((color >> 16) & 0xFFu) * br >> 8) << 16) |
              ((((color >> 8) & 0xFFu) * bg >> 8) << 8) | ((color & 0xFFu) * bb >> 8);
    } else {
      color = ((((color >> 11) & 0x1Fu) * br >> 8) << 11) | ((((color >> 5) & 0x3Fu) * bg >> 8) << 5) |
              ((color & 0x1Fu) * bb >> 8);
    }
  }
  job.color = color;
  job.origin = dest->Pixels;
  job.pitch = base->Pitch;
  job.clip = EffectiveClip(dest);
  return true;
}

void MemImgFillRect(MEMIMG* dest, const PixelRect* rect, uint32_t color) {
  if (!IsInitialisedView(dest)) return;
  if (dest->Base->UsePalette == 1 || dest->Base->UseAlpha == 1) return;
  Rect64 r{0, 0, dest->Width, dest->Height};
  if (rect) {
    r = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
         std::max(rect->top, rect->bottom)};
  }
  IntersectRect(r, EffectiveClip(dest));
  const int64_t width = r.right - r.left, height = r.bottom - r.top;
  if (width == 0 || height == 0) return;
  SolidJob job;
  if (!PrepareSolid(dest, color, job)) return;
  DispatchSolid(job, [&]<int Depth, int Mode>() {
    for (int64_t y = r.top; y < r.bottom; ++y) ComposeRun<Depth, Mode>(job.c, job.color, SolidAt(job, r.left, y), width);
  });
}

}  // namespace VaDed
