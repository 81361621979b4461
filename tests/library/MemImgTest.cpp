// Memory images: stores and views, the shared formats, the draw state and blend tables, loading
// from base images, copying and clearing, and the geometry of both blits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdMemImg.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Reads a pixel relative to the view's corner, so the same call works for sub-views. Copies only
// the format's byte count into a zeroed value, so one- and two-byte pixels come back zero-extended
// on a little-endian machine. Nothing checks x and y; callers must stay inside the view.
uint32_t PixelAt(const MEMIMG& m, int x, int y) {
  const int bytes = m.Base->Format->bytesPerPixel;
  uint32_t v = 0;
  std::memcpy(&v, m.Pixels + y * m.Base->Pitch + x * bytes, static_cast<size_t>(bytes));
  return v;
}

// Counterpart of PixelAt: stores the low bytes of v that fit the pixel size and drops the rest,
// with no bounds check.
void SetPixel(MEMIMG& m, int x, int y, uint32_t v) {
  const int bytes = m.Base->Format->bytesPerPixel;
  std::memcpy(m.Pixels + y * m.Base->Pitch + x * bytes, &v, static_cast<size_t>(bytes));
}

void Fill(MEMIMG& m, uint32_t v) { MemImgFillColor(&m, nullptr, v); }

// Owns one store for the length of a scope. The constructor uses EXPECT, so a failed init is
// reported but the test body goes on. Do not copy a View: both copies would release the same store
// while it counted only one holder.
struct View {
  MEMIMG m{};
  View(int w, int h, int type, int palette = 0, int alpha = 0) { EXPECT_EQ(MemImgInit(&m, w, h, 0, type, palette, alpha), 0); }
  ~View() { MemImgRelease(&m); }
};

class MemImgTest : public ::testing::Test {
 protected:
  // The draw state is global and survives from test to test, so blend mode, bright colour and clip
  // are put back here. The border table is not rebuilt, so a test that passes a blend image must
  // call MemImgSetBlendGraphTable itself.
  void SetUp() override {
    MemImgInitTables();
    MemImgSetBlendMode(0, 255);
    MemImgSetBrightColor(0xFFFFFF);
    // Larger than the destinations drawn to here, so only the destination's own size limits a draw
    // until a test narrows the clip.
    const PixelRect clip{0, 0, 10000, 10000};
    MemImgSetClipRect(&clip);
  }
};

// ---- stores and views ----------------------------------------------------------------------

TEST_F(MemImgTest, PitchAndPixelSizeFollowTheColourType) {
  struct Case {
    int width, type, palette, alpha;
    int pitch, bytes;
  };
  // The pitch is width times pixel size, rounded up to a multiple of 16: 100 pixels of 2 bytes
  // make 200, which becomes 208, and 10 pixels of 4 bytes make 40, which becomes 48. Colour type 0
  // with alpha needs 4 bytes per pixel instead of 2.
  const Case cases[] = {{1, 1, 0, 0, 16, 4},  {100, 0, 0, 0, 208, 2}, {8, 2, 0, 0, 16, 1},
                        {10, 0, 0, 1, 48, 4}, {5, 1, 1, 1, 16, 1},    {17, 2, 1, 1, 32, 1}};
  for (const Case& c : cases) {
    View v(c.width, 3, c.type, c.palette, c.alpha);
    EXPECT_EQ(v.m.Base->Pitch, c.pitch) << c.width << " " << c.type;
    EXPECT_EQ(v.m.Base->Format->bytesPerPixel, c.bytes);
    EXPECT_EQ(v.m.Base->RefCount, 1);
    EXPECT_EQ(v.m.Base->UseTransColor, 1u);
    EXPECT_EQ(v.m.Base->PaletteCount, 0);
    EXPECT_EQ(v.m.Pixels, v.m.Base->PixelBuffer);
    EXPECT_EQ(MemImgIsValid(&v.m), 1);
  }
}

TEST_F(MemImgTest, PaletteWinsOverAlphaAndColourTypeTwoTakesNeither) {
  View pal(4, 4, 1, 1, 1);
  EXPECT_EQ(pal.m.Base->UsePalette, 1u);
  EXPECT_EQ(pal.m.Base->UseAlpha, 0u);
  EXPECT_EQ(pal.m.Base->Format, MemImgColorFormat(1, 0, 1));
  ASSERT_NE(pal.m.Base->Palette, nullptr);
  const uint8_t* palette = static_cast<const uint8_t*>(pal.m.Base->Palette);
  // A new palette starts zeroed: 256 entries of 4 bytes are 1024 bytes.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(palette[i], 0);

  View single(4, 4, 2, 1, 1);
  EXPECT_EQ(single.m.Base->UsePalette, 0u);
  EXPECT_EQ(single.m.Base->UseAlpha, 0u);
  EXPECT_EQ(single.m.Base->Palette, nullptr);
}

TEST_F(MemImgTest, InitOnAnInitialisedViewChangesNothing) {
  View v(4, 4, 0);
  MemImgBase* base = v.m.Base;
  // MemImgInit refuses a view that already has a store, so a view must be zeroed or released
  // before it is initialised again.
  EXPECT_EQ(MemImgInit(&v.m, 8, 8, 0, 1, 0, 0), -1);
  EXPECT_EQ(v.m.Base, base);
  EXPECT_EQ(v.m.Width, 4);
  EXPECT_EQ(base->ColorType, 0u);
}

