// Movie frames held as a luminance plane and a chroma plane turned into A8R8G8B8 pictures, with
// an alpha mask from the right half of the source for codes 15 and 16.
#include <algorithm>

#include "VdGraphFilterPixels.h"
#include "VdGraphics.h"

namespace VaDed {

using namespace FilterPixels;

namespace {

// 15-bit fixed point, full range, the chroma offset folded into the constants.
inline uint8_t ClampSum(int sum) { return static_cast<uint8_t>(sum < 0 ? 0 : sum > 8355840 ? 255 : sum >> 15); }
inline uint8_t Blue(int y, int u) { return ClampSum(y * 32768 + u * 58064 - 7432192); }
inline uint8_t Green(int y, int u, int v) { return ClampSum(y * 32768 + 4437504 - u * 11272 - v * 23396); }
inline uint8_t Red(int y, int v) { return ClampSum(y * 32768 + v * 45940 - 5880320); }

struct Ratio {
  int x, y;
};

// The chroma plane's sampling against the luminance plane's full size; {0, 0} for none.
Ratio SamplingRatio(int w, int h, int uw, int uh) {
  if (uw == w / 2 && uh == h / 2) return {2, 2};
  if (uw == w / 2 && uh == h) return {2, 1};
  if (uw == w && uh == h / 2) return {1, 2};
  if (uw == w / 4 && uh == h) return {4, 1};
  if (uw == w && uh == h) return {1, 1};
  return {0, 0};
}

}  // namespace

int FilterKernel_YuvToRgb(FilterWork* work, int uvGraph) {
  if (ShadersAvailable == 1) {
    FilterBackend_YuvToRgb(work, uvGraph);
    return 0;
  }
  const bool alphaHalf = work->code == 15 || work->code == 16;
  int fullWidth = 0, fullHeight = 0;
  if (Gfx_GetGraphSize(work->passSource, &fullWidth, &fullHeight) < 0) return -1;
  int width = work->right - work->left, height = work->bottom - work->top;
  if (alphaHalf) {
    if (work->left != 0 || work->top != 0 || work->right != fullWidth / 2 || work->bottom != fullHeight) return -1;
    const PixelRect whole{0, 0, fullWidth, fullHeight};
    if (FilterWork_PrepareImages(work, 1, fullWidth / 2, fullHeight, &whole) < 0) return -1;
    width = fullWidth / 2;
  } else if (FilterWork_PrepareImages(work, 1, -1, -1, nullptr) < 0) {
    return -1;
  }
  BASEIMAGE uv{};
  if (ReadGraphToBaseImage(uvGraph, &uv, nullptr) < 0) {
    for (BASEIMAGE* image : {&work->sourceImage, &work->resultImage}) BaseImage_Release(image);
    return -1;
  }
  // What no block produces (an odd edge, an unknown ratio) stays transparent black.
  ClearImage(work->resultImage);
  const Ratio ratio = SamplingRatio(fullWidth, fullHeight, uv.width, uv.height);
  if (ratio.x > 0) {
    const int blocksX = width / ratio.x, blocksY = height / ratio.y;
    const int alphaOffset = fullWidth / 2;
    const int uvAlphaOffset = uv.width / 2;
    for (int by = 0; by < blocksY; ++by) {
      const uint8_t* uvRow = Row(uv, by);
      for (int bx = 0; bx < blocksX; ++bx) {
        const uint8_t* chroma = uvRow + bx * 4;
        const int u = chroma[0], v = chroma[1];
        const int alphaV = alphaHalf ? uvRow[std::min(bx + uvAlphaOffset, uv.width - 1) * 4 + 1] : 0;
        for (int dy = 0; dy < ratio.y; ++dy) {
          const int y = by * ratio.y + dy;
          const uint8_t* luma = Row(work->sourceImage, y);
          uint8_t* out = Row(work->resultImage, y);
          for (int dx = 0; dx < ratio.x; ++dx) {
            const int x = bx * ratio.x + dx;
            const int l = luma[x * 4];
            uint8_t* d = out + x * 4;
            d[0] = Blue(l, u);
            d[1] = Green(l, u, v);
            d[2] = Red(l, v);
            d[3] = alphaHalf ? Red(luma[(x + alphaOffset) * 4], alphaV) : 255;
          }
        }
      }
    }
  }
  BaseImage_Release(&uv);
  return FilterWork_CommitImages(work);
}

}  // namespace VaDed
