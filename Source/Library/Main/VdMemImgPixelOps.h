// The per-pixel arithmetic of the software renderer's blend modes, written once over a "lane"
// type: uint32_t computes one pixel with the lookup tables, Lane4 computes four pixels at once
// with SSE2 and exact arithmetic in place of the tables. Every kernel (plain and stretched blits,
// and the triangle and shape kernels drawn under the same state) takes its pixel operation from
// here, so a mode's rounding and saturation live in exactly one place.
//
// Internal to the library; include only from the kernels' own sources.
#pragma once
#if defined(__i386__)
#pragma GCC target("sse2")
#endif
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <type_traits>

// The code below is compiled once for SSE2 and once more, in its own namespace, for processors
// with AVX2 (the families' *Avx2.cpp files): the two builds of one inline function must never
// meet at link time.
#if !defined(VD_MEMIMG_ISA)
#define VD_MEMIMG_ISA sse2
#endif

namespace VaDed::MemImgOps {

// Which MemImgMulTable row a scaling uses.
enum Factor { kFactorP, kFactorR, kFactorG, kFactorB };

// Everything a pixel operation reads from the draw state, taken once per draw.
struct KernelContext {
  uint32_t P;  // blend parameter, 0..255
  uint32_t k[4];  // indexed by Factor: P, red, green, blue bright components
  const int32_t* mulRow[4];  // MemImgMulTable rows, indexed by Factor
  const int32_t* diffRow;    // MemImgDiffMulTable row of P, at its middle entry
  const uint8_t* border;     // MemImgBorderTable
  const uint8_t* palette;    // source palette: 2-byte or 4-byte entries
  uint32_t trans;            // source TransColor
  __m128i brightLanes;       // 16-bit lanes blue, green, red, 0, twice: the bright factors of Lane8
  // The same factors (P in every lane, then bright as above) as multipliers of MulBy's high-half
  // form, and all-ones lanes where the factor is 255 (see ScaleByHigh).
  __m128i pHigh, pKeep;
  __m128i brightHigh, brightKeep;
};

// The draw state's parameter P (0..255) and bright colour (0x00RRGGBB) as the operations read
// them, with their table rows; the source-dependent fields stay for the caller.
void InitContext(KernelContext& c, uint32_t p, uint32_t bright);

// How a source's pixels are read; shared by the SSE2 and AVX2 builds of the loops.
enum class SourceKind { Palette, Direct, Alpha };

inline namespace VD_MEMIMG_ISA {

// floor(x * k / 255) for x and k in 0..255 is the high half of x * ceil(k * 65536 / 255) (the
// rounding error stays below 1/256 and no quotient's fraction is above 254/255), except for
// k = 255, whose multiplier needs 17 bits: there the multiplier is 0 and the keep mask adds x.
inline uint16_t HighMultiplier(uint32_t k) { return k >= 255 ? 0 : static_cast<uint16_t>((k * 65536u + 254u) / 255u); }
inline uint16_t KeepMask(uint32_t k) { return k >= 255 ? 0xFFFF : 0; }

// Fills the multipliers above from P and the bright factors.
inline void SetHighMultipliers(KernelContext& c) {
  const auto lanes = [&](auto f) {
    const short b = static_cast<short>(f(c.k[kFactorB])), g = static_cast<short>(f(c.k[kFactorG]));
    const short r = static_cast<short>(f(c.k[kFactorR]));
    return _mm_setr_epi16(b, g, r, 0, b, g, r, 0);
  };
  c.pHigh = _mm_set1_epi16(static_cast<short>(HighMultiplier(c.P)));
  c.pKeep = _mm_set1_epi16(static_cast<short>(KeepMask(c.P)));
  c.brightHigh = lanes(HighMultiplier);
  c.brightKeep = lanes(KeepMask);
}

// ---- lanes ---------------------------------------------------------------------------------

struct Lane4 {
  __m128i v;
};

template <class V>
inline V Splat(uint32_t x);
template <>
inline uint32_t Splat<uint32_t>(uint32_t x) { return x; }
template <>
inline Lane4 Splat<Lane4>(uint32_t x) { return {_mm_set1_epi32(static_cast<int>(x))}; }

inline Lane4 operator+(Lane4 a, Lane4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Lane4 operator-(Lane4 a, Lane4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Lane4 operator&(Lane4 a, Lane4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Lane4 operator|(Lane4 a, Lane4 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Lane4 operator^(Lane4 a, Lane4 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Lane4 AddBytesSaturated(Lane4 a, Lane4 b) { return {_mm_adds_epu8(a.v, b.v)}; }

template <int N>
inline uint32_t Shr(uint32_t a) { return a >> N; }
template <int N>
inline Lane4 Shr(Lane4 a) { return {_mm_srli_epi32(a.v, N)}; }
template <int N>
inline uint32_t Shl(uint32_t a) { return a << N; }
template <int N>
inline Lane4 Shl(Lane4 a) { return {_mm_slli_epi32(a.v, N)}; }

// Products, named by what the caller knows of the operands: Mul8 when the product stays below
// 2^16, Mul16 when both operands are below 2^16, Mul32 for the low 32 bits of any product.
inline uint32_t Mul8(uint32_t a, uint32_t b) { return a * b; }
inline uint32_t Mul16(uint32_t a, uint32_t b) { return a * b; }
inline uint32_t Mul32(uint32_t a, uint32_t b) { return a * b; }
inline Lane4 Mul8(Lane4 a, Lane4 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
inline Lane4 Mul16(Lane4 a, Lane4 b) {
  const __m128i lo = _mm_mullo_epi16(a.v, b.v);
  const __m128i hi = _mm_mulhi_epu16(a.v, b.v);
  return {_mm_or_si128(lo, _mm_slli_epi32(hi, 16))};
}
inline Lane4 Mul32(Lane4 a, Lane4 b) {
  const __m128i even = _mm_mul_epu32(a.v, b.v);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
  return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}

// floor(x * k / 255) for x and k in 0..255: a row of MemImgMulTable, or the same value computed.
// (n + 1 + (n >> 8)) >> 8 equals floor(n / 255) for every n up to 255 * 255.
template <int F>
inline uint32_t MulBy(const KernelContext& c, uint32_t x) { return static_cast<uint32_t>(c.mulRow[F][x]); }
template <int F>
inline Lane4 MulBy(const KernelContext& c, Lane4 x) {
  const Lane4 n = Mul8(x, Splat<Lane4>(c.k[F]));
  return Shr<8>(n + Splat<Lane4>(1) + Shr<8>(n));
}

// e * P / 255 rounded toward zero, for a signed difference e of two channels.
inline uint32_t DiffByP(const KernelContext& c, uint32_t e) {
  return static_cast<uint32_t>(c.diffRow[static_cast<int32_t>(e)]);
}
inline Lane4 DiffByP(const KernelContext& c, Lane4 e) {
  const Lane4 sign{_mm_srai_epi32(e.v, 31)};
  const Lane4 magnitude = (e ^ sign) - sign;
  return (MulBy<kFactorP>(c, magnitude) ^ sign) - sign;
}

// Eight 16-bit lanes holding two 32-bit pixels channel by channel (blue, green, red, fourth
// byte, twice). Only for formulas whose every intermediate value stays below 2^16; the products
// that could not (Mul16, Mul32) are deliberately missing, so a formula that needs them does not
// compile with this lane.
struct Lane8 {
  __m128i v;
};
template <>
inline Lane8 Splat<Lane8>(uint32_t x) { return {_mm_set1_epi16(static_cast<short>(x))}; }
inline Lane8 operator+(Lane8 a, Lane8 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline Lane8 operator-(Lane8 a, Lane8 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline Lane8 operator&(Lane8 a, Lane8 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Lane8 operator|(Lane8 a, Lane8 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Lane8 operator^(Lane8 a, Lane8 b) { return {_mm_xor_si128(a.v, b.v)}; }
template <int N>
inline Lane8 Shr(Lane8 a) { return {_mm_srli_epi16(a.v, N)}; }
template <int N>
inline Lane8 Shl(Lane8 a) { return {_mm_slli_epi16(a.v, N)}; }
inline Lane8 Mul8(Lane8 a, Lane8 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
inline Lane8 MulHighUnsigned(Lane8 a, Lane8 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
inline Lane8 MulHighSigned(Lane8 a, Lane8 b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
inline Lane8 SignFill(Lane8 a) { return {_mm_srai_epi16(a.v, 15)}; }
inline Lane8 Widen(Lane8, __m128i v) { return {v}; }
inline Lane8 OpaqueAs256(Lane8 a) { return {_mm_sub_epi16(a.v, _mm_cmpeq_epi16(a.v, _mm_set1_epi16(255)))}; }

#if defined(__AVX2__)
// Lane8 twice over: four 32-bit pixels channel by channel in one vector, with the same rules.
struct Lane16 {
  __m256i v;
};
template <>
inline Lane16 Splat<Lane16>(uint32_t x) { return {_mm256_set1_epi16(static_cast<short>(x))}; }
inline Lane16 operator+(Lane16 a, Lane16 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline Lane16 operator-(Lane16 a, Lane16 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
inline Lane16 operator&(Lane16 a, Lane16 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Lane16 operator|(Lane16 a, Lane16 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Lane16 operator^(Lane16 a, Lane16 b) { return {_mm256_xor_si256(a.v, b.v)}; }
template <int N>
inline Lane16 Shr(Lane16 a) { return {_mm256_srli_epi16(a.v, N)}; }
template <int N>
inline Lane16 Shl(Lane16 a) { return {_mm256_slli_epi16(a.v, N)}; }
inline Lane16 Mul8(Lane16 a, Lane16 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
inline Lane16 MulHighUnsigned(Lane16 a, Lane16 b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
inline Lane16 MulHighSigned(Lane16 a, Lane16 b) { return {_mm256_mulhi_epi16(a.v, b.v)}; }
inline Lane16 SignFill(Lane16 a) { return {_mm256_srai_epi16(a.v, 15)}; }
inline Lane16 Widen(Lane16, __m128i v) { return {_mm256_broadcastsi128_si256(v)}; }
inline Lane16 OpaqueAs256(Lane16 a) { return {_mm256_sub_epi16(a.v, _mm256_cmpeq_epi16(a.v, _mm256_set1_epi16(255)))}; }
#endif

// Lanes of 16 bits, each a channel of a pixel.
template <class V>
constexpr bool kWordLanes = std::is_same_v<V, Lane8>
#if defined(__AVX2__)
                            || std::is_same_v<V, Lane16>
#endif
    ;

// floor(x * k / 255) from k's high multiplier and keep mask (see HighMultiplier).
template <class V>
  requires kWordLanes<V>
inline V ScaleByHigh(V x, V high, V keep) {
  return MulHighUnsigned(x, high) + (x & keep);
}

template <int F, class V>
  requires kWordLanes<V>
inline V MulBy(const KernelContext& c, V x) {
  return ScaleByHigh(x, Widen(x, F == kFactorP ? c.pHigh : c.brightHigh), Widen(x, F == kFactorP ? c.pKeep : c.brightKeep));
}

// Lerp<16> in 16-bit lanes, for channels s, d below 2^8 and a weight x below 2^16: the signed
// high-half product takes x as x - 2^16 when its top bit is set, which the added difference
// makes good again, so the floor is exact.
template <int K, class V>
  requires kWordLanes<V>
inline V Lerp(V s, V d, V x) {
  static_assert(K == 8 || K == 16, "wider weights do not fit 16-bit lanes");
  if constexpr (K == 8) {
    return Shr<8>(Mul8(s, x) - Mul8(d, x) + Shl<8>(d));
  } else {
    const V diff = s - d;
    return d + MulHighSigned(diff, x) + (diff & SignFill(x));
  }
}

// MulBy for lanes that all hold channel F of different pixels (depth 16 in 16-bit lanes).
template <int F>
inline Lane8 MulByChannel(const KernelContext& c, Lane8 x) {
  if constexpr (F == kFactorP) {
    return MulBy<kFactorP>(c, x);
  } else {
    constexpr int kLane = F == kFactorB ? 0 : F == kFactorG ? 1 : 2;
    constexpr int kPick = _MM_SHUFFLE(kLane, kLane, kLane, kLane);
    const Lane8 high{_mm_shuffle_epi32(_mm_shufflelo_epi16(c.brightHigh, kPick), 0)};
    const Lane8 keep{_mm_shuffle_epi32(_mm_shufflelo_epi16(c.brightKeep, kPick), 0)};
    return ScaleByHigh(x, high, keep);
  }
}

inline Lane8 DiffByP(const KernelContext& c, Lane8 e) {
  const Lane8 sign = SignFill(e);
  const Lane8 magnitude = (e ^ sign) - sign;
  return (MulBy<kFactorP>(c, magnitude) ^ sign) - sign;
}



// Masks: bool for one pixel, all-ones lanes for four.
inline bool Eq(uint32_t a, uint32_t b) { return a == b; }
inline Lane4 Eq(Lane4 a, Lane4 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
inline uint32_t Select(bool m, uint32_t a, uint32_t b) { return m ? a : b; }
inline Lane4 Select(Lane4 m, Lane4 a, Lane4 b) {
  return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
}
inline Lane8 Eq(Lane8 a, Lane8 b) { return {_mm_cmpeq_epi16(a.v, b.v)}; }
// Whether a mask is set in every lane, or in none.
inline bool AllLanes(Lane4 m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
inline bool NoLanes(Lane4 m) { return _mm_movemask_epi8(m.v) == 0; }
inline bool AllLanes(Lane8 m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
inline bool NoLanes(Lane8 m) { return _mm_movemask_epi8(m.v) == 0; }
inline Lane8 Select(Lane8 m, Lane8 a, Lane8 b) {
#if defined(__AVX2__)
  return {_mm_blendv_epi8(b.v, a.v, m.v)};
#else
  return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
#endif
}

// ((s - d) * x + d * 2^K) >> K with x below 2^K: the weighted mix of every lerp-type formula.
// Computed modulo 2^32; the true numerator lies in [0, 2^32), so the result is exact.
template <int K, class V>
inline V Lerp(V s, V d, V x) {
  if constexpr (K == 8) {
    return Shr<8>(Mul8(s, x) - Mul8(d, x) + Shl<8>(d));
  } else if constexpr (K == 16) {
    return Shr<16>(Mul16(s, x) - Mul16(d, x) + Shl<16>(d));
  } else {
    return Shr<K>(Mul32(s, x) - Mul32(d, x) + Shl<K>(d));
  }
}

// ---- pixel layouts -------------------------------------------------------------------------

// Channel 0 blue, 1 green, 2 red. Depth 16 is 5:6:5 in one word, depth 32 one byte each.
template <int Depth>
struct Layout;
template <>
struct Layout<16> {
  static constexpr int kShift[3] = {0, 5, 11};
  static constexpr int kWidth[3] = {5, 6, 5};
};
template <>
struct Layout<32> {
  static constexpr int kShift[3] = {0, 8, 16};
  static constexpr int kWidth[3] = {8, 8, 8};
};

template <int Depth, int C, class V>
inline V Field(V p) {
  return Shr<Layout<Depth>::kShift[C]>(p) & Splat<V>((1u << Layout<Depth>::kWidth[C]) - 1u);
}

template <int Depth, class V>
inline V Compose(V c0, V c1, V c2) {
  return c0 | Shl<Layout<Depth>::kShift[1]>(c1) | Shl<Layout<Depth>::kShift[2]>(c2);
}

// Saturating add and subtract of packed pixels with fixed masks; their small departures from
// exact saturation in green and red (and the carry flag in byte 3 at depth 32) are part of the
// result.
template <int Depth, class V>
inline V SaturatingAdd(V t, V d) {
  if constexpr (Depth == 16) {
    const V u = (t & Splat<V>(0xF7DEF7DFu)) + (d & Splat<V>(0xF7DEF7DFu));
    const V carry = u & Splat<V>(0x08210820u);
    return (carry - Shr<5>(carry)) | u | ((t | d) & Splat<V>(0x08210820u));
  } else if constexpr (std::is_same_v<V, uint32_t>) {
    const V u = (t & Splat<V>(0x00FEFEFFu)) + (d & Splat<V>(0x00FEFEFFu));
    const V carry = u & Splat<V>(0x01010100u);
    return (carry - Shr<8>(carry)) | u | ((t | d) & Splat<V>(0x00010100u));
  } else {
    // The same bits in fewer instructions: the byte-saturating add of the masked halves is the
    // saturation mask or'd with the sum of bytes 0-2, and the plain sum supplies the carries
    // that land in bit 0 of bytes 1-3 (those bits are clear in both halves, and a saturated
    // byte is all ones anyway).
    const V a = t & Splat<V>(0x00FEFEFFu), b = d & Splat<V>(0x00FEFEFFu);
    return AddBytesSaturated(a, b) | (a + b) | ((t | d) & Splat<V>(0x00010100u));
  }
}

template <int Depth, class V>
inline V SaturatingSubtract(V t, V d) {
  if constexpr (Depth == 16) {
    const V u = (d | Splat<V>(0x08210820u)) - (t & Splat<V>(0xF7DEF7DFu));
    const V borrow = u & Splat<V>(0x08210820u);
    return (borrow - Shr<5>(borrow)) & u;
  } else {
    const V u = (d | Splat<V>(0x01010100u)) - (t & Splat<V>(0xFEFEFEFFu));
    const V borrow = u & Splat<V>(0x01010100u);
    return (borrow - Shr<8>(borrow)) & u;
  }
}

// ---- the channel operation -----------------------------------------------------------------

// One channel C of one blend: sRaw is the source channel before modulation, d the destination
// channel, a the source alpha, bo the blend factor of the blend image. AF selects the alpha
// formula. For modes 2 and 3 the result is the term t that the saturating step adds or subtracts.
// Weighted: a already holds the mixing weight P * alpha of the mixing modes' alpha formula
// without a blend image (computed once for several channels).
template <class V, int Depth, int Mode, bool Blend, bool White, bool AF, int C, bool Weighted = false>
inline V ChannelOp(const KernelContext& c, V sRaw, V a, V bo, V d) {
  constexpr int W = Layout<Depth>::kWidth[C];
  constexpr uint32_t kMax = (1u << W) - 1u;
  constexpr int F = C == 0 ? kFactorB : C == 1 ? kFactorG : kFactorR;
  auto modulate = [&](V x) -> V {
    if constexpr (White) {
      return x;
    } else if constexpr (Depth == 16 && std::is_same_v<V, Lane8>) {
      return MulByChannel<F>(c, x);
    } else {
      return MulBy<F>(c, x);
    }
  };

  // Every choice below is an else-chain of "if constexpr", so that a variant instantiates only
  // its own formula (the 16-bit lane type lacks the wide products on purpose).
  if constexpr (Mode == 2 || Mode == 3) {
    if constexpr (Depth == 16) {
      if constexpr (!Blend && AF) {
        // The alpha scales the raw channel and the modulation follows.
        return MulBy<kFactorP>(c, modulate(Shr<8>(Mul8(sRaw, a))));
      } else if constexpr (!Blend) {
        return MulBy<kFactorP>(c, modulate(sRaw));
      } else if constexpr (!AF) {
        return MulBy<kFactorP>(c, Shr<8>(Mul8(modulate(sRaw), bo)));
      } else {
        return MulBy<kFactorP>(c, Shr<16>(Mul16(Mul8(modulate(sRaw), bo), a)));
      }
    } else {
      const V s = modulate(sRaw);
      if constexpr (!Blend && !AF) {
        return MulBy<kFactorP>(c, s);
      } else if constexpr (!Blend) {
        return Shr<16>(Mul16(Mul8(s, a), Splat<V>(c.P)));
      } else if constexpr (!AF) {
        return Shr<16>(Mul16(Mul8(s, bo), Splat<V>(c.P)));
      } else {
        return Shr<24>(Mul32(Mul16(Mul8(s, a), bo), Splat<V>(c.P)));
      }
    }
  } else if constexpr (Mode == 4) {
    const V s = modulate(sRaw);
    if constexpr (!Blend && !AF) {
      return Shr<W>(Mul8(s, d));
    } else if constexpr (!Blend) {
      return Shr<W + 8>(Mul16(Mul8(s, a), d));
    } else if constexpr (!AF) {
      return Shr<W + 8>(Mul16(Mul8(s, bo), d));
    } else {
      return Shr<W + 16>(Mul32(Mul16(Mul8(s, bo), a), d));
    }
  } else if constexpr (Mode == 0) {
    const V s = modulate(sRaw);
    if constexpr (!Blend && !AF) {
      return s;
    } else if constexpr (!Blend) {
      return Lerp<8>(s, d, a);
    } else if constexpr (!AF) {
      return Lerp<8>(s, d, bo);
    } else {
      return Lerp<16>(s, d, Mul8(bo, a));
    }
  } else {
    static_assert(Mode == 1 || Mode == 10 || Mode == 11);
    const V p = Splat<V>(c.P);
    V s;
    if constexpr (Mode == 10) {
      s = modulate(Splat<V>(kMax) - sRaw);
    } else {
      s = modulate(sRaw);
    }
    if constexpr (Mode == 11 && Depth == 16 && C == 1 && White && !Blend && AF) {
      // Green keeps five more bits of the product here.
      const V x = Mul8(p, a);
      const V half = Shr<1>(Mul8(s, d));
      const V d32 = Shl<5>(d);
      return Shr<21>(Mul16(half, x) - Mul16(d32, x) + Shl<16>(d32));
    } else {
      if constexpr (Mode == 11) s = Shr<W>(Mul8(s, d));
      if constexpr (!Blend && !AF) {
        if constexpr (Depth == 16) {
          return d + DiffByP(c, s - d);
        } else {
          return Lerp<8>(s, d, p);
        }
      } else if constexpr (!Blend) {
        return Lerp<16>(s, d, Weighted ? a : Mul8(p, a));
      } else if constexpr (!AF) {
        return Lerp<16>(s, d, Mul8(p, bo));
      } else {
        return Lerp<24>(s, d, Mul16(Mul8(p, bo), a));
      }
    }
  }
}

// The new destination pixel for source colour col (a 5:6:5 word or a 32-bit pixel), alpha a,
// blend factor bo and destination pixel dp. At depth 16 only the low 16 bits count.
template <class V, int Depth, int Mode, bool Blend, bool White, bool AF>
inline V PixelOp(const KernelContext& c, V col, V a, V bo, V dp) {
  if constexpr (Mode == 0 && White && !Blend && !AF) {
    return col;  // the whole pixel, fourth byte included
  } else {
    const V r0 = ChannelOp<V, Depth, Mode, Blend, White, AF, 0>(c, Field<Depth, 0>(col), a, bo, Field<Depth, 0>(dp));
    const V r1 = ChannelOp<V, Depth, Mode, Blend, White, AF, 1>(c, Field<Depth, 1>(col), a, bo, Field<Depth, 1>(dp));
    const V r2 = ChannelOp<V, Depth, Mode, Blend, White, AF, 2>(c, Field<Depth, 2>(col), a, bo, Field<Depth, 2>(dp));
    const V packed = Compose<Depth>(r0, r1, r2);
    if constexpr (Mode == 2) {
      return SaturatingAdd<Depth>(packed, dp);
    } else if constexpr (Mode == 3) {
      return SaturatingSubtract<Depth>(packed, dp);
    } else if constexpr (Depth == 32) {
      return packed | (dp & Splat<V>(0xFF000000u));
    } else {
      return packed;
    }
  }
}

// Whether PixelOp at depth 32 can run on Lane8: every formula with one 8-bit weight, or with
// a 16-bit weight made of two 8-bit ones.
template <int Mode, bool Blend, bool AF>
constexpr bool kFitsLane8 = Mode == 0 || ((Mode == 1 || Mode == 10 || Mode == 11) ? (!AF || !Blend) : (!Blend && !AF));

// Whether the formula with alpha 0 gives back the destination pixel unchanged: every mode that
// mixes toward the destination by a weight that includes the alpha.
template <int Mode>
constexpr bool kZeroAlphaKeepsDest = Mode == 0 || Mode == 1 || Mode == 10 || Mode == 11;

// Whether the plain formula is the alpha formula at alpha 256: the mixing modes at depth 32
// without a blend image, where Lerp<8>(s, d, P) is exactly Lerp<16>(s, d, P * 256) and the
// fourth byte stays the destination's either way. A keyed alpha source then draws its opaque
// and translucent pixels in one pass, its opaque alpha counted as 256 (OpaqueAs256).
template <int Depth, int Mode, bool Blend>
constexpr bool kOpaqueIsAlpha256 = Depth == 32 && !Blend && (Mode == 1 || Mode == 10 || Mode == 11);

// PixelOp at depth 32 for four pixels, computed two pixels a vector in 16-bit lanes (all four in
// one vector with AVX2).
// Opaque256 takes alpha 255 as 256 (see kOpaqueIsAlpha256).
template <int Mode, bool Blend, bool White, bool AF, bool Opaque256 = false>
inline Lane4 PixelOpLane8(const KernelContext& c, Lane4 col, Lane4 a, Lane4 bo, Lane4 dp) {
  static_assert(!Opaque256 || (AF && kOpaqueIsAlpha256<32, Mode, Blend>));
  if constexpr (Mode == 0 && White && !Blend && !AF) {
    return col;
  } else {
#if defined(__AVX2__)
    const Lane16 s{_mm256_cvtepu8_epi16(col.v)}, d{_mm256_cvtepu8_epi16(dp.v)};
    Lane16 alpha{_mm256_setzero_si256()}, factor{_mm256_setzero_si256()};
    if constexpr (AF) {
      alpha.v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      if constexpr (Opaque256) alpha = OpaqueAs256(alpha);
    }
    if constexpr (Blend) {
      const __m128i words = _mm_packs_epi32(bo.v, bo.v);
      const __m256i pairs = _mm256_cvtepu32_epi64(_mm_unpacklo_epi16(words, words));
      factor.v = _mm256_or_si256(pairs, _mm256_slli_epi64(pairs, 32));
    }
    const Lane16 r = ChannelOp<Lane16, 32, Mode, Blend, White, AF, 0>(c, s, alpha, factor, d);
    const Lane4 packed = Lane4{_mm_packus_epi16(_mm256_castsi256_si128(r.v), _mm256_extracti128_si256(r.v, 1))} &
                         Splat<Lane4>(0x00FFFFFFu);
#else
    const __m128i zero = _mm_setzero_si128();
    const Lane8 sLo{_mm_unpacklo_epi8(col.v, zero)}, sHi{_mm_unpackhi_epi8(col.v, zero)};
    const Lane8 dLo{_mm_unpacklo_epi8(dp.v, zero)}, dHi{_mm_unpackhi_epi8(dp.v, zero)};
    Lane8 aLo{zero}, aHi{zero}, bLo{zero}, bHi{zero};
    if constexpr (AF) {
      aLo.v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      aHi.v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      if constexpr (Opaque256) aLo = OpaqueAs256(aLo), aHi = OpaqueAs256(aHi);
    }
    if constexpr (Blend) {
      const __m128i words = _mm_packs_epi32(bo.v, bo.v);
      const __m128i pairs = _mm_unpacklo_epi16(words, words);
      bLo.v = _mm_unpacklo_epi32(pairs, pairs);
      bHi.v = _mm_unpackhi_epi32(pairs, pairs);
    }
    const Lane8 rLo = ChannelOp<Lane8, 32, Mode, Blend, White, AF, 0>(c, sLo, aLo, bLo, dLo);
    const Lane8 rHi = ChannelOp<Lane8, 32, Mode, Blend, White, AF, 0>(c, sHi, aHi, bHi, dHi);
    const Lane4 packed = Lane4{_mm_packus_epi16(rLo.v, rHi.v)} & Splat<Lane4>(0x00FFFFFFu);
#endif
    if constexpr (Mode == 2) {
      return SaturatingAdd<32>(packed, dp);
    } else if constexpr (Mode == 3) {
      return SaturatingSubtract<32>(packed, dp);
    } else {
      return packed | (dp & Splat<Lane4>(0xFF000000u));
    }
  }
}

// Whether PixelOp at depth 16 can run on Lane8, one channel of a pixel a lane: the mixing modes
// whose weights fit 16 bits (the saturating modes lose their red carry above bit 15).
template <int Mode, bool Blend, bool AF>
constexpr bool kFitsLane8At16 = Mode == 0 || ((Mode == 1 || Mode == 10) && (!AF || !Blend));

// PixelOp at depth 16 for four pixels, in the low four 16-bit lanes.
template <int Mode, bool Blend, bool White, bool AF>
inline Lane4 PixelOpLane8At16(const KernelContext& c, Lane4 col, Lane4 a, Lane4 bo, Lane4 dp) {
  const auto narrow = [](Lane4 v) {
    const __m128i low = _mm_srai_epi32(_mm_slli_epi32(v.v, 16), 16);
    return Lane8{_mm_packs_epi32(low, low)};
  };
  const Lane8 r = PixelOp<Lane8, 16, Mode, Blend, White, AF>(c, narrow(col), Lane8{_mm_packs_epi32(a.v, a.v)},
                                                             Lane8{_mm_packs_epi32(bo.v, bo.v)}, narrow(dp));
  return {_mm_unpacklo_epi16(r.v, _mm_setzero_si128())};
}

#if defined(__AVX2__)
// Eight 32-bit pixels: Lane4 twice over, for the eight-pixel body of the AVX2 build.
struct Lane4x2 {
  __m256i v;
};
template <>
inline Lane4x2 Splat<Lane4x2>(uint32_t x) { return {_mm256_set1_epi32(static_cast<int>(x))}; }
inline Lane4x2 operator+(Lane4x2 a, Lane4x2 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline Lane4x2 operator-(Lane4x2 a, Lane4x2 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline Lane4x2 operator&(Lane4x2 a, Lane4x2 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Lane4x2 operator|(Lane4x2 a, Lane4x2 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Lane4x2 operator^(Lane4x2 a, Lane4x2 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline Lane4x2 AddBytesSaturated(Lane4x2 a, Lane4x2 b) { return {_mm256_adds_epu8(a.v, b.v)}; }
template <int N>
inline Lane4x2 Shr(Lane4x2 a) { return {_mm256_srli_epi32(a.v, N)}; }
inline Lane4x2 Mul8(Lane4x2 a, Lane4x2 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
inline Lane4x2 Eq(Lane4x2 a, Lane4x2 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
inline Lane4x2 Select(Lane4x2 m, Lane4x2 a, Lane4x2 b) { return {_mm256_blendv_epi8(b.v, a.v, m.v)}; }
inline bool AllLanes(Lane4x2 m) { return _mm256_movemask_epi8(m.v) == -1; }
inline bool NoLanes(Lane4x2 m) { return _mm256_movemask_epi8(m.v) == 0; }

// Whether PixelOpLane16's alpha formula weighs by P * alpha (the mixing modes): one product per
// pixel, taken in its 32-bit lane before the pixel is spread over its channels.
template <int Mode, bool AF>
constexpr bool kWeightedLane16 = AF && (Mode == 1 || Mode == 10 || Mode == 11);

// The weights of eight pixels in their 32-bit lanes.
template <bool Opaque256>
inline Lane4x2 MixWeights(const KernelContext& c, Lane4x2 col) {
  Lane4x2 alpha = Shr<24>(col);
  if constexpr (Opaque256) alpha = alpha - Eq(alpha, Splat<Lane4x2>(255));
  return Mul8(alpha, Splat<Lane4x2>(c.P));
}

// PixelOp at depth 32 for eight pixels, four a vector in 16-bit lanes; no blend image.
template <int Mode, bool White, bool AF, bool Opaque256 = false>
inline Lane4x2 PixelOpLane16(const KernelContext& c, Lane4x2 col, Lane4x2 dp) {
  static_assert(!Opaque256 || (AF && kOpaqueIsAlpha256<32, Mode, false>));
  if constexpr (Mode == 0 && White && !AF) {
    return col;
  } else {
    const __m256i zero = _mm256_setzero_si256();
    const Lane16 sLo{_mm256_unpacklo_epi8(col.v, zero)}, sHi{_mm256_unpackhi_epi8(col.v, zero)};
    const Lane16 dLo{_mm256_unpacklo_epi8(dp.v, zero)}, dHi{_mm256_unpackhi_epi8(dp.v, zero)};
    // A mixing formula whose weight is the alpha gives back the destination's fourth byte when
    // that lane's weight is 0: the alpha goes to the three colour lanes only.
    constexpr bool kFourthByteKept = AF && kZeroAlphaKeepsDest<Mode>;
    Lane16 aLo{zero}, aHi{zero};
    constexpr bool kWeighted = kWeightedLane16<Mode, AF>;
    static_assert(!kWeighted || kFourthByteKept);
    if constexpr (kWeighted) {
      const Lane4x2 weight = MixWeights<Opaque256>(c, col);
      const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 4, 5, 4, 5, 4, 5, -1, -1, 0, 1, 0, 1, 0, 1, -1,
                                                -1, 4, 5, 4, 5, 4, 5, -1, -1);
      const __m256i spreadHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1, 8, 9, 8, 9, 8,
                                                9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1);
      aLo.v = _mm256_shuffle_epi8(weight.v, spreadLo);
      aHi.v = _mm256_shuffle_epi8(weight.v, spreadHi);
    } else if constexpr (kFourthByteKept) {
      const __m256i spread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1, 6, -1, 6, -1,
                                              6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1);
      aLo.v = _mm256_shuffle_epi8(sLo.v, spread);
      aHi.v = _mm256_shuffle_epi8(sHi.v, spread);
    } else if constexpr (AF) {
      aLo.v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      aHi.v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    const Lane16 rLo = ChannelOp<Lane16, 32, Mode, false, White, AF, 0, kWeighted>(c, sLo, aLo, Lane16{zero}, dLo);
    const Lane16 rHi = ChannelOp<Lane16, 32, Mode, false, White, AF, 0, kWeighted>(c, sHi, aHi, Lane16{zero}, dHi);
    // Both the unpacking and the packing work within each half, so the pixels keep their places.
    if constexpr (kFourthByteKept) return Lane4x2{_mm256_packus_epi16(rLo.v, rHi.v)};
    // The saturating add masks the term's fourth byte away itself.
    if constexpr (Mode == 2) return SaturatingAdd<32>(Lane4x2{_mm256_packus_epi16(rLo.v, rHi.v)}, dp);
    const Lane4x2 packed = Lane4x2{_mm256_packus_epi16(rLo.v, rHi.v)} & Splat<Lane4x2>(0x00FFFFFFu);
    if constexpr (Mode == 3) {
      return SaturatingSubtract<32>(packed, dp);
    } else {
      return packed | (dp & Splat<Lane4x2>(0xFF000000u));
    }
  }
}
#endif

// ---- variants ------------------------------------------------------------------------------


// One specialised pixel loop: everything decided before the first pixel.
template <int DepthV, int ModeV, bool BlendV, bool WhiteV, SourceKind KindV, bool KeyV, bool StretchedV>
struct Variant {
  static constexpr int Depth = DepthV;
  static constexpr int Mode = ModeV;
  static constexpr bool Blend = BlendV;
  static constexpr bool White = WhiteV;
  static constexpr SourceKind Kind = KindV;
  static constexpr bool Key = KeyV;
  static constexpr bool Stretched = StretchedV;

  // Source bytes a pixel.
  static constexpr int kSourceBytes = Kind == SourceKind::Palette ? 1 : (Depth == 16 && Kind == SourceKind::Direct) ? 2 : 4;
  static constexpr int kDestBytes = Depth / 8;

  // With keying an alpha source skips alpha 0, except in the plain blit's modes that send alpha 0
  // through the alpha formula instead.
  static constexpr bool kSkipsZeroAlpha =
      Stretched || Mode == 0 || Mode == 1 || Mode == 2 || Mode == 3 || (Depth == 16 && Mode == 10);

  // Without keying an alpha source takes the alpha formula for every pixel, except the plain
  // blit's copy mode, which copies such pixels whole.
  static constexpr bool kAlphaFormulaWithoutKey =
      Kind == SourceKind::Alpha && !(Mode == 0 && White && !Blend && !Stretched);
};

}  // namespace VD_MEMIMG_ISA

}  // namespace VaDed::MemImgOps
