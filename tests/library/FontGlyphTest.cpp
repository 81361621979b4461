// Glyphs of platform fonts in the memory cache, against a reference made here from the platform's
// own glyph bitmaps (GetGlyphOutlineW) with the oversampling reduction and the edge rules.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "NewCount.h"
#include "VdWinAPI.h"

namespace VD_UNITY_ID {

using namespace fonttest;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

struct Reference {
  int x = 0, y = 0, width = 0, height = 0, advance = 0;
  std::vector<int> cell;  // what the memory cache holds, row by row
};

// The edge stamp of a memory cache: the four direct neighbours for size 1 (the ink pixel itself is
// not stamped), the fixed masks for 2.
std::vector<std::pair<int, int>> Stamp(int e) {
  std::vector<std::pair<int, int>> out;
  if (e == 1) return {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  const int runs[5] = {3, 5, 5, 5, 3};
  for (int row = 0; row < 5; ++row)
    for (int x = -runs[row] / 2; x <= runs[row] / 2; ++x) out.push_back({x, row - 2});
  return out;
}

Reference MakeReference(const FontRecord* font, wchar_t code) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font->win.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int type = static_cast<int>(font->type);
  const bool grey = (type & ~1) == 2;
  const int w = type >= 48 ? 16 : type >= 32 ? 8 : type >= 16 ? 4 : 1;
  const UINT format = grey ? GGO_GRAY4_BITMAP : GGO_BITMAP;
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutlineW(dc, code, format, &gm, 0, nullptr, &identity);
  std::vector<uint8_t> bits(size + 4);
  GetGlyphOutlineW(dc, code, format, &gm, size, bits.data(), &identity);
  SelectObject(dc, old);
  DeleteDC(dc);
  const int boxWidth = static_cast<int>(gm.gmBlackBoxX);
  const int pitch = grey ? (boxWidth + 3) & ~3 : ((boxWidth + 31) / 32) * 4;
  const int rows = static_cast<int>(size) / pitch;
  auto source = [&](int x, int y) -> int {
    if (y < 0 || y >= rows || x >= boxWidth) return 0;
    return grey ? bits[y * pitch + x] : (bits[y * pitch + x / 8] >> (7 - x % 8)) & 1;
  };
  Reference ref;
  const int yOffset = tm.tmAscent - gm.gmptGlyphOrigin.y;
  const int r = ((yOffset % w) + w) % w;
  ref.x = FloorDiv(gm.gmptGlyphOrigin.x + w / 4, w);
  ref.y = FloorDiv(yOffset, w);
  const int width = CeilDiv(boxWidth, w), height = CeilDiv(rows + r, w);
  const int e = (type & 1) ? font->edgeSize : 0;
  ref.advance = FloorDiv(gm.gmCellIncX + w / 4, w) + 2 * e;
  ref.width = width + 2 * e;
  ref.height = height + 2 * e;
  // Levels 0-16 for grey types, 0/1 for the others.
  std::vector<int> level(static_cast<size_t>(ref.width * ref.height), 0);
  for (int oy = 0; oy < height; ++oy)
    for (int ox = 0; ox < width; ++ox) {
      int v = 0;
      if (w == 1) {
        v = source(ox, oy);
      } else {
        for (int sy = 0; sy < w; ++sy)
          for (int sx = 0; sx < w; ++sx) v += source(ox * w + sx, oy * w - r + sy);
        v = w == 4 ? v : w == 8 ? v / 4 : v / 16;
      }
      level[(oy + e) * ref.width + ox + e] = v;
    }
  ref.cell.assign(level.size(), 0);
  const bool antialiased = type != 0 && type != 1;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const int c = level[y * ref.width + x];
      int& out = ref.cell[y * ref.width + x];
      if (!(type & 1)) {
        out = antialiased ? std::max(c - 1, 0) : c;
        continue;
      }
      // Edge: the strongest neighbour under the stamp.
      int strongest = 0;
      for (auto [dx, dy] : Stamp(e)) {
        const int nx = x - dx, ny = y - dy;
        if (nx < 0 || ny < 0 || nx >= ref.width || ny >= ref.height) continue;
        strongest = std::max(strongest, level[ny * ref.width + nx]);
      }
      if (!antialiased) out = c ? 1 : strongest ? 2 : 0;
      else out = std::max(c - 1, 0) | std::max(strongest - 1, 0) << 4;
    }
  return ref;
}

struct GlyphCase {
  int type, size, edge;
};

