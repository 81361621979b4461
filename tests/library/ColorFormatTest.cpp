// Pixel formats: set-up from masks and channel descriptions, the fixed setters, and making and
// splitting pixel values.
#include <gtest/gtest.h>

#include <cstring>

#include "VdColorFormat.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks pixel formats as plain structures: set-up fills one from masks or from a channel count
// and width, the fixed setters overwrite chosen fields, and MakePixel and SplitPixel then work
// from what the format holds. Because some setters leave fields alone, the tests start from a
// zeroed format and reuse it from setter to setter, so the order of the calls matters to the
// values expected.
ColorFormat Cleared() {
  ColorFormat f;
  std::memset(&f, 0, sizeof(f));
  return f;
}

TEST(ColorFormat, SetupDerivesShiftsWidthsAndUnusedBits) {
  ColorFormat f;
  ColorFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  // The unused bits are those of the 32 that no channel mask covers, here the top byte, hence
  // shift 24 and width 8.
  EXPECT_EQ(f.xMask, 0xFF000000u);
  EXPECT_EQ(f.xShift, 24);
  EXPECT_EQ(f.xBits, 8);
  EXPECT_EQ(f.bytesPerPixel, 4);
  EXPECT_EQ(f.redShift, 16);
  EXPECT_EQ(f.redBits, 8);

  ColorFormat_Setup(&f, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0);
  EXPECT_EQ(f.xMask, 0u);
  EXPECT_EQ(f.xBits, 0);
  EXPECT_EQ(f.greenShift, 5);
  EXPECT_EQ(f.greenBits, 6);

  // A mask with holes counts only its lowest run.
  ColorFormat_Setup(&f, 16, 0x0F0F, 0, 0, 0, 0, 0, 0);
  // 0x0F0F has runs at bits 0-3 and 8-11; the first gives shift 0 and width 4.
  EXPECT_EQ(f.redShift, 0);
  EXPECT_EQ(f.redBits, 4);

  // A marker that the next set-up must wipe, showing that it clears the palette too.
  f.palette[9].red = 7;
  ColorFormat_Setup(&f, 0, 0, 0, 0, 0, 4, 32, 1);
  EXPECT_EQ(f.bitsPerPixel, 0);
  // With no bit depth given, the size comes from the channels: 4 * 32 bits / 8 = 16 bytes.
  EXPECT_EQ(f.bytesPerPixel, 16);
  EXPECT_EQ(f.isFloat, 1);
  EXPECT_EQ(f.redMask, 0u);
  EXPECT_EQ(f.palette[9].red, 0);
}

TEST(ColorFormat, FixedSettersWriteOnlyTheirFields) {
  ColorFormat f = Cleared();
  // Odd values planted so that a setter touching these fields would be noticed.
  f.xShift = 3;
  f.xBits = 5;
  f.palette[1].green = 9;
  ColorFormat_SetR5G6B5(&f);
  EXPECT_EQ(f.xShift, 3);  // left as it was
  EXPECT_EQ(f.xBits, 5);
  EXPECT_EQ(f.bytesPerPixel, 2);
  EXPECT_EQ(f.palette[1].green, 9);
  ColorFormat_SetBgr8(&f);
  EXPECT_EQ(f.xShift, 0);
  EXPECT_EQ(f.redMask, 0xFFu);
  ColorFormat_SetXrgb8(&f);
  EXPECT_EQ(f.xMask, 0xFF000000u);
  EXPECT_EQ(f.alphaBits, 0);
  ColorFormat_SetX1R5G5B5(&f);
  EXPECT_EQ(f.xMask, 0x8000u);
  EXPECT_EQ(f.greenBits, 5);

  ColorFormat_SetPal8(&f, 1);
  EXPECT_EQ(f.maxPaletteIndex, 255u);
  EXPECT_EQ(f.alphaMask, 0xFF000000u);
  EXPECT_EQ(f.xMask, 0u);
  const ColorPaletteEntry e = f.palette[0xFF];
  EXPECT_EQ(e.red, 255);
  EXPECT_EQ(e.green, 255);
  EXPECT_EQ(e.blue, 255);
  EXPECT_EQ(e.alpha, 255);
  EXPECT_EQ(f.palette[0x29].red, 1 * 255 / 7);
  EXPECT_EQ(f.palette[0x29].green, 5 * 255 / 7);
  EXPECT_EQ(f.palette[0x29].blue, 85);
  ColorFormat_SetGray8(&f);
  EXPECT_EQ(f.palette[77].red, 77);
  EXPECT_EQ(f.palette[77].alpha, 0);
  EXPECT_EQ(f.xMask, 0xFF000000u);
}

