// Fonts with a texture cache on Direct3D 9: rotated and scaled text places its glyphs alike,
// image glyphs turn with rotated and vertical text, and the cells of edged glyphs hold white
// without alpha wherever nothing is inked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9WindowStart.h"
#include "FontTestSupport.h"
#include "GraphicsTestSupport.h"
#include "VdFont.h"
#include "VdGraphics.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 200, kH = 120;

using Box = fonttest::InkBox;

class FontDevice : public D3D9WindowCase {
 public:
  FontDevice() : D3D9WindowCase("VdFontDevice", kW, kH) { ShareStart(); }

 protected:
  static int Make(int type, int edge = -1) {
    FontCreateParams params;
    Font_FillCreateParams(&params);
    return Font_CreateW(&params, fonttest::kFace, 16, -1, type, 0, edge, 0, -1, 0);
  }
  template <typename Draw>
  static Box Drawn(Draw draw) {
    Gfx_ClearDrawTarget(nullptr);
    draw();
    return fonttest::InkBetween(gfxtest::ReadScreenRgb(kW, kH), kW, kH, 0, kW);
  }
  // A white graph of the given size, to stand in for a character.
  static int WhiteGraph(int width, int height) {
    gfxtest::Image image(width, height);
    image.Fill([](int, int) { return 0xFFFFFFFFu; });
    return Gfx_CreateGraphFromImageDefault(&image.image);
  }
};

// A rotated draw lays its glyphs out in unscaled pixels and scales each point once about the
// centre: turned by 0 about (0, 0) it covers what the scaled draw covers. Both draw each grown cell
// over the same rectangle; the part draw takes float corners through the front end's half-pixel
// shift, the rotated quad as they are, so an edge may move by one pixel.
TEST_F(FontDevice, RotatedTextTurnedByNothingCoversTheScaledText) {
  ASSERT_TRUE(Start());
  const int handle = Make(0);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(Font_GetRecord(handle)->textureCache);
  Gfx_SetDrawMode(0);
  for (const double scale : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(scale);
    const Box scaled =
        Drawn([&] { Font_DrawTextScaledCore(20, 30, scale, scale, L"HIH", -1, 0xFFFFFF, handle, 0, 0); });
    const Box rotated = Drawn(
        [&] { Font_DrawTextRotatedCore(20, 30, scale, scale, 0, 0, 0.0, 0xFFFFFF, handle, 0, 0, L"HIH", -1); });
    ASSERT_GT(scaled.count, 20);
    EXPECT_NEAR(rotated.left, scaled.left, 1);
    EXPECT_NEAR(rotated.right, scaled.right, 1);
    EXPECT_NEAR(rotated.top, scaled.top, 1);
    EXPECT_NEAR(rotated.bottom, scaled.bottom, 1);
  }
}

// Turned cells are drawn in the draw colours like every other text: the glyph plane in the text
// colour and, under it, the edge plane in the edge colour.
TEST_F(FontDevice, RotatedTextTakesTheTextAndEdgeColours) {
  ASSERT_TRUE(Start());
  const int handle = Make(1, 2);
  ASSERT_GE(handle, 0);
  Gfx_SetDrawMode(0);
  Gfx_ClearDrawTarget(nullptr);
  Font_DrawTextRotatedCore(60, 40, 1.0, 1.0, 0, 0, 0.5, 0x00FF00, handle, 0xFF0000, 0, L"HIH", -1);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  int text = 0, edge = 0, other = 0;
  for (const uint32_t p : screen) {
    const uint32_t rgb = p & 0xFFFFFF;
    if (!rgb) continue;
    if (rgb == 0x00FF00) ++text;
    else if (rgb == 0xFF0000) ++edge;
    else if (rgb & 0xFF) ++other;  // blue: a colour neither plane was given
  }
  EXPECT_GT(text, 20);
  EXPECT_GT(edge, 20);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(GraphicsState.draw.brightRed, 255) << "the draw brightness is put back";
  EXPECT_EQ(GraphicsState.draw.brightBlue, 255);
}

// Image glyphs are drawn onto four corners with rotated text and turned clockwise with vertical
// text, like the cells: a graph 12 wide and 3 tall stands 3 wide and 12 tall either way.
TEST_F(FontDevice, ImageGlyphsTurnWithRotatedAndVerticalText) {
  ASSERT_TRUE(Start());
  const int handle = Make(0);
  ASSERT_GE(handle, 0);
  const int graph = WhiteGraph(12, 3);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(Font_AddGraphGlyphW(handle, L"X", graph, 0, 0, 12), 0);
  Gfx_SetDrawMode(0);
  const Box plain = Drawn([&] { Font_DrawTextCore(20, 30, L"X", -1, 0xFFFFFF, handle, 0, 0); });
  EXPECT_EQ(plain.right - plain.left + 1, 12);
  EXPECT_EQ(plain.bottom - plain.top + 1, 3);
  const double quarter = std::acos(0.0);
  const Box turned =
      Drawn([&] { Font_DrawTextRotatedCore(100, 30, 1, 1, 0, 0, quarter, 0xFFFFFF, handle, 0, 0, L"X", -1); });
  EXPECT_EQ(turned.right - turned.left + 1, 3);
  EXPECT_EQ(turned.bottom - turned.top + 1, 12);
  EXPECT_GE(turned.top, 30) << "turned a quarter clockwise about the draw position, it runs down from it";
  const Box vertical = Drawn([&] { Font_DrawTextCore(100, 30, L"X", -1, 0xFFFFFF, handle, 0, 1); });
  EXPECT_EQ(vertical.right - vertical.left + 1, 3);
  EXPECT_EQ(vertical.bottom - vertical.top + 1, 12);
  EXPECT_GE(vertical.top, 30);
}