class FontGlyph : public FontFixture, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(FontGlyph, MemoryCacheCellMatchesThePlatformBitmapReduced) {
  const GlyphCase c = GetParam();
  const int handle = Make(kFace, c.size, c.type, c.edge);
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  ASSERT_EQ(static_cast<int>(font->type), c.type);
  ASSERT_FALSE(font->textureCache);
  for (const wchar_t code : {L'A', L'g', L'W', L'漢', L'j'}) {
    const Reference ref = MakeReference(font, code);
    ASSERT_TRUE(std::any_of(ref.cell.begin(), ref.cell.end(), [](int v) { return v != 0; })) << "no ink to compare";
    const GlyphCacheEntry* glyph = Font_FindGlyph(font, code, 0, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(glyph, nullptr) << static_cast<int>(code);
    EXPECT_EQ(glyph->xOffset, ref.x) << static_cast<int>(code);
    EXPECT_EQ(glyph->yOffset, ref.y) << static_cast<int>(code);
    EXPECT_EQ(glyph->advance, ref.advance) << static_cast<int>(code);
    ASSERT_EQ(glyph->width, ref.width) << static_cast<int>(code);
    ASSERT_EQ(glyph->height, ref.height) << static_cast<int>(code);
    EXPECT_EQ(CellLevels(font, glyph), ref.cell) << "type " << c.type << " code " << static_cast<int>(code);
  }
}

INSTANTIATE_TEST_SUITE_P(TypesSizesEdges, FontGlyph,
                         ::testing::Values(GlyphCase{0, 16, -1}, GlyphCase{0, 25, -1}, GlyphCase{1, 16, 1},
                                           GlyphCase{1, 20, 2}, GlyphCase{2, 16, -1}, GlyphCase{3, 18, 1},
                                           GlyphCase{18, 16, -1}, GlyphCase{19, 13, 1}, GlyphCase{34, 12, -1},
                                           GlyphCase{35, 16, 2}, GlyphCase{50, 16, -1}, GlyphCase{51, 11, 1}));

// Rendering glyphs takes no memory per glyph: the levels go through the font's work buffer and
// the edge stamp is walked where it is defined, for every edge kind and cache depth.
TEST_F(FontFixture, RenderingGlyphsAllocatesNothingPerGlyph) {
  const wchar_t text[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz一二三四五六七八九十";
  for (const GlyphCase c : {GlyphCase{1, 16, 1}, GlyphCase{1, 20, 2}, GlyphCase{35, 16, 3}, GlyphCase{19, 24, 6},
                            GlyphCase{2, 16, -1}}) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " edge " << c.edge);
    const int handle = Make(kFace, c.size, c.type, c.edge);
    ASSERT_GE(handle, 0);
    FontRecord* font = Font_GetRecord(handle);
    // One glyph first, so that the platform side of the batch has made whatever it keeps.
    ASSERT_NE(Font_FindGlyph(font, L'@', 0, nullptr, nullptr, nullptr, 0, 0), nullptr);
    const int64_t before = newcount::Calls();
    int count = 0;
    ASSERT_EQ(Font_CacheString(font, text, -1, nullptr, nullptr, &count), 0);
    EXPECT_EQ(newcount::Calls() - before, 0) << count << " glyphs";
    const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'W', 0, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(glyph, nullptr);
    const std::vector<int> levels = CellLevels(font, glyph);
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](int v) { return v != 0; }));
  }
}

// A font larger than 2048 pixels is made like any other: its cells go into a memory cache of a
// few megabytes, and a glyph rendered into one is inked.
TEST_F(FontFixture, AFontOfCellsLargerThan2048PixelsIsMade) {
  const int handle = Make(kFace, 2100, 0);
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  ASSERT_NE(font, nullptr);
  EXPECT_GE(font->metrics.cellSize, 2100);
  EXPECT_EQ(font->textureCache, 0);
  const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'I', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(glyph, nullptr);
  EXPECT_GT(glyph->height, 1000);
  const std::vector<int> levels = CellLevels(font, glyph);
  EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](int v) { return v != 0; }));
}

struct FontRequest {
  DWORD italic, charSet;
  std::wstring face;
};
std::vector<FontRequest> FontRequests;
decltype(WinApi.CreateFontWFunc) PlatformCreateFont;

// The platform refuses the first two fonts asked for.
HFONT WINAPI CreateFontRefusingTwice(int h, int w, int e, int o, int weight, DWORD italic, DWORD underline,
                                     DWORD strike, DWORD charSet, DWORD out, DWORD clip, DWORD quality, DWORD pitch,
                                     LPCWSTR face) {
  FontRequests.push_back({italic, charSet, face ? face : L""});
  if (FontRequests.size() <= 2) return nullptr;
  return PlatformCreateFont(h, w, e, o, weight, italic, underline, strike, charSet, out, clip, quality, pitch, face);
}

