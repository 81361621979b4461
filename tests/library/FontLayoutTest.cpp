// Measuring and drawing text with platform fonts in software mode: line feeds, spacing,
// kerning, leading, the cache overflowing within one string, and pixels read back.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "FontTestSupport.h"
#include "LogCapture.h"
#include "VdGraphicsMake.h"

namespace VD_UNITY_ID {

using namespace fonttest;

class FontLayout : public FontFixture {};

TEST_F(FontLayout, LineFeedMeasuresTheWiderLineAndCountsTwoLines) {
  const int font = Make(kFace, 16, 0);
  ASSERT_GE(font, 0);
  int width = 0, height = 0, lines = 0;
  Font_GetTextSizeW(L"A\nBB", -1, font, 0, &width, &height, &lines);
  const int bb = Font_GetTextWidthW(L"BB", 0, -1, font, 0);
  EXPECT_GT(bb, Font_GetTextWidthW(L"A", 0, -1, font, 0));
  EXPECT_EQ(width, bb);
  EXPECT_EQ(lines, 2);
  const FontRecord* record = Font_GetRecord(font);
  EXPECT_EQ(height, 2 * (record->metrics.height - record->metrics.leadingOffset));
  Font_SetLineSpacing(30, font);
  Font_GetTextSizeW(L"A\nBB", -1, font, 0, &width, &height, &lines);
  EXPECT_EQ(height, 30 + record->metrics.height - record->metrics.leadingOffset);
}

TEST_F(FontLayout, SpacingIsAddedAfterEveryCharacterAndTheLimitCutsTheText) {
  const int font = Make(kFace, 16, 2);
  const int plain = Font_GetTextWidthW(L"AbC", 0, -1, font, 0);
  Font_SetSpacing(2, font);
  EXPECT_EQ(Font_GetTextWidthW(L"AbC", 0, -1, font, 0), plain + 3 * 2);
  EXPECT_EQ(Font_GetTextWidthW(L"AbC", 0, 1, font, 0), Font_GetTextWidthW(L"A", 0, -1, font, 0));
  EXPECT_EQ(Font_GetTextWidthW(L"AbC", 2, -1, font, 0), Font_GetTextWidthW(L"Ab", 0, -1, font, 0));
}

TEST_F(FontLayout, KerningPairsAreThePlatformsAndAddTheirAmount) {
  for (const wchar_t* face : {kLatinFace, L"Liberation Sans", kFace}) {
    const int handle = Make(face, 32, 0);
    FontRecord* font = Font_GetRecord(handle);
    ASSERT_NE(font, nullptr);
    if (font->metrics.kerningPairCount == 0) continue;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font->win.font));
    std::vector<KERNINGPAIR> pairs(GetKerningPairsW(dc, 0, nullptr));
    GetKerningPairsW(dc, static_cast<DWORD>(pairs.size()), pairs.data());
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_EQ(pairs.size(), font->metrics.kerningPairCount);
    std::sort(pairs.begin(), pairs.end(), [](const KERNINGPAIR& a, const KERNINGPAIR& b) {
      return (static_cast<uint32_t>(a.wFirst) << 16 | a.wSecond) < (static_cast<uint32_t>(b.wFirst) << 16 | b.wSecond);
    });
    for (size_t i = 0; i < pairs.size(); ++i) {
      ASSERT_EQ(font->kerning[i].first, pairs[i].wFirst);
      ASSERT_EQ(font->kerning[i].second, pairs[i].wSecond);
      ASSERT_EQ(font->kerning[i].amount, pairs[i].iKernAmount);
    }
    for (const KERNINGPAIR& pair : pairs) {
      if (pair.iKernAmount == 0 || pair.wFirst < 'A' || pair.wFirst > 'z' || pair.wSecond < 'A' || pair.wSecond > 'z')
        continue;
      const wchar_t first[2] = {pair.wFirst, 0}, second[2] = {pair.wSecond, 0}, both[3] = {pair.wFirst, pair.wSecond, 0};
      const GlyphCacheEntry* a = Font_FindGlyph(font, pair.wFirst, 0, nullptr, nullptr, nullptr, 0, 0);
      const GlyphCacheEntry* b = Font_FindGlyph(font, pair.wSecond, 0, nullptr, nullptr, nullptr, 0, 0);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(Font_GetTextWidthW(both, 0, -1, handle, 0), a->advance + b->advance + pair.iKernAmount);
      EXPECT_EQ(Font_GetTextWidthW(first, 0, -1, handle, 0) + Font_GetTextWidthW(second, 0, -1, handle, 0),
                a->advance + b->advance);
      return;
    }
  }
  GTEST_SKIP() << "none of the installed faces reports kerning pairs under this platform";
}

