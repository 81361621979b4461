// The blit pixel loops: one loop per variant, generated from the pixel operations, each with a
// four-pixel SSE2 body and a one-pixel scalar body. Internal to the memory-image module.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "VdMemImg.h"
#include "VdMemImgPixelOps.h"

namespace VaDed::MemImgOps {

// The rectangle a loop draws. Plain blit: src and blend point at the first pixel drawn. Stretched
// blit: src and blend point at the view's top-left pixel, and the maps give the source column of
// every destination column and the source row of every destination row.
struct BlitJob {
  const uint8_t* src;
  ptrdiff_t srcPitch;
  const uint8_t* blend;  // null without a blend image
  ptrdiff_t blendPitch;
  uint8_t* dst;
  ptrdiff_t dstPitch;
  int width;
  int height;
  const int32_t* columnMap;
  const int32_t* rowMap;
  bool vector;  // use the four-pixel body where it applies
};

using KernelFn = void (*)(const KernelContext&, const BlitJob&);

// Tables of the four families; each lives in its own source file so that they compile in parallel.
// Every family is built a second time for AVX2, picked when the processor has it.
KernelFn GetKernel16(int index);
KernelFn GetKernel32(int index);
KernelFn GetStretchKernel16(int index);
KernelFn GetStretchKernel32(int index);
KernelFn GetKernel16Avx2(int index);
KernelFn GetKernel32Avx2(int index);
KernelFn GetStretchKernel16Avx2(int index);
KernelFn GetStretchKernel32Avx2(int index);

// Whether the AVX2 builds may be used: the processor and the system have it and no test asked
// for SSE2 alone.
bool UseAvx2Kernels();
void LimitKernelsToSse2(bool limit);

// Whether the four-pixel bodies may run (MemImgSetUseSimd).
bool UseVectorKernels();

// What the draw state selects, for a source store (none for a flat colour): the index of the
// blend mode in kModeCodes, or -1 when the mode and parameter draw nothing. Fills the context.
struct KernelChoice {
  int modeIndex;
  bool white;
  SourceKind kind;
};
KernelChoice PrepareKernelContext(const MemImgBase* src, KernelContext& c);
// The clip rectangle of the draw state, cut to the destination view (an inverted one is empty).
PixelRect DrawableClip(const MEMIMG* dest);

inline namespace VD_MEMIMG_ISA {

constexpr int kModeCodes[7] = {0, 1, 2, 3, 4, 10, 11};
constexpr int kKernelsPerDepth = 7 * 2 * 2 * 3 * 2;

// Index of a variant in a kernel table.
constexpr int KernelIndex(int modeIndex, bool blend, bool white, SourceKind kind, bool key) {
  return (((modeIndex * 2 + (blend ? 1 : 0)) * 2 + (white ? 1 : 0)) * 3 + static_cast<int>(kind)) * 2 + (key ? 1 : 0);
}

// The kernel a blit draws with, as its index into kModeCodes, or -1 when the mode and parameter
// P (0..255) draw nothing. Alpha blending at full weight is a copy; subtracting at P = 0 still
// runs for palette sources.
inline int BlitModeIndex(int mode, int p, bool palette) {
  if (mode == 1) {
    if (p == 0) return -1;
    if (p == 255) mode = 0;
  }
  if (mode == 2 && p == 0) return -1;
  if (mode == 3 && p == 0 && !palette) return -1;
  for (int i = 0; i < 7; ++i)
    if (kModeCodes[i] == mode) return i;
  return -1;
}

// ---- loads and stores ----------------------------------------------------------------------

inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline Lane4 Load4x16(const uint8_t* p) {
  return {_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
inline Lane4 Load4x32(const uint8_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void Store4x16(uint8_t* p, Lane4 v) {
  const __m128i signExtended = _mm_srai_epi32(_mm_slli_epi32(v.v, 16), 16);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(signExtended, signExtended));
}
inline void Store4x32(uint8_t* p, Lane4 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v); }
// Four scalars into one vector without passing through memory (a 16-byte load of four 4-byte
// stores just made would stall on store forwarding).
inline Lane4 Make4(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  const __m128i lo = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a0)), _mm_cvtsi32_si128(static_cast<int>(a1)));
  const __m128i hi = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a2)), _mm_cvtsi32_si128(static_cast<int>(a3)));
  return {_mm_unpacklo_epi64(lo, hi)};
}

