// A row of pixels for the levels filter and, per set of its arguments, the pixels the software
// kernel's integer levels give: the reference a Direct3D back end's levels pass must meet exactly.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "LogCapture.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"

namespace vdtest {

struct LevelArguments {
  int low, high, gammaHundredths, outLow, outHigh;
};

// Whole input and output ranges (128 to 127, 255 to 254); an input high whose reciprocal turns
// back into a little less than itself (121); a low above the high (a step at 100) and the two equal
// (an empty range); a gamma with an output range; arguments beyond 0-255.
inline const LevelArguments kLevelCases[] = {
    {0, 255, 100, 0, 255}, {0, 121, 100, 0, 255},  {200, 100, 100, 0, 255}, {100, 100, 100, 0, 255},
    {20, 230, 200, 10, 240}, {37, 213, 50, 64, 191}, {-30, 300, 100, 300, 100},
};

struct LevelFixture {
  static constexpr int kWidth = 16;
  // Around the edges the cases meet: just below, at and above each low and high.
  static constexpr uint8_t kValues[kWidth] = {0, 1, 36, 37, 60, 99, 100, 101, 120, 121, 122, 128, 212, 213, 254, 255};

  static uint32_t Source(int x) {
    return 0xFF000000u | static_cast<uint32_t>(kValues[x]) << 16 | static_cast<uint32_t>(kValues[(x + 5) % kWidth]) << 8 |
           kValues[(x + 11) % kWidth];
  }

  // The pixel the levels give of Source(x), as 0xAARRGGBB.
  static uint32_t Levelled(const LevelArguments& a, int x) {
    const auto unit = [](int v) { return std::clamp(static_cast<float>(v) / 255.0f, 0.0f, 1.0f); };
    const float inLow = unit(a.low), inHigh = unit(a.high), outLow = unit(a.outLow), outHigh = unit(a.outHigh);
    const float gamma = std::max(static_cast<float>(a.gammaHundredths) / 100.0f, 0.001f);
    int curve[256];
    for (int i = 0; i < 256; ++i) {
      const float v = std::pow(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f;
      curve[i] = v > 255.0f ? 255 : static_cast<int>(v);
    }
    const int low = static_cast<int>(std::min(inHigh, inLow) * 255.0f);
    const int range = static_cast<int>(inHigh * 255.0f) - low;
    const int base = static_cast<int>(std::min(outHigh, outLow) * 255.0f);
    const int outRange = static_cast<int>(outHigh * 255.0f) - base;
    const uint32_t p = Source(x);
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int value = static_cast<int>(p >> shift & 255);
      int c;
      if (range == 0) {
        c = value < low ? curve[0] : curve[255];
      } else {
        const int k = ((value - low) * 256) / range;
        c = k < 0 ? curve[0] : k > 255 ? curve[255] : curve[k];
      }
      out |= static_cast<uint32_t>(((c * outRange + (base << 8)) >> 8) & 0xFF) << shift;
    }
    return out;
  }
};

// Every case through a back end's levels pass from `source` (a row of LevelFixture::Source):
// `target()` makes a kWidth x 1 draw-target graph, `read(graph)` gives its pixels back.
template <class Target, class Read>
void ExpectTheKernelsLevels(int source, Target target, Read read) {
  for (const LevelArguments& a : kLevelCases) {
    SCOPED_TRACE(testing::Message() << a.low << ", " << a.high << ", " << a.gammaHundredths << ", " << a.outLow
                                    << ", " << a.outHigh);
    const int dest = target();
    LogCapture log;
    ASSERT_EQ(VaDed::ApplyGraphFilterTo(source, dest, 7, a.low, a.high, a.gammaHundredths, a.outLow, a.outHigh), 0);
    const std::vector<uint32_t> got = read(dest);
    ASSERT_EQ(got.size(), static_cast<size_t>(LevelFixture::kWidth)) << log.Text();
    for (int x = 0; x < LevelFixture::kWidth; ++x)
      EXPECT_EQ(got[x], LevelFixture::Levelled(a, x)) << "at " << x << " of " << std::hex << LevelFixture::Source(x);
    VaDed::Gfx_DeleteGraph(dest);
  }
}

}  // namespace vdtest
