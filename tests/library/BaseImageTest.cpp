// Base images: constructors, sizes, pixel access, fills, mirrors, sub-images, circles and the
// module's tables; and the pixel conversion between formats.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdPixelConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Checks the image and conversion functions against values worked out by hand. Owned starts with a
// zeroed BASEIMAGE and releases it when its scope ends, also when a failed ASSERT leaves the test
// early; an Owned must not be copied, or two destructors would release one pixel block. Row and
// Pixel32 read memory directly, so a mistake in the pixel access functions can't hide one
// elsewhere. The conversion tests build their formats with Format or ColorFormat_Setup and pass
// plain arrays to ConvertPixelRect. The module-table test stops and restarts the module, and has
// to leave it running for whatever runs next in the process.
struct Owned {
  BASEIMAGE img{};
  ~Owned() { BaseImage_Release(&img); }
  uint8_t* Row(int y) { return static_cast<uint8_t*>(img.pixels) + y * img.pitch; }
  uint32_t Pixel32(int x, int y) {
    uint32_t v;
    std::memcpy(&v, Row(y) + x * 4, 4);
    return v;
  }
};

TEST(BaseImage, ConstructorsRoundThePitchToFourBytes) {
  Owned rgb, pal, argbF;
  ASSERT_EQ(BaseImage_CreateRgb8(5, 2, &rgb.img), 0);
  // Five pixels of 3 bytes take 15, rounded up to 16; the one-byte palette image below goes from 1
  // to 4. Three float pixels of 16 bytes make 48, already a multiple of four.
  EXPECT_EQ(rgb.img.pitch, 16);
  ASSERT_EQ(BaseImage_CreatePal8(1, 1, &pal.img, 0), 0);
  EXPECT_EQ(pal.img.pitch, 4);
  EXPECT_EQ(pal.img.colorFormat.maxPaletteIndex, 255u);
  ASSERT_EQ(BaseImage_CreateArgbF32(3, 1, &argbF.img), 0);
  EXPECT_EQ(argbF.img.pitch, 48);
  EXPECT_EQ(argbF.img.mipmapCount, 0);
  BASEIMAGE bad{};
  EXPECT_EQ(BaseImage_CreateArgb8(-4, 2, &bad), -1);
  EXPECT_EQ(bad.pixels, nullptr);
  // 0x40000000 pixels of 4 bytes are 2^32 bytes a row, which wraps to 0 in 32 bits. The size has
  // to be refused before anything is allocated, so pixels stays null.
  EXPECT_EQ(BaseImage_CreateArgb8(0x40000000, 4, &bad), -1);
  EXPECT_EQ(bad.pixels, nullptr);
}

TEST(BaseImage, DataSizeOfBlocksAndMipChains) {
  BASEIMAGE img{};
  img.width = 256;
  img.height = 256;
  img.colorFormat.kind = 1;
  img.mipmapCount = 9;
  // Kind 1 takes 8 bytes for each block of 4 x 4 pixels: 64 x 64 blocks give 32768. The levels of
  // 4, 2 and 1 pixels still need one whole block, hence the three closing eights.
  EXPECT_EQ(BaseImage_DataSize(&img), 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8);
  img.colorFormat.kind = 5;
  img.mipmapCount = 0;
  // At 16 bytes a block the same 64 x 64 blocks take 65536, and a mipmapCount of 0 counts the
  // single level.
  EXPECT_EQ(BaseImage_DataSize(&img), 65536);
  img.colorFormat.kind = 8;
  EXPECT_EQ(BaseImage_DataSize(&img), -1);
  img.colorFormat.kind = 0;
  img.pitch = 1024;
  // Kind 0 is not stored in blocks, so its size is the pitch times the height.
  EXPECT_EQ(BaseImage_DataSize(&img), 1024 * 256);
  // A plain chain below its first level is packed at the size of each level: 6 x 10 A8R8G8B8
  // holds 240 + 60 + 8 + 4 bytes. Taking each level as a quarter of the one before (at least 8)
  // would count 240 + 60 + 15 + 8 and read past the chain a file holds.
  img.width = 6;
  img.height = 10;
  img.pitch = 24;
  img.colorFormat.bytesPerPixel = 4;
  img.mipmapCount = 4;
  // The levels are 6 x 10, 3 x 5, 1 x 2 and 1 x 1: sides halve rounding down and stop at 1.
  EXPECT_EQ(BaseImage_DataSize(&img), 240 + 60 + 8 + 4);
}