// One source pixel as the operations see it: the value the skip test compares, the colour, and
// the alpha.
struct Sample {
  uint32_t key;
  uint32_t color;
  uint32_t alpha;
};

template <class Var>
inline Sample FetchOne(const KernelContext& c, const uint8_t* p) {
  if constexpr (Var::Kind == SourceKind::Palette) {
    const uint32_t index = p[0];
    const uint32_t color = Var::Depth == 16 ? Load16(c.palette + index * 2) : Load32(c.palette + index * 4);
    return {index, color, 0};
  } else if constexpr (Var::Kind == SourceKind::Direct) {
    const uint32_t v = Var::Depth == 16 ? Load16(p) : Load32(p);
    return {v, v, 0};
  } else if constexpr (Var::Depth == 16) {
    const uint32_t v = Load32(p);
    return {v, v & 0xFFFFu, (v >> 16) & 0xFFu};
  } else {
    const uint32_t v = Load32(p);
    return {v, v, v >> 24};
  }
}

// ---- one pixel -----------------------------------------------------------------------------

template <class Var>
inline void ScalarPixel(const KernelContext& c, const uint8_t* sp, const uint8_t* bp, uint8_t* dp) {
  const Sample s = FetchOne<Var>(c, sp);
  if constexpr (Var::Key) {
    if constexpr (Var::Kind == SourceKind::Alpha) {
      if (Var::kSkipsZeroAlpha && s.alpha == 0) return;
    } else {
      if (s.key == c.trans) return;
    }
  }
  const uint32_t bo = Var::Blend ? c.border[*bp] : 0u;
  const uint32_t d = Var::Depth == 16 ? Load16(dp) : Load32(dp);
  uint32_t result;
  if constexpr (Var::Kind == SourceKind::Alpha && Var::Key) {
    result = s.alpha == 255
                 ? PixelOp<uint32_t, Var::Depth, Var::Mode, Var::Blend, Var::White, false>(c, s.color, s.alpha, bo, d)
                 : PixelOp<uint32_t, Var::Depth, Var::Mode, Var::Blend, Var::White, true>(c, s.color, s.alpha, bo, d);
  } else {
    result = PixelOp<uint32_t, Var::Depth, Var::Mode, Var::Blend, Var::White, Var::kAlphaFormulaWithoutKey>(
        c, s.color, s.alpha, bo, d);
  }
  if constexpr (Var::Depth == 16) {
    Store16(dp, result);
  } else {
    Store32(dp, result);
  }
}

// ---- four pixels ---------------------------------------------------------------------------

// Four source samples and blend factors, read side by side (a plain blit, or a stretched row
// already laid out through the column map) or through the column map.
template <class Var, bool Contiguous>
inline void FetchFour(const KernelContext& c, const uint8_t* row, const uint8_t* blendRow, const int32_t* columns,
                      Lane4& key, Lane4& color, Lane4& alpha, Lane4& bo) {
  constexpr int kBytes = Var::kSourceBytes;
  if constexpr (Contiguous && Var::Kind != SourceKind::Palette) {
    const Lane4 v = kBytes == 2 ? Load4x16(row) : Load4x32(row);
    key = v;
    if constexpr (Var::Kind == SourceKind::Alpha && Var::Depth == 16) {
      color = v & Splat<Lane4>(0xFFFFu);
      alpha = Shr<16>(v) & Splat<Lane4>(0xFFu);
    } else if constexpr (Var::Kind == SourceKind::Alpha) {
      color = v;
      alpha = Shr<24>(v);
    } else {
      color = v;
      alpha = Splat<Lane4>(0);
    }
  } else {
    const auto at = [&](int j) { return row + static_cast<ptrdiff_t>(Contiguous ? j : columns[j]) * kBytes; };
    const Sample s0 = FetchOne<Var>(c, at(0)), s1 = FetchOne<Var>(c, at(1));
    const Sample s2 = FetchOne<Var>(c, at(2)), s3 = FetchOne<Var>(c, at(3));
    key = Make4(s0.key, s1.key, s2.key, s3.key);
    color = Make4(s0.color, s1.color, s2.color, s3.color);
    alpha = Make4(s0.alpha, s1.alpha, s2.alpha, s3.alpha);
  }
  if constexpr (Var::Blend) {
    const auto factor = [&](int j) { return static_cast<uint32_t>(c.border[blendRow[Contiguous ? j : columns[j]]]); };
    bo = Make4(factor(0), factor(1), factor(2), factor(3));
  } else {
    bo = Splat<Lane4>(0);
  }
}

