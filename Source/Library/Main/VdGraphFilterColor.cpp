// The software filters whose result pixel depends only on the source pixel at the same place:
// monochrome, brightness clip, invert, levels, two colour, gradient map, colour replacement and
// the two premultiplied-alpha conversions.
#include <algorithm>
#include <cmath>

#include "VdGraphFilterHardware.h"
#include "VdGraphFilterPixels.h"
#include "VdGraphics.h"

namespace VaDed {

using namespace FilterPixels;

namespace {

// The level filter's curve and the gamma it was built for.
int LevelCurve[256];
// The start value is far from the gammas FilterKernel_Level passes, which are at least 0.001, so
// the first call builds the table.
float LevelCurveGamma = -10000000.0f;

// Entry i is 255 * (i / 255)^(1 / gamma), cut to a whole number: with gamma 2, entry 64 is 255 *
// sqrt(0.251), about 127.7, stored as 127. Gamma must be above zero; the level filter raises it to
// 0.001 first.
void BuildLevelCurve(float gamma) {
  // The comparison is with the gamma the table was built for, not the one last asked for, so many
  // tiny changes still add up to a rebuild.
  if (std::fabs(LevelCurveGamma - gamma) <= 0.0001f) return;
  for (int i = 0; i < 256; ++i) {
    const float v = std::pow(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f;
    LevelCurve[i] = v > 255.0f ? 255 : static_cast<int>(v);
  }
  LevelCurveGamma = gamma;
}

// A colour of four floats (red, green, blue, alpha; 0 to 1) as a pixel, its colour premultiplied
// by its own alpha under the flag.
void ColorPixel(const float* colour, bool premultiplied, uint8_t* out) {
  const int a = Truncate255(colour[3]);
  // The floats come red first, while the pixel's bytes go blue, green, red, alpha, hence the
  // reversed indices.
  const int rgb[3] = {Truncate255(colour[2]), Truncate255(colour[1]), Truncate255(colour[0])};
  for (int c = 0; c < 3; ++c) out[c] = premultiplied ? Premultiply(rgb[c], a) : static_cast<uint8_t>(rgb[c]);
  out[3] = static_cast<uint8_t>(a);
}

}  // namespace

int FilterKernel_Mono(FilterWork* work, float cbIn, float crIn) {
  // Both inputs saturate at -100 and 100, which become -0.5 and 0.5.
  const float cb = std::clamp(cbIn / 200.0f, -0.5f, 0.5f), cr = std::clamp(crIn / 200.0f, -0.5f, 0.5f);
  if (ShadersAvailable == 1) {
    FilterBackend_Mono(work, cb, cr);
    return 0;
  }
  // One offset per byte in the pixel's order, blue, green, red, scaled by 4096 to match the 12
  // fraction bits of Luminance. A crIn of 100 gives cr 0.5 and a red offset of about 178.75
  // levels, so they are worked out once and only added per pixel.
  const int offset[3] = {
      static_cast<int>(cb * 1.772f * 255.0f * 4096.0f),
      static_cast<int>((-(cb * 0.34414f) - cr * 0.71414f) * 255.0f * 4096.0f),
      static_cast<int>(cr * 1.402f * 255.0f * 4096.0f),
  };
  return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
    const int l = Luminance(s);
    for (int c = 0; c < 3; ++c) {
      const int v = l + offset[c];
      // The clamp has to come before the narrowing: 0xFFFFF >> 12 is 255, the last value that fits
      // a byte, and a larger or negative sum would wrap round.
      d[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 0xFFFFF ? 255 : v >> 12);
    }
    d[3] = s[3];
  });
}