TEST_F(MemImgTest, HostileSizesAndTypesAreRefused) {
  MEMIMG m{};
  EXPECT_EQ(MemImgInit(&m, -1, 4, 0, 1, 0, 0), -1);
  EXPECT_EQ(MemImgInit(&m, 4, -1, 0, 1, 0, 0), -1);
  // Sizes whose products leave 32 bits must be caught before allocation: 0x7FFFFFFF pixels of 4
  // bytes overflow the pitch, and 65536 * 65536 pixels wrap to 0 in 32 bits.
  EXPECT_EQ(MemImgInit(&m, 0x7FFFFFFF, 2, 0, 1, 0, 0), -1);
  EXPECT_EQ(MemImgInit(&m, 65536, 65536, 0, 1, 0, 0), -1);
  EXPECT_EQ(MemImgInit(&m, 4, 4, 0, 3, 0, 0), -1);
  EXPECT_EQ(MemImgIsValid(&m), 0);
  // An empty store is legal, unlike a negative size, and still has to be released. That this call
  // succeeds also shows the refused ones left the view uninitialised.
  EXPECT_EQ(MemImgInit(&m, 0, 0, 0, 1, 0, 0), 0);
  MemImgRelease(&m);
}

TEST_F(MemImgTest, DefaultColourTypeIsTakenForMinusOne) {
  // The default colour type is a global that SetUp does not restore; with this order it is left at
  // 0 for whatever runs next.
  for (int type : {1, 0}) {
    MemImgSetDefaultColorType(type);
    MEMIMG m;
    // Unlike MemImgInit, MemImgInitDefault must not depend on the view's old contents, so garbage
    // in every field has to be accepted.
    std::memset(&m, 0xAB, sizeof(m));
    ASSERT_EQ(MemImgInitDefault(&m, 3, 3, -1), 0);
    EXPECT_EQ(m.Base->ColorType, static_cast<uint32_t>(type));
    EXPECT_EQ(m.Base->TransColor, 0u);
    MemImgRelease(&m);
  }
  MEMIMG m;
  ASSERT_EQ(MemImgInitDefault(&m, 3, 3, 2), 0);
  EXPECT_EQ(m.Base->ColorType, 2u);
  MemImgRelease(&m);
}

TEST_F(MemImgTest, SharedFormatsAreMadeOnceWithTheirMasks) {
  // Formats are compared by address: equal arguments must yield the same shared object, which is
  // what lets other tests compare Format pointers.
  EXPECT_EQ(MemImgColorFormat(0, 0, 0), MemImgColorFormat(0, 0, 0));
  const ColorFormat* f32 = MemImgColorFormat(1, 0, 0);
  EXPECT_EQ(f32->xMask, 0xFF000000u);
  EXPECT_EQ(f32->bytesPerPixel, 4);
  // With alpha, colour type 0 keeps its 16 colour bits in the low half, alpha in bits 16 to 23,
  // and leaves the top byte unused.
  EXPECT_EQ(MemImgColorFormat(0, 1, 0)->xMask, 0xFF000000u);
  EXPECT_EQ(MemImgColorFormat(0, 1, 0)->alphaShift, 16);
  EXPECT_EQ(MemImgColorFormat(0, 0, 0)->greenBits, 6);
  EXPECT_EQ(MemImgColorFormat(1, 0, 1)->bytesPerPixel, 1);
  const ColorFormat* single = MemImgColorFormat(2, 1, 1);
  // Colour type 2 ignores the alpha and palette arguments, so both calls must end at one shared
  // format.
  EXPECT_EQ(single, MemImgColorFormat(2, 0, 0));
  EXPECT_EQ(single->bitsPerPixel, 8);
  EXPECT_EQ(single->redMask, 0xFFu);
  EXPECT_EQ(single->alphaMask, 0xFFu);
  EXPECT_EQ(single->xMask, 0u);
}

TEST_F(MemImgTest, SubViewsShareTheStoreAndKeepItAlive) {
  MEMIMG whole{};
  ASSERT_EQ(MemImgInit(&whole, 10, 6, 0, 1, 0, 0), 0);
  SetPixel(whole, 3, 2, 0x123456);
  MEMIMG sub{}, subsub{};
  MemImgMakeSubImage(&sub, &whole, 2, 1, 5, 4);
  ASSERT_EQ(MemImgIsValid(&sub), 1);
  EXPECT_EQ(whole.Base->RefCount, 2);
  // Pixel (3, 2) of the whole image less the sub-view's corner (2, 1) is (1, 1).
  EXPECT_EQ(PixelAt(sub, 1, 1), 0x123456u);
  // A sub-view of a sub-view is offset from the inner view's corner.
  MemImgMakeSubImage(&subsub, &sub, 1, 1, 2, 2);
  EXPECT_EQ(PixelAt(subsub, 0, 0), 0x123456u);
  EXPECT_EQ(whole.Base->RefCount, 3);

  // Releasing the first view only gives up its own hold; the pixels live until the last view on
  // the store is released, in whatever order that happens.
  MemImgRelease(&whole);
  EXPECT_EQ(MemImgIsValid(&whole), 0);
  EXPECT_EQ(sub.Base->RefCount, 2);
  EXPECT_EQ(PixelAt(sub, 1, 1), 0x123456u);
  MemImgRelease(&sub);
  MemImgRelease(&sub);  // a released view is left alone
  // Two holders were left before sub was released twice. A count of 1 shows that the second
  // release took nothing away from subsub.
  EXPECT_EQ(subsub.Base->RefCount, 1);
  MemImgRelease(&subsub);
  EXPECT_EQ(subsub.Base, nullptr);
}