TEST_F(FontLayout, LeadingIsCompensatedSoTheFaceFillsItsSize) {
  const int handle = Make(kFace, 20, 0);
  const FontRecord* font = Font_GetRecord(handle);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT plain = CreateFontW(20, 0, 0, 0, 600, 0, 0, 0, 1, 0, 0, NONANTIALIASED_QUALITY, FIXED_PITCH, kFace);
  HGDIOBJ old = SelectObject(dc, plain);
  TEXTMETRICW first{};
  GetTextMetricsW(dc, &first);
  SelectObject(dc, static_cast<HFONT>(font->win.font));
  TEXTMETRICW used{};
  GetTextMetricsW(dc, &used);
  SelectObject(dc, old);
  DeleteObject(plain);
  DeleteDC(dc);
  if (first.tmInternalLeading + first.tmExternalLeading == 0) {
    EXPECT_EQ(font->metrics.leadingOffset, 0);
  } else {
    EXPECT_EQ(font->metrics.leadingOffset, used.tmHeight - first.tmHeight);
    EXPECT_GT(used.tmHeight, first.tmHeight);
  }
  // The glyph cache evens the height out.
  EXPECT_EQ(font->metrics.height, (used.tmHeight + 2) & ~1);
}

TEST_F(FontLayout, MoreDistinctCharactersThanTheCacheHoldsDrawAsAFreshFont) {
  std::wstring text;
  for (wchar_t c = L'!'; c < L'!' + 60; ++c) text += c;
  text += L"\n";
  for (wchar_t c = 0x4E00; c < 0x4E00 + 30; ++c) text += c;
  Font_SetCacheGlyphCount(20);
  const int small = Make(kFace, 12, 0);
  ASSERT_EQ(Font_GetRecord(small)->capacity, 20);
  ClearScreen();
  Font_DrawTextCore(0, 20, text.c_str(), -1, MakeColorCode(255, 255, 255), small, 0, 0);
  Font_DrawTextCore(0, 80, text.c_str(), -1, MakeColorCode(255, 255, 255), small, 0, 0);
  const std::vector<uint32_t> drawn = Snapshot();
  Font_SetCacheGlyphCount(0);
  const int fresh = Make(kFace, 12, 0);
  ASSERT_GT(Font_GetRecord(fresh)->capacity, 100);
  ClearScreen();
  Font_DrawTextCore(0, 20, text.c_str(), -1, MakeColorCode(255, 255, 255), fresh, 0, 0);
  Font_DrawTextCore(0, 80, text.c_str(), -1, MakeColorCode(255, 255, 255), fresh, 0, 0);
  EXPECT_GT(InkCount(), 200);
  EXPECT_TRUE(Snapshot() == drawn);
}

// Where each glyph of a one-line string lands: the pen, the glyph's offsets and the leading shift.
struct Placed {
  const GlyphCacheEntry* glyph;
  int x, y;
};
std::vector<Placed> Place(FontRecord* font, const wchar_t* text, int x, int y) {
  std::vector<Placed> out;
  int pen = 0;
  for (; *text; ++text) {
    const GlyphCacheEntry* g = Font_FindGlyph(font, *text, 0, nullptr, nullptr, nullptr, 0, 0);
    out.push_back({g, x + pen + g->xOffset, y - font->metrics.leadingOffset / 2 + g->yOffset});
    pen += g->advance + font->spacing;
  }
  return out;
}

struct PixelCase {
  int type, edge;
};
class FontPixels : public FontFixture, public ::testing::WithParamInterface<PixelCase> {};

// Every pixel of a drawn string against the glyph cells and the colour rules of each type.
TEST_P(FontPixels, SoftwareDrawWritesTheCellsInTheTypesColours) {
  const PixelCase c = GetParam();
  const int handle = Make(kFace, 16, c.type, c.edge);
  FontRecord* font = Font_GetRecord(handle);
  const uint32_t background = 0x203040;
  ClearScreen(background);
  const uint32_t text = 0xF0E0D0, edge = 0x102080;
  const wchar_t* string = L"Ag漢";
  ASSERT_EQ(Font_DrawTextCore(30, 40, string, -1, text, handle, edge, 0), 0);
  std::vector<uint32_t> expected(kWidth * kHeight, background);
  auto blend = [](uint32_t s, uint32_t d, int a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int sv = (s >> shift) & 0xFF, dv = (d >> shift) & 0xFF;
      out |= static_cast<uint32_t>(((sv - dv) * a + 256 * dv) / 256) << shift;
    }
    return out;
  };
  for (const Placed& p : Place(font, string, 30, 40)) {
    const std::vector<int> cell = CellLevels(font, p.glyph);
    for (int v = 0; v < p.glyph->height; ++v)
      for (int u = 0; u < p.glyph->width; ++u) {
        const int level = cell[v * p.glyph->width + u];
        if (!level) continue;
        uint32_t& out = expected[(p.y + v) * kWidth + p.x + u];
        if (c.type == 0) out = text;
        else if (c.type == 1) out = level == 1 ? text : edge;
        else if (!(c.type & 1)) out = blend(text, out, 16 * level);
      }
  }
  int ink = 0, wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t got = ScreenAt(x, y) & 0xFFFFFF;
      ink += got != background;
      if ((c.type & 3) != 3 && got != expected[y * kWidth + x] && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << " not " << expected[y * kWidth + x];
    }
  EXPECT_GT(ink, 50);
}