TEST(BaseImage, PixelAccessAcrossFormats) {
  Owned a, f, p;
  ASSERT_EQ(BaseImage_CreateArgb8(2, 2, &a.img), 0);
  ASSERT_EQ(BaseImage_SetPixelRgba(&a.img, 1, 1, 10, 20, 30, 40), 0);
  // The arguments go in as red, green, blue, alpha and come out packed as alpha, red, green, blue:
  // 40, 10, 20, 30 are 0x28, 0x0A, 0x14, 0x1E.
  EXPECT_EQ(BaseImage_GetPixelArgb8(&a.img, 1, 1), 0x280A141Eu);
  int r, g, b, al;
  ASSERT_EQ(BaseImage_GetPixelRgba(&a.img, 1, 1, &r, &g, &b, &al), 0);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(al, 40);
  // Column 2 is the first one outside an image 2 wide. Reads and writes outside the image answer
  // -1.
  EXPECT_EQ(BaseImage_GetPixelRgba(&a.img, 2, 0, &r, &g, &b, &al), -1);
  EXPECT_EQ(BaseImage_SetPixelRgba(&a.img, -1, 0, 1, 1, 1, 1), -1);

  ASSERT_EQ(BaseImage_CreateArgbF32(1, 1, &f.img), 0);
  const float values[4] = {1.0f, 0.5f, 0.0f, 2.0f};
  std::memcpy(f.img.pixels, values, 16);
  ASSERT_EQ(BaseImage_GetPixelRgba(&f.img, 0, 0, &r, &g, &b, &al), 0);
  EXPECT_EQ(r, 255);
  // 0.5 x 255 is 127.5 and reads as 127: the conversion cuts off the fraction and doesn't round to
  // nearest.
  EXPECT_EQ(g, 127);
  EXPECT_EQ(b, 0);

  ASSERT_EQ(BaseImage_CreatePal8(2, 1, &p.img, 0), 0);
  // Palette entries are laid out blue, green, red, alpha, so {1, 2, 3, 4} reads back below as red
  // 3, green 2, blue 1, alpha 4.
  p.img.colorFormat.palette[5] = {1, 2, 3, 4};
  p.Row(0)[0] = 5;
  ASSERT_EQ(BaseImage_GetPixelRgba(&p.img, 0, 0, &r, &g, &b, &al), 0);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(al, 4);
  // Writing a colour picks the nearest palette entry.
  ASSERT_EQ(BaseImage_SetPixelRgba(&p.img, 1, 0, 3, 2, 1, 0), 0);
  EXPECT_EQ(p.Row(0)[1], 5);
}

