// The triangle rasteriser's span loops: one loop per variant, generated from the blits' pixel
// operations, so that a triangle and a blit drawn under the same state agree pixel for pixel.
// Internal to the memory-image modules.
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "VdMemImgKernels.h"

namespace VaDed::MemImgOps {

// What every span of one triangle reads besides the destination.
struct TriangleJob {
  const uint8_t* src;  // the source view's top-left texel; null for a flat colour
  ptrdiff_t srcPitch;
  const uint8_t* blend;  // the blend image's top-left byte, or null
  ptrdiff_t blendPitch;
  uint32_t uLimit;  // source width and height in 14.18 fixed point
  uint32_t vLimit;
  uint32_t dudx;  // texel steps a pixel to the right, 14.18, wrapping
  uint32_t dvdx;
  uint32_t flat;  // the prepared flat colour
  bool vector;    // use the four-pixel bodies where they apply
};

// Draws count pixels of one row from dst on; u and v are the texel position of the first.
using SpanFn = void (*)(const KernelContext&, const TriangleJob&, uint8_t* dst, int count, uint32_t u, uint32_t v);

constexpr int kTriangleSpansPerDepth = 7 * 2 * 2 * 3 * 2;  // in KernelIndex order
SpanFn GetTriangleSpan16(int index);
SpanFn GetTriangleSpan32(int index);
SpanFn GetFlatSpan16(int modeIndex);
SpanFn GetFlatSpan32(int modeIndex);

// A triangle variant is the plain blit's, except that an alpha source without keying takes the
// alpha formula in every mode: the triangle's copy mode has no whole-pixel copy of such texels.
template <int Depth, int Mode, bool Blend, bool White, SourceKind Kind, bool Key>
struct TriangleVariant : Variant<Depth, Mode, Blend, White, Kind, Key, false> {
  static constexpr bool kAlphaFormulaWithoutKey = Kind == SourceKind::Alpha;
};

// Four texels gathered side by side, so that the blit's four-pixel body can take them as a row.
// Each group is written with one store of its own size: the body's load then forwards from it.
template <class Var>
inline void GatherFour(const uint8_t* const texel[4], uint8_t* out) {
  if constexpr (Var::kSourceBytes == 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    Make4(Load32(texel[0]), Load32(texel[1]), Load32(texel[2]), Load32(texel[3])).v);
  } else if constexpr (Var::kSourceBytes == 2) {
    const uint64_t v = uint64_t{Load16(texel[0])} | uint64_t{Load16(texel[1])} << 16 |
                       uint64_t{Load16(texel[2])} << 32 | uint64_t{Load16(texel[3])} << 48;
    std::memcpy(out, &v, 8);
  } else {
    const uint32_t v = uint32_t{texel[0][0]} | uint32_t{texel[1][0]} << 8 | uint32_t{texel[2][0]} << 16 |
                       uint32_t{texel[3][0]} << 24;
    std::memcpy(out, &v, 4);
  }
}