// Four pixels of one formula: in 16-bit lanes where the formula allows it, else in 32-bit lanes.
template <class Var, bool AF>
inline Lane4 VectorOp(const KernelContext& c, Lane4 color, Lane4 alpha, Lane4 bo, Lane4 d) {
  if constexpr (Var::Depth == 32 && kFitsLane8<Var::Mode, Var::Blend, AF>) {
    return PixelOpLane8<Var::Mode, Var::Blend, Var::White, AF>(c, color, alpha, bo, d);
  } else if constexpr (Var::Depth == 16 && kFitsLane8At16<Var::Mode, Var::Blend, AF> &&
                       !(Var::Mode == 0 && Var::White && !Var::Blend && !AF)) {
    return PixelOpLane8At16<Var::Mode, Var::Blend, Var::White, AF>(c, color, alpha, bo, d);
  } else {
    return PixelOp<Lane4, Var::Depth, Var::Mode, Var::Blend, Var::White, AF>(c, color, alpha, bo, d);
  }
}

// Sets keep to the lanes the key leaves drawn and tells whether the group leaves the destination
// as it is: every pixel keyed out, or (without keying) every pixel clear where the formula then
// gives the destination back.
template <class Var, class V>
inline bool NothingToDraw(const KernelContext& c, V key, V alpha, V& keep) {
  keep = Splat<V>(0xFFFFFFFFu);
  if constexpr (Var::Key) {
    if constexpr (Var::Kind == SourceKind::Alpha) {
      if constexpr (Var::kSkipsZeroAlpha) keep = Eq(alpha, Splat<V>(0)) ^ keep;
    } else {
      keep = Eq(key, Splat<V>(c.trans)) ^ keep;
    }
    return NoLanes(keep);
  } else if constexpr (Var::kAlphaFormulaWithoutKey && kZeroAlphaKeepsDest<Var::Mode>) {
    return AllLanes(Eq(alpha, Splat<V>(0)));
  } else {
    return false;
  }
}

// A keyed alpha source's pixels: the plain formula where the alpha is 255 and the alpha formula
// elsewhere, each computed only when some pixel takes it. opaqueBits is the byte mask of opaque,
// allBits that of every pixel.
template <class V, class Formula>
inline V ByOpacity(V opaque, int opaqueBits, int allBits, Formula formula) {
  if (opaqueBits == allBits) return formula(std::false_type{});
  if (opaqueBits == 0) return formula(std::true_type{});
  return Select(opaque, formula(std::false_type{}), formula(std::true_type{}));
}

// A keyed alpha source whose opaque and translucent pixels take one formula (kOpaqueIsAlpha256),
// where that formula also gives clear pixels the destination back.
template <class Var>
constexpr bool kOneFormulaForKeyedAlpha = Var::Kind == SourceKind::Alpha && Var::Key &&
                                          kOpaqueIsAlpha256<Var::Depth, Var::Mode, Var::Blend> &&
                                          kZeroAlphaKeepsDest<Var::Mode>;