TEST(BaseImage, FillRectClipsAndPaletteFillsTakeTheRedArgument) {
  Owned img, pal;
  ASSERT_EQ(BaseImage_CreateXrgb8(5, 2, &img.img), 0);
  ASSERT_EQ(BaseImage_Fill(&img.img, 0, 0, 0, 0), 0);
  // The rectangle starts three columns left of the image, and the part inside is still filled.
  // Alpha is passed as 0, yet the pixels read 0xFF in their top byte, because this format's unused
  // byte is written as 255.
  ASSERT_EQ(BaseImage_FillRect(&img.img, -3, 0, 10, 1, 9, 8, 7, 0), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(img.Pixel32(x, 0), 0xFF090807u);
  EXPECT_EQ(img.Pixel32(0, 1), 0xFF000000u);
  // A rectangle that leaves nothing to fill, by lying outside or having no width, is an error and
  // not a silent success.
  EXPECT_EQ(BaseImage_FillRect(&img.img, 5, 0, 1, 1, 1, 1, 1, 0), -1);
  EXPECT_EQ(BaseImage_FillRect(&img.img, 0, 0, 0, 1, 1, 1, 1, 0), -1);

  ASSERT_EQ(BaseImage_CreatePal8(3, 1, &pal.img, 0), 0);
  // In a palette image the red argument is the index to store; it isn't matched against the
  // palette as a colour.
  ASSERT_EQ(BaseImage_Fill(&pal.img, 77, 0, 0, 0), 0);
  EXPECT_EQ(pal.Row(0)[2], 77);
  EXPECT_EQ(BaseImage_MaxPaletteIndex(&pal.img), 77);
  pal.Row(0)[1] = 255;
  // The 255 was written straight into the row after the previous call, so the answer has to come
  // from the pixels as they are now. An image without a palette gives -1.
  EXPECT_EQ(BaseImage_MaxPaletteIndex(&pal.img), 255);
  EXPECT_EQ(BaseImage_MaxPaletteIndex(&img.img), -1);
}

TEST(BaseImage, MirrorsAndSubImages) {
  Owned img;
  ASSERT_EQ(BaseImage_CreateArgb8(3, 2, &img.img), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) BaseImage_SetPixelRgba(&img.img, x, y, x, y, 0, 255);
  // Red holds the column and green the row, so a pixel tells where it came from: after the
  // mirroring, column 0 shows red 2 and the middle column keeps red 1.
  ASSERT_EQ(BaseImage_MirrorX(&img.img), 0);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&img.img, 0, 0), 0xFF020000u);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&img.img, 1, 0), 0xFF010000u);
  ASSERT_EQ(BaseImage_MirrorY(&img.img), 0);
  // Both mirrorings together bring the pixel of column 2, row 1 to the top-left corner, hence red
  // 2 and green 1.
  EXPECT_EQ(BaseImage_GetPixelArgb8(&img.img, 0, 0), 0xFF020100u);

  BASEIMAGE sub{};
  // The numbers are left, top, right and bottom, the last two exclusive: 1 to 3 is two columns and
  // 1 to 2 is one row.
  ASSERT_EQ(BaseImage_MakeSubImage(&img.img, 1, 1, 3, 2, &sub), 0);
  EXPECT_EQ(sub.width, 2);
  EXPECT_EQ(sub.height, 1);
  // The pitch stays the parent's 12 bytes although two pixels need only 8, since stepping down a
  // row has to pass over the parent's other pixels.
  EXPECT_EQ(sub.pitch, img.img.pitch);
  EXPECT_EQ(BaseImage_GetPixelArgb8(&sub, 0, 0), BaseImage_GetPixelArgb8(&img.img, 1, 1));
  // Equal left and right edges make an empty part, and a right edge of 4 passes the width of 3.
  // Neither is clipped; both fail.
  EXPECT_EQ(BaseImage_MakeSubImage(&img.img, 2, 0, 2, 1, &sub), -1);
  EXPECT_EQ(BaseImage_MakeSubImage(&img.img, 0, 0, 4, 1, &sub), -1);
  // Only the count changes here, no chain is allocated. It is enough to have the sub-image
  // refused, and it goes back to 0 below so that the destructor releases the image as it was
  // created.
  img.img.mipmapCount = 3;
  EXPECT_EQ(BaseImage_MakeSubImage(&img.img, 0, 0, 1, 1, &sub), -1);
  img.img.mipmapCount = 0;
}

TEST(BaseImage, CirclesStayInsideTheImage) {
  Owned img;
  ASSERT_EQ(BaseImage_CreatePal8(9, 9, &img.img, 0), 0);
  // Clears whole rows of pitch bytes, padding included, while the count below looks at the nine
  // visible columns only.
  auto clear = [&] { std::memset(img.img.pixels, 0, static_cast<size_t>(img.img.pitch) * 9); };
  auto count = [&] {
    int n = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) n += img.Row(y)[x] != 0;
    return n;
  };
  // Palette images get the nearest entry: the first white of the default 3-3-2 palette is 127.
  clear();
  // Radius 0 draws the centre pixel alone.
  ASSERT_EQ(BaseImage_DrawCircle(&img.img, 4, 4, 0, 255, 255, 255, 0, 0), 0);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(img.Row(4)[4], 127);
  clear();
  ASSERT_EQ(BaseImage_DrawCircle(&img.img, 4, 4, 3, 255, 255, 255, 0, 1), 0);
  // Radius 3 around column 4 reaches columns 1 and 7 inclusive and leaves column 0 untouched; row
  // 1 is the same limit upwards.
  EXPECT_EQ(img.Row(4)[1], 127);
  EXPECT_EQ(img.Row(4)[7], 127);
  EXPECT_EQ(img.Row(4)[0], 0);
  EXPECT_EQ(img.Row(1)[4], 127);
  clear();
  // Three quarters of this disc lie off the image. The last argument of 1 fills it: the corner
  // checked below is the centre, 20 pixels from the outline.
  ASSERT_EQ(BaseImage_DrawCircle(&img.img, 0, 0, 20, 255, 255, 255, 0, 1), 0);
  // A circle wholly outside draws nothing and still returns 0, unlike FillRect, which returns -1
  // for such a rectangle.
  ASSERT_EQ(BaseImage_DrawCircle(&img.img, -50, 4, 3, 255, 255, 255, 0, 0), 0);
  EXPECT_EQ(img.Row(0)[0], 127);
}

