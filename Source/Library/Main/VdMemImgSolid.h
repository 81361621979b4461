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

// How a shape walks its pixels: by the 2 or 4 bytes the rules write (a store whose pixels are of
// another size is refused), or by the store's own pixel size (a 16-bit store with alpha has its
// 16-bit colour written in the low word of each 4-byte pixel).
enum class SolidStep { RuleBytes, StorePixels };

// Fills the job for a shape drawn into dest with color; false when nothing may be drawn (an
// unready view, a colour type other than 0 and 1, a store with a palette, a store whose pixels are
// not stepped as asked, or a mode and parameter that draw nothing).
bool PrepareSolid(const MEMIMG* dest, uint32_t color, SolidJob& job, SolidStep step = SolidStep::RuleBytes);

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
  if constexpr (Mode == 0) {
    // A copy of one colour: sixteen bytes of it at a time.
    const __m128i pattern = Depth == 16 ? _mm_set1_epi16(static_cast<short>(color)) : col.v;
    constexpr int kStep = 16 / kBytes;
    // Whole pixels up to a 16-byte boundary first, where the pixels lie on their own size.
    if (reinterpret_cast<uintptr_t>(p) % kBytes == 0) {
      for (; x < count && reinterpret_cast<uintptr_t>(p + x * kBytes) % 16 != 0; ++x)
        ComposePoint<Depth, Mode>(c, color, p + x * kBytes);
      for (; x + 4 * kStep <= count; x += 4 * kStep) {
        __m128i* q = reinterpret_cast<__m128i*>(p + x * kBytes);
        _mm_store_si128(q, pattern);
        _mm_store_si128(q + 1, pattern);
        _mm_store_si128(q + 2, pattern);
        _mm_store_si128(q + 3, pattern);
      }
      for (; x + kStep <= count; x += kStep) _mm_store_si128(reinterpret_cast<__m128i*>(p + x * kBytes), pattern);
    }
    for (; x + kStep <= count; x += kStep) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x * kBytes), pattern);
  } else if constexpr (Depth == 32 && Mode == 1) {
    // floor((256 d + (s - d) P) / 256) is floor((d (256 - P) + s P) / 256): with s fixed, one
    // product and one sum a channel, in 16-bit lanes (the numerator stays below 2^16). The fourth
    // byte takes weight 256 and no colour, so it stays as it was.
    const short keep = static_cast<short>(256 - c.P);
    const __m128i weight = _mm_setr_epi16(keep, keep, keep, 256, keep, keep, keep, 256);
    const auto share = [&](int shift) { return static_cast<short>(((color >> shift) & 0xFFu) * c.P); };
    const __m128i source = _mm_setr_epi16(share(0), share(8), share(16), 0, share(0), share(8), share(16), 0);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
      uint8_t* q = p + x * kBytes;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weight), source), 8);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weight), source), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(lo, hi));
    }
  } else if constexpr (Depth == 16 && Mode == 1) {
    // d + trunc(P (s - d) / 255) a channel, eight pixels a vector in 16-bit lanes: the magnitude
    // of the product is below 255 x 255, where (n + 1 + (n >> 8)) >> 8 is floor(n / 255).
    const __m128i factor = _mm_set1_epi16(static_cast<short>(c.P));
    const __m128i one = _mm_set1_epi16(1);
    const auto blend = [&](__m128i d, uint32_t source) {
      const __m128i e = _mm_sub_epi16(_mm_set1_epi16(static_cast<short>(source)), d);
      const __m128i sign = _mm_srai_epi16(e, 15);
      const __m128i n = _mm_mullo_epi16(_mm_sub_epi16(_mm_xor_si128(e, sign), sign), factor);
      const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, one), _mm_srli_epi16(n, 8)), 8);
      return _mm_add_epi16(d, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
    };
    const __m128i low5 = _mm_set1_epi16(0x1F), low6 = _mm_set1_epi16(0x3F);
    for (; x + 8 <= count; x += 8) {
      uint8_t* q = p + x * kBytes;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i b = blend(_mm_and_si128(d, low5), color & 0x1Fu);
      const __m128i g = blend(_mm_and_si128(_mm_srli_epi16(d, 5), low6), (color >> 5) & 0x3Fu);
      const __m128i r = blend(_mm_srli_epi16(d, 11), (color >> 11) & 0x1Fu);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q),
                       _mm_or_si128(_mm_or_si128(b, _mm_slli_epi16(g, 5)), _mm_slli_epi16(r, 11)));
    }
  }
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