// Four pixels at dp from their fetched samples: the skips, the formula, the store.
template <class Var>
inline void VectorCompose(const KernelContext& c, Lane4 key, Lane4 color, Lane4 alpha, Lane4 bo, uint8_t* dp) {
  Lane4 keep;
  if (NothingToDraw<Var>(c, key, alpha, keep)) return;
  const Lane4 d = Var::Depth == 16 ? Load4x16(dp) : Load4x32(dp);
  Lane4 result;
  if constexpr (kOneFormulaForKeyedAlpha<Var>) {
    // Clear pixels come out as the destination: no key selection either.
    result = PixelOpLane8<Var::Mode, false, Var::White, true, true>(c, color, alpha, bo, d);
    Store4x32(dp, result);
    return;
  } else if constexpr (Var::Kind == SourceKind::Alpha && Var::Key) {
    const Lane4 opaque = Eq(alpha, Splat<Lane4>(255));
    result = ByOpacity(opaque, _mm_movemask_epi8(opaque.v), 0xFFFF,
                       [&](auto af) { return VectorOp<Var, decltype(af)::value>(c, color, alpha, bo, d); });
  } else {
    result = VectorOp<Var, Var::kAlphaFormulaWithoutKey>(c, color, alpha, bo, d);
  }
  if constexpr (Var::Key) {
    if (!AllLanes(keep)) result = Select(keep, result, d);
  }
  if constexpr (Var::Depth == 16) {
    Store4x16(dp, result);
  } else {
    Store4x32(dp, result);
  }
}

template <class Var, bool Contiguous>
inline void VectorPixels(const KernelContext& c, const uint8_t* row, const uint8_t* blendRow, const int32_t* columns,
                         uint8_t* dp) {
  Lane4 key, color, alpha, bo;
  FetchFour<Var, Contiguous>(c, row, blendRow, columns, key, color, alpha, bo);
  VectorCompose<Var>(c, key, color, alpha, bo, dp);
}

#if defined(__AVX2__)
// ---- eight pixels (AVX2 build) -------------------------------------------------------------

// A direct or alpha source read side by side without a blend image, where every formula the
// variant uses fits 16-bit lanes.
template <class Var, bool Contiguous>
constexpr bool kEightWide = Var::Depth == 32 && Contiguous && !Var::Blend && Var::Kind != SourceKind::Palette &&
                            kFitsLane8<Var::Mode, false, false> &&
                            (Var::Kind != SourceKind::Alpha || kFitsLane8<Var::Mode, false, true>);

// VectorPixels for eight pixels side by side, with the same skips and selections.
template <class Var>
inline void EightPixels(const KernelContext& c, const uint8_t* row, uint8_t* dp) {
  const Lane4x2 v{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row))};
  const Lane4x2 alpha = Var::Kind == SourceKind::Alpha ? Shr<24>(v) : Splat<Lane4x2>(0);
  Lane4x2 keep;
  if (NothingToDraw<Var>(c, v, alpha, keep)) return;
  const Lane4x2 d{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp))};
  Lane4x2 result;
  if constexpr (kOneFormulaForKeyedAlpha<Var>) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), PixelOpLane16<Var::Mode, Var::White, true, true>(c, v, d).v);
    return;
  } else if constexpr (Var::Kind == SourceKind::Alpha && Var::Key) {
    const Lane4x2 opaque = Eq(alpha, Splat<Lane4x2>(255));
    result = ByOpacity(opaque, _mm256_movemask_epi8(opaque.v), -1,
                       [&](auto af) { return PixelOpLane16<Var::Mode, Var::White, decltype(af)::value>(c, v, d); });
  } else {
    result = PixelOpLane16<Var::Mode, Var::White, Var::kAlphaFormulaWithoutKey>(c, v, d);
  }
  if constexpr (Var::Key) {
    if (!AllLanes(keep)) result = Select(keep, result, d);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), result.v);
}

// An alpha source read side by side into a 16-bit image without a blend image, where every
// formula the variant uses fits 16-bit lanes: eight pixels, one channel of a pixel a lane.
template <class Var, bool Contiguous>
constexpr bool kEightWide16 = Var::Depth == 16 && Contiguous && !Var::Blend && Var::Kind == SourceKind::Alpha &&
                              kFitsLane8At16<Var::Mode, false, false> && kFitsLane8At16<Var::Mode, false, true>;

template <class Var, bool AF>
inline Lane8 PixelOp8At16(const KernelContext& c, Lane8 col, Lane8 alpha, Lane8 d) {
  return PixelOp<Lane8, 16, Var::Mode, false, Var::White, AF>(c, col, alpha, Lane8{_mm_setzero_si128()}, d);
}

