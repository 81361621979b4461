// The colour-format records of the Direct3D 9 formats.
#include <gtest/gtest.h>

#include "VdD3D9Format.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Looks up Direct3D 9 format numbers and checks the colour-format records that come back. The
// first test compares record fields with a table; the second compares the returned pointers, so a
// shared record means the same object, not an equal copy.
TEST(D3D9Formats, MaskAndChannelFormatsAreDescribed) {
  struct Case {
    int format;
    int bytes;
    uint32_t red, alpha;
    int channels, bits, isFloat;
  } cases[] = {
      {21, 4, 0x00FF0000, 0xFF000000, 0, 0, 0},  // A8R8G8B8
      {23, 2, 0xF800, 0, 0, 0, 0},               // R5G6B5
      {31, 4, 0x000003FF, 0xC0000000, 0, 0, 0},  // A2B10G10R10
      {113, 8, 0, 0, 4, 16, 1},                   // A16B16G16R16F
      {50, 1, 0, 0, 1, 8, 0},                     // L8
      {115, 8, 0, 0, 2, 32, 1},                   // G32R32F
  };
  for (const Case& c : cases) {
    const ColorFormat* f = Graphics_D3D9_ColorFormatOfD3DFormat(c.format);
    // A null record ends the test here, before anything is read through f.
    ASSERT_NE(f, nullptr) << c.format;
    EXPECT_EQ(f->bytesPerPixel, c.bytes) << c.format;
    // Zero channels marks a mask row, whose bits and isFloat go unchecked; other rows skip the
    // masks instead. Format 113 expects 4 channels of 16 bits, which fill its 8 bytes.
    if (c.channels == 0) {
      EXPECT_EQ(f->redMask, c.red) << c.format;
      EXPECT_EQ(f->alphaMask, c.alpha) << c.format;
    } else {
      EXPECT_EQ(f->channelCount, c.channels) << c.format;
      EXPECT_EQ(f->channelBits, c.bits) << c.format;
      EXPECT_EQ(f->isFloat, c.isFloat) << c.format;
    }
  }
}

TEST(D3D9Formats, V8U8SharesTheA8L8RecordAndUnknownFormatsHaveNone) {
  EXPECT_EQ(Graphics_D3D9_ColorFormatOfD3DFormat(60), Graphics_D3D9_ColorFormatOfD3DFormat(51));
  EXPECT_EQ(Graphics_D3D9_ColorFormatOfD3DFormat(51)->channelCount, 2);
  for (int format : {28, 19, 117, 0, 80}) EXPECT_EQ(Graphics_D3D9_ColorFormatOfD3DFormat(format), nullptr) << format;
  // Asked again, the same record comes back unchanged.
  EXPECT_EQ(Graphics_D3D9_ColorFormatOfD3DFormat(21), Graphics_D3D9_ColorFormatOfD3DFormat(21));
}

}  // namespace
