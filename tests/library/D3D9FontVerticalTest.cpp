// Vertical text on Direct3D 9: each glyph is its horizontal image turned a quarter turn clockwise
// about the base point, drawn through a draw area narrowed to the glyph's rectangle, which is put
// back after it.
#include <gtest/gtest.h>

#include <vector>

#include "D3D9WindowStart.h"
#include "FontTestSupport.h"
#include "GraphicsTestSupport.h"
#include "VdFont.h"
#include "VdGraphics.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 160, kH = 96;

using Ink = fonttest::InkBox;

// The lit pixels of the screen inside [x0, x1).
Ink InkBetween(const std::vector<uint32_t>& screen, int x0, int x1) {
  return fonttest::InkBetween(screen, kW, kH, x0, x1);
}

class D3D9FontVertical : public D3D9WindowCase {
 public:
  D3D9FontVertical() : D3D9WindowCase("VdD3D9FontVertical", kW, kH) {}
};

TEST_F(D3D9FontVertical, EachGlyphDrawsInsideItsTurnedRectangleAndTheDrawAreaIsPutBack) {
  ASSERT_TRUE(Start());
  FontCreateParams params;
  Font_FillCreateParams(&params);
  const int handle = Font_CreateW(&params, fonttest::kFace, 16, -1, 0, 0, -1, 0, -1, 0);
  ASSERT_GE(handle, 0);
  FontRecord* font = Font_GetRecord(handle);
  ASSERT_TRUE(font->textureCache);
  Gfx_SetDrawArea(4, 4, kW - 4, kH - 4);
  const PixelRect area = GraphicsState.draw.drawArea;
  const int hx = 10, hy = 20, vx = 100, vy = 10;
  const int g = font->metrics.leadingOffset / 2;
  for (const int drawMode : {0, 1})
    for (const wchar_t* text : {L"二", L"L", L"W"}) {
      SCOPED_TRACE(::testing::Message() << "code " << static_cast<int>(text[0]) << " draw mode " << drawMode);
      Gfx_SetDrawMode(drawMode);
      Gfx_ClearDrawTarget(nullptr);
      ASSERT_EQ(Font_DrawTextCore(hx, hy, text, -1, 0xFFFFFF, handle, 0, 0), 0);
      ASSERT_EQ(Font_DrawTextCore(vx, vy, text, -1, 0xFFFFFF, handle, 0, 1), 0);
      EXPECT_EQ(GraphicsState.draw.drawArea.left, area.left);
      EXPECT_EQ(GraphicsState.draw.drawArea.top, area.top);
      EXPECT_EQ(GraphicsState.draw.drawArea.right, area.right);
      EXPECT_EQ(GraphicsState.draw.drawArea.bottom, area.bottom);
      const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
      ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
      const GlyphCacheEntry* glyph = Font_FindGlyph(font, text[0], 0, nullptr, nullptr, nullptr, 0, 0);
      ASSERT_NE(glyph, nullptr);
      // The glyph turned clockwise: its top edge at x = vx - g + (height - dy), its left edge at
      // y = vy + dx; its width runs down and its height to the left.
      const int top = vx - g + font->metrics.height - glyph->yOffset, left = vy + glyph->xOffset;
      const Ink across = InkBetween(screen, 0, kW / 2), down = InkBetween(screen, kW / 2, kW);
      ASSERT_GT(across.count, 4);
      EXPECT_GE(down.left, top - glyph->height);
      EXPECT_LT(down.right, top);
      EXPECT_GE(down.top, left);
      EXPECT_LT(down.bottom, left + glyph->width);
      // Bilinear sampling spreads the ink over more pixels, but never out of the glyph's rectangle.
      if (drawMode == 0) {
        EXPECT_NEAR(down.count, across.count, across.count / 4 + 2);
        EXPECT_NEAR(down.right - down.left, across.bottom - across.top, 1);
        EXPECT_NEAR(down.bottom - down.top, across.right - across.left, 1);
      }
    }
}

}  // namespace