TEST_F(MemImgTest, SubViewOutsideTheSourceOrOfNegativeSizeIsRefused) {
  View v(8, 8, 1);
  struct Case {
    int x, y, w, h;
    bool accepted;
  };
  // Edges may touch the source's border but not pass it, and an empty sub-view counts as valid. In
  // the last case x + w exceeds the 32-bit signed range, so a check on the plain sum could wrap to
  // a negative number and let it through.
  const Case cases[] = {{0, 0, 8, 8, true},   {0, 0, 9, 8, false},  {0, 0, 0, 0, true},   {-1, 0, 2, 2, false},
                        {7, 7, 1, 1, true},   {7, 7, 2, 1, false},  {2, 2, -1, 3, false}, {2, 2, 3, -1, false},
                        {0x7FFFFFF0, 0, 0x20, 1, false}};
  for (const Case& c : cases) {
    MEMIMG sub;
    // The view is zeroed so that a refused call leaves it without a store and the release below
    // has nothing to drop.
    std::memset(&sub, 0, sizeof(sub));
    MemImgMakeSubImage(&sub, &v.m, c.x, c.y, c.w, c.h);
    EXPECT_EQ(MemImgIsValid(&sub) == 1, c.accepted) << c.x << " " << c.y << " " << c.w << " " << c.h;
    MemImgRelease(&sub);
  }
  // Back to the one hold of v: accepted sub-views returned theirs and refused ones never took any.
  EXPECT_EQ(v.m.Base->RefCount, 1);
}

// ---- draw state and tables -----------------------------------------------------------------

TEST_F(MemImgTest, MultiplicationTablesRoundDownAndTowardZero) {
  // Entries are p * x / 255 rounded down, so row 255 is the identity. In row 128, 1 gives 0 and 2
  // gives 256 / 255, which is 1.
  EXPECT_EQ(MemImgMulTable[255][77], 77);
  EXPECT_EQ(MemImgMulTable[200][255], 200);
  EXPECT_EQ(MemImgMulTable[128][1], 0);
  EXPECT_EQ(MemImgMulTable[128][2], 1);
  EXPECT_EQ(MemImgMulTable[128][255], 128);
  // Differences run from -255 to 255 and are stored from column 256, so the pointer sits on
  // difference 0 and negative indices are valid. Rounding goes toward zero: 128 * -1 / 255 is 0,
  // not -1.
  const int32_t* row = &MemImgDiffMulTable[128][256];
  const int diffs[][2] = {{-255, -128}, {-2, -1}, {-1, 0}, {1, 0}, {2, 1}, {255, 128}};
  for (const auto& d : diffs) EXPECT_EQ(row[d[0]], d[1]) << d[0];
  for (int k = 0; k < 512; ++k) ASSERT_EQ(MemImgDiffMulTable[0][k], 0);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(MemImgMulTable[0][x], 0);
  // Column 0 would be a difference of -256, which two bytes cannot produce; it is held at zero.
  for (int p = 0; p < 256; ++p) ASSERT_EQ(MemImgDiffMulTable[p][0], 0);
}

