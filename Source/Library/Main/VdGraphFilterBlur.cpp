// The neighbourhood filters: the Gaussian blur and the box down-scale.
#include <algorithm>
#include <cmath>

#include "VdGraphFilterPixels.h"

namespace VaDed {

using namespace FilterPixels;

GaussWeights FilterGaussWeights;

namespace {

int BlurKernelSize(int width) { return width <= 8 ? 8 : width <= 16 ? 16 : 32; }

void UpdateGaussWeights(int size, float strength) {
  GaussWeights& g = FilterGaussWeights;
  if (std::fabs(g.strength - strength) <= 0.0002f && g.size == size) return;
  const int n = size / 2;
  const float variance = std::max(strength, 1e-10f);
  // The side weights are summed on their own and doubled once: the order of the float sums decides
  // the last bit of the weights, and with it some blurred pixels.
  float sides = 0.0f;
  for (int j = 0; j < n; ++j) {
    g.weights[j] = std::exp(-0.5f * static_cast<float>(j * j) / variance);
    if (j > 0) sides += g.weights[j];
  }
  const float sum = g.weights[0] + 2.0f * sides;
  for (int j = 0; j < n; ++j) g.weights[j] /= sum;
  g.strength = strength;
  g.size = size;
}

// One direction of the blur over a line of count pixels, step bytes apart: weight 0 for the
// centre, weight k for the average of the pairs at distances 2k - 1 and 2k on both sides, the
// indices clamped to the line.
void BlurLine(const uint8_t* in, uint8_t* out, int count, ptrdiff_t step, const int* weights, int n) {
  const auto at = [&](int i, int c) { return static_cast<int>(in[std::clamp(i, 0, count - 1) * step + c]); };
  for (int x = 0; x < count; ++x) {
    for (int c = 0; c < 4; ++c) {
      int acc = 0;
      for (int k = 1; k < n; ++k)
        acc += weights[k] * (at(x - 2 * k + 1, c) + at(x - 2 * k, c) + at(x + 2 * k - 1, c) + at(x + 2 * k, c));
      out[x * step + c] = static_cast<uint8_t>((at(x, c) * weights[0] + (acc >> 1)) >> 16);
    }
  }
}

}  // namespace

int FilterKernel_Gauss(FilterWork* work, int width, float strength) {
  const int size = BlurKernelSize(width);
  UpdateGaussWeights(size, strength);
  if (ShadersAvailable == 1) {
    FilterBackend_Gauss(work, size, strength, FilterGaussWeights.weights);
    return 0;
  }
  const int n = size / 2;
  int weights[16];
  for (int j = 0; j < n; ++j) weights[j] = static_cast<int>(FilterGaussWeights.weights[j] * 65536.0f);
  if (FilterWork_PrepareImages(work, 1, -1, -1, nullptr) < 0) return -1;
  const BASEIMAGE& source = work->sourceImage;
  const BASEIMAGE& result = work->resultImage;
  const int w = source.width, h = source.height;
  if (strength < 1e-7f) {
    for (int y = 0; y < h; ++y) std::memcpy(Row(result, y), Row(source, y), static_cast<size_t>(w) * 4);
    return FilterWork_CommitImages(work);
  }
  BASEIMAGE middle{};
  if (BaseImage_CreateArgb8(w, h, &middle) != 0) {
    // Without the intermediate image nothing is blurred, and nothing unfilled is written.
    for (BASEIMAGE* image : {&work->sourceImage, &work->resultImage}) BaseImage_Release(image);
    return -1;
  }
  for (int y = 0; y < h; ++y) BlurLine(Row(source, y), Row(middle, y), w, 4, weights, n);
  for (int x = 0; x < w; ++x) BlurLine(Row(middle, 0) + x * 4, Row(result, 0) + x * 4, h, middle.pitch, weights, n);
  BaseImage_Release(&middle);
  return FilterWork_CommitImages(work);
}

int FilterKernel_DownScale(FilterWork* work, int factor) {
  if (ShadersAvailable == 1) {
    FilterBackend_DownScale(work, factor);
    return 0;
  }
  const int shift = factor == 2 ? 2 : factor == 4 ? 4 : factor == 8 ? 6 : -1;
  if (shift < 0) return 0;
  const int width = (work->right - work->left) / factor, height = (work->bottom - work->top) / factor;
  if (width == 0 || height == 0) return 0;
  if (FilterWork_PrepareImages(work, 1, width, height, nullptr) < 0) return -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = Row(work->resultImage, y);
    for (int x = 0; x < width; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        const uint8_t* p = Row(work->sourceImage, y * factor + dy) + x * factor * 4;
        for (int dx = 0; dx < factor; ++dx, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>(sum[c] >> shift);
    }
  }
  return FilterWork_CommitImages(work);
}

}  // namespace VaDed
