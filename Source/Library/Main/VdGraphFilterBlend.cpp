// The software graph blends: the source and a blend image combined pixel by pixel under one of 34
// blend codes and a ratio, and the RGBA mix. Each code has its own pixel loop, generated from one
// template and picked from a table once per pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "VdGraphFilterPixels.h"

namespace VaDed {

using namespace FilterPixels;

namespace {

// The blend colour F of one channel for codes 0 and 2-13 (S source, B blend, 0 to 255).
template <int Code>
inline int BlendF(int s, int b) {
  if constexpr (Code == 0) {
    return b;
  } else if constexpr (Code == 2) {
    return (s * b) >> 8;
  } else if constexpr (Code == 3) {
    return s - b >= 0 ? s - b : 0;
  } else if constexpr (Code == 4) {
    return std::min(s + b, 255);
  } else if constexpr (Code == 5) {
    return 255 - (((255 - s) * (255 - b)) >> 8);
  } else if constexpr (Code == 6 || Code == 12) {
    // Overlay decides by the source, hard light by the blend colour.
    const int decide = Code == 6 ? s : b;
    if (decide < 128) return (2 * s * b) >> 8;
    return std::min(((2 * ((256 - b) * s + 256 * b)) >> 8) - 255, 255);
  } else if constexpr (Code == 7) {
    return b == 255 ? 255 : std::min((s * 256) / (255 - b), 255);
  } else if constexpr (Code == 8) {
    return std::max(255 + (s - 255) * 256 / (b + 1), 0);
  } else if constexpr (Code == 9) {
    return std::min(s, b);
  } else if constexpr (Code == 10) {
    return std::max(s, b);
  } else if constexpr (Code == 11) {
    const float sf = static_cast<float>(s) / 255.0f, bf = static_cast<float>(b) / 255.0f;
    const float e = b < 128 ? 2.0f * (1.0f - bf) : 0.5f / bf;
    const float power = static_cast<float>(std::pow(static_cast<double>(sf), static_cast<double>(e)));
    return std::clamp(static_cast<int>(255.0f * power), 0, 255);
  } else {
    static_assert(Code == 13);
    return std::min((2 * ((128 - b) * s + 128 * b)) >> 8, 255);
  }
}

// (S * 65536 + (F - S) * w) >> 16, flooring: always between S and F.
inline int Mix(int s, int f, int w) { return (s * 65536 + (f - s) * w) >> 16; }

// One result pixel of a blend code (0-33, not 1 or 18); the ratio is times 256. Codes 14 and 15
// (and their twins) leave a pixel of no alpha unwritten.
template <int Code>
inline void BlendFilterPixel(const uint8_t* sp, const uint8_t* bp, uint8_t* d, int ratio) {
  constexpr bool kTwin = Code >= 17;
  constexpr int kBase = kTwin ? Code - 17 : Code;
  const int sa = sp[3], ba = bp[3];
  if constexpr (kBase <= 13) {
    const int w = ba * ratio;
    for (int c = 0; c < 3; ++c) {
      if constexpr (kTwin) {
        const int s = Unpremultiply(sp[c], sa), b = Unpremultiply(bp[c], ba);
        d[c] = Premultiply(Mix(s, BlendF<kBase>(s, b), w) & 0xFF, sa);
      } else {
        d[c] = static_cast<uint8_t>(Mix(sp[c], BlendF<kBase>(sp[c], bp[c]), w));
      }
    }
    d[3] = static_cast<uint8_t>(sa);
  } else if constexpr (kBase == 14) {
    const int b = (ba * ratio) >> 8, i = 256 - b;
    const int sum = sa * i + b * 256;
    if (sum == 0) return;
    const int alpha = sum >> 8;
    for (int c = 0; c < 3; ++c) {
      const int s = kTwin ? Unpremultiply(sp[c], sa) : sp[c], bc = kTwin ? Unpremultiply(bp[c], ba) : bp[c];
      const int q = (s * sa * i + bc * b * 256) / sum;
      d[c] = kTwin ? Premultiply(q, alpha) : static_cast<uint8_t>(q);
    }
    d[3] = static_cast<uint8_t>(alpha);
  } else if constexpr (kBase == 15) {
    const int b = (ba * ratio) >> 8;
    const int alpha = (sa * (256 - b) + b * 256) >> 8;
    if (alpha == 0) return;
    for (int c = 0; c < 3; ++c) {
      const int s = kTwin ? Unpremultiply(sp[c], sa) : sp[c], bc = kTwin ? Unpremultiply(bp[c], ba) : bp[c];
      const int q = std::min((bc * b + s * sa) / alpha, 255);
      d[c] = kTwin ? Premultiply(q, alpha) : static_cast<uint8_t>(q);
    }
    d[3] = static_cast<uint8_t>(alpha);
  } else {
    static_assert(kBase == 16);
    const int alpha = (sa * 65536 + (((sa * ba) >> 8) - sa) * ratio * 255) >> 16;
    for (int c = 0; c < 3; ++c) d[c] = kTwin ? Premultiply(Unpremultiply(sp[c], sa), alpha) : sp[c];
    d[3] = static_cast<uint8_t>(alpha);
  }
}

template <int Code>
void BlendLoop(FilterWork* work, int ratio) {
  const int width = work->right - work->left, height = work->bottom - work->top;
  for (int y = 0; y < height; ++y) {
    const uint8_t* sp = Row(work->sourceImage, y);
    const uint8_t* bp = Row(work->blendImage, y);
    uint8_t* dp = Row(work->resultImage, y);
    for (int x = 0; x < width; ++x) BlendFilterPixel<Code>(sp + x * 4, bp + x * 4, dp + x * 4, ratio);
  }
}

using BlendLoopFn = void (*)(FilterWork*, int);

// Codes 1 and 18 (the RGBA mix) have no loop here.
template <int Code>
constexpr BlendLoopFn LoopFor() {
  if constexpr (Code == 1 || Code == 18) {
    return nullptr;
  } else {
    return &BlendLoop<Code>;
  }
}

template <size_t... I>
constexpr std::array<BlendLoopFn, sizeof...(I)> MakeBlendLoops(std::index_sequence<I...>) {
  return {{LoopFor<static_cast<int>(I)>()...}};
}
constexpr auto kBlendLoops = MakeBlendLoops(std::make_index_sequence<34>{});

}  // namespace

int BlendKernel_Modes(FilterWork* work, int premultiplied) {
  if (ShadersAvailable == 1) {
    FilterBackend_BlendModes(work);
    return 0;
  }
  int code = work->code;
  if (code < 0 || code > 33 || code == 1 || code == 18) return -1;
  if (code <= 16 && premultiplied) code += 17;
  if (FilterWork_PrepareImages(work, 1, -1, -1, nullptr) < 0) return -1;
  // The pixels a code does not write stay transparent black.
  ClearImage(work->resultImage);
  kBlendLoops[code](work, static_cast<int>(work->blendRatio * 256.0f));
  return FilterWork_CommitImages(work);
}

int BlendKernel_RgbaMix(FilterWork* work, int red, int green, int blue, int alpha, int premultiplied) {
  if (ShadersAvailable == 1) {
    FilterBackend_RgbaMix(work, red, green, blue, alpha, premultiplied);
    return 0;
  }
  if (FilterWork_PrepareImages(work, 1, -1, -1, nullptr) < 0) return -1;
  ClearImage(work->resultImage);
  // Selector to (image, byte): 0-3 source red, green, blue, alpha; 4-7 the blend image's.
  const int selectors[4] = {blue, green, red, alpha};
  constexpr int kByteOf[4] = {2, 1, 0, 3};
  const int width = work->right - work->left, height = work->bottom - work->top;
  for (int y = 0; y < height; ++y) {
    const uint8_t* sp = Row(work->sourceImage, y);
    const uint8_t* bp = Row(work->blendImage, y);
    uint8_t* dp = Row(work->resultImage, y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int selector = selectors[c];
        if (selector < 0 || selector > 7) continue;
        dp[x * 4 + c] = (selector < 4 ? sp : bp)[x * 4 + kByteOf[selector & 3]];
      }
    }
  }
  return FilterWork_CommitImages(work);
}

}  // namespace VaDed
