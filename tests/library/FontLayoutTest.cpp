// Measuring and drawing text with platform fonts in software mode: line feeds, spacing,
// kerning, leading, the cache overflowing within one string, and pixels read back.
#include "FontTestSupport.h"

namespace {

using namespace fonttest;

class FontLayout : public FontFixture {};

TEST_F(FontLayout, LineFeedMeasuresTheWiderLineAndCountsTwoLines) {
  const int font = Make(kFace, 16, 0);
  ASSERT_GE(font, 0);
  int width = 0, height = 0, lines = 0;
  Font_GetTextSizeW(L"A\nBB", -1, font, 0, &width, &height, &lines);
  const int bb = Font_GetTextWidthW(L"BB", 0, -1, font, 0);
  EXPECT_GT(bb, 0);
  EXPECT_EQ(width, bb);
  EXPECT_EQ(lines, 2);
  const FontRecord* record = Font_GetRecord(font);
  EXPECT_EQ(height, 2 * (record->metrics.height - record->metrics.leadingOffset));
  ClearScreen();
  EXPECT_EQ(Font_DrawTextCore(10, 10, L"A\nBB", -1, MakeColorCode(255, 255, 255), font, 0, 0), 0);
  EXPECT_GT(InkCount(), 0);
}

}  // namespace