INSTANTIATE_TEST_SUITE_P(Types, FontPixels,
                         ::testing::Values(PixelCase{0, -1}, PixelCase{1, 1}, PixelCase{1, 3}, PixelCase{2, -1},
                                           PixelCase{34, -1}));

// A 16-bit screen: one-bit text is written straight in, antialiased text goes through the work
// image with its alpha channel and the blit.
class FontLayout16 : public FontFixture {
  int Bits() const override { return 16; }
};

TEST_F(FontLayout16, TextReachesA16BitScreen) {
  const int plain = Make(kFace, 16, 0), smooth = Make(kFace, 16, 2);
  FontRecord* font = Font_GetRecord(plain);
  const uint32_t white = MakeColorCode(255, 255, 255);
  ClearScreen();
  Font_DrawTextCore(20, 20, L"漢", -1, white, plain, 0, 0);
  const Placed p = Place(font, L"漢", 20, 20)[0];
  const std::vector<int> cell = CellLevels(font, p.glyph);
  for (int v = 0; v < p.glyph->height; ++v)
    for (int u = 0; u < p.glyph->width; ++u)
      ASSERT_EQ(ScreenAt(p.x + u, p.y + v) & 0xFFFF, cell[v * p.glyph->width + u] ? white & 0xFFFF : 0u) << u << "," << v;
  const int inkPlain = InkCount();
  ClearScreen();
  Font_DrawTextCore(20, 20, L"漢", -1, white, smooth, 0, 0);
  EXPECT_GT(InkCount(), inkPlain / 2);
}

TEST_F(FontLayout, AntialiasedEdgePixelsMixEdgeAndTextByLevel) {
  const int handle = Make(kFace, 16, 3, 1);
  FontRecord* font = Font_GetRecord(handle);
  const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'W', 0, nullptr, nullptr, nullptr, 0, 0);
  const std::vector<int> cell = CellLevels(font, glyph);
  const Placed p = Place(font, L"W", 10, 30)[0];
  ClearScreen(0);
  Font_DrawTextCore(10, 30, L"W", -1, 0xFFFFFF, handle, 0x0000FF, 0);
  int checked = 0;
  for (int v = 0; v < glyph->height; ++v)
    for (int u = 0; u < glyph->width; ++u) {
      const int g = cell[v * glyph->width + u] & 15, e = cell[v * glyph->width + u] >> 4;
      const uint32_t got = ScreenAt(p.x + u, p.y + v);
      if (g == 15) {
        EXPECT_EQ(got & 0xFFFFFF, 0xFFFFFFu);
        ++checked;
      } else if (g == 0 && e > 0) {
        // The edge colour at alpha 16e over black.
        EXPECT_EQ(got & 0xFFFFFF, static_cast<uint32_t>(255 * 16 * e / 256));
        ++checked;
      } else if (g == 0 && e == 0) {
        EXPECT_EQ(got & 0xFFFFFF, 0u);
      }
    }
  EXPECT_GT(checked, 10);
}

TEST_F(FontLayout, VerticalTextRunsDownAndMovesLaterColumnsLeft) {
  const int handle = Make(kFace, 16, 0);
  ClearScreen();
  Font_DrawTextCore(200, 20, L"一二\n三", -1, 0xFFFFFF, handle, 0, 1);
  int minX = kWidth, maxX = 0, minY = kHeight, maxY = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (ScreenAt(x, y) & 0xFFFFFF) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_GE(minY, 20);
  EXPECT_GT(maxY - minY, 20) << "two characters run downward";
  EXPECT_LT(minX, 200 - 8) << "the second column lies left of the first";
  EXPECT_LE(maxX, 200 + 20);
}

TEST_F(FontLayout, ScaledTextIsStretchedFromTheWorkImage) {
  const int handle = Make(kFace, 16, 0);
  auto inkBox = [] {
    int minX = kWidth, maxX = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (ScreenAt(x, y) & 0xFFFFFF) minX = std::min(minX, x), maxX = std::max(maxX, x);
    return maxX - minX + 1;
  };
  ClearScreen();
  Font_DrawTextCore(10, 10, L"HH", -1, 0xFFFFFF, handle, 0, 0);
  const int plain = inkBox();
  ClearScreen();
  Font_DrawTextScaledCore(10, 10, 2.0, 2.0, L"HH", -1, 0xFFFFFF, handle, 0, 0);
  EXPECT_NEAR(inkBox(), 2 * plain, 3);
}