TEST_F(MemImgTest, BorderTableShapes) {
  // Border 128 with range 255 makes the table the identity, so tests that want the blend byte used
  // unchanged build it with these values.
  MemImgSetBlendGraphTable(128, 255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(MemImgBorderTable[i], i);
  MemImgSetBlendGraphTable(0, 37);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(MemImgBorderTable[i], 255);
  MemImgSetBlendGraphTable(255, 255);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(MemImgBorderTable[i], 0);
  EXPECT_EQ(MemImgBorderTable[255], 1);
  // Range 0 turns the ramp into a step: 0 below the border, 128 on it and 255 above.
  MemImgSetBlendGraphTable(128, 0);
  EXPECT_EQ(MemImgBorderTable[127], 0);
  EXPECT_EQ(MemImgBorderTable[128], 128);
  EXPECT_EQ(MemImgBorderTable[129], 255);
}

// Border and range outside 0-255 are computed as given: the table takes them unclamped.
TEST_F(MemImgTest, BorderTableTakesItsBorderAndRangeAsGiven) {
  MemImgSetBlendGraphTable(300, 255);
  EXPECT_EQ(MemImgBorderTable[255], 0);
  // A range wider than the 256 entries flattens the ramp so that it reaches neither 0 nor 255:
  // both ends lie 108 away from the middle value 128.
  MemImgSetBlendGraphTable(128, 300);
  EXPECT_EQ(MemImgBorderTable[255], 236);
  EXPECT_EQ(MemImgBorderTable[0], 20);
  // A range of -1 would divide by zero: it builds the hard edge of range 0.
  MemImgSetBlendGraphTable(128, -1);
  EXPECT_EQ(MemImgBorderTable[127], 0);
  EXPECT_EQ(MemImgBorderTable[128], 128);
}

// The setter stores the parameter as given; a draw takes it into the tables' 0-255 rows, so a
// parameter past either end draws as that end (mode 1 at 255 is the copy, at 0 draws nothing).
TEST_F(MemImgTest, BlendParameterIsStoredAsGivenAndDrawnWithinTheTables) {
  View src(2, 1, 1), dst(2, 1, 1);
  Fill(src.m, 0x00808080u);
  struct Case {
    int param;
    uint32_t drawn;
  };
  for (const Case& c : {Case{300, 0x808080u}, Case{-5, 0u}}) {
    MemImgSetBlendMode(1, c.param);
    EXPECT_EQ(MemImgDrawState.BlendParam, c.param);
    // Cleared on each pass, otherwise the pixels copied with 300 would still be there when -5
    // should draw nothing.
    Fill(dst.m, 0);
    MemImgBlit(&dst.m, &src.m, 0, 0, 0, nullptr);
    EXPECT_EQ(PixelAt(dst.m, 1, 0) & 0xFFFFFFu, c.drawn) << c.param;
  }
  MemImgSetBlendMode(2, 17);
  EXPECT_EQ(MemImgDrawState.BlendMode, 2);
  EXPECT_EQ(MemImgDrawState.BlendParam, 17);
}

// ---- loading, copying, clearing ------------------------------------------------------------

TEST_F(MemImgTest, PaletteLoadBuildsEveryEntryAndCountsTheIndices) {
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreatePal8(4, 2, &img, 0), 0);
  std::memset(img.pixels, 3, static_cast<size_t>(img.pitch) * 2);
  // The largest index in the image is now 15, so the 16-bit store below must count 16 palette
  // entries.
  static_cast<uint8_t*>(img.pixels)[1] = 15;
  // The bytes are blue, green, red. No pixel uses index 200, so finding it converted shows that
  // the load fills the whole palette and not just the counted entries.
  img.colorFormat.palette[200] = {0x08, 0x80, 0xFF, 0x00};

  View p16(4, 2, 0, 1), p32(4, 2, 1, 1);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &p16.m, 0, 0, 4, 2, 0, 0, 0), 0);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &p32.m, 0, 0, 4, 2, 0, 0, 0), 0);
  EXPECT_EQ(p16.m.Base->PaletteCount, 16);
  EXPECT_EQ(PixelAt(p16.m, 1, 0), 15u);
  uint16_t e16;
  std::memcpy(&e16, static_cast<uint8_t*>(p16.m.Base->Palette) + 200 * 2, 2);
  // Red 0xFF keeps 5 bits as 31, green 0x80 keeps 6 bits as 32 and blue 0x08 keeps 5 bits as 1:
  // 0xF800 + 0x0400 + 0x0001.
  EXPECT_EQ(e16, 0xFC01);
  const uint8_t* e32 = static_cast<uint8_t*>(p32.m.Base->Palette) + 200 * 4;
  EXPECT_EQ(e32[0], 0x08);
  EXPECT_EQ(e32[1], 0x80);
  EXPECT_EQ(e32[2], 0xFF);
  EXPECT_EQ(e32[3], 0x00);

  // With an alpha image the count stays as it was.
  BASEIMAGE alpha{};
  ASSERT_EQ(BaseImage_CreateXrgb8(4, 2, &alpha), 0);
  std::memset(alpha.pixels, 0, static_cast<size_t>(alpha.pitch) * 2);
  View fresh(4, 2, 1, 1);
  ASSERT_EQ(MemImgLoadBaseImage(&img, &alpha, &fresh.m, 0, 0, 4, 2, 0, 0, 0), 0);
  EXPECT_EQ(fresh.m.Base->PaletteCount, 0);
  BaseImage_Release(&alpha);
  BaseImage_Release(&img);
}

TEST_F(MemImgTest, LoadSetsTransparentColourUseFromTheFlag) {
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreateXrgb8(2, 2, &img), 0);
  BaseImage_Fill(&img, 255, 0, 255, 0);
  View plain(2, 2, 1), withAlpha(2, 2, 1, 0, 1);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &plain.m, 0, 0, 2, 2, 0, 0, 0), 0);
  EXPECT_EQ(plain.m.Base->UseTransColor, 0u);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &plain.m, 0, 0, 2, 2, 0, 0, 1), 0);
  EXPECT_EQ(plain.m.Base->UseTransColor, 1u);
  EXPECT_EQ(PixelAt(plain.m, 1, 1) & 0xFFFFFF, 0xFF00FFu);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &withAlpha.m, 0, 0, 2, 2, 0, 0, 0), 0);
  // A store with alpha keeps using its transparent colour even though the flag was 0; only the
  // plain store follows the flag both ways.
  EXPECT_EQ(withAlpha.m.Base->UseTransColor, 1u);
  // An empty rectangle fails before anything changes.
  EXPECT_LT(MemImgLoadBaseImage(&img, nullptr, &plain.m, 0, 0, 0, 2, 0, 0, 0), 0);
  EXPECT_EQ(plain.m.Base->UseTransColor, 1u);
  BaseImage_Release(&img);
}

TEST_F(MemImgTest, KeyedLoadGivesTheTransparentColourAlphaZero) {
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreateXrgb8(2, 1, &img), 0);
  BaseImage_SetPixelRgba(&img, 0, 0, 255, 0, 255, 0);
  BaseImage_SetPixelRgba(&img, 1, 0, 10, 20, 30, 0);
  MEMIMG m32{}, m16{};
  // The transparent colour is given in the store's own pixel layout: magenta is 0xFF00FF in 32
  // bits and 0xF81F in 5-6-5.
  ASSERT_EQ(MemImgInit(&m32, 2, 1, 0xFF00FF, 1, 0, 1), 0);
  ASSERT_EQ(MemImgInit(&m16, 2, 1, 0xF81F, 0, 0, 1), 0);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &m32, 0, 0, 2, 1, 0, 0, 1), 0);
  ASSERT_EQ(MemImgLoadBaseImage(&img, nullptr, &m16, 0, 0, 2, 1, 0, 0, 1), 0);
  // Only alpha is cleared for the keyed pixel; its colour bits stay. Other pixels get alpha 255.
  EXPECT_EQ(PixelAt(m32, 0, 0), 0x00FF00FFu);
  EXPECT_EQ(PixelAt(m32, 1, 0), 0xFF0A141Eu);
  EXPECT_EQ(PixelAt(m16, 0, 0) >> 16 & 0xFF, 0u);
  EXPECT_EQ(PixelAt(m16, 0, 0) & 0xFFFF, 0xF81Fu);
  EXPECT_EQ(PixelAt(m16, 1, 0) >> 16 & 0xFF, 255u);
  MemImgRelease(&m32);
  MemImgRelease(&m16);
  BaseImage_Release(&img);
}