// Every pixel of an edged glyph's two planes goes through the cell conversion: where nothing is
// inked it is white without alpha, so that filtering at the glyph's border blends toward white
// (the text colour) and not toward black. Under fully inked glyph pixels the edge is cleared.
TEST_F(FontDevice, EdgedGlyphCellsAreWhiteWithoutAlphaWhereNothingIsInked) {
  ASSERT_TRUE(Start());
  for (const int type : {1, 3}) {
    SCOPED_TRACE(type);
    const int handle = Make(type, 1);
    ASSERT_GE(handle, 0);
    FontRecord* font = Font_GetRecord(handle);
    ASSERT_TRUE(font->textureCache);
    const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'W', 0, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(glyph, nullptr);
    const ColorFormat& f = font->cacheImage.colorFormat;
    const uint32_t white = f.redMask | f.greenMask | f.blueMask, ones = white | f.alphaMask;
    const int bytes = f.bytesPerPixel, cell = font->metrics.cellSize;
    auto pixel = [&](int plane, int x, int y) {
      const auto* p = static_cast<const uint8_t*>(font->cacheImage.pixels) +
                      (glyph->cellY * cell + 1 + y) * font->cacheImage.pitch +
                      (plane * font->cacheWidth + glyph->cellX * cell + 1 + x) * bytes;
      uint32_t v = 0;
      std::memcpy(&v, p, static_cast<size_t>(bytes));
      return v;
    };
    int empty = 0, cleared = 0;
    for (int y = 0; y < glyph->height; ++y)
      for (int x = 0; x < glyph->width; ++x) {
        const uint32_t ink = pixel(0, x, y), edge = pixel(1, x, y);
        EXPECT_EQ(ink & white, white) << x << "," << y;
        EXPECT_TRUE(edge == 0 ? ink == ones : (edge & white) == white) << x << "," << y;
        empty += ink == white;
        cleared += edge == 0;
      }
    EXPECT_GT(empty, 10);
    EXPECT_GT(cleared, 10);
  }
}

// A glyph of vertical text that comes from a substitute font stands where the requesting font's
// own glyph would: its top edge at x = P.x - g + (height - dy) with the requesting font's height,
// not the taller substitute's. Nothing in the library fills the substitute list, so the case
// fills it itself.
TEST_F(FontDevice, VerticalGlyphsOfASubstituteFontStandOnTheRequestingFontsHeight) {
  ASSERT_TRUE(Start());
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int latin = Font_CreateW(&params, fonttest::kLatinFace, 16, -1, 0, 0, -1, 0, -1, 0);
  const int kanji = Font_CreateW(&params, fonttest::kFace, 40, -1, 0, 0, -1, 0, -1, 0);
  ASSERT_GE(latin, 0);
  ASSERT_GE(kanji, 0);
  FontRecord* font = Font_GetRecord(latin);
  FontRecord* sub = Font_GetRecord(kanji);
  ASSERT_TRUE(font->textureCache && sub->textureCache);
  ASSERT_GT(sub->metrics.height, font->metrics.height + 8);
  font->substitutes[0] = {kanji, 0, 0};
  font->substituteCount = 1;
  FontRecord* owner = nullptr;
  const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'\u4E8C', 0, &owner, nullptr, nullptr, 0, 0);
  ASSERT_NE(glyph, nullptr);
  ASSERT_EQ(owner, sub) << "the latin face has no kanji";
  Gfx_SetDrawMode(0);
  const int vx = 120, vy = 10;
  const Box drawn = Drawn([&] { Font_DrawTextCore(vx, vy, L"\u4E8C", -1, 0xFFFFFF, latin, 0, 1); });
  ASSERT_GT(drawn.count, 10);
  const int top = vx - font->metrics.leadingOffset / 2 + font->metrics.height - glyph->yOffset;
  EXPECT_LT(drawn.right, top);
  EXPECT_GE(drawn.left, top - glyph->height);
  EXPECT_GE(drawn.top, vy + glyph->xOffset);
  EXPECT_LT(drawn.bottom, vy + glyph->xOffset + glyph->width);
}

// A rotated draw scales each point of the unturned layout about the centre, by the x scale along
// the line and the y scale across it, and then turns it; vertical text adds a quarter turn
// clockwise, so that its x scale stretches the column downward and its y scale widens it.
// The ink box of a scaled draw spans the unscaled span times the scale, give or take the one
// pixel that rounding to pixel centres may add or take at each of its two ends.
TEST_F(FontDevice, VerticalRotatedTextTakesTheXScaleAlongItsColumn) {
  ASSERT_TRUE(Start());
  const int handle = Make(0);
  ASSERT_GE(handle, 0);
  Gfx_SetDrawMode(0);
  auto turned = [&](double sx, double sy) {
    return Drawn([&] { Font_DrawTextRotatedCore(150, 10, sx, sy, 0, 0, 0.0, 0xFFFFFF, handle, 0, 1, L"HIH", -1); });
  };
  const Box one = turned(1, 1), along = turned(2, 1), across = turned(1, 2);
  ASSERT_GT(one.count, 20);
  const int oneDown = one.bottom - one.top + 1, oneWide = one.right - one.left + 1;
  ASSERT_GT(oneDown, oneWide) << "the column runs down";
  EXPECT_NEAR(along.bottom - along.top + 1, 2 * oneDown, 3);
  EXPECT_NEAR(along.right - along.left + 1, oneWide, 2);
  EXPECT_NEAR(across.bottom - across.top + 1, oneDown, 2);
  EXPECT_NEAR(across.right - across.left + 1, 2 * oneWide, 3);
}

}  // namespace