// An italic Shift-JIS font of no face name: the default face in its own character set first, then
// in character set 1 upright, and last character set 1 upright with no face name at all.
TEST_F(FontFixture, AnEmptyFaceFallsBackToCharacterSetOneUprightThenToNoFace) {
  FontRequests.clear();
  PlatformCreateFont = WinApi.CreateFontWFunc;
  WinApi.CreateFontWFunc = CreateFontRefusingTwice;
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int handle = Font_CreateW(&params, L"", 16, -1, 0, 1, -1, 1, -1, 0);
  WinApi.CreateFontWFunc = PlatformCreateFont;
  ASSERT_GE(handle, 0);
  ASSERT_GE(FontRequests.size(), 3u);
  const std::wstring defaultFace = L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";
  EXPECT_EQ(FontRequests[0].face, defaultFace);
  EXPECT_EQ(FontRequests[0].charSet, 128u);
  EXPECT_EQ(FontRequests[0].italic, 1u);
  EXPECT_EQ(FontRequests[1].face, defaultFace);
  EXPECT_EQ(FontRequests[1].charSet, 1u);
  EXPECT_EQ(FontRequests[1].italic, 0u);
  EXPECT_EQ(FontRequests[2].face, L"");
  EXPECT_EQ(FontRequests[2].charSet, 1u);
  EXPECT_EQ(FontRequests[2].italic, 0u);
}

TEST_F(FontFixture, SpaceAndIdeographicSpaceAreBlankWithThePlatformAdvance) {
  for (const int type : {0, 3}) {
    const int handle = Make(kFace, 16, type, 2);
    FontRecord* font = Font_GetRecord(handle);
    ASSERT_NE(font, nullptr);
    const int e = (type & 1) ? 2 : 0;
    for (const wchar_t code : {L' ', L'\x3000'}) {
      const GlyphCacheEntry* glyph = Font_FindGlyph(font, code, 0, nullptr, nullptr, nullptr, 0, 0);
      ASSERT_NE(glyph, nullptr);
      EXPECT_EQ(glyph->width, 0);
      EXPECT_EQ(glyph->height, 0);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font->win.font));
      SIZE size{};
      GetTextExtentPoint32W(dc, &code, 1, &size);
      SelectObject(dc, old);
      DeleteDC(dc);
      EXPECT_EQ(glyph->advance, size.cx + 2 * e) << "type " << type << " code " << static_cast<int>(code);
    }
  }
}

// Faces without outlines are drawn by TextOutW into a DIB. Wine's bitmap faces answer the outline
// query too, so the test switches an outline face to that mode as its creation would have.
TEST_F(FontFixture, FacesWithoutOutlinesAreDrawnByTextOutWithoutAntialiasing) {
  FontCreateParams params;
  Font_FillCreateParams(&params);
  FontRecord* smooth = Font_GetRecord(Make(kFace, 16, 3, 1));
  smooth->win.textOutMode = 1;
  ASSERT_EQ(FontWin_SetupDc(&params, smooth, 0), 0);
  EXPECT_EQ(smooth->type, 1u) << "antialiasing is dropped, the edge stays";
  FontRecord* font = Font_GetRecord(Make(kFace, 16, 0));
  font->win.textOutMode = 1;
  ASSERT_EQ(FontWin_SetupDc(&params, font, 0), 0);
  Font_ResetGlyphCache(font);
  const GlyphCacheEntry* glyph = Font_FindGlyph(font, L'H', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(glyph, nullptr);
  // The reference: the same character drawn by TextOutW, any lit pixel being ink.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font->win.font));
  SIZE size{};
  GetTextExtentPoint32W(dc, L"H", 1, &size);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, dib);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, OPAQUE);
  TextOutW(dc, 0, 0, L"H", 1);
  GdiFlush();
  std::vector<int> reference;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) reference.push_back((static_cast<uint32_t*>(bits)[y * 64 + x] & 0xFFFFFF) ? 1 : 0);
  SelectObject(dc, oldBitmap);
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  EXPECT_EQ(glyph->advance, size.cx);
  ASSERT_EQ(glyph->width, size.cx);
  ASSERT_EQ(glyph->height, size.cy);
  EXPECT_EQ(CellLevels(font, glyph), reference);
}

}  // namespace