template <class Var>
inline void EightPixels16(const KernelContext& c, const uint8_t* row, uint8_t* dp) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
  // Colours into the low half and alphas into the high half, in pixel order.
  const __m256i colors = _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
  const __m256i alphas = _mm256_and_si256(_mm256_srli_epi32(v, 16), _mm256_set1_epi32(0xFF));
  const __m256i both = _mm256_permute4x64_epi64(_mm256_packus_epi32(colors, alphas), _MM_SHUFFLE(3, 1, 2, 0));
  const Lane8 col{_mm256_castsi256_si128(both)}, alpha{_mm256_extracti128_si256(both, 1)};
  Lane8 keep;
  if (NothingToDraw<Var>(c, alpha, alpha, keep)) return;
  const Lane8 d{_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp))};
  Lane8 result;
  if constexpr (Var::Key) {
    const Lane8 opaque{_mm_cmpeq_epi16(alpha.v, _mm_set1_epi16(255))};
    result = ByOpacity(opaque, _mm_movemask_epi8(opaque.v), 0xFFFF,
                       [&](auto af) { return PixelOp8At16<Var, decltype(af)::value>(c, col, alpha, d); });
    if (!AllLanes(keep)) result = Select(keep, result, d);
  } else {
    result = PixelOp8At16<Var, Var::kAlphaFormulaWithoutKey>(c, col, alpha, d);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), result.v);
}
#endif

// ---- the loop ------------------------------------------------------------------------------

// One row of a blit: srcRow and blendRow are read side by side when Contiguous, else through
// the column map. wholeAdd: the variant's full-weight add may run as a plain saturating add.
template <class Var, bool Contiguous>
inline void DrawRow(const KernelContext& c, const uint8_t* srcRow, const uint8_t* blendRow, const int32_t* columnMap,
                    uint8_t* dstRow, int width, bool vector, bool wholeAdd) {
  constexpr int kSrc = Var::kSourceBytes;
  constexpr int kDst = Var::kDestBytes;
  // A plain copy of whole pixels needs no arithmetic at all.
  constexpr bool kRowCopy = Contiguous && Var::Mode == 0 && Var::White && !Var::Blend && !Var::Key &&
                            !Var::kAlphaFormulaWithoutKey &&
                            (Var::Kind == SourceKind::Direct || (Var::Kind == SourceKind::Alpha && Var::Depth == 32));
  // At full weight the additive term of an unmodulated direct 32-bit source is the source pixel
  // itself (the saturating add drops its fourth byte): the add alone, a vector at a time.
  constexpr bool kWholeAdd = Contiguous && Var::Mode == 2 && Var::White && !Var::Blend && !Var::Key &&
                             Var::Kind == SourceKind::Direct && Var::Depth == 32;
  int x = 0;
  if (vector) {
    if constexpr (kRowCopy) {
      std::memcpy(dstRow, srcRow, static_cast<size_t>(width) * kDst);
      return;
    }
    if constexpr (kWholeAdd) {
      if (wholeAdd) {
#if defined(__AVX2__)
        const auto addEight = [&](int at) {
          const Lane4x2 sv{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcRow + at * 4))};
          const Lane4x2 dv{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dstRow + at * 4))};
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstRow + at * 4), SaturatingAdd<32>(sv, dv).v);
        };
        // The add is bound by memory, not arithmetic: asking for both rows a few lines ahead
        // keeps the loads from waiting on the hardware prefetcher.
        for (; x + 16 <= width; x += 16) {
          _mm_prefetch(reinterpret_cast<const char*>(srcRow + x * 4 + 512), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(dstRow + x * 4 + 512), _MM_HINT_T0);
          addEight(x);
          addEight(x + 8);
        }
        for (; x + 8 <= width; x += 8) addEight(x);
#endif
        for (; x + 4 <= width; x += 4) Store4x32(dstRow + x * 4, SaturatingAdd<32>(Load4x32(srcRow + x * 4), Load4x32(dstRow + x * 4)));
      }
    }