// A scaled draw stretches only the part of the work image it cleared and drew: what earlier draws
// left beside it never reaches the screen, also at scales below 1, where the narrowed draw area
// (the measured size times the scale plus 3) reaches further into the work image than that part.
TEST_F(FontLayout, ScaledTextShowsNothingLeftInTheWorkImage) {
  const int handle = Make(kFace, 16, 0);
  MEMIMG* work = &GraphicsState.workImage;
  ASSERT_TRUE(MemImgIsValid(work));
  for (const double scale : {0.5, 2.0}) {
    SCOPED_TRACE(scale);
    const PixelRect whole{0, 0, work->Width, work->Height};
    MemImgFillColor(work, &whole, 0xFFFFFF);
    ClearScreen();
    Font_DrawTextScaledCore(10, 10, scale, scale, L"HH", -1, 0xFF0000, handle, 0, 0);
    int red = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t rgb = ScreenAt(x, y) & 0xFFFFFF;
        if (rgb == 0xFF0000) ++red;
        else if (rgb) ++other;
      }
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0);
  }
}

TEST_F(FontLayout, RotatedTextReachesTheRotatedBlit) {
  const int handle = Make(kFace, 16, 0);
  ClearScreen();
  Font_DrawTextRotatedCore(100, 100, 1.0, 1.0, 10, 8, 0.5, 0xFFFFFF, handle, 0, 0, L"HH", -1);
  EXPECT_GT(InkCount(), 20);
}

// Rotated software text is the plain text's ink, whole, placed about the rotation centre: at no
// angle blitted or stretched from the centre, at half a turn turned about it with every pixel kept;
// the tops of accented capitals above the leading shift, the descenders below the line advance,
// glyphs reaching past their advance (a negative spacing) and the turned bottoms of vertical
// text's last column included. Vertical text is placed from the work image's corner, a measured
// width less the font's height right of its first column, so there only the ink's size is checked.
TEST_F(FontLayout, RotatedTextIsThePlainInkTurnedWhole) {
  struct Text {
    const wchar_t* text;
    int spacing, vertical;
  };
  for (const Text t : {Text{L"\u00c5\u00c9\u00d6\u00c2gjy", 0, 0}, Text{L"WWMM", -6, 0},
                       Text{L"\u4e00g\n\u4e8cy", 0, 1}}) {
    SCOPED_TRACE(testing::Message() << t.spacing << " " << t.vertical);
    const int handle = Make(kFace, 16, 0);
    Font_SetSpacing(t.spacing, handle);
    ClearScreen();
    Font_DrawTextCore(100, 100, t.text, -1, 0xFFFFFF, handle, 0, t.vertical);
    const InkBox plain = InkBetween(ColorSnapshot(), kWidth, kHeight, 0, kWidth);
    ASSERT_GT(plain.count, 50);
    // The plain box from the draw position, its right and bottom edges exclusive.
    const int left = plain.left - 100, right = plain.right + 1 - 100, top = plain.top - 100,
              bottom = plain.bottom + 1 - 100;
    struct Case {
      double scale;
      int left, right, top, bottom;
    };
    for (const Case c : {Case{1, left, right, top, bottom}, Case{2, 2 * left, 2 * right, 2 * top, 2 * bottom}}) {
      if (t.vertical) break;
      SCOPED_TRACE(c.scale);
      ClearScreen();
      Font_DrawTextRotatedCore(100, 100, c.scale, c.scale, 0, 0, 0, 0xFFFFFF, handle, 0, 0, t.text, -1);
      const InkBox placed = InkBetween(ColorSnapshot(), kWidth, kHeight, 0, kWidth);
      EXPECT_NEAR(placed.left - 100, c.left, 1);
      EXPECT_NEAR(placed.right + 1 - 100, c.right, 1);
      EXPECT_NEAR(placed.top - 100, c.top, 1);
      EXPECT_NEAR(placed.bottom + 1 - 100, c.bottom, 1);
    }
    // Half a turn maps every pixel onto one; where the turned box lands depends on the centre's
    // truncation to whole pixels and the rotated blit's pixel centres, so only its size is checked.
    ClearScreen();
    Font_DrawTextRotatedCore(100, 100, 1, 1, 0, 0, 3.14159265358979, 0xFFFFFF, handle, 0, t.vertical, t.text, -1);
    const InkBox turned = InkBetween(ColorSnapshot(), kWidth, kHeight, 0, kWidth);
    EXPECT_EQ(turned.count, plain.count);
    EXPECT_EQ(turned.right - turned.left, plain.right - plain.left);
    EXPECT_EQ(turned.bottom - turned.top, plain.bottom - plain.top);
  }
}