TEST_F(MemImgTest, SingleChannelLoadTakesTheRedValue) {
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreateRgb8(3, 1, &img), 0);
  // The three channels differ, so an average or a brightness formula could not give 7 by chance.
  BaseImage_SetPixelRgba(&img, 0, 0, 7, 200, 100, 0);
  BaseImage_SetPixelRgba(&img, 1, 0, 255, 0, 0, 0);
  BaseImage_SetPixelRgba(&img, 2, 0, 0, 255, 255, 0);
  View blend(3, 1, 2);
  EXPECT_EQ(MemImgLoadBaseImage(&img, nullptr, &blend.m, 0, 0, 3, 1, 0, 0, 1), 0);
  EXPECT_EQ(PixelAt(blend.m, 0, 0), 7u);
  EXPECT_EQ(PixelAt(blend.m, 1, 0), 255u);
  EXPECT_EQ(PixelAt(blend.m, 2, 0), 0u);
  BaseImage_Release(&img);
}

TEST_F(MemImgTest, LoadAndCopyStayInsideBothImages) {
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreateXrgb8(4, 4, &img), 0);
  BaseImage_Fill(&img, 1, 2, 3, 0);
  View v(3, 3, 1);
  Fill(v.m, 0xEEEEEEEE);
  // Source rectangle reaching past the base image, destination past the view.
  EXPECT_EQ(MemImgLoadBaseImage(&img, nullptr, &v.m, 2, 2, 100, 100, 1, 1, 0), 0);
  EXPECT_EQ(PixelAt(v.m, 0, 0), 0xEEEEEEEEu);
  EXPECT_EQ(PixelAt(v.m, 1, 1) & 0xFFFFFF, 0x010203u);
  EXPECT_EQ(PixelAt(v.m, 2, 2) & 0xFFFFFF, 0x010203u);

  View dst(2, 2, 1);
  Fill(dst.m, 0);
  SetPixel(v.m, 0, 0, 0x00ABCDEF);
  const PixelRect r{-1, -1, 50, 50};
  // Cutting the source's left and top edge must move the destination by the same amount: (-1, -1)
  // belongs to destination (0, 0), so source (0, 0) lands on (1, 1) and (0, 0) stays untouched.
  EXPECT_EQ(MemImgCopyRect(&dst.m, &v.m, &r, 0, 0), 0);
  EXPECT_EQ(PixelAt(dst.m, 1, 1), 0x00ABCDEFu);
  EXPECT_EQ(PixelAt(dst.m, 0, 0), 0u);
  BaseImage_Release(&img);
}

TEST_F(MemImgTest, CopyConvertsBetweenStores) {
  View a(2, 1, 0), b(2, 1, 1);
  SetPixel(a.m, 0, 0, 0xF800);
  SetPixel(a.m, 1, 0, 0x8410);
  const PixelRect r{0, 0, 2, 1};
  EXPECT_EQ(MemImgCopyRect(&b.m, &a.m, &r, 0, 0), 0);
  EXPECT_EQ(PixelAt(b.m, 0, 0), 0xFFFF0000u);
  // Channels are scaled to 0-255 and rounded down: 16 * 255 / 31 is 131 (0x83) and 32 * 255 / 63
  // is 129 (0x81). The top byte is set to 0xFF.
  EXPECT_EQ(PixelAt(b.m, 1, 0), 0xFF838183u);
  View p1(3, 1, 1, 1), p2(3, 1, 1, 1);
  SetPixel(p1.m, 0, 0, 4);
  SetPixel(p1.m, 1, 0, 9);
  SetPixel(p1.m, 2, 0, 2);
  const PixelRect r3{0, 0, 3, 1};
  // Between palette stores a successful copy returns the largest index it copied, so callers must
  // not take a nonzero result for a failure; the 9 sits in the middle to rule out the first or
  // last index.
  EXPECT_EQ(MemImgCopyRect(&p2.m, &p1.m, &r3, 0, 0), 9);
}

TEST_F(MemImgTest, FillClipsToTheViewAndWritesThePixelSize) {
  View v(100, 100, 1);
  Fill(v.m, 0);
  // Right and bottom are exclusive: after clipping, columns and rows 0 to 4 are filled.
  const PixelRect r{-10, -10, 5, 5};
  MemImgFillColor(&v.m, &r, 0xA1B2C3D4);
  EXPECT_EQ(PixelAt(v.m, 4, 4), 0xA1B2C3D4u);
  EXPECT_EQ(PixelAt(v.m, 5, 4), 0u);
  EXPECT_EQ(PixelAt(v.m, 4, 5), 0u);
  const PixelRect outside{200, 200, 300, 300};
  MemImgFillColor(&v.m, &outside, 0x11111111);
  const PixelRect inverted{50, 50, 40, 60};
  MemImgFillColor(&v.m, &inverted, 0x22222222);
  // The first point would show an outside rectangle being clamped onto the border, the other two
  // an inverted one being swapped or drawn from its left edge.
  for (uint32_t p : {PixelAt(v.m, 99, 99), PixelAt(v.m, 45, 55), PixelAt(v.m, 50, 55)}) EXPECT_EQ(p, 0u);

  View w(4, 1, 0);
  Fill(w.m, 0);
  const PixelRect one{1, 0, 2, 1};
  MemImgFillColor(&w.m, &one, 0xABCD1234);
  EXPECT_EQ(PixelAt(w.m, 1, 0), 0x1234u);
  EXPECT_EQ(PixelAt(w.m, 2, 0), 0u);
  EXPECT_EQ(PixelAt(w.m, 0, 0), 0u);
}

