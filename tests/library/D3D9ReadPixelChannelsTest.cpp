// One pixel read back on Direct3D 9 from draw-target graphs whose channels are wider than a byte:
// 16-bit integer and float channels, 32-bit float channels, four or two of them. Each is read whole
// and decoded channel by channel, a channel the format lacks reading as full.
#include <gtest/gtest.h>

#include <cstdlib>

#include "D3D9WindowStart.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

struct ChannelCase {
  const char* name;
  int channels, bits, isFloat;
  // Whether the read may fall one under the cleared value: a float channel holds c / 255, whose
  // product by 255 can land just under c before the read truncates it.
  bool truncates;
};

constexpr ChannelCase kCases[] = {
    {"four 16-bit integer channels", 4, 16, 0, false},
    {"four 16-bit float channels", 4, 16, 1, true},
    {"two 32-bit float channels", 2, 32, 1, true},
    {"four 32-bit float channels", 4, 32, 1, true},
};

class D3D9ReadPixelChannels : public D3D9WindowCase {};

TEST_F(D3D9ReadPixelChannels, AWideChannelTargetReadsItsColour) {
  ASSERT_TRUE(Start());
  // The background colour outlives the library in this process: the case gives it back.
  struct KeptBackground {
    int color[4], set;
    KeptBackground() : set(GraphicsState.clearColorSet) {
      for (int i = 0; i < 4; ++i) color[i] = GraphicsState.clearColor[i];
    }
    ~KeptBackground() {
      for (int i = 0; i < 4; ++i) GraphicsState.clearColor[i] = color[i];
      GraphicsState.clearColorSet = set;
    }
  } kept;
  constexpr int kRed = 200, kGreen = 100, kBlue = 50;
  for (const ChannelCase& c : kCases) {
    GraphCreateParams params;
    Gfx_InitGraphCreateParams(&params, 32, 1, 0);
    params.drawable = 1;
    params.channelCount = c.channels;
    params.channelBits = c.bits;
    params.isFloat = c.isFloat;
    const int graph = Gfx_MakeGraphAsync(&params, 8, 8, 0, 0, 0, 0, nullptr);
    ASSERT_GE(graph, 0) << c.name;
    ASSERT_EQ(Gfx_SetDrawTarget(graph), 0) << c.name;
    DrawSettingsSnapshot settings;
    Gfx_SaveDrawSettings(&settings);
    settings.clearColor[0] = kRed;
    settings.clearColor[1] = kGreen;
    settings.clearColor[2] = kBlue;
    settings.clearColor[3] = 255;
    Gfx_RestoreDrawSettings(&settings);
    ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0) << c.name;
    const uint32_t got = static_cast<uint32_t>(Gfx_ReadPixel(3, 5));
    EXPECT_EQ(got >> 24, 0xFFu) << c.name;
    const int want[3] = {kRed, kGreen, c.channels > 2 ? kBlue : 255};
    for (int ch = 0; ch < 3; ++ch) {
      const int value = static_cast<int>(got >> (16 - 8 * ch) & 0xFF);
      const int under = c.truncates && want[ch] < 255 ? 1 : 0;
      EXPECT_TRUE(value == want[ch] || (under && value == want[ch] - 1))
          << c.name << ", channel " << ch << ": " << value << " for " << want[ch];
    }
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_DeleteGraph(graph);
  }
}

}  // namespace