// A scaled measure asks for the scale even at 1, and a font whose glyphs stay in memory cannot
// be measured scaled.
TEST_F(FontLayout, AScaledWidthOfAMemoryCacheFontIsRefused) {
  const int handle = Make(kFace, 16, 0);
  ASSERT_FALSE(Font_GetRecord(handle)->textureCache);
  EXPECT_GT(Font_GetTextWidthW(L"AB", 0, -1, handle, 0), 0);
  EXPECT_EQ(Font_GetTextWidthScaledW(1.0, L"AB", 0, -1, handle, 0), -1);
  EXPECT_EQ(Font_GetTextWidthScaledW(2.0, L"AB", 0, -1, handle, 0), -1);
}

// Text drawn through the work image (any blend but plain alpha) lands where text drawn straight
// does, the last line's descenders included: the work image's rectangle reaches the font's whole
// height, not only the measured line advance, which stops the leading offset short of it. Vertical
// text starts its first column at the given x and keeps every later column to its left, with the
// glyphs' bottoms (descenders) on their left side.
TEST_F(FontLayout, TheWorkImageKeepsTheLastLinesDescenders) {
  const int handle = Make(kFace, 16, 0);
  ASSERT_GT(Font_GetRecord(handle)->metrics.leadingOffset, 0) << "the face has no leading to show the cut";
  struct Case {
    const wchar_t* text;
    int vertical;
  };
  // Accented capitals reach up into the leading, above where the leading shift puts the line.
  for (const Case c : {Case{L"gjpqy\ngjpqy", 0}, Case{L"\u00c5\u00c9\u00d6\u00c2|", 0}, Case{L"\u4e00\u4e8c", 1},
                       Case{L"\u4e00g\n\u4e8cy\n\u6f22j", 1}}) {
    SCOPED_TRACE(c.vertical);
    ClearScreen();
    Font_DrawTextCore(200, 30, c.text, -1, 0xFFFFFF, handle, 0, c.vertical);
    const std::vector<uint32_t> straight = ColorSnapshot();
    ASSERT_GT(InkCount(), 50);
    ClearScreen();
    Gfx_SetBlendMode(2, 255);
    Font_DrawTextCore(200, 30, c.text, -1, 0xFFFFFF, handle, 0, c.vertical);
    Gfx_SetBlendMode(0, 255);
    const std::vector<uint32_t> blended = ColorSnapshot();
    const InkBox a = InkBetween(straight, kWidth, kHeight, 0, kWidth), b = InkBetween(blended, kWidth, kHeight, 0, kWidth);
    EXPECT_TRUE(blended == straight) << "added onto black through the work image: ink " << b.count << " at " << b.left
                                     << "," << b.top << "-" << b.right << "," << b.bottom << ", straight " << a.count
                                     << " at " << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
  }
}

// Scaled text is the plain text's ink stretched by the scale from the draw position, whole: the
// descenders below the last line's advance, glyphs reaching past their advance, and vertical text
// with its first column at x (an italic font's widened rectangle notwithstanding) and the turned
// glyph bottoms of its last column.
TEST_F(FontLayout, ScaledTextIsThePlainInkStretchedWhole) {
  struct Case {
    int vertical, italic, spacing;
    const wchar_t* text;
  };
  for (const Case c : {Case{0, 0, 0, L"gjpqy"}, Case{0, 0, 0, L"\u00c5\u00c9\u00d6\u00c2|"}, Case{0, 0, -6, L"WWMM"},
                       Case{1, 0, 0, L"\u4e00\u4e8c"},
                       Case{1, 1, 0, L"\u4e00\u4e8c"}, Case{1, 0, 0, L"\u4e00g\n\u4e8cy"}}) {
    SCOPED_TRACE(testing::Message() << c.vertical << c.italic << c.spacing);
    const int handle = Make(kFace, 16, 0, -1, c.italic);
    Font_SetSpacing(c.spacing, handle);
    ClearScreen();
    Font_DrawTextCore(150, 20, c.text, -1, 0xFFFFFF, handle, 0, c.vertical);
    const InkBox plain = InkBetween(ColorSnapshot(), kWidth, kHeight, 0, kWidth);
    ClearScreen();
    Font_DrawTextScaledCore(150, 20, 2.0, 2.0, c.text, -1, 0xFFFFFF, handle, 0, c.vertical);
    const InkBox scaled = InkBetween(ColorSnapshot(), kWidth, kHeight, 0, kWidth);
    ASSERT_GT(plain.count, 20);
    EXPECT_NEAR(scaled.left - 150, 2 * (plain.left - 150), 1);
    EXPECT_NEAR(scaled.right + 1 - 150, 2 * (plain.right + 1 - 150), 1);
    EXPECT_NEAR(scaled.top - 20, 2 * (plain.top - 20), 1);
    EXPECT_NEAR(scaled.bottom + 1 - 20, 2 * (plain.bottom + 1 - 20), 1);
  }
}