TEST(BaseImage, ModuleTables) {
  InitBaseImageModule();  // -1 when the library start has already run it
  EXPECT_EQ(InitBaseImageModule(), -1);
  // Value v is looked up at 512 + v, so that negative sums can index the table too: -3 gives 0, 77
  // stays and 700 gives 255.
  EXPECT_EQ(ClampTable[512 - 3], 0);
  EXPECT_EQ(ClampTable[512 + 77], 77);
  EXPECT_EQ(ClampTable[512 + 700], 255);
  EXPECT_EQ(YuvToRgbTables[0][128], 0);
  EXPECT_EQ(YuvToRgbTables[4][16], 0);
  // The entry is a factor times the distance from the neutral value 128: 255 - 128 = 127. Table 0
  // is likewise zero at 128, and table 4 at 16.
  EXPECT_EQ(YuvToRgbTables[3][255], 33062 * 127);
  EXPECT_EQ(MulDiv255Tables[0][255][77], 77);
  // Table 0 multiplies: 128 x 128 / 255 = 64.25, cut to 64.
  EXPECT_EQ(MulDiv255Tables[0][128][128], 64);
  EXPECT_EQ(MulDiv255Tables[1][100][0], 0);
  // Table 1 divides the first index by the second: 100 x 255 / 200 = 127.5, cut to 127. A divisor
  // of 0 gives 0, and 200 over 100 would be 510 and is held at 255.
  EXPECT_EQ(MulDiv255Tables[1][100][200], 127);
  EXPECT_EQ(MulDiv255Tables[1][200][100], 255);
  EXPECT_EQ(TerminateBaseImageModule(), 0);
  EXPECT_EQ(TerminateBaseImageModule(), -1);
  // Starts the module again after the two terminations, because later tests in this process use
  // the same tables.
  EXPECT_EQ(InitBaseImageModule(), 0);
}

// ---- pixel conversion ----------------------------------------------------------------------

ColorFormat Format(int (*setter)(ColorFormat*)) {
  ColorFormat f;
  // Cleared first, so that a field the setter doesn't touch is 0 and not whatever was on the
  // stack.
  std::memset(&f, 0, sizeof(f));
  setter(&f);
  return f;
}

// Converts a single pixel held in a 32-bit integer. Formats of two bytes use its low half, so
// callers mask the result with 0xFFFF.
uint32_t ConvertOne(const ColorFormat& to, const ColorFormat& from, uint32_t value, int alphaFromKey = 0,
                    uint32_t key = 0) {
  uint32_t in = value, out = 0;
  const PixelRect r{0, 0, 1, 1};
  // Success is any result from 0 up, since copying indices returns the highest index found.
  EXPECT_GE(ConvertPixelRect(&out, 4, &to, &in, 4, &from, nullptr, 0, nullptr, 0, 0, &r, alphaFromKey, key, 0, 0, 0), 0);
  return out;
}

TEST(PixelConvert, WorkedConversions) {
  const ColorFormat r565 = Format(ColorFormat_SetR5G6B5), argb = Format(ColorFormat_SetArgb8);
  const ColorFormat xrgb = Format(ColorFormat_SetXrgb8), x1555 = Format(ColorFormat_SetX1R5G5B5);
  EXPECT_EQ(ConvertOne(argb, r565, 0xF800), 0xFFFF0000u);
  // Five-bit 16 becomes 16 x 255 / 31 = 131 (0x83) and six-bit 32 becomes 32 x 255 / 63 = 129
  // (0x81), fractions cut. Repeating the high bits instead would give 0x84 and 0x82.
  EXPECT_EQ(ConvertOne(argb, r565, 0x8410), 0xFF838183u);
  // Red 255 becomes 31, green 128 becomes 32 and blue 64 becomes 8: 0xF800 + 0x0400 + 0x0008.
  EXPECT_EQ(ConvertOne(r565, argb, 0x80FF8040) & 0xFFFF, 0xFC08u);
  EXPECT_EQ(ConvertOne(x1555, argb, 0x80FF8040) & 0xFFFF, 0xFE08u);
  // A pixel of the key colour keeps its colour and gets alpha 0. One step away in blue, as in the
  // next line, it is fully opaque.
  EXPECT_EQ(ConvertOne(argb, xrgb, 0x00FF00FF, 1, 0xFF00FF), 0x00FF00FFu);
  EXPECT_EQ(ConvertOne(argb, xrgb, 0x00FF00FE, 1, 0xFF00FF), 0xFFFF00FEu);
  EXPECT_EQ(ConvertOne(argb, xrgb, 0x00123456), 0xFF123456u);
}

