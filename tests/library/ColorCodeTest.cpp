// Colour values of the screen format on the software renderer's 16-bit and 32-bit screens, and
// with a Direct3D back end drawing.
#include <gtest/gtest.h>

#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::GraphicsFixture;

// Makes pixel values from 8-bit channels and splits them back, on a 16-bit screen through the Bits
// override and on the fixture's own depth otherwise. SplitOf gathers the channels and checks that
// the split reports success.
class ColorCode16 : public GraphicsFixture {
  int Bits() const override { return 16; }
};
class ColorCode32 : public GraphicsFixture {};

struct Split {
  // No channel can be -1, so an output the split leaves unwritten shows up in the checks.
  int red = -1, green = -1, blue = -1;
};
Split SplitOf(uint32_t color) {
  Split s;
  EXPECT_EQ(SplitColorCode(color, &s.red, &s.green, &s.blue), 0);
  return s;
}


TEST_F(ColorCode16, FiveSixFivePixelsAndTheirChannels) {
  // Red 31 at bit 11 gives 0xF800 and green 32 at bit 5 adds 0x0400.
  EXPECT_EQ(MakeColorCode(255, 128, 0), 0xFC00u);
  EXPECT_EQ(MakeColorCode(255, 255, 255), 0xFFFFu);
  const Split s = SplitOf(0x8000u);  // red 16 of 31
  // 16 * 255 / 31 is 131.6, cut to 131.
  EXPECT_EQ(s.red, 131);
  EXPECT_EQ(s.green, 0);
  const Split white = SplitOf(0xFFFFu);
  EXPECT_EQ(white.red, 255);
  EXPECT_EQ(white.green, 255);
  EXPECT_EQ(white.blue, 255);
}

TEST_F(ColorCode32, XrgbPixelsCarryTheFullByte) {
  EXPECT_EQ(MakeColorCode(255, 128, 0), 0xFFFF8000u);
  const Split s = SplitOf(0xFF123456u);
  EXPECT_EQ(s.red, 0x12);
  EXPECT_EQ(s.green, 0x34);
  EXPECT_EQ(s.blue, 0x56);
}

TEST_F(ColorCode16, ADirect3DBackEndTakesPackedColoursWhateverTheDepth) {
  const int saved = GraphicsState.hardware;
  GraphicsState.hardware = 1;
  EXPECT_EQ(MakeColorCode(255, 128, 0), 0xFFFF8000u);
  const Split s = SplitOf(0xFFFF8000u);
  // GraphicsState outlives the test, so the flag goes back once the split has run.
  GraphicsState.hardware = saved;
  EXPECT_EQ(s.red, 255);
  EXPECT_EQ(s.green, 128);
  EXPECT_EQ(s.blue, 0);
}

}  // namespace
