// The YUV frame converters: one family of kernels generated from the layout of the chroma samples.
// Full-range coefficients in 15 fraction bits; the chroma terms are computed once per chroma
// sample set and added to each luma sample that shares it.
#include "VdYuvFrame.h"

#include <cstdint>
#include <cstring>

namespace VaDed {

namespace {

// Turns one movie frame into either 32-bit pixels or two separate planes. For pixels, a
// layout-specific loop finds U and V, ChromaTerms turns them into three colour offsets, and PutYuv
// adds these to each luma sample and clamps the sums. The plane functions do no colour arithmetic
// and only copy or reorder bytes. Source rows are read as tightly packed, while pixel rows follow
// the pitch of the destination. Pointers and sizes are taken as given, and the public functions
// return 0.
struct Chroma {
  int32_t red, green, blue;
};

// The constants fold the centring on 128 into the sums: 5880320 is 45940 * 128, 7432192 is 58064 *
// 128 and 4437504 is (11272 + 23396) * 128. Neutral chroma, u = v = 128, therefore gives three
// zeros and a pure grey.
inline Chroma ChromaTerms(int u, int v) {
  return {45940 * v - 5880320, 4437504 - 11272 * u - 23396 * v, 58064 * u - 7432192};
}

// 8355840 is 255 * 32768, so a larger sum saturates instead of wrapping in the byte. The shift
// drops the fraction without rounding.
inline uint8_t Clamp15(int32_t s) {
  if (s < 0) return 0;
  if (s > 8355840) return 255;
  return static_cast<uint8_t>(s >> 15);
}

// Bytes go out as blue, green, red and a constant 255. With luma 100 and v = 228, red is 3276800 +
// 4594000 = 7870800, which shifts down to 240.
inline void PutYuv(uint8_t* out, int luma, const Chroma& c) {
  const int32_t y = luma * 32768;
  out[0] = Clamp15(y + c.blue);
  out[1] = Clamp15(y + c.green);
  out[2] = Clamp15(y + c.red);
  out[3] = 255;
}

// The row number is widened before the multiplication, so the byte offset of a large frame does
// not overflow int.
uint8_t* RowOfFrame(BASEIMAGE* dest, int y) { return static_cast<uint8_t*>(dest->pixels) + static_cast<ptrdiff_t>(y) * dest->pitch; }

// Packed layouts: byte positions of Y0, U, Y1, V within each 4-byte pixel pair.
template <int Y0, int U, int Y1, int V>
int PackedToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) {
  const auto* src = static_cast<const uint8_t*>(frame);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * w * 2;
    uint8_t* out = RowOfFrame(dest, y);
    // One step takes 4 source bytes and writes two pixels. With an odd w the last column is not
    // written.
    for (int k = 0; k < w / 2; ++k, s += 4, out += 8) {
      const Chroma c = ChromaTerms(s[U], s[V]);
      PutYuv(out, s[Y0], c);
      PutYuv(out + 4, s[Y1], c);
    }
  }
  return 0;
}

// Chroma is halved only across, so the U, V plane has h rows of w bytes, as large as the luma
// plane.
template <int Y0, int U, int Y1, int V>
int PackedToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane) {
  const auto* src = static_cast<const uint8_t*>(frame);
  auto* yOut = static_cast<uint8_t*>(yPlane);
  auto* uvOut = static_cast<uint8_t*>(uvPlane);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * w * 2;
    uint8_t* yr = yOut + static_cast<ptrdiff_t>(y) * w;
    uint8_t* uvr = uvOut + static_cast<ptrdiff_t>(y) * w;
    for (int k = 0; k < w / 2; ++k, s += 4) {
      yr[2 * k] = s[Y0];
      yr[2 * k + 1] = s[Y1];
      uvr[2 * k] = s[U];
      uvr[2 * k + 1] = s[V];
    }
  }
  return 0;
}

// 2 x 2 subsampled layouts: chroma(j, k) gives U and V of row pair j, column pair k.
template <typename ChromaAt>
void QuarterToXrgb(const uint8_t* luma, int w, int h, BASEIMAGE* dest, ChromaAt chroma) {
  // Each chroma pair colours a block of 2 x 2 pixels. An odd last row or column falls outside the
  // halved loops and stays as it was.
  for (int j = 0; j < h / 2; ++j) {
    const uint8_t* upper = luma + static_cast<ptrdiff_t>(2 * j) * w;
    const uint8_t* lower = upper + w;
    uint8_t* outUpper = RowOfFrame(dest, 2 * j);
    uint8_t* outLower = outUpper + dest->pitch;
    for (int k = 0; k < w / 2; ++k) {
      int u, v;
      chroma(j, k, &u, &v);
      const Chroma c = ChromaTerms(u, v);
      PutYuv(outUpper + 8 * k, upper[2 * k], c);
      PutYuv(outUpper + 8 * k + 4, upper[2 * k + 1], c);
      PutYuv(outLower + 8 * k, lower[2 * k], c);
      PutYuv(outLower + 8 * k + 4, lower[2 * k + 1], c);
    }
  }
}

}  // namespace