// Destinations of 8-bit channels take red, green, blue and alpha in channel order. Packed by
// masks, as a mask destination is, they would have none and every pixel would come out 0.
TEST(PixelConvert, EightBitChannelDestinationsTakeTheChannelsInOrder) {
  const ColorFormat argb = Format(ColorFormat_SetArgb8), xrgb = Format(ColorFormat_SetXrgb8);
  const struct {
    int channels;
    const ColorFormat* from;
    uint32_t value;
    uint8_t want[4];
  } cases[] = {
      {1, &argb, 0x80123456, {0x12}},
      {2, &argb, 0x80123456, {0x12, 0x34}},
      {4, &argb, 0x80123456, {0x12, 0x34, 0x56, 0x80}},
      {4, &xrgb, 0x00123456, {0x12, 0x34, 0x56, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    ColorFormat to{};
    ColorFormat_Setup(&to, 0, 0, 0, 0, 0, c.channels, 8, 0);
    // The filler shows which bytes were written: those past the last channel must still hold 0xA5
    // afterwards.
    uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    const PixelRect r{0, 0, 1, 1};
    ASSERT_EQ(ConvertPixelRect(out, 4, &to, &c.value, 4, c.from, nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], i < c.channels ? c.want[i] : 0xA5) << "byte " << i;
  }
}

// Float and 16-bit-channel destinations keep the source's precision, yet take their alpha from
// the alpha image, the key or the red channel when asked, and lose their colour with colour-off.
TEST(PixelConvert, WideChannelDestinationsFollowTheAlphaAndColourRequests) {
  const ColorFormat argb = Format(ColorFormat_SetArgb8), xrgb = Format(ColorFormat_SetXrgb8);
  ColorFormat floats{}, shorts{};
  ColorFormat_Setup(&floats, 128, 0, 0, 0, 0, 4, 32, 1);
  ColorFormat_Setup(&shorts, 64, 0, 0, 0, 0, 4, 16, 0);
  // Red is 0x80 and differs from green and blue, so an alpha read from the wrong channel shows.
  const uint32_t alphaImage = 0x00805050;
  const struct {
    const char* name;
    const ColorFormat* from;
    uint32_t value;
    bool withAlphaImage;
    int key, colorOff, alphaFromRed;
    float want[4];
  } cases[] = {
      {"colour off", &argb, 0x80FF8040, false, 0, 1, 0, {0, 0, 0, 128 / 255.0f}},
      {"keyed", &xrgb, 0x00FF8040, false, 1, 0, 0, {1, 128 / 255.0f, 64 / 255.0f, 0}},
      {"not the key", &xrgb, 0x00FF8041, false, 1, 0, 0, {1, 128 / 255.0f, 65 / 255.0f, 1}},
      {"alpha image", &xrgb, 0x00112233, true, 0, 0, 0, {17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 128 / 255.0f}},
      {"alpha from red", &argb, 0x20408000, false, 0, 0, 1, {64 / 255.0f, 128 / 255.0f, 0, 64 / 255.0f}},
  };
  const PixelRect r{0, 0, 1, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const void* alpha = c.withAlphaImage ? &alphaImage : nullptr;
    float f[4] = {};
    ASSERT_EQ(ConvertPixelRect(f, 16, &floats, &c.value, 4, c.from, alpha, 4, c.withAlphaImage ? &xrgb : nullptr, 0, 0, &r,
                               c.key, 0xFF8040, c.colorOff, c.alphaFromRed, 0),
              0);
    uint16_t u[4] = {};
    ASSERT_EQ(ConvertPixelRect(u, 8, &shorts, &c.value, 4, c.from, alpha, 4, c.withAlphaImage ? &xrgb : nullptr, 0, 0, &r,
                               c.key, 0xFF8040, c.colorOff, c.alphaFromRed, 0),
              0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(f[i], c.want[i]) << "float channel " << i;
      // Multiplying a byte by 257 repeats it in both halves: 128 becomes 0x8080 and 255 becomes
      // 0xFFFF, so full stays full.
      EXPECT_EQ(u[i], static_cast<uint16_t>(c.want[i] * 255.0f + 0.5f) * 257) << "16-bit channel " << i;
    }
  }
}

// Float pixels without alpha are keyed by the key colour itself: black is not the key.
TEST(PixelConvert, FloatSourcesAreKeyedByTheKeyColour) {
  const ColorFormat argb = Format(ColorFormat_SetArgb8);
  ColorFormat rgb{};
  ColorFormat_Setup(&rgb, 96, 0, 0, 0, 0, 3, 32, 1);
  // Black stays opaque, red and blue at 1 match the key 0xFF00FF, and blue at 0.5 reads as 0x7F
  // and doesn't.
  const struct {
    float value[3];
    uint32_t want;
  } cases[] = {{{0, 0, 0}, 0xFF000000u}, {{1, 0, 1}, 0x00FF00FFu}, {{1, 0, 0.5f}, 0xFFFF007Fu}};
  for (const auto& c : cases) {
    uint32_t out = 0;
    const PixelRect r{0, 0, 1, 1};
    ASSERT_EQ(ConvertPixelRect(&out, 4, &argb, c.value, 12, &rgb, nullptr, 0, nullptr, 0, 0, &r, 1, 0xFF00FF, 0, 0, 0), 0);
    EXPECT_EQ(out, c.want) << c.value[0] << " " << c.value[1] << " " << c.value[2];
  }
}

TEST(PixelConvert, AlphaImageSuppliesAlphaAndEmptyRectanglesFail) {
  const ColorFormat argb = Format(ColorFormat_SetArgb8), xrgb = Format(ColorFormat_SetXrgb8);
  uint32_t src = 0x00112233, alpha = 0x00805050, out = 0;
  const PixelRect r{0, 0, 1, 1};
  ASSERT_EQ(ConvertPixelRect(&out, 4, &argb, &src, 4, &xrgb, &alpha, 4, &xrgb, 0, 0, &r, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(out, 0x80112233u);
  // A marker value, so that the refused call can be seen to have written nothing.
  out = 0x5A5A5A5A;
  const PixelRect empty{0, 0, 0, 1};
  EXPECT_EQ(ConvertPixelRect(&out, 4, &argb, &src, 4, &xrgb, nullptr, 0, nullptr, 0, 0, &empty, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(out, 0x5A5A5A5Au);
}

TEST(PixelConvert, PaletteDestinations) {
  ColorFormat pal = Format(ColorFormat_SetPal8Plain);
  std::memset(pal.palette, 0, sizeof(pal.palette));
  pal.palette[6] = {0, 0, 255, 0};  // red
  const ColorFormat xrgb = Format(ColorFormat_SetXrgb8);
  uint32_t src[2] = {0x00FF0000, 0x00000000};
  uint8_t out[2] = {9, 9};
  const PixelRect r{0, 0, 2, 1};
  // Matching colours to a palette returns 0 even though index 6 is written; only the index copy
  // below reports its highest index.
  EXPECT_EQ(ConvertPixelRect(out, 2, &pal, src, 8, &xrgb, nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(out[0], 6);
  // Every entry but 6 is black here, and the first of the equal matches wins.
  EXPECT_EQ(out[1], 0);
  // Index copies report the highest index.
  const uint8_t indices[3] = {4, 200, 7};
  uint8_t copy[3] = {};
  const PixelRect r3{0, 0, 3, 1};
  EXPECT_EQ(ConvertPixelRect(copy, 3, &pal, indices, 3, &pal, nullptr, 0, nullptr, 0, 0, &r3, 0, 0, 0, 0, 0), 200);
  EXPECT_EQ(copy[1], 200);
}

// A palette picture keyed to a transparent colour loses every entry of that colour and nothing
// else: a palette without the colour keeps all its pixels, even the entry nearest to it.
TEST(PixelConvert, APaletteKeyTakesTheEntriesOfTheKeyColourOnly) {
  constexpr uint32_t kKey = 0xFF00FF;
  const ColorFormat argb = Format(ColorFormat_SetArgb8);
  ColorFormat withKey = Format(ColorFormat_SetPal8Plain), withoutKey = Format(ColorFormat_SetPal8Plain);
  std::memset(withKey.palette, 0, sizeof(withKey.palette));
  std::memset(withoutKey.palette, 0, sizeof(withoutKey.palette));
  withKey.palette[1] = withKey.palette[3] = {0xFF, 0x00, 0xFF, 0};
  withKey.palette[2] = withoutKey.palette[2] = {0xFF, 0x01, 0xFE, 0};  // one step from the key
  withoutKey.palette[1] = {0x10, 0x20, 0x30, 0};
  const uint8_t indices[4] = {0, 1, 2, 3};
  const PixelRect row{0, 0, 4, 1};
  for (const auto& [palette, keyed] : {std::pair{&withKey, std::vector<bool>{false, true, false, true}},
                                       std::pair{&withoutKey, std::vector<bool>{false, false, false, false}}}) {
    uint32_t out[4] = {};
    ASSERT_EQ(ConvertPixelRect(out, 16, &argb, indices, 4, palette, nullptr, 0, nullptr, 0, 0, &row, 1, kKey, 0, 0, 0), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i] >> 24, keyed[i] ? 0u : 255u) << "index " << i;
  }
}

// Large pictures of one-byte pixels are converted through a table of their 256 values: every
// pixel, at a destination offset and from a part of the source, comes out as the one-pixel
// conversion of the same value, in each kind of destination, keyed or not.
TEST(PixelConvert, LargeIndexPicturesMatchTheirPixelByPixelConversion) {
  ColorFormat pal = Format(ColorFormat_SetPal8Plain);
  for (int i = 0; i < 256; ++i) {
    // 7 and 13 are odd, so each channel takes all 256 values without repeating. No two entries
    // share a colour, and the key taken from entry 77 can match that entry only.
    pal.palette[i] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 13), 0};
  }
  ColorFormat floats{}, halves{};
  ColorFormat_Setup(&floats, 128, 0, 0, 0, 0, 4, 32, 1);
  ColorFormat_Setup(&halves, 64, 0, 0, 0, 0, 4, 16, 1);
  const struct {
    const char* name;
    ColorFormat format;
    int key;
  } cases[] = {
      {"argb8", Format(ColorFormat_SetArgb8), 0},     {"argb8 keyed", Format(ColorFormat_SetArgb8), 1},
      {"xrgb8", Format(ColorFormat_SetXrgb8), 0},     {"r5g6b5", Format(ColorFormat_SetR5G6B5), 0},
      {"x1r5g5b5", Format(ColorFormat_SetX1R5G5B5), 0}, {"rgb8", Format(ColorFormat_SetRgb8), 0},
      {"abgr8 keyed", Format(ColorFormat_SetAbgr8), 1}, {"float rgba", floats, 0},
      {"half rgba", halves, 0},
  };
  constexpr int kWidth = 90, kHeight = 70, kLeft = 3, kTop = 5, kRight = 88, kBottom = 69, kToX = 2, kToY = 1;
  // Scattered indices, and runs of one index (the key's among them) shorter and longer than the
  // blocks of 64 pixels filled at once, flowing over row ends and the part's edges.
  std::vector<uint8_t> scattered(kWidth * kHeight), runs(kWidth * kHeight);
  // The extra i / kWidth shifts the pattern by row: one row down the index is 90 x 37 + 1 = 3331
  // higher, which is 3 modulo 256, so reading from a wrong row shows.
  for (size_t i = 0; i < scattered.size(); ++i) scattered[i] = static_cast<uint8_t>(i * 37 + i / kWidth);
  constexpr int kRunLengths[] = {1, 7, 64, 9, 2, 65, 17, 3, 130, 5, 90, 1, 63, 15, 85, 6, 24, 180, 127};
  for (size_t i = 0, run = 0; i < runs.size(); ++run) {
    // Every fifth run is of the key's index. As 5 and the 19 run lengths share no factor, 95 runs
    // pair the key with each length, and the picture holds more than that.
    const uint8_t index = run % 5 == 2 ? 77 : static_cast<uint8_t>(run * 29);
    for (int n = kRunLengths[run % std::size(kRunLengths)]; n > 0 && i < runs.size(); --n) runs[i++] = index;
  }
  // The key colour is palette entry 77's.
  const uint32_t key = uint32_t{pal.palette[77].red} << 16 | uint32_t{pal.palette[77].green} << 8 | pal.palette[77].blue;
  for (const auto& [pattern, indices] : {std::pair<const char*, const std::vector<uint8_t>&>{"scattered", scattered},
                                         {"runs", runs}})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(pattern) + " into " + c.name);
    const int bpp = c.format.bytesPerPixel, pitch = (kWidth + kToX) * bpp;
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * (kHeight + kToY), 0xA5);
    const PixelRect part{kLeft, kTop, kRight, kBottom};
    ASSERT_EQ(ConvertPixelRect(out.data(), pitch, &c.format, indices.data(), kWidth, &pal, nullptr, 0, nullptr, kToX, kToY,
                               &part, c.key, key, 0, 0, 0),
              0);
    // Stops a case after three wrong pixels, so a broken conversion doesn't flood the log.
    int wrong = 0;
    for (int y = kTop; y < kBottom && wrong < 3; ++y) {
      for (int x = kLeft; x < kRight && wrong < 3; ++x) {
        // Sixteen bytes hold the widest pixel tested, four floats; only the format's own bytes are
        // compared.
        uint8_t one[16] = {};
        const PixelRect pixel{0, 0, 1, 1};
        ConvertPixelRect(one, 16, &c.format, &indices[y * kWidth + x], 1, &pal, nullptr, 0, nullptr, 0, 0, &pixel, c.key,
                         key, 0, 0, 0);
        // Source pixel (3, 5), the part's corner, lands at (2, 1) in the destination, and the
        // others keep their distance from it.
        const uint8_t* got = &out[static_cast<size_t>(y - kTop + kToY) * pitch + (x - kLeft + kToX) * bpp];
        if (std::memcmp(got, one, bpp) != 0) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " of index " << int{indices[y * kWidth + x]};
          ++wrong;
        }
      }
    }
    // Nothing outside the destination rectangle is written.
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[static_cast<size_t>(kToY) * pitch + kToX * bpp - 1], 0xA5);
    // The part is 85 columns wide, so it fills columns 2 to 86 and column 87 is the first one
    // beyond it.
    EXPECT_EQ(out[static_cast<size_t>(kToY) * pitch + (kToX + kRight - kLeft) * bpp], 0xA5);
  }
}