#if defined(__AVX2__)
    if constexpr (kEightWide<Var, Contiguous>) {
      // Memory bound like the add above: the rows are asked for a few lines ahead.
      for (; x + 8 <= width; x += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(srcRow + x * kSrc + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dstRow + x * kDst + 512), _MM_HINT_T0);
        EightPixels<Var>(c, srcRow + x * kSrc, dstRow + x * kDst);
      }
    } else if constexpr (kEightWide16<Var, Contiguous>) {
      for (; x + 8 <= width; x += 8) EightPixels16<Var>(c, srcRow + x * kSrc, dstRow + x * kDst);
    }
#endif
    for (; x + 4 <= width; x += 4) {
      if constexpr (Contiguous) {
        VectorPixels<Var, true>(c, srcRow + x * kSrc, Var::Blend ? blendRow + x : nullptr, nullptr, dstRow + x * kDst);
      } else {
        VectorPixels<Var, false>(c, srcRow, blendRow, columnMap + x, dstRow + x * kDst);
      }
    }
  }
  for (; x < width; ++x) {
    const ptrdiff_t sx = Contiguous ? x : columnMap[x];
    ScalarPixel<Var>(c, srcRow + sx * kSrc, Var::Blend ? blendRow + sx : nullptr, dstRow + x * kDst);
  }
}

// Source columns a stretched row lays out at a time.
constexpr int kStretchStrip = 512;

// How a strip's source row is laid out. With AVX2 and 4-byte or 2-byte source pixels, each group
// of eight destination columns whose source columns lie within eight of each other (every group
// of a widening stretch, mirrored or not) takes one load from its lowest column, rearranged by a
// permutation (of pixels, or of bytes within the load's 16) that holds for every row; other
// groups are copied a pixel at a time.
template <int kSrc>
struct StripLayout {
#if defined(__AVX2__)
  static constexpr bool kPermuted = kSrc == 4 || kSrc == 2;
#else
  static constexpr bool kPermuted = false;
#endif
  // Per group of eight: eight pixel indices (4-byte pixels) or sixteen byte indices (2-byte).
  alignas(32) int32_t order[kPermuted ? kStretchStrip : 1];
  int32_t groupBase[kPermuted ? kStretchStrip / 8 : 1];  // -1: a pixel at a time

  // lastColumn: the highest source column of the whole map, so that no load reads past the row.
  void Plan(const int32_t* columns, int n, int32_t lastColumn) {
    if constexpr (kPermuted) {
      for (int g = 0; g + 8 <= n; g += 8) {
        const auto [lo, hi] = std::minmax_element(columns + g, columns + g + 8);
        groupBase[g / 8] = *hi - *lo < 8 && *lo + 8 <= lastColumn + 1 ? *lo : -1;
        if constexpr (kSrc == 4) {
          for (int j = 0; j < 8; ++j) order[g + j] = columns[g + j] - *lo;
        } else {
          auto* bytes = reinterpret_cast<uint8_t*>(order + g / 2);
          for (int j = 0; j < 8; ++j) {
            bytes[2 * j] = static_cast<uint8_t>(2 * (columns[g + j] - *lo));
            bytes[2 * j + 1] = static_cast<uint8_t>(2 * (columns[g + j] - *lo) + 1);
          }
        }
      }
    }
  }

  void LayOut(const uint8_t* s, const int32_t* columns, int n, uint8_t* row) const {
    int j = 0;
#if defined(__AVX2__)
    if constexpr (kPermuted) {
      for (; j + 8 <= n; j += 8) {
        const int32_t base = groupBase[j / 8];
        if (base < 0) {
          for (int k = j; k < j + 8; ++k) std::memcpy(row + k * kSrc, s + static_cast<ptrdiff_t>(columns[k]) * kSrc, kSrc);
          continue;
        }
        const uint8_t* const from = s + static_cast<ptrdiff_t>(base) * kSrc;
        if constexpr (kSrc == 4) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
          const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(order + j));
          _mm256_store_si256(reinterpret_cast<__m256i*>(row + j * kSrc), _mm256_permutevar8x32_epi32(v, index));
        } else {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
          const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(order + j / 2));
          _mm_store_si128(reinterpret_cast<__m128i*>(row + j * kSrc), _mm_shuffle_epi8(v, index));
        }
      }
    }