// ---- blit geometry -------------------------------------------------------------------------

// A source whose pixel value is its column number (plus 100 per row), so the destination shows
// which source pixel each destination pixel received.
struct Numbered {
  // Values start at 1000 so that no source pixel is 0, the value the tests clear destinations to.
  View v;
  Numbered(int w, int h) : v(w, h, 1) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(v.m, x, y, static_cast<uint32_t>(1000 + x + 100 * y));
  }
};

// Turns pixels back into source columns, with -1 for an untouched pixel. It subtracts 100 for each
// destination row, so the numbers are true columns only where destination row y shows source row
// y.
std::vector<int> Row(const MEMIMG& m, int y, int from, int count) {
  std::vector<int> out;
  for (int x = from; x < from + count; ++x) {
    const uint32_t p = PixelAt(m, x, y);
    out.push_back(p == 0 ? -1 : static_cast<int>(p) - 1000 - 100 * y);
  }
  return out;
}

class MemImgGeometryTest : public MemImgTest {
 protected:
  static void Clip(int l, int t, int r, int b) {
    const PixelRect c{l, t, r, b};
    MemImgSetClipRect(&c);
  }
};

TEST_F(MemImgGeometryTest, PlainBlitClipsAndOffsetsTheSource) {
  Numbered src(6, 1);
  View dst(8, 1, 1);
  Fill(dst.m, 0);
  Clip(0, 0, 8, 1);
  // Three columns are cut off on the left, so destination 0 must show source column 3 rather than
  // restart at column 0.
  MemImgBlit(&dst.m, &src.v.m, -3, 0, 0, nullptr);
  EXPECT_EQ(Row(dst.m, 0, 0, 4), (std::vector<int>{3, 4, 5, -1}));
  Fill(dst.m, 0);
  Clip(2, 0, 5, 1);
  MemImgBlit(&dst.m, &src.v.m, 0, 0, 0, nullptr);
  EXPECT_EQ(Row(dst.m, 0, 0, 8), (std::vector<int>{-1, -1, 2, 3, 4, -1, -1, -1}));
  Fill(dst.m, 0);
  Clip(0, 0, 8, 1);
  MemImgBlit(&dst.m, &src.v.m, 8, 0, 0, nullptr);
  MemImgBlit(&dst.m, &src.v.m, 0, 1, 0, nullptr);
  EXPECT_EQ(Row(dst.m, 0, 0, 8), (std::vector<int>(8, -1)));
}

TEST_F(MemImgGeometryTest, ClipRectangleIsCutToTheDestinationAndInvertedMeansEmpty) {
  Numbered src(6, 2);
  MEMIMG whole{};
  ASSERT_EQ(MemImgInit(&whole, 8, 3, 0, 1, 0, 0), 0);
  Fill(whole, 0);
  MEMIMG top{};
  MemImgMakeSubImage(&top, &whole, 0, 0, 8, 1);
  Clip(-100, -100, 100, 100);
  // Rows of 8 pixels at 4 bytes have no padding, so source columns 4 and 5, if not clipped, would
  // land at the start of the store's next row.
  MemImgBlit(&top, &src.v.m, 4, 0, 0, nullptr);
  EXPECT_EQ(Row(whole, 0, 0, 8), (std::vector<int>{-1, -1, -1, -1, 0, 1, 2, 3}));
  // Neither the row below the view nor the next row of the store is reached.
  EXPECT_EQ(PixelAt(whole, 0, 1), 0u);
  EXPECT_EQ(PixelAt(whole, 4, 1), 0u);
  MemImgBlitStretched(&top, &src.v.m, 0, 0, 20, 5, 0, nullptr);
  EXPECT_EQ(PixelAt(whole, 0, 1), 0u);

  Fill(whole, 0);
  Clip(6, 0, 2, 3);
  MemImgBlit(&whole, &src.v.m, 0, 0, 0, nullptr);
  MemImgBlitStretched(&whole, &src.v.m, 0, 0, 7, 3, 0, nullptr);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(whole, y, 0, 8), (std::vector<int>(8, -1)));
  MemImgRelease(&top);
  MemImgRelease(&whole);
}

TEST_F(MemImgGeometryTest, KeyingNeedsTheStoreToUseItsTransparentColour) {
  Numbered src(3, 1);
  src.v.m.Base->TransColor = 1001;
  View dst(3, 1, 1);
  // Both nonzero flags key here, and value 1001 is source column 1.
  for (int flag : {1, 2}) {
    Fill(dst.m, 0);
    MemImgBlit(&dst.m, &src.v.m, 0, 0, flag, nullptr);
    EXPECT_EQ(Row(dst.m, 0, 0, 3), (std::vector<int>{0, -1, 2}));
  }
  src.v.m.Base->UseTransColor = 0;
  Fill(dst.m, 0);
  MemImgBlit(&dst.m, &src.v.m, 0, 0, 1, nullptr);
  EXPECT_EQ(Row(dst.m, 0, 0, 3), (std::vector<int>{0, 1, 2}));
}