// Antialiased text, also without blending, is laid out into the work image with alpha and blitted
// from there: where two glyphs' cells overlap (here drawn closer than their advance) the later
// glyph's level replaces the earlier one's in the work image, instead of both being mixed into the
// screen one after the other.
TEST_F(FontLayout, AntialiasedTextIsTheWorkImagesBlit) {
  struct Case {
    int type, spacing;
    const wchar_t* text;
  };
  for (const Case c : {Case{2, 0, L"Ag\u6f22W"}, Case{3, 0, L"Ag\u6f22W"}, Case{34, 0, L"Ag\u6f22W"},
                       Case{2, -6, L"WWMM"}, Case{3, -6, L"WWMM"}}) {
    SCOPED_TRACE(c.type * 100 - c.spacing);
    const int handle = Make(kFace, 16, c.type, 1);
    Font_SetSpacing(c.spacing, handle);
    FontRecord* font = Font_GetRecord(handle);
    if (c.spacing) {
      // The case shows something only where cells overlap with ink in both.
      std::vector<int> hits(kWidth * kHeight, 0);
      int overlaps = 0;
      for (const Placed& p : Place(font, c.text, 30, 40)) {
        const std::vector<int> cell = CellLevels(font, p.glyph);
        for (int v = 0; v < p.glyph->height; ++v)
          for (int u = 0; u < p.glyph->width; ++u)
            if (cell[v * p.glyph->width + u] && ++hits[(p.y + v) * kWidth + p.x + u] == 2) ++overlaps;
      }
      ASSERT_GT(overlaps, 0);
    }
    const uint32_t background = 0x406080, color = 0xF0E020, edge = 0x2010C0;
    ClearScreen(background);
    ASSERT_EQ(Font_DrawTextCore(30, 40, c.text, -1, color, handle, edge, 0), 0);
    const std::vector<uint32_t> drawn = ColorSnapshot();
    ClearScreen(background);
    MEMIMG* work = &GraphicsState.workAlphaImage;
    ASSERT_TRUE(MemImgIsValid(work));
    const PixelRect whole{0, 0, work->Width, work->Height};
    MemImgFillColor(work, &whole, 0);
    FontDrawRequest q{};
    q.draw = 1;
    q.integerCoords = 1;
    q.scaleX = q.scaleY = 1;
    q.text = c.text;
    q.color = color;
    q.edgeColor = edge;
    q.target = work;
    q.clip = &whole;
    q.transparent = 1;
    q.font = font;
    q.length = -1;
    Font_LayoutCore(&q);
    const MemImgDrawStateRecord saved = MemImgDrawState;
    MemImgSetClipRect(&GraphicsState.draw.drawArea);
    MemImgSetBrightColor(0xFFFFFF);
    MemImgBlit(&Screen(), work, 30, 40, 1, nullptr);
    MemImgDrawState = saved;
    const std::vector<uint32_t> blitted = ColorSnapshot();
    int differ = 0, firstX = -1, firstY = -1, lastX = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (blitted[y * kWidth + x] != drawn[y * kWidth + x]) {
          if (!differ++) firstX = x, firstY = y;
          lastX = std::max(lastX, x);
        }
    EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY << ", rightmost x " << lastX << "; measured "
                         << Font_GetTextWidthW(c.text, 0, -1, handle, 0);
  }
}