#endif
    for (; j < n; ++j) std::memcpy(row + j * kSrc, s + static_cast<ptrdiff_t>(columns[j]) * kSrc, kSrc);
  }
};

// The vector bodies of a stretched blit: the source row (and blend row) are first laid out
// through the column map, a strip of columns at a time, and drawn like a plain blit's rows.
// Destination rows that show the same source row as the one before reuse its layout.
template <class Var>
void StretchedRows(const KernelContext& c, const BlitJob& job) {
  constexpr int kSrc = Var::kSourceBytes;
  constexpr int kDst = Var::kDestBytes;
  alignas(32) uint8_t row[kStretchStrip * kSrc];
  alignas(32) uint8_t blendRow[Var::Blend ? kStretchStrip : 1];
  StripLayout<kSrc> layout;
  const int32_t lastColumn = job.width > 0 ? *std::max_element(job.columnMap, job.columnMap + job.width) : 0;
  const int32_t* const rowMap = job.rowMap;
  const bool wholeAdd = c.P >= 255;
  for (int x0 = 0; x0 < job.width; x0 += kStretchStrip) {
    const int n = std::min(kStretchStrip, job.width - x0);
    const int32_t* const columns = job.columnMap + x0;
    layout.Plan(columns, n, lastColumn);
    ptrdiff_t laidOut = -1;
    for (int y = 0; y < job.height; ++y) {
      const ptrdiff_t sy = rowMap[y];
      if (sy != laidOut) {
        laidOut = sy;
        layout.LayOut(job.src + sy * job.srcPitch, columns, n, row);
        if constexpr (Var::Blend) {
          const uint8_t* const b = job.blend + sy * job.blendPitch;
          for (int j = 0; j < n; ++j) blendRow[j] = b[columns[j]];
        }
      }
      DrawRow<Var, true>(c, row, blendRow, nullptr, job.dst + y * job.dstPitch + x0 * kDst, n, true, wholeAdd);
    }
  }
}

template <class Var>
void BlitKernel(const KernelContext& context, const BlitJob& job) {
  // A local copy: every destination store may alias the caller's context as far as the compiler
  // knows, which would reload its constants per pixel.
  const KernelContext c = context;
  if constexpr (Var::Stretched) {
    if (job.vector) {
      StretchedRows<Var>(c, job);
      return;
    }
  }
  // The job is copied into locals: every destination store may alias it as far as the compiler
  // knows, which would reload each field per pixel.
  const int width = job.width, height = job.height;
  const int32_t* const columnMap = job.columnMap;
  const int32_t* const rowMap = job.rowMap;
  const uint8_t* const src = job.src;
  const uint8_t* const blend = job.blend;
  uint8_t* const dst = job.dst;
  const ptrdiff_t srcPitch = job.srcPitch, blendPitch = job.blendPitch, dstPitch = job.dstPitch;
  const bool vector = job.vector;
  const bool wholeAdd = c.P >= 255;
  for (int y = 0; y < height; ++y) {
    const ptrdiff_t srcRowIndex = Var::Stretched ? rowMap[y] : y;
    const uint8_t* srcRow = src + srcRowIndex * srcPitch;
    const uint8_t* blendRow = Var::Blend ? blend + srcRowIndex * blendPitch : nullptr;
    DrawRow<Var, !Var::Stretched>(c, srcRow, blendRow, columnMap, dst + y * dstPitch, width, vector, wholeAdd);
  }
}

// The table of one family, in KernelIndex order.
template <int Depth, bool Stretched, size_t... I>
constexpr std::array<KernelFn, sizeof...(I)> MakeKernelTable(std::index_sequence<I...>) {
  return {{&BlitKernel<Variant<Depth, kModeCodes[I / 24], ((I / 12) % 2) != 0, ((I / 6) % 2) != 0,
                               static_cast<SourceKind>((I / 2) % 3), (I % 2) != 0, Stretched>>...}};
}

}  // namespace VD_MEMIMG_ISA

}  // namespace VaDed::MemImgOps