TEST_F(MemImgGeometryTest, MismatchedDestinationsAreLeftAlone) {
  Numbered src(2, 1);
  View wrongType(2, 1, 0), palette(2, 1, 1, 1), alpha(2, 1, 1, 0, 1);
  View single(2, 1, 2), singleSrc(2, 1, 2);
  for (MEMIMG* m : {&wrongType.m, &palette.m, &alpha.m}) {
    Fill(*m, 0);
    MemImgBlit(m, &src.v.m, 0, 0, 0, nullptr);
    MemImgBlitStretched(m, &src.v.m, 0, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(PixelAt(*m, 0, 0), 0u);
    EXPECT_EQ(PixelAt(*m, 1, 0), 0u);
  }
  Fill(single.m, 0);
  Fill(singleSrc.m, 9);
  // Two stores of colour type 2 have matching formats, yet such a store is not accepted as a
  // destination.
  MemImgBlit(&single.m, &singleSrc.m, 0, 0, 0, nullptr);
  MemImgBlitStretched(&single.m, &singleSrc.m, 0, 0, 1, 1, 0, nullptr);
  EXPECT_EQ(PixelAt(single.m, 0, 0), 0u);
}

TEST_F(MemImgGeometryTest, BlendImageSmallerThanTheSourceIsRefused) {
  Numbered src(4, 2);
  View small(3, 2, 2), enough(4, 2, 2);
  Fill(small.m, 255);
  Fill(enough.m, 255);
  MemImgSetBlendGraphTable(128, 255);
  View dst(4, 2, 1);
  Fill(dst.m, 0);
  MemImgBlit(&dst.m, &src.v.m, 0, 0, 0, &small.m);
  MemImgBlitStretched(&dst.m, &src.v.m, 0, 0, 8, 4, 0, &small.m);
  // A blend image one column too narrow must stop the draw entirely, not fall back to drawing
  // without it.
  EXPECT_EQ(PixelAt(dst.m, 0, 0), 0u);
  MemImgBlit(&dst.m, &src.v.m, 0, 0, 0, &enough.m);
  EXPECT_NE(PixelAt(dst.m, 0, 0), 0u);
}

TEST_F(MemImgGeometryTest, StretchedColumnsFollowTheSteppingRule) {
  struct Case {
    int srcW;
    int x1, x2;
    int clipLeft;
    std::vector<int> expected;  // destination columns from min(x1, x2), or from clipLeft
  };
  // Each destination column at distance d from the left edge takes source column d * srcW / width,
  // rounded down. For 3 columns over 10, d = 3 gives 0.9, so column 0, and d = 4 gives 1.2, so
  // column 1. Mirroring reverses the result. With x1 = -3 the first visible column has d = 3,
  // which gives 3 * 4 / 8, so column 1.
  const Case cases[] = {
      {4, 8, 0, 0, {3, 3, 2, 2, 1, 1, 0, 0}},
      {3, 0, 5, 0, {0, 0, 1, 1, 2}},
      {3, 0, 10, 0, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
      {5, 0, 3, 0, {0, 1, 3}},
      {4, -3, 5, 0, {1, 2, 2, 3, 3}},
      {4, 0, 4, 0, {3, 2, 1, 0}},  // mirrored at the source's size: x1 and x2 exchanged below
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Numbered src(c.srcW, 1);
    View dst(12, 1, 1);
    Fill(dst.m, 0);
    Clip(c.clipLeft, 0, 12, 1);
    // Tied to the position of the last entry in cases; a new case must go after it or this index
    // must change.
    const bool mirrorAtSize = i == 5;
    MemImgBlitStretched(&dst.m, &src.v.m, mirrorAtSize ? 4 : c.x1, 0, mirrorAtSize ? 0 : c.x2, 1, 0, nullptr);
    const int from = std::max(std::min(c.x1, c.x2), c.clipLeft);
    EXPECT_EQ(Row(dst.m, 0, from, static_cast<int>(c.expected.size())), c.expected) << "case " << i;
  }
}

TEST_F(MemImgGeometryTest, StretchAtTheSourceSizeIsThePlainBlit) {
  Numbered src(5, 3);
  View a(12, 8, 1), b(12, 8, 1);
  Fill(a.m, 0);
  Fill(b.m, 0);
  // Leaves only column 11 in rows 2 and 3, so both paths have to skip source columns and rows
  // alike. The stretched rectangle is 5 by 3, the source's own size.
  Clip(11, 0, 12, 4);
  MemImgBlit(&a.m, &src.v.m, 10, 2, 0, nullptr);
  MemImgBlitStretched(&b.m, &src.v.m, 10, 2, 15, 5, 0, nullptr);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(a.m, y, 0, 12), Row(b.m, y, 0, 12));
  // Mirrored top to bottom.
  Clip(0, 0, 12, 8);
  Fill(b.m, 0);
  MemImgBlitStretched(&b.m, &src.v.m, 0, 3, 5, 0, 0, nullptr);
  EXPECT_EQ(PixelAt(b.m, 2, 0), 1000u + 2 + 200);
  EXPECT_EQ(PixelAt(b.m, 2, 2), 1000u + 2);
}

TEST_F(MemImgGeometryTest, EmptyRectanglesAndHugeZoomsDrawNothing) {
  Numbered src(4, 4);
  View dst(8, 8, 1);
  Fill(dst.m, 0);
  Clip(0, 0, 8, 8);
  MemImgBlitStretched(&dst.m, &src.v.m, 3, 0, 3, 8, 0, nullptr);
  MemImgBlitStretched(&dst.m, &src.v.m, 0, 5, 8, 5, 0, nullptr);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(dst.m, y, 0, 8), (std::vector<int>(8, -1)));
  // Rectangles far beyond 32767 pixels: the drawn part still maps to real source pixels.
  MemImgBlitStretched(&dst.m, &src.v.m, -2000000000, -2000000000, 2000000000, 2000000000, 0, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(dst.m, x, y), 1000u + 2 + 200) << x << "," << y;
  MemImgBlitStretched(&dst.m, &src.v.m, 2000000000, -2000000000, -2000000000, 2000000000, 0, nullptr);
  // Mirrored left to right, column 2 becomes 3 - 2 = 1, while the row is still 2.
  EXPECT_EQ(PixelAt(dst.m, 0, 0), 1000u + 1 + 200);
}