// An image glyph in software text takes the text colour as dimmed by the draw brightness, as the
// cells do, and vertical text turns it a quarter clockwise like them: its top row becomes its
// rightmost column, its left column its top row, under the first column's cell top. Antialiased
// fonts draw it through their work image with alpha; a blend mode blends it into the screen once,
// as the blit of the work image does, not once more into the work image.
TEST_F(FontLayout, SoftwareImageGlyphsTakeTheBrightnessAndTurnWithVerticalText) {
  const int graph = Gfx_MakeScreenGraph(5, 3, 0);
  ASSERT_GE(graph, 0);
  MEMIMG* image = &Gfx_FindGraphEntry(graph, 0)->memImg;
  ASSERT_TRUE(MemImgIsValid(image));
  // Every pixel its own colour, so that a turn the wrong way round or a mirror shows.
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 5; ++u) {
      const PixelRect one{u, v, u + 1, v + 1};
      MemImgFillColor(image, &one, MakeColorCode(40 + 40 * u, 60 + 60 * v, 200));
    }
  const int dx = 2, dy = 4;
  const uint32_t tint = MakeColorCode(128, 64, 255);
  auto at = [&](const std::vector<uint32_t>& s, int x, int y) { return s[static_cast<size_t>(y) * kWidth + x]; };
  // The graph itself, tinted, at 40 + dx, 50 + dy: straight, and blended at half.
  std::vector<uint32_t> reference[2];
  for (const int half : {0, 1}) {
    ClearScreen();
    const MemImgDrawStateRecord saved = MemImgDrawState;
    MemImgSetBrightColor(tint);
    MemImgSetBlendMode(half ? 1 : 0, half ? 128 : 255);
    MemImgBlit(&Screen(), image, 40 + dx, 50 + dy, 1, nullptr);
    MemImgDrawState = saved;
    reference[half] = ColorSnapshot();
  }
  ASSERT_NE(at(reference[0], 40 + dx + 4, 50 + dy + 2), at(reference[1], 40 + dx + 4, 50 + dy + 2));
  struct Case {
    int type, vertical, half;
  };
  for (const Case c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{2, 0, 0}, Case{2, 1, 0}, Case{0, 0, 1}, Case{2, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.type << c.vertical << c.half);
    const int handle = Make(kFace, 16, c.type);
    FontRecord* font = Font_GetRecord(handle);
    ASSERT_EQ(Font_AddGraphGlyphW(handle, L"\x100", graph, dx, dy, 7), 0);
    const int g = font->metrics.leadingOffset / 2;
    ClearScreen();
    Gfx_SetDrawBrightness(128, 64, 255);
    if (c.half) Gfx_SetBlendMode(1, 128);
    Font_DrawTextCore(40, 50 + g, L"\x100", -1, MakeColorCode(255, 255, 255), handle, 0, c.vertical);
    Gfx_SetBlendMode(0, 255);
    Gfx_SetDrawBrightness(255, 255, 255);
    const std::vector<uint32_t> drawn = ColorSnapshot();
    const int right = 40 - g + font->metrics.height - dy - 1, top = 50 + g + dx;
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 5; ++u) {
        const uint32_t want = at(reference[c.half], 40 + dx + u, 50 + dy + v);
        EXPECT_EQ(c.vertical ? at(drawn, right - v, top + u) : at(drawn, 40 + dx + u, 50 + dy + v), want)
            << u << "," << v;
      }
    EXPECT_EQ(InkBetween(drawn, kWidth, kHeight, 0, kWidth).count, 15);
    Font_Delete(handle);
  }
}

TEST_F(FontLayout, InvalidHandlesAndEmptyTextsDrawNothing) {
  ClearScreen();
  EXPECT_EQ(Font_DrawTextCore(0, 0, L"A", -1, 0xFFFFFF, 12345, 0, 0), -1);
  const int handle = Make(kFace, 16, 0);
  EXPECT_EQ(Font_DrawTextCore(0, 0, L"", -1, 0xFFFFFF, handle, 0, 0), 0);
  EXPECT_EQ(Font_DrawTextCore(0, 0, L"A", 0, 0xFFFFFF, handle, 0, 0), 0);
  Gfx_SetDrawArea(10, 10, 10, 50);
  EXPECT_EQ(Font_DrawTextCore(0, 0, L"A", -1, 0xFFFFFF, handle, 0, 0), 0);
  EXPECT_EQ(InkCount(), 0);
}