TEST(ColorFormat, MakePixel) {
  ColorFormat f = Cleared();
  ColorFormat_SetR5G6B5(&f);
  EXPECT_EQ(ColorFormat_MakePixel(&f, 255, 255, 255, 0), 0xFFFFu);
  ColorFormat_SetXrgb8(&f);
  // The unused bits are filled with ones, so the top byte reads 0xFF although the alpha passed is
  // 0.
  EXPECT_EQ(ColorFormat_MakePixel(&f, 1, 2, 3, 0), 0xFF010203u);
  ColorFormat_SetArgb8(&f);
  EXPECT_EQ(ColorFormat_MakePixel(&f, 1, 2, 3, 4), 0x04010203u);
  ColorFormat_SetX1R5G5B5(&f);
  // Red 31 at bit 10 is 0x7C00, and the set unused bit 0x8000 makes it 0xFC00.
  EXPECT_EQ(ColorFormat_MakePixel(&f, 255, 0, 0, 0), 0xFC00u);

  // Nearest palette entry: lowest index among equals, alpha ignored.
  ColorFormat_SetPal8Plain(&f);
  // Puts every entry far from the colour sought, leaving only the two set below as candidates.
  std::memset(f.palette, 200, sizeof(f.palette));
  // Entries are ordered blue, green, red, alpha, so this is red 10, green 20, blue 30.
  f.palette[3] = {30, 20, 10, 0};
  f.palette[7] = {30, 20, 10, 99};
  EXPECT_EQ(ColorFormat_MakePixel(&f, 10, 20, 30, 0), 3u);
  EXPECT_EQ(ColorFormat_MakePixel(&f, 11, 20, 30, 255), 3u);

  // Without masks the channels go in as bytes from the lowest up, red first; with three channels
  // alpha 4 is dropped.
  ColorFormat_Setup(&f, 0, 0, 0, 0, 0, 3, 8, 0);
  EXPECT_EQ(ColorFormat_MakePixel(&f, 1, 2, 3, 4), 0x030201u);
}

TEST(ColorFormat, SplitPixel) {
  ColorFormat f = Cleared();
  ColorFormat_SetR5G6B5(&f);
  int r = -1, g = -1, b = -1, a = -1;
  ColorFormat_SplitPixel(&f, 0xF800, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
  // 0x8410 holds red 16, green 32 and blue 16; a null output is skipped.
  ColorFormat_SplitPixel(&f, 0x8410, &r, nullptr, &b, nullptr);
  EXPECT_EQ(r, 131);
  EXPECT_EQ(b, 131);

  ColorFormat_SetXrgb8(&f);
  a = 42;
  ColorFormat_SplitPixel(&f, 0xFF102030, &r, &g, &b, &a);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(g, 0x20);
  EXPECT_EQ(b, 0x30);
  EXPECT_EQ(a, 42);  // no alpha channel: the output keeps its value
  ColorFormat_SetArgb8(&f);
  ColorFormat_SplitPixel(&f, 0x80102030, nullptr, nullptr, nullptr, &a);
  EXPECT_EQ(a, 0x80);
}

TEST(ColorFormat, PackAndFloatColour) {
  // Each argument is cut to its low byte: 0x112 gives 0x12 and 0x178 gives 0x78.
  EXPECT_EQ(PackArgb(0x112, 0x34, 0x56, 0x178), 0x78123456u);
  const ColorF c = MakeColorF(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(c.red, 0.25f);
  EXPECT_EQ(c.alpha, 1.0f);
}

}  // namespace
