// The rotated blit's scan: one loop skeleton, specialised per variant from the blits' pixel
// operations. Internal to the memory-image module.
#pragma once
#include <cstdint>

#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

// Fixed point with 18 fraction bits: one source pixel is 2^18.
constexpr int kRotateShift = 18;

// A rotated draw's variant: the plain blit's skips, and the alpha weighting of an unkeyed alpha
// source in every mode (the plain blit copies such pixels whole in its white copy).
template <int Depth, int Mode, bool Blend, bool White, SourceKind Kind, bool Key>
struct RotatedVariant : Variant<Depth, Mode, Blend, White, Kind, Key, false> {
  static constexpr bool kAlphaFormulaWithoutKey = Kind == SourceKind::Alpha;
};

struct RotateJob {
  const uint8_t* const* srcRows;    // one entry per source row
  const uint8_t* const* blendRows;  // one entry per blend-image row, or null
  uint8_t* dst;                     // the scan box's top-left pixel
  int64_t dstPitch;
  int64_t width, height;  // of the scan box
  int64_t u, v;           // source position of the box's top-left pixel
  int64_t du, dv;         // per pixel
  int64_t duRow, dvRow;   // from one row's first pixel to the next row's
  int64_t limitU, limitV;  // source width and height in fixed point
  bool vector;             // use the four-pixel body
};

using RotateKernelFn = void (*)(const KernelContext&, const RotateJob&);

// floor(a / b) and ceil(a / b) for b != 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

// Narrows [first, last] to the pixels k of a row whose coordinate p + k * step lies in
// [0, limit): the inside test solved once per row instead of made per pixel.
inline void InsideRange(int64_t p, int64_t step, int64_t limit, int64_t& first, int64_t& last) {
  if (step == 0) {
    if (p < 0 || p >= limit) last = first - 1;
    return;
  }
  int64_t lo, hi;
  if (step > 0) {
    lo = CeilDiv(-p, step);
    hi = FloorDiv(limit - 1 - p, step);
  } else {
    lo = CeilDiv(limit - 1 - p, step);
    hi = FloorDiv(-p, step);
  }
  if (lo > first) first = lo;
  if (hi < last) last = hi;
}

// The scan: rows from the top, pixels from the left, nearest source pixel, no filtering. The
// positions of a row are its first position plus k times the pixel step, the same values the
// incremental stepping reaches.
template <class Var>
void RotateKernel(const KernelContext& c, const RotateJob& j) {
  constexpr int kSrc = Var::kSourceBytes;
  constexpr int kDst = Var::kDestBytes;
  const uint8_t* const* const srcRows = j.srcRows;
  const uint8_t* const* const blendRows = j.blendRows;
  const int64_t du = j.du, dv = j.dv;
  int64_t rowU = j.u, rowV = j.v;
  for (int64_t y = 0; y < j.height; ++y, rowU += j.duRow, rowV += j.dvRow) {
    int64_t first = 0, last = j.width - 1;
    InsideRange(rowU, du, j.limitU, first, last);
    InsideRange(rowV, dv, j.limitV, first, last);
    if (first > last) continue;
    int64_t u = rowU + first * du, v = rowV + first * dv;
    uint8_t* dp = j.dst + y * j.dstPitch + first * kDst;
    int64_t k = first;
    // A plain copy of whole pixels gains nothing from gathering them into vectors.
    constexpr bool kWordCopy = Var::Mode == 0 && Var::White && !Var::Blend && Var::Kind == SourceKind::Direct && !Var::Key;
    if (!kWordCopy && j.vector) {
      for (; k + 3 <= last; k += 4, u += 4 * du, v += 4 * dv, dp += 4 * kDst) {
        Sample s[4];
        uint32_t weight[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
          const int64_t col = (u + i * du) >> kRotateShift, row = (v + i * dv) >> kRotateShift;
          s[i] = FetchOne<Var>(c, srcRows[row] + col * kSrc);
          if constexpr (Var::Blend) weight[i] = c.border[blendRows[row][col]];
        }
        VectorCompose<Var>(c, Make4(s[0].key, s[1].key, s[2].key, s[3].key),
                           Make4(s[0].color, s[1].color, s[2].color, s[3].color),
                           Make4(s[0].alpha, s[1].alpha, s[2].alpha, s[3].alpha),
                           Make4(weight[0], weight[1], weight[2], weight[3]), dp);
      }
    }
    for (; k <= last; ++k, u += du, v += dv, dp += kDst) {
      const int64_t col = u >> kRotateShift, row = v >> kRotateShift;
      ScalarPixel<Var>(c, srcRows[row] + col * kSrc, Var::Blend ? blendRows[row] + col : nullptr, dp);
    }
  }
}

template <int Depth, size_t... I>
constexpr std::array<RotateKernelFn, sizeof...(I)> MakeRotateKernelTable(std::index_sequence<I...>) {
  return {{&RotateKernel<RotatedVariant<Depth, kModeCodes[I / 24], ((I / 12) % 2) != 0, ((I / 6) % 2) != 0,
                                        static_cast<SourceKind>((I / 2) % 3), (I % 2) != 0>>...}};
}

// Tables in KernelIndex order, one per target depth.
RotateKernelFn GetRotateKernel16(int index);
RotateKernelFn GetRotateKernel32(int index);

}  // namespace VaDed::MemImgOps