TEST(PixelConvert, BltRectClipsAgainstBothImages) {
  Owned src, dst;
  ASSERT_EQ(BaseImage_CreateXrgb8(10, 1, &src.img), 0);
  ASSERT_EQ(BaseImage_CreateXrgb8(12, 1, &dst.img), 0);
  for (int x = 0; x < 10; ++x) BaseImage_SetPixelRgba(&src.img, x, 0, x, 0, 0, 0);
  BaseImage_Fill(&dst.img, 0, 0, 99, 0);
  // The third number is a width: from -2, ten columns end before column 8. Cutting off the two
  // missing columns also moves the destination from 1 to 3, so the remaining pixels keep their
  // places.
  ASSERT_EQ(BaseImage_BltRect(-2, 0, 10, 1, 1, 0, &src.img, &dst.img), 0);
  // 8 columns from source x 0 land at destination x 3.
  EXPECT_EQ(dst.Pixel32(2, 0) & 0xFFFFFF, 99u);
  EXPECT_EQ(dst.Pixel32(3, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(dst.Pixel32(10, 0) & 0xFFFFFF, 0x070000u);
  EXPECT_EQ(dst.Pixel32(11, 0) & 0xFFFFFF, 99u);
}

TEST(PixelConvert, PremultiplyHalfFloatsAndDownsampling) {
  Owned img;
  ASSERT_EQ(BaseImage_CreateArgb8(1, 1, &img.img), 0);
  const uint32_t v = 0x80FF8040;
  std::memcpy(img.img.pixels, &v, 4);
  ASSERT_EQ(BaseImage_PremultiplyAlpha(&img.img), 0);
  // Colours are multiplied by 128 / 255: 255 becomes 128, 128 becomes 64 and 64 becomes 32. Alpha
  // itself is unchanged.
  EXPECT_EQ(img.Pixel32(0, 0), 0x80804020u);

  EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(FloatToHalf(0.0f), 0);
  EXPECT_EQ(HalfToFloat(0), 0.0f);

  const ColorFormat argb = Format(ColorFormat_SetArgb8);
  const uint32_t column[4] = {0x10203040, 0x30405060, 0xFF000000, 0x01000000};
  uint32_t out[2] = {};
  // A side of 1 can't be halved, so the column of four is averaged in vertical pairs, alpha
  // included: 0xFF and 0x01 give 0x80. An odd width above 1 is refused below.
  ASSERT_EQ(DownsampleHalf(&argb, out, 4, column, 4, 0, 0, 0, 0, 1, 4), 0);
  EXPECT_EQ(out[0], 0x20304050u);
  EXPECT_EQ(out[1], 0x80000000u);
  EXPECT_EQ(DownsampleHalf(&argb, out, 4, column, 4, 0, 0, 0, 0, 3, 1), -1);
}

}  // namespace
