// The software filters' frame: graphs and the back screen read into A8R8G8B8 images, and the
// result written back into the pass target.
#include <algorithm>
#include <cstring>

#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {


// Copies a locked rectangle into the image at (x, y), converting its pixel format.
void CopyLocked(BASEIMAGE* locked, BASEIMAGE* image, int x, int y) { BaseImage_BltWhole(x, y, locked, image); }

void ReleaseWorkImages(FilterWork* work) {
  for (BASEIMAGE* image : {&work->sourceImage, &work->blendImage, &work->resultImage})
    if (image->pixels) BaseImage_Release(image);
}

}  // namespace

int ReadGraphToBaseImage(int handle, BASEIMAGE* image, const PixelRect* rect) {
  GraphEntry* entry = nullptr;
  if (handle != kBackScreenHandle) {
    entry = Gfx_FindGraphEntry(handle, 0);
    if (!entry) return -1;
  }
  PixelRect r{};
  if (rect) {
    r = *rect;
  } else {
    int w = 0, h = 0;
    if (Gfx_GetGraphSize(handle, &w, &h) < 0) return -1;
    r = {0, 0, w, h};
  }
  if (r.right <= r.left || r.bottom <= r.top) return -1;
  if (BaseImage_CreateArgb8(r.right - r.left, r.bottom - r.top, image) != 0) return -1;
  // A graph held in several textures is put together by the lock from each texture it crosses.
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&r, &locked, handle, -1, -1, 0, 0) != 0) {
    BaseImage_Release(image);
    return -1;
  }
  CopyLocked(&locked, image, 0, 0);
  Gfx_UnlockScreenForRead();
  return 0;
}

int FilterWork_PrepareImages(FilterWork* work, int makeResult, int width, int height, const PixelRect* rect) {
  const PixelRect source = rect ? *rect : PixelRect{work->left, work->top, work->right, work->bottom};
  if (width >= 0 && height >= 0) {
    work->resultWidth = width;
    work->resultHeight = height;
  } else {
    work->resultWidth = source.right - source.left;
    work->resultHeight = source.bottom - source.top;
  }
  work->sourceImage = {};
  work->blendImage = {};
  work->resultImage = {};
  bool ok = ReadGraphToBaseImage(work->passSource, &work->sourceImage, &source) == 0;
  if (ok && work->blendFlag) ok = ReadGraphToBaseImage(work->blendGraph, &work->blendImage, &source) == 0;
  if (ok) {
    if (makeResult) {
      ok = BaseImage_CreateArgb8(work->resultWidth, work->resultHeight, &work->resultImage) == 0;
    } else {
      const PixelRect target{work->destX, work->destY, work->destX + work->resultWidth,
                             work->destY + work->resultHeight};
      ok = ReadGraphToBaseImage(work->passTarget, &work->resultImage, &target) == 0;
    }
  }
  if (!ok) {
    ReleaseWorkImages(work);
    return -1;
  }
  return 0;
}

void FilterWork_ClearSourceRect(const FilterWork* work, int source) {
  BASEIMAGE clear{};
  const int w = work->right - work->left, h = work->bottom - work->top;
  if (BaseImage_CreateArgb8(w, h, &clear) != 0) return;
  for (int y = 0; y < h; ++y)
    std::memset(static_cast<uint8_t*>(clear.pixels) + static_cast<intptr_t>(y) * clear.pitch, 0,
                static_cast<size_t>(w) * 4);
  Gfx_TransferImageToGraph(nullptr, nullptr, nullptr, &clear, nullptr, work->left, work->top, source);
  BaseImage_Release(&clear);
}

int FilterWork_CommitImages(FilterWork* work) {
  if (work->sourceImage.pixels) BaseImage_Release(&work->sourceImage);
  if (work->blendImage.pixels) BaseImage_Release(&work->blendImage);
  BASEIMAGE& result = work->resultImage;
  if (!result.pixels) return 0;
  if (work->passTarget == kBackScreenHandle) {
    int mode = 0, param = 0;
    Gfx_GetBlendMode(&mode, &param);
    if (GraphicsState.hardware) {
      // Blend mode 14 writes colour and alpha unchanged.
      Gfx_SetBlendMode(14, 255);
      Gfx_DrawBaseImage(work->destX, work->destY, &result);
    } else {
      // The software screen has no alpha: the same write is a copy of the colour, drawn from an
      // image without alpha so that nothing is blended.
      BASEIMAGE colour{};
      if (BaseImage_CreateXrgb8(result.width, result.height, &colour) == 0) {
        BaseImage_BltWhole(0, 0, &result, &colour);
        Gfx_SetBlendMode(0, 255);
        Gfx_DrawBaseImage(work->destX, work->destY, &colour);
        BaseImage_Release(&colour);
      }
    }
    Gfx_SetBlendMode(mode, param);
  } else {
    if (work->clearAfterFirstPass && work->passSource == work->passTarget && work->passIndex == 0)
      FilterWork_ClearSourceRect(work, work->passTarget);
    const PixelRect whole{0, 0, result.width, result.height};
    Gfx_BuildGraphFromImage(&whole, work->destX, work->destY, work->passTarget, &result, nullptr, 0, 0, 0, nullptr);
  }
  BaseImage_Release(&result);
  return 0;
}

}  // namespace VaDed
