// What the software filter kernels share: pixel addressing in A8R8G8B8 work images (bytes blue,
// green, red, alpha), the 12-bit luminance, the premultiplied-alpha tables and the walk over a
// pass's rectangle.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "VdGraphFilter.h"

namespace VaDed::FilterPixels {

inline uint8_t* Row(const BASEIMAGE& image, int y) {
  return static_cast<uint8_t*>(image.pixels) + static_cast<intptr_t>(y) * image.pitch;
}

// 2404 green + 466 blue + 1224 red: the weights add up to 4094, so L >> 12 is at most 254.
inline int Luminance(const uint8_t* p) { return 2404 * p[1] + 466 * p[0] + 1224 * p[2]; }

// floor(v * a / 255) and min(255, floor(v * 255 / a)) (0 for a = 0).
inline uint8_t Premultiply(int v, int a) { return MulDiv255Tables[0][v & 255][a & 255]; }
inline uint8_t Unpremultiply(int v, int a) { return MulDiv255Tables[1][v & 255][a & 255]; }

// The pixel's colour as the kernel computes with it: un-premultiplied under the flag.
template <bool Premultiplied>
inline void ColorOf(const uint8_t* p, uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = Premultiplied ? Unpremultiply(p[c], p[3]) : p[c];
  out[3] = p[3];
}

// Stores three computed channels, premultiplied by alpha under the flag.
template <bool Premultiplied>
inline void StoreColor(uint8_t* d, const int* colour, int alpha) {
  for (int c = 0; c < 3; ++c)
    d[c] = Premultiplied ? Premultiply(colour[c], alpha) : static_cast<uint8_t>(colour[c]);
  d[3] = static_cast<uint8_t>(alpha);
}

// Every pixel of the source image handed with its place in the result image, row by row.
template <class PixelFn>
inline void ForEachPixel(FilterWork* work, PixelFn fn) {
  const BASEIMAGE& s = work->sourceImage;
  const BASEIMAGE& r = work->resultImage;
  const int width = work->right - work->left, height = work->bottom - work->top;
  for (int y = 0; y < height; ++y) {
    const uint8_t* sp = Row(s, y);
    uint8_t* dp = Row(r, y);
    for (int x = 0; x < width; ++x, sp += 4, dp += 4) fn(sp, dp);
  }
}

// The usual per-pixel kernel: a fresh result image, every pixel mapped, the result committed.
template <class PixelFn>
inline int MapPixels(FilterWork* work, PixelFn fn) {
  if (FilterWork_PrepareImages(work, 1, -1, -1, nullptr) < 0) return -1;
  ForEachPixel(work, fn);
  return FilterWork_CommitImages(work);
}

// Picks the premultiplied or the plain form of a kernel once per pass.
template <class Kernel>
inline int WithPremultiplied(int premultiplied, Kernel kernel) {
  return premultiplied ? kernel(std::true_type{}) : kernel(std::false_type{});
}

// Zero-fills an image: the pixels a kernel does not produce are transparent black.
inline void ClearImage(const BASEIMAGE& image) {
  for (int y = 0; y < image.height; ++y) std::memset(Row(image, y), 0, static_cast<size_t>(image.width) * 4);
}

inline int Truncate255(float v) {
  const int i = static_cast<int>(v * 255.0f);
  return i < 0 ? 0 : i > 255 ? 255 : i;
}

}  // namespace VaDed::FilterPixels