int FilterKernel_BrightClip(FilterWork* work, int compare, float threshold, int fillFlag, const float* fillColor,
                            int premultiplied) {
  // These checks stand before the shader branch so that both paths refuse the same arguments.
  // Compare 2 clips what is darker than the threshold, 5 what is brighter.
  if (compare != 2 && compare != 5) return -1;
  if (fillFlag == 1 && !fillColor) return -1;
  const float t = std::clamp(threshold / 255.0f, 0.0f, 1.0f);
  if (ShadersAvailable == 1) {
    FilterBackend_BrightClip(work, compare, t, fillFlag, fillColor, premultiplied);
    return 0;
  }
  uint8_t fill[4] = {0, 0, 0, 0};
  if (fillColor) ColorPixel(fillColor, premultiplied != 0, fill);
  // The threshold moves to the scale of Luminance: 128 becomes about 0.502 and then about 128 *
  // 4096 = 524288.
  const int limit = static_cast<int>(t * 255.0f * 4096.0f);
  // The result starts as the target's pixels: a clipped pixel without fill keeps what it has.
  if (FilterWork_PrepareImages(work, 0, -1, -1, nullptr) < 0) return -1;
  // The run-time flag arrives in the lambda as a type, because ColorOf takes it as a template
  // argument.
  WithPremultiplied(premultiplied, [&](auto flag) {
    ForEachPixel(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      const int l = Luminance(colour);
      // Both comparisons are strict, so a pixel exactly at the limit is kept in either mode.
      const bool clipped = compare == 2 ? l < limit : l > limit;
      if (!clipped) {
        // The stored source pixel is copied, not the colour computed for the comparison, so a kept
        // pixel does not change by rounding.
        std::memcpy(d, s, 4);
      } else if (fillFlag != 0) {
        std::memcpy(d, fill, 4);
      }
    });
    return 0;
  });
  return FilterWork_CommitImages(work);
}

int FilterKernel_Invert(FilterWork* work, int premultiplied) {
  if (ShadersAvailable == 1) {
    FilterBackend_Invert(work, premultiplied);
    return 0;
  }
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      // Only the three colours are inverted; the store below gets the source's alpha as it was.
      const int inverted[3] = {255 - colour[0], 255 - colour[1], 255 - colour[2]};
      StoreColor<decltype(flag)::value>(d, inverted, s[3]);
    });
  });
}

int FilterKernel_Level(FilterWork* work, float inputLow, float inputHigh, float gamma, float outputLow,
                       float outputHigh, int premultiplied) {
  const float inLow = std::clamp(inputLow / 255.0f, 0.0f, 1.0f), inHigh = std::clamp(inputHigh / 255.0f, 0.0f, 1.0f);
  const float outLow = std::clamp(outputLow / 255.0f, 0.0f, 1.0f), outHigh = std::clamp(outputHigh / 255.0f, 0.0f, 1.0f);
  gamma = std::max(gamma, 0.001f);
  // A low bound above its high one is pulled down to it, so neither range can be negative. Input
  // bounds of 200 and 100 both become 100 and end in the step case below.
  const float effectiveInLow = std::min(inHigh, inLow), effectiveOutLow = std::min(outHigh, outLow);
  // The curve is built before the branch because the shader's graph is filled from this same
  // table.
  BuildLevelCurve(gamma);
  if (ShadersAvailable == 1) {
    // The shader reads the curve from a graph kept for it.
    FilterLevelCurveGraph(gamma, LevelCurve);
    FilterBackend_Level(work, effectiveInLow, inHigh, gamma, effectiveOutLow, outHigh, premultiplied);
    return 0;
  }
  const int low = static_cast<int>(effectiveInLow * 255.0f);
  const int range = static_cast<int>(inHigh * 255.0f) - low;
  const int outBase = static_cast<int>(effectiveOutLow * 255.0f);
  const int outRange = static_cast<int>(outHigh * 255.0f) - outBase;
  const auto level = [&](int value) {
    int c;
    if (range == 0) {
      // An input range of nothing is a step at its one level instead of a division by zero.
      c = value < low ? LevelCurve[0] : LevelCurve[255];
    } else {
      // Spreads the input range over the 256 curve entries: with low 50 and range 100, a value of
      // 100 gives 50 * 256 / 100 = 128. The upper bound itself gives 256, one past the table, so
      // the next line has to limit the index.
      const int k = ((value - low) * 256) / range;
      c = k < 0 ? LevelCurve[0] : k > 255 ? LevelCurve[255] : LevelCurve[k];
    }
    // The output range is applied with 8 fraction bits: c 128, outRange 200 and outBase 20 give
    // (25600 + 5120) >> 8 = 120.
    return ((c * outRange + (outBase << 8)) >> 8) & 0xFF;
  };
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      const int levelled[3] = {level(colour[0]), level(colour[1]), level(colour[2])};
      StoreColor<decltype(flag)::value>(d, levelled, s[3]);
    });
  });
}