int Yuv_Nv11ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  const uint8_t* uv = luma + static_cast<ptrdiff_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    const uint8_t* l = luma + static_cast<ptrdiff_t>(y) * w;
    const uint8_t* c = uv + static_cast<ptrdiff_t>(y) * (w / 2);
    uint8_t* out = RowOfFrame(dest, y);
    // One U, V pair serves four pixels of a single row: w = 640 gives 160 groups and 320 chroma
    // bytes per row. Up to three columns remain unwritten when w is not a multiple of 4.
    for (int k = 0; k < w / 4; ++k) {
      const Chroma terms = ChromaTerms(c[2 * k], c[2 * k + 1]);
      for (int i = 0; i < 4; ++i) PutYuv(out + 4 * (4 * k + i), l[4 * k + i], terms);
    }
  }
  return 0;
}

int Yuv_Nv12ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  const uint8_t* uv = luma + static_cast<ptrdiff_t>(w) * h;
  QuarterToXrgb(luma, w, h, dest, [uv, w](int j, int k, int* u, int* v) {
    const uint8_t* p = uv + static_cast<ptrdiff_t>(j) * w + 2 * k;
    *u = p[0];
    *v = p[1];
  });
  return 0;
}

int Yuv_Yv12ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  const uint8_t* vPlane = luma + static_cast<ptrdiff_t>(w) * h;
  // V is stored ahead of U in this layout, each plane holding (w / 2) * (h / 2) bytes.
  const uint8_t* uPlane = vPlane + static_cast<ptrdiff_t>(w / 2) * (h / 2);
  QuarterToXrgb(luma, w, h, dest, [vPlane, uPlane, w](int j, int k, int* u, int* v) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(j) * (w / 2) + k;
    *u = uPlane[at];
    *v = vPlane[at];
  });
  return 0;
}

// The template arguments follow the byte order in memory: U, Y0, V, Y1 puts Y0 at 1, U at 0, Y1 at
// 3 and V at 2.
int Yuv_UyvyToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) { return PackedToXrgb<1, 0, 3, 2>(frame, w, h, dest); }
int Yuv_Yuy2ToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) { return PackedToXrgb<0, 1, 2, 3>(frame, w, h, dest); }
int Yuv_YvyuToXrgb(const void* frame, int w, int h, BASEIMAGE* dest) { return PackedToXrgb<0, 3, 2, 1>(frame, w, h, dest); }

int Yuv_Nv11ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  const uint8_t* uv = luma + static_cast<ptrdiff_t>(w) * h;
  const int groups = w / 4;
  for (int y = 0; y < h; ++y) {
    std::memcpy(static_cast<uint8_t*>(yPlane) + static_cast<ptrdiff_t>(y) * w, luma + static_cast<ptrdiff_t>(y) * w,
                static_cast<size_t>(groups) * 4);
    std::memcpy(static_cast<uint8_t*>(uvPlane) + static_cast<ptrdiff_t>(y) * (w / 2),
                uv + static_cast<ptrdiff_t>(y) * (w / 2), static_cast<size_t>(groups) * 2);
  }
  return 0;
}

int Yuv_Nv12ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  // Only whole row pairs are copied: h = 5 gives 4 luma rows and 2 chroma rows.
  const size_t pairs = static_cast<size_t>(h / 2);
  std::memcpy(yPlane, luma, pairs * 2 * w);
  std::memcpy(uvPlane, luma + static_cast<ptrdiff_t>(w) * h, pairs * w);
  return 0;
}

int Yuv_Yv12ToPlanes(const void* frame, int w, int h, void* yPlane, void* uvPlane) {
  const auto* luma = static_cast<const uint8_t*>(frame);
  const uint8_t* vPlane = luma + static_cast<ptrdiff_t>(w) * h;
  const uint8_t* uPlane = vPlane + static_cast<ptrdiff_t>(w / 2) * (h / 2);
  std::memcpy(yPlane, luma, static_cast<size_t>(w) * h);
  auto* uv = static_cast<uint8_t*>(uvPlane);
  for (int j = 0; j < h / 2; ++j) {
    for (int k = 0; k < w / 2; ++k) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(j) * (w / 2) + k;
      // The two separate planes are woven into U, V byte pairs, so an output row is w bytes wide
      // for an even w.
      uv[static_cast<ptrdiff_t>(j) * w + 2 * k] = uPlane[at];
      uv[static_cast<ptrdiff_t>(j) * w + 2 * k + 1] = vPlane[at];
    }
  }
  return 0;
}

int Yuv_UyvyToPlanes(const void* frame, int w, int h, void* y, void* uv) { return PackedToPlanes<1, 0, 3, 2>(frame, w, h, y, uv); }
int Yuv_Yuy2ToPlanes(const void* frame, int w, int h, void* y, void* uv) { return PackedToPlanes<0, 1, 2, 3>(frame, w, h, y, uv); }
int Yuv_YvyuToPlanes(const void* frame, int w, int h, void* y, void* uv) { return PackedToPlanes<0, 3, 2, 1>(frame, w, h, y, uv); }

}  // namespace VaDed