TEST_F(MemImgGeometryTest, WideSourcesShrunkToAFewPixelsStayInside) {
  // A source wider than 65536 pixels drawn one pixel wide: the step would be 0 in 16.16.
  MEMIMG wide{};
  ASSERT_EQ(MemImgInit(&wide, 200000, 1, 0, 1, 0, 0), 0);
  Fill(wide, 0x77);
  View dst(4, 1, 1);
  Fill(dst.m, 0);
  Clip(0, 0, 4, 1);
  // 1 * 65536 / 200000 rounds down to 0, so nothing is drawn; at four pixels wide the same
  // quotient is 1 and the draw goes ahead.
  MemImgBlitStretched(&dst.m, &wide, 0, 0, 1, 1, 0, nullptr);
  EXPECT_EQ(PixelAt(dst.m, 0, 0), 0u);
  MemImgBlitStretched(&dst.m, &wide, 0, 0, 4, 1, 0, nullptr);
  EXPECT_EQ(PixelAt(dst.m, 3, 0), 0x77u);
  MemImgRelease(&wide);
}

TEST_F(MemImgGeometryTest, BlendImageMovesWithTheSourceAndMirrorsWithIt) {
  Numbered src(4, 1);
  View blend(4, 1, 2);
  for (int x = 0; x < 4; ++x) SetPixel(blend.m, x, 0, x == 3 ? 255 : 0);
  MemImgSetBlendGraphTable(128, 255);
  View dst(8, 1, 1);
  Fill(dst.m, 0);
  Clip(0, 0, 8, 1);
  MemImgBlit(&dst.m, &src.v.m, 2, 0, 0, &blend.m);
  // Source 1003 is blue 235, green 3, each scaled by 255 / 256 over black.
  EXPECT_EQ(PixelAt(dst.m, 5, 0), 0x02EAu);
  EXPECT_EQ(PixelAt(dst.m, 2, 0), 0u);
  Fill(dst.m, 0);
  MemImgBlitStretched(&dst.m, &src.v.m, 8, 0, 0, 1, 0, &blend.m);
  // The leftmost two destination columns show source column 3 and its blend byte.
  EXPECT_NE(PixelAt(dst.m, 0, 0), 0u);
  EXPECT_NE(PixelAt(dst.m, 1, 0), 0u);
  EXPECT_EQ(PixelAt(dst.m, 2, 0), 0u);
}

TEST_F(MemImgGeometryTest, OverlappingDrawReadsWhatItHasWritten) {
  // Drawing a store onto itself one pixel to the right repeats the first pixel along the row.
  View v(8, 1, 1);
  for (int x = 0; x < 8; ++x) SetPixel(v.m, x, 0, static_cast<uint32_t>(1000 + x));
  MEMIMG left{};
  MemImgMakeSubImage(&left, &v.m, 0, 0, 7, 1);
  Clip(0, 0, 8, 1);
  // Pixels are written left to right: pixel 1 is already 1000 when it is read as the source of
  // pixel 2, and so on. The 7-pixel view keeps the shifted draw inside the row.
  MemImgBlit(&v.m, &left, 1, 0, 0, nullptr);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(v.m, x, 0), 1000u) << x;
  MemImgRelease(&left);
}

TEST_F(MemImgGeometryTest, PaletteKeyHoldsForEveryCoveredPixel) {
  View src(2, 1, 0, 1);
  uint16_t entries[2] = {0x1111, 0x2222};
  std::memcpy(src.m.Base->Palette, entries, 4);
  SetPixel(src.m, 0, 0, 0);
  SetPixel(src.m, 1, 0, 1);
  // For a palette store the key is compared with the index, not with the colour it stands for.
  src.m.Base->TransColor = 1;
  View dst(6, 1, 0);
  Fill(dst.m, 0x5555);
  Clip(0, 0, 6, 1);
  MemImgBlitStretched(&dst.m, &src.m, 0, 0, 6, 1, 1, nullptr);
  EXPECT_EQ(PixelAt(dst.m, 2, 0), 0x1111u);
  // Index 1 is stretched over columns 3 to 5, and the key must skip all three, not just the first.
  for (int x = 3; x < 6; ++x) EXPECT_EQ(PixelAt(dst.m, x, 0), 0x5555u);
  // The low byte is 1, so a comparison cut down to 8 bits would wrongly match index 1.
  src.m.Base->TransColor = 0x101;  // above 255: never matches
  MemImgBlitStretched(&dst.m, &src.m, 0, 0, 6, 1, 1, nullptr);
  EXPECT_EQ(PixelAt(dst.m, 5, 0), 0x2222u);
}

}  // namespace