int FilterKernel_TwoColor(FilterWork* work, float threshold, const float* lowColor, const float* highColor,
                          int premultiplied) {
  if (!lowColor || !highColor) return -1;
  if (ShadersAvailable == 1) {
    FilterBackend_TwoColor(work, threshold, lowColor, highColor, premultiplied);
    return 0;
  }
  // The threshold is a luminance level here, not a share of 255, and is not clamped.
  const int limit = static_cast<int>(threshold * 4096.0f);
  uint8_t low[4], high[4];
  ColorPixel(lowColor, premultiplied != 0, low);
  ColorPixel(highColor, premultiplied != 0, high);
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      // The whole pixel is replaced, alpha included, so the source's alpha survives only through
      // its effect on the luminance.
      std::memcpy(d, Luminance(colour) < limit ? low : high, 4);
    });
  });
}

int FilterKernel_GradientMap(FilterWork* work, int gradientGraph, int reverse, int premultiplied) {
  if (ShadersAvailable == 1) {
    FilterBackend_GradientMap(work, gradientGraph, reverse, premultiplied);
    return 0;
  }
  int width = 0, height = 0;
  // The sign test also turns away -2, the handle FilterPlanPass takes for the back screen.
  if (Gfx_GetGraphSize(gradientGraph, &width, &height) < 0 || gradientGraph < 0) return -1;
  BASEIMAGE gradient{};
  if (ReadGraphToBaseImage(gradientGraph, &gradient, nullptr) < 0) return -1;
  uint8_t table[256][4];
  const uint8_t* row = Row(gradient, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    // Stretches or thins the first row to 256 entries: at width 64, entries 0 to 3 read pixel 0
    // and entry 255 reads pixel 63. The index stays below the width because i is below 256.
    const uint8_t* p = row + ((i * static_cast<uint32_t>(width)) >> 8) * 4;
    // Reversing happens while the table is filled, so the lookup per pixel is the same either way.
    uint8_t* entry = table[reverse ? 255 - i : i];
    std::memcpy(entry, p, 4);
    if (premultiplied)
      for (int c = 0; c < 3; ++c) entry[c] = Premultiply(entry[c], entry[3]);
  }
  // The table holds copies, so the image can go before the pixels are mapped.
  BaseImage_Release(&gradient);
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      // Dropping the 12 fraction bits leaves a level from 0 to 255 as the table index.
      std::memcpy(d, table[Luminance(colour) >> 12], 4);
    });
  });
}

int FilterKernel_Replacement(FilterWork* work, uint32_t targetColor, uint32_t replacementColor, int premultiplied) {
  if (ShadersAvailable == 1) {
    FilterBackend_Replacement(work, targetColor, replacementColor, premultiplied);
    return 0;
  }
  uint8_t target[4], replacement[4];
  // The copy takes the bytes in memory order: on a little-endian machine 0xFF112233 becomes 33 22
  // 11 FF, which is the image's blue, green, red, alpha.
  std::memcpy(target, &targetColor, 4);
  std::memcpy(replacement, &replacementColor, 4);
  // Only the replacement is premultiplied, since it is written to the result as it stands; the
  // target is compared with the colour ColorOf returns.
  if (premultiplied)
    for (int c = 0; c < 3; ++c) replacement[c] = Premultiply(replacement[c], replacement[3]);
  return WithPremultiplied(premultiplied, [&](auto flag) {
    return MapPixels(work, [&](const uint8_t* s, uint8_t* d) {
      uint8_t colour[4];
      ColorOf<decltype(flag)::value>(s, colour);
      // All four bytes must agree, so a pixel of the right colour but another alpha stays as it
      // is.
      std::memcpy(d, std::memcmp(colour, target, 4) == 0 ? replacement : s, 4);
    });
  });
}

int FilterKernel_PremultiplyAlpha(FilterWork* work) {
  if (ShadersAvailable == 1) {
    FilterBackend_PremultiplyAlpha(work);
    return 0;
  }
  return MapPixels(work, [](const uint8_t* s, uint8_t* d) {
    // The shift divides by 256: a colour of 200 at alpha 128 becomes 25600 >> 8 = 100.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * s[3]) >> 8);
    d[3] = s[3];
  });
}

int FilterKernel_InterpolatedAlpha(FilterWork* work) {
  if (ShadersAvailable == 1) {
    FilterBackend_InterpolatedAlpha(work);
    return 0;
  }
  return MapPixels(work, [](const uint8_t* s, uint8_t* d) {
    for (int c = 0; c < 3; ++c) d[c] = Unpremultiply(s[c], s[3]);
    d[3] = s[3];
  });
}

}  // namespace VaDed