// A layout that is given a record array fills one record for each of the first characters up to
// its maximum: the character with its variation selector in the char code page (UTF-8 here), where
// it stands, its advance with the spacing (0 for a line feed) and the line advance. Vertical text
// keeps the pen in y and the line offset in x, and the line advance before the advance.
TEST_F(FontLayout, CharacterRecordsTellWhereEachOfTheFirstCharactersStands) {
  const int handle = Make(kFace, 16, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(Font_SetSpacing(2, handle), 0);
  FontRecord* font = Font_GetRecord(handle);
  const float line = static_cast<float>(font->metrics.height - font->metrics.leadingOffset);
  const GlyphCacheEntry* h = Font_FindGlyph(font, L'H', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(h, nullptr);
  const std::string kanji = "\xE8\x91\x9B\xF3\xA0\x84\x80";  // U+845B, then the selector U+E0100
  for (const int vertical : {0, 1}) {
    SCOPED_TRACE(vertical);
    FontCharRecord records[5];
    std::memset(records, 0x5A, sizeof(records));
    int count = 0;
    FontDrawRequest q{};
    q.x = 30;
    q.y = 50;
    q.integerCoords = 1;
    q.scaleX = q.scaleY = 1;
    q.text = L"H\u845B\U000E0100\nI";
    q.font = font;
    q.length = -1;
    q.vertical = vertical;
    q.outChars = records;
    q.maxChars = 3;
    q.outCharCount = &count;
    Font_LayoutCore(&q);
    ASSERT_EQ(count, 4);
    // Along the line, across it, the advance and the line advance, whatever the direction.
    auto along = [&](const FontCharRecord& r) { return vertical ? r.y : r.x; };
    auto across = [&](const FontCharRecord& r) { return vertical ? r.x : r.y; };
    auto advance = [&](const FontCharRecord& r) { return vertical ? r.lineAdvance : r.advance; };
    auto lineAdvance = [&](const FontCharRecord& r) { return vertical ? r.advance : r.lineAdvance; };
    EXPECT_EQ(std::string(records[0].text, records[0].byteCount), "H");
    EXPECT_EQ(std::string(records[1].text, records[1].byteCount), kanji);
    EXPECT_EQ(std::string(records[2].text, records[2].byteCount), "\n");
    EXPECT_FLOAT_EQ(along(records[0]), vertical ? 50 : 30);
    EXPECT_FLOAT_EQ(across(records[0]), vertical ? 30 : 50);
    EXPECT_FLOAT_EQ(advance(records[0]), static_cast<float>(h->advance + 2));
    EXPECT_FLOAT_EQ(along(records[1]), along(records[0]) + advance(records[0]));
    const GlyphCacheEntry* k = Font_FindGlyph(font, 0x845B, 0xE0100, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FLOAT_EQ(advance(records[1]), static_cast<float>((k ? k->advance : 0) + 2));
    EXPECT_FLOAT_EQ(along(records[2]), along(records[1]) + advance(records[1]));
    EXPECT_FLOAT_EQ(advance(records[2]), 0.0f) << "a line feed";
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(across(records[i]), across(records[0])) << i;
      EXPECT_FLOAT_EQ(lineAdvance(records[i]), line) << i;
    }
    EXPECT_EQ(records[3].byteCount, 0x5A5A) << "past the maximum nothing is written";
  }
}

// A handle that names no font (a deleted one) is refused by every draw and measure, narrow or
// wide, with the log line; a narrow draw must not read the failed conversion as an empty text.
TEST_F(FontLayout, EveryDrawAndMeasureRefusesABadHandleWithTheLogLine) {
  const int stale = Make(kFace, 16, 0);
  ASSERT_EQ(Font_Delete(stale), 0);
  const struct {
    const char* form;
    std::function<int()> call;
  } forms[] = {
      {"DrawTextWithHandle", [&] { return Font_DrawTextWithHandle(0, 0, "A", 0xFFFFFF, stale, 0, 0); }},
      {"DrawTextScaled", [&] { return Font_DrawTextScaled(0, 0, 2, 2, "A", 0xFFFFFF, stale, 0, 0); }},
      {"DrawTextRotated", [&] { return Font_DrawTextRotated(0, 0, 1, 1, 0, 0, 0.5, 0xFFFFFF, stale, 0, 0, "A"); }},
      {"DrawTextCore", [&] { return Font_DrawTextCore(0, 0, L"A", -1, 0xFFFFFF, stale, 0, 0); }},
      {"DrawTextScaledCore", [&] { return Font_DrawTextScaledCore(0, 0, 2, 2, L"A", -1, 0xFFFFFF, stale, 0, 0); }},
      {"DrawTextScaledCoreF", [&] { return Font_DrawTextScaledCoreF(0, 0, 2, 2, L"A", -1, 0xFFFFFF, stale, 0, 0); }},
      {"DrawTextRotatedCore",
       [&] { return Font_DrawTextRotatedCore(0, 0, 1, 1, 0, 0, 0.5, 0xFFFFFF, stale, 0, 0, L"A", -1); }},
      {"GetTextWidth", [&] { return Font_GetTextWidth("A", -1, stale, 0); }},
      {"GetTextWidthW", [&] { return Font_GetTextWidthW(L"A", 0, -1, stale, 0); }},
      {"GetTextWidthScaledW", [&] { return Font_GetTextWidthScaledW(2, L"A", 0, -1, stale, 0); }},
      {"GetTextSizeW", [&] { return Font_GetTextSizeW(L"A", -1, stale, 0, nullptr, nullptr, nullptr); }},
  };
  vdtest::LogCapture log;
  for (const auto& f : forms) {
    log.Restart();
    DeleteFileW(log.Path().c_str());
    EXPECT_EQ(f.call(), -1) << f.form;
    EXPECT_TRUE(log.Contains("フォントハンドル値が異常です")) << f.form << ": " << log.Text();
  }
}

}  // namespace