template <class Var>
void TexturedSpan(const KernelContext& c, const TriangleJob& job, uint8_t* dst, int count, uint32_t u, uint32_t v) {
  constexpr int kSrc = Var::kSourceBytes;
  constexpr int kDst = Var::kDestBytes;
  // A copy of whole texels gains nothing from the four-pixel body.
  constexpr bool kVector = !(Var::Mode == 0 && Var::White && !Var::Blend && Var::Kind != SourceKind::Alpha);
  // Locals: every destination store may alias the job as far as the compiler knows.
  const uint8_t* const src = job.src;
  const uint8_t* const blend = job.blend;
  const ptrdiff_t srcPitch = job.srcPitch, blendPitch = job.blendPitch;
  const uint32_t uLimit = job.uLimit, vLimit = job.vLimit, dudx = job.dudx, dvdx = job.dvdx;
  // Unsigned: a position left of or above the source fails like one past its far edge.
  const auto inside = [&](uint32_t pu, uint32_t pv) { return pu < uLimit && pv < vLimit; };
  const auto texelAt = [&](uint32_t pu, uint32_t pv) {
    return src + static_cast<ptrdiff_t>(pu >> 18) * kSrc + static_cast<ptrdiff_t>(pv >> 18) * srcPitch;
  };
  const auto factorAt = [&](uint32_t pu, uint32_t pv) -> const uint8_t* {
    if constexpr (!Var::Blend) return nullptr;
    return blend + static_cast<ptrdiff_t>(pu >> 18) + static_cast<ptrdiff_t>(pv >> 18) * blendPitch;
  };
  int i = 0;
  if constexpr (kVector) {
    if (job.vector) {
      alignas(16) uint8_t texels[16];
      alignas(4) uint8_t factors[4];
      for (; i + 4 <= count; i += 4, dst += 4 * kDst) {
        uint32_t us[4], vs[4];
        bool all = true;
        for (int j = 0; j < 4; ++j, u += dudx, v += dvdx) {
          us[j] = u;
          vs[j] = v;
          all = all && inside(u, v);
        }
        if (all) {
          const uint8_t* const texel[4] = {texelAt(us[0], vs[0]), texelAt(us[1], vs[1]), texelAt(us[2], vs[2]),
                                           texelAt(us[3], vs[3])};
          GatherFour<Var>(texel, texels);
          if constexpr (Var::Blend) {
            const uint32_t f = uint32_t{*factorAt(us[0], vs[0])} | uint32_t{*factorAt(us[1], vs[1])} << 8 |
                               uint32_t{*factorAt(us[2], vs[2])} << 16 | uint32_t{*factorAt(us[3], vs[3])} << 24;
            std::memcpy(factors, &f, 4);
          }
          VectorPixels<Var, true>(c, texels, factors, nullptr, dst);
        } else {
          for (int j = 0; j < 4; ++j)
            if (inside(us[j], vs[j])) ScalarPixel<Var>(c, texelAt(us[j], vs[j]), factorAt(us[j], vs[j]), dst + j * kDst);
        }
      }
    }
  }
  for (; i < count; ++i, dst += kDst, u += dudx, v += dvdx) {
    if (inside(u, v)) ScalarPixel<Var>(c, texelAt(u, v), factorAt(u, v), dst);
  }
}

template <int Depth, int Mode>
void FlatSpan(const KernelContext& c, const TriangleJob& job, uint8_t* dst, int count, uint32_t, uint32_t) {
  // A flat colour is a direct source in the variants without modulation: the bright colour is
  // already in the prepared colour.
  using Var = TriangleVariant<Depth, Mode, false, true, SourceKind::Direct, false>;
  constexpr int kDst = Var::kDestBytes;
  const uint32_t color = job.flat;
  int i = 0;
  if (job.vector) {
    const Lane4 color4 = Depth == 16 ? Splat<Lane4>(color | (color << 16)) : Splat<Lane4>(color);
    const Lane4 zero = Splat<Lane4>(0);
    if constexpr (Mode == 0) {
      constexpr int kPerStore = 16 / kDst;
      for (; i + kPerStore <= count; i += kPerStore, dst += 16) Store4x32(dst, color4);
    } else {
      for (; i + 4 <= count; i += 4, dst += 4 * kDst) {
        if constexpr (Depth == 16) {
          Store4x16(dst, VectorOp<Var, false>(c, color4 & Splat<Lane4>(0xFFFFu), zero, zero, Load4x16(dst)));
        } else {
          Store4x32(dst, VectorOp<Var, false>(c, color4, zero, zero, Load4x32(dst)));
        }
      }
    }
  }
  for (; i < count; ++i, dst += kDst) {
    if constexpr (Depth == 16) {
      Store16(dst, PixelOp<uint32_t, 16, Mode, false, true, false>(c, color, 0, 0, Load16(dst)));
    } else {
      Store32(dst, PixelOp<uint32_t, 32, Mode, false, true, false>(c, color, 0, 0, Load32(dst)));
    }
  }
}

template <int Depth, size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeTriangleSpanTable(std::index_sequence<I...>) {
  return {{&TexturedSpan<TriangleVariant<Depth, kModeCodes[I / 24], ((I / 12) % 2) != 0, ((I / 6) % 2) != 0,
                                         static_cast<SourceKind>((I / 2) % 3), (I % 2) != 0>>...}};
}

template <int Depth, size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeFlatSpanTable(std::index_sequence<I...>) {
  return {{&FlatSpan<Depth, kModeCodes[I]>...}};
}

}  // namespace VaDed::MemImgOps
