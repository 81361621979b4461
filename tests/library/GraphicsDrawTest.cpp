// Graph draws through the software path, read back pixel by pixel against the blit kernels'
// per-channel formulas: blend modes and parameters, brightness, the draw area, the draw target,
// transparency, flips, parts, stretched, tiled and blend-graph draws.
#include <climits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdGraphicsInternal.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// One destination pixel of a 32-bit draw from a direct source without alpha, as the kernels
// compute it (floor divisions; M(p, x) = floor(x * p / 255)).
uint32_t Expected32(int mode, int p, const int bright[3], uint32_t src, uint32_t dst) {
  // Brightness 255 on all three channels skips the scaling; floor(s * 255 / 255) is s, so the
  // shortcut changes no value.
  const bool white = bright[0] == 255 && bright[1] == 255 && bright[2] == 255;
  if (mode == 0 && white) return src & 0xFFFFFF;
  if (mode == 2 || mode == 3) {
    // The amounts t per channel, then the kernels' saturating whole-pixel arithmetic.
    uint32_t t = 0;
    // Bit shifts run from blue up to red while bright holds red first, hence bright[2 - c].
    // Brightness is applied before the parameter and each step rounds down by itself, so folding
    // both into one division would give other values.
    for (int c = 0; c < 3; ++c) {
      int s = static_cast<int>((src >> (c * 8)) & 0xFF);
      if (!white) s = s * bright[2 - c] / 255;
      t |= static_cast<uint32_t>(s * p / 255) << (c * 8);
    }
    if (mode == 2) {
      // Clearing the lowest bit of green and red leaves room for the carry of the channel below.
      // Blue 200 + 100 = 0x12C sets carry 0x100, and 0x100 - 1 = 0xFF fills blue.
      const uint32_t u = (t & 0x00FEFEFFu) + (dst & 0x00FEFEFFu), carry = u & 0x01010100u;
      // The cleared low bits come back by OR, not by addition: green 3 + 5 is 2 + 4 = 6, then 7
      // rather than 8. A carry also stays in u, so a blue that overflows sets the lowest bit of
      // green. A plain per-channel min(255, a + b) would not match these values.
      return ((carry - (carry >> 8)) | u | ((t | dst) & 0x00010100u)) & 0xFFFFFF;
    }
    // The bits set in dst are guards that a borrow uses up. Blue 50 - 80 clears bit 8, so its mask
    // is 0 and blue ends at 0; without a borrow the mask is 0xFF. A guard that is left stays in
    // the channel above: green 10 - 4 becomes 11 - 4 = 7 when blue did not borrow.
    const uint32_t u = (dst | 0x01010100u) - (t & 0xFEFEFEFFu), carry = u & 0x01010100u;
    return ((carry - (carry >> 8)) & u) & 0xFFFFFF;
  }
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {  // blue, green, red
    const int shift = c * 8;
    int s = static_cast<int>((src >> shift) & 0xFF);
    const int d = static_cast<int>((dst >> shift) & 0xFF);
    const int k = bright[2 - c];
    if (!white) s = s * k / 255;
    int v = 0;
    switch (mode) {
      case 0: v = s; break;
      // With p up to 255 the sum is never negative, so the division rounds down. Source 200 over
      // 100 at p = 128 gives (12800 + 25600) / 256 = 150. Dividing by 256 means p = 255 does not
      // quite reach the source: 255 over 0 gives 254.
      case 1: v = ((s - d) * p + 256 * d) / 256; break;
      // The divisor is 256 here too, so white over white gives 65025 / 256 = 254, and the
      // parameter plays no part.
      case 4: v = s * d / 256; break;
    }
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// Red follows x and green follows y, so a pixel that is shifted or wrongly overwritten shows up.
// The channels stay apart while x is below 64 and y below 52; past that, x * 4 or y * 5 no longer
// fits in 8 bits.
uint32_t Background(int x, int y) { return (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 0x40; }

class GraphicsDraw32 : public GraphicsFixture {};

// ---- blend modes and brightness ------------------------------------------------------------------

struct BlendCase {
  int mode, param;
  // Red, green, blue: the order in which the test hands them to Gfx_SetDrawBrightness.
  int bright[3];
};

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GraphicsBlendTest : public GraphicsFixture, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(GraphicsBlendTest, DrawAtMatchesKernelFormulaInsideAndLeavesTheRestAlone) {
  const BlendCase& c = GetParam();
  Image image(10, 7);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  ASSERT_GE(graph, 0);
  FillScreen(Background);
  ASSERT_EQ(Gfx_SetBlendMode(c.mode, c.param), 0);
  ASSERT_EQ(Gfx_SetDrawBrightness(c.bright[0], c.bright[1], c.bright[2]), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(5, 3, graph, 0), 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The 10 x 7 graph drawn at (5, 3) covers columns 5 to 14 and rows 3 to 9. The loops visit
      // the whole screen, so a write outside that rectangle fails as well.
      const bool inside = x >= 5 && x < 15 && y >= 3 && y < 10;
      const uint32_t expected =
          inside ? Expected32(c.mode, c.param, c.bright, Pattern(x - 5, y - 3), Background(x, y)) : Background(x, y);
      ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected) << "pixel " << x << "," << y;
    }
  }
}

// Each mode runs once at full brightness and once scaled, which takes both branches of Expected32.
// Mostly the three scaled values differ, so that swapped channels show. Modes 0 and 4 do not use
// the parameter in the formula, so it is 0 there.
INSTANTIATE_TEST_SUITE_P(Modes, GraphicsBlendTest,
                         ::testing::Values(BlendCase{0, 0, {255, 255, 255}}, BlendCase{0, 0, {128, 64, 255}},
                                           BlendCase{1, 128, {255, 255, 255}}, BlendCase{1, 77, {200, 10, 90}},
                                           BlendCase{2, 200, {255, 255, 255}}, BlendCase{2, 255, {30, 255, 150}},
                                           BlendCase{3, 100, {255, 255, 255}}, BlendCase{3, 255, {90, 90, 90}},
                                           BlendCase{4, 0, {255, 255, 255}}, BlendCase{4, 0, {100, 200, 40}}));

TEST_F(GraphicsDraw32, ParameterZeroInAlphaAndAddDrawsNothing) {
  Image image(8, 8);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  // The formulas agree that parameter 0 leaves the destination: mode 1 becomes 256 * d / 256 and
  // mode 2 adds t = 0. The draw must still answer 0, since having nothing to draw is not an error.
  for (int mode : {1, 2}) {
    Gfx_SetBlendMode(mode, 0);
    EXPECT_EQ(Gfx_DrawGraphAt(0, 0, graph, 0), 0);
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, Background(x, y));
}

// ---- geometry --------------------------------------------------------------------------------------

TEST_F(GraphicsDraw32, DrawAreaClipsTheDrawAndAnEmptyAreaSkipsEvenInvalidHandles) {
  Image image(16, 16);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  ASSERT_EQ(Gfx_SetDrawArea(10, 10, 20, 20), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(5, 5, graph, 0), 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // Right and bottom of the area are exclusive. The graph at (5, 5) reaches column 20, so it
      // is cut on all four sides, and the first visible pixel (10, 10) shows source (5, 5).
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, inside ? Pattern(x - 5, y - 5) & 0xFFFFFF : Background(x, y));
    }
  }
  // The bad handle is tried first while the area still holds pixels, which shows that it is
  // refused. With the empty area the same handle answers 0, so the area has to be looked at before
  // the handle.
  EXPECT_EQ(Gfx_DrawGraphAt(0, 0, 12345, 0), -1);
  ASSERT_EQ(Gfx_SetDrawArea(100, 100, 200, 200), 0);  // wholly outside the screen
  EXPECT_EQ(Gfx_DrawGraphAt(0, 0, 12345, 0), 0);
  EXPECT_EQ(Gfx_DrawGraphStretched(0, 0, 5, 5, 12345, 0), 0);
}

TEST_F(GraphicsDraw32, TransparentColourIsSkippedOnlyWithTheTransFlag) {
  Image image(4, 4);
  // The odd squares of the checkerboard hold 0xFF00FF. The test sets no transparent colour itself,
  // so it relies on that one being in force when the graph is made.
  image.Fill([](int x, int y) { return (x + y) % 2 ? 0xFFFF00FFu : 0xFF102030u; });
  const int graph = MakeGraph(image);
  for (int trans : {1, 0}) {
    FillScreen(Background);
    ASSERT_EQ(Gfx_DrawGraphAt(0, 0, graph, trans), 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool key = (x + y) % 2;
        const uint32_t expected = key ? (trans ? Background(x, y) : 0xFF00FFu) : 0x102030u;
        ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected) << trans << " " << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsDraw32, FlipsMirrorEachTurnedAxisOntoTheSamePixels) {
  Image image(7, 5);  // odd width and height
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  for (int turn = 0; turn < 4; ++turn) {
    // Bit 0 of turn mirrors x and bit 1 mirrors y, so the four turns are none, x, y and both.
    const int tx = turn & 1, ty = (turn >> 1) & 1;
    FillScreen(Background);
    ASSERT_EQ(Gfx_DrawGraphFlip(3, 2, graph, 0, tx, ty), 0);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 14; ++x) {
        const bool inside = x >= 3 && x < 10 && y >= 2 && y < 7;
        uint32_t expected = Background(x, y);
        if (inside) {
          // The last index is 6 across and 4 down: column 3 of the screen shows source column 6
          // and column 9 shows source column 0. The middle column 6 maps to source column 3 either
          // way.
          const int sx = tx ? 6 - (x - 3) : x - 3, sy = ty ? 4 - (y - 2) : y - 2;
          expected = Pattern(sx, sy) & 0xFFFFFF;
        }
        ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected) << "turn " << tx << ty << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsDraw32, StretchedDrawRepeatsSourcePixelsByTheKernelMapping) {
  Image image(5, 3);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  // The third and fourth arguments are the exclusive right and bottom edge, not a size: 12 - 2 =
  // 10 is twice 5 and 7 - 1 = 6 is twice 3. Column 12 must therefore remain background.
  ASSERT_EQ(Gfx_DrawGraphStretched(2, 1, 12, 7, graph, 0), 0);  // twice the size
  for (int y = 1; y < 7; ++y)
    for (int x = 2; x < 12; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, Pattern((x - 2) / 2, (y - 1) / 2) & 0xFFFFFF);
  EXPECT_EQ(ScreenAt(12, 1) & 0xFFFFFF, Background(12, 1));
}

TEST_F(GraphicsDraw32, PartDrawShowsOnlyRectangleAndGraphAndKeepsTheDrawArea) {
  Image image(10, 10);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  ASSERT_EQ(Gfx_SetDrawArea(1, 1, 60, 40), 0);
  // Source rectangle (6, 4) 8 x 8 reaches 4 columns and 2 rows past the graph.
  ASSERT_EQ(Gfx_DrawGraphPart(20, 10, 6, 4, 8, 8, graph, 0, 0, 0), 0);
  for (int y = 5; y < 25; ++y) {
    for (int x = 15; x < 35; ++x) {
      // Source columns 6 to 9 and rows 4 to 9 exist, which leaves 4 x 6 pixels from (20, 10). The
      // shifts combine target and source corner: x - 20 + 6 = x - 14 and y - 10 + 4 = y - 6.
      const bool inside = x >= 20 && x < 24 && y >= 10 && y < 16;
      ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, inside ? Pattern(x - 14, y - 6) & 0xFFFFFF : Background(x, y));
    }
  }
  PixelRect area;
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.left, 1);
  EXPECT_EQ(area.bottom, 40);
  // The clip rectangle of the memory-image kernels is checked beside the recorded area, because a
  // part draw that left either one narrowed would cut later draws.
  EXPECT_EQ(MemImgDrawState.ClipRect.right, 60);
  // An integer part of width 0 is refused with -1, unlike the float part, which answers 0 for it.
  EXPECT_EQ(Gfx_DrawGraphPart(0, 0, 0, 0, 0, 5, graph, 0, 0, 0), -1);

  // A turned part shows the mirrored source rectangle in the same place.
  FillScreen(Background);
  // The mirror works inside the source rectangle, not across the whole graph: target column 20
  // shows source column 5 and column 23 shows column 2.
  ASSERT_EQ(Gfx_DrawGraphPart(20, 10, 2, 3, 4, 5, graph, 0, 1, 0), 0);
  for (int y = 10; y < 15; ++y)
    for (int x = 20; x < 24; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, Pattern(2 + (23 - x), 3 + (y - 10)) & 0xFFFFFF);
  EXPECT_EQ(ScreenAt(19, 10) & 0xFFFFFF, Background(19, 10));
  EXPECT_EQ(ScreenAt(24, 10) & 0xFFFFFF, Background(24, 10));
}

TEST_F(GraphicsDraw32, FloatPartDrawsTheSameAsTheIntegerPart) {
  Image image(10, 10);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  // Counted after the graph is made, so that only the draw itself can change the number.
  const int before = Gfx_GetGraphHandleCount();
  FillScreen(Background);
  ASSERT_EQ(Gfx_DrawGraphPartF(20.0f, 10.0f, 3, 2, 5, 4, graph, 0, 0, 1), 0);
  for (int y = 10; y < 14; ++y)
    for (int x = 20; x < 25; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, Pattern(3 + x - 20, 2 + (13 - y)) & 0xFFFFFF);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), before);  // the temporary part is gone again
}

TEST_F(GraphicsDraw32, PivotDrawWithoutTurnOrScaleEqualsThePlainDraw) {
  Image image(9, 6);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  // Graph point (4, 3) is laid on (20, 20), so the top-left corner lands at (16, 17), where the
  // plain draw below puts it. The two screens are compared as whole pixels, including the top
  // byte.
  ASSERT_EQ(Gfx_DrawGraphRotatedPivot(20.0f, 20.0f, 4.0f, 3.0f, 1.0, 1.0, 0.0, graph, 0, 0, 0), 0);
  std::vector<uint32_t> pivot;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pivot.push_back(ScreenAt(x, y));
  FillScreen(Background);
  ASSERT_EQ(Gfx_DrawGraphAt(16, 17, graph, 0), 0);
  size_t i = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(ScreenAt(x, y), pivot[i++]) << x << "," << y;
}

TEST_F(GraphicsDraw32, PivotDrawWithScaleOnlyStretchesAroundThePivot) {
  Image image(4, 4);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  // Scaling keeps the pivot in place: the left edge is 20 - 2 * 2 = 16 and the right edge 20 + 2 *
  // 2 = 24, exclusive.
  ASSERT_EQ(Gfx_DrawGraphRotatedPivot(20.0f, 20.0f, 2.0f, 2.0f, 2.0, 2.0, 0.0, graph, 0, 0, 0), 0);
  for (int y = 16; y < 24; ++y)
    for (int x = 16; x < 24; ++x) ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, Pattern((x - 16) / 2, (y - 16) / 2) & 0xFFFFFF);
  EXPECT_EQ(ScreenAt(15, 16) & 0xFFFFFF, Background(15, 16));
}

TEST_F(GraphicsDraw32, QuarterTurnedDrawsPutTheTopLeftCornerAtTheTopRight) {
  Image image(4, 3);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  // Half of pi. The positive angle turns clockwise on a screen whose y grows downwards.
  const double quarter = 1.5707963267948966;
  struct Case {
    const char* what;
    std::function<int()> draw;
  };
  const Case cases[] = {
      {"rotated", [&] { return Gfx_DrawGraphRotatedF(20.0f, 20.0f, 1.0, quarter, graph, 0, 0, 0); }},
      {"rotated, fast", [&] { return Gfx_DrawGraphRotatedFastF(20.0f, 20.0f, 1.0f, static_cast<float>(quarter), graph, 0, 0, 0); }},
      // The pivot at the graph's centre turns it about (20, 20) as well.
      {"pivot", [&] { return Gfx_DrawGraphRotatedPivot(20.0f, 20.0f, 2.0f, 1.5f, 1.0, 1.0, quarter, graph, 0, 0, 0); }},
  };
  for (const Case& k : cases) {
    FillScreen(Background);
    ASSERT_EQ(k.draw(), 0) << k.what;
    // Target (20 + dx, 20 + dy) shows source (2 + dy, 1 - dx): the 4 x 3 graph stands 3 wide and 4 tall.
    for (int y = 14; y < 27; ++y) {
      for (int x = 14; x < 27; ++x) {
        const int dx = x - 20, dy = y - 20;
        // These limits keep the source inside the graph: dy from -2 to 1 gives columns 0 to 3, and
        // dx from 1 down to -1 gives rows 0 to 2.
        const bool inside = dx >= -1 && dx <= 1 && dy >= -2 && dy <= 1;
        const uint32_t expected = inside ? Pattern(2 + dy, 1 - dx) & 0xFFFFFF : Background(x, y);
        ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected) << k.what << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(ScreenAt(21, 18) & 0xFFFFFF, Pattern(0, 0) & 0xFFFFFF) << k.what << ": the top-left corner";
  }
}

// ---- draw target -------------------------------------------------------------------------------

TEST_F(GraphicsDraw32, DrawsGoToTheTargetGraphAndBackToTheScreenAfterDeletion) {
  Image image(6, 6);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  const int target = MakeTargetGraph(20, 10);
  ASSERT_GE(target, 0);
  // A refused target must leave the current one in place, as the next check shows.
  EXPECT_EQ(Gfx_SetDrawTarget(graph), -1);  // made without draw-target ability
  EXPECT_EQ(Gfx_GetDrawTarget(), kDrawTargetFront);
  FillScreen(Background);
  ASSERT_EQ(Gfx_SetDrawTarget(target), 0);
  // Choosing a target also resets the draw area to the whole of it, here 20 x 10.
  PixelRect area;
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.right, 20);
  EXPECT_EQ(area.bottom, 10);
  ASSERT_EQ(Gfx_DrawGraphAt(16, 7, graph, 0), 0);  // clipped to the 20 x 10 target
  const MEMIMG& view = Entry(target)->memImg;
  EXPECT_EQ(ReadView(view, 16, 7) & 0xFFFFFF, Pattern(0, 0) & 0xFFFFFF);
  EXPECT_EQ(ReadView(view, 19, 9) & 0xFFFFFF, Pattern(3, 2) & 0xFFFFFF);
  EXPECT_EQ(ReadView(view, 15, 7) & 0xFFFFFF, 0u);
  EXPECT_EQ(Gfx_ReadPixel(16, 7) & 0xFFFFFF, static_cast<int>(Pattern(0, 0) & 0xFFFFFF));
  // Reads go to the current target: column 20 exists on the screen but not in this graph, so the
  // answer is -1.
  EXPECT_EQ(Gfx_ReadPixel(20, 0), -1);
  EXPECT_EQ(ScreenAt(16, 7) & 0xFFFFFF, Background(16, 7));

  // The graph is deleted while it is still the draw target. The target and the draw area must both
  // fall back to the screen, or the next draw would aim at a graph that is gone.
  ASSERT_EQ(Gfx_DeleteGraph(target), 0);
  EXPECT_EQ(Gfx_GetDrawTarget(), kDrawTargetFront);
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.right, kWidth);
  ASSERT_EQ(Gfx_DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(ScreenAt(0, 0) & 0xFFFFFF, Pattern(0, 0) & 0xFFFFFF);
}

// ---- tiled -------------------------------------------------------------------------------------

TEST_F(GraphicsDraw32, TiledDrawCoversTheRectangleWithThePatternCentredOnIt) {
  Image image(8, 6);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  FillScreen(Background);
  ASSERT_EQ(Gfx_SetDrawArea(2, 2, 60, 46), 0);
  ASSERT_EQ(Gfx_DrawGraphTiled(40, 30, 0, 0, 3, 2, 1.0, 0.0, graph, 0), 0);
  // n = trunc(50 / 6 + 2) = 10, made odd: 11. The grid starts at the centre (20, 15) moved by
  // (-3 - 44, -2 - 33): (-27, -20).
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Pixels left of and above (2, 2) are expected to be drawn although the draw area starts
      // there: the tiled draw is bounded by its own rectangle instead of the area, and the area
      // must be back afterwards.
      const bool inside = x < 40 && y < 30;
      // The grid spans columns -27 to 60 and rows -20 to 45, which covers the rectangle. Adding 27
      // and 20 makes the coordinates relative to its corner and keeps the remainders from going
      // negative; pixel (0, 0) shows source (27 % 8, 20 % 6) = (3, 2).
      const uint32_t expected = inside ? Pattern((x + 27) % 8, (y + 20) % 6) & 0xFFFFFF : Background(x, y);
      ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, expected) << x << "," << y;
    }
  }
  PixelRect area;
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.left, 2);
  EXPECT_EQ(area.right, 60);
}

// A grid is refused only past the most tiles a side that whole-pixel tiles over the largest draw
// target can need; smaller tiles are drawn, scales of 0 or less counting as 0.0001.
TEST_F(GraphicsDraw32, TiledDrawRefusesOnlyAGridPastItsBound) {
  // The tile count comes from the diagonal of the rectangle over the shorter scaled tile side: 64
  // x 48 has diagonal 80, and 80 / 6 + 2 gives 15. For the 16384 square, 23170.47 + 2 gives 23172,
  // made odd to 23173 so that one tile sits on the centre. At scale 0.0001 the 8 x 6 tile would
  // need 133335, which is refused.
  struct Count {
    int x1, y1, x2, y2, w, h;
    double scale;
    int tiles;  // per side, -1 refused
  };
  const Count counts[] = {
      {0, 0, 64, 48, 8, 6, 0.1, 135},  // trunc(80 / 0.6 + 2) = 135, odd already
      {0, 0, 64, 48, 8, 6, 1.0, 15},
      {0, 0, 16384, 16384, 1, 1, 1.0, 23173},
      {0, 0, 64, 48, 2048, 2048, 0.0, 393},  // counted at 0.0001: trunc(80 / 0.2048 + 2) = 392, made odd
      {0, 0, 64, 48, 8, 6, 0.0, -1},
      {0, 0, 64, 48, 8, 6, -2.0, -1},
      {0, 0, 64, 48, 8, 6, 1e-4, -1},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 8, 6, 1.0, -1},
  };
  for (const Count& c : counts)
    EXPECT_EQ(GfxInternal::TiledDrawTilesPerSide({c.x1, c.y1, c.x2, c.y2}, c.w, c.h, c.scale), c.tiles)
        << c.w << "x" << c.h << " at scale " << c.scale << " over " << (int64_t{c.x2} - c.x1);

  Image image(8, 6);
  // One flat colour, so that the count below does not depend on which source pixel a tiny tile
  // shows. Background never equals it: its green is a multiple of 5, and 0xC0 is 192.
  image.Fill([](int, int) { return 0xFF20C040u; });
  const int graph = MakeGraph(image);
  struct Refused {
    double scale, angle;
  };
  FillScreen(Background);
  for (const Refused& c : {Refused{0.0, 0.0}, Refused{-2.0, 0.5}, Refused{1e-4, 0.0}, Refused{1e-4, 0.3}})
    EXPECT_EQ(Gfx_DrawGraphTiled(0, 0, 64, 48, 0, 0, c.scale, c.angle, graph, 0), -1) << "scale " << c.scale;
  EXPECT_EQ(Gfx_DrawGraphTiled(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 1.0, 0.0, graph, 0), -1);
  EXPECT_EQ(ScreenAt(10, 10) & 0xFFFFFF, Background(10, 10));

  // Tiles of 0.8 x 0.6 pixels are drawn over every row of the rectangle, and nothing past it.
  ASSERT_EQ(Gfx_DrawGraphTiled(4, 4, 36, 28, 0, 0, 0.1, 0.0, graph, 0), 0);
  for (int y = 0; y < kHeight; ++y) {
    int drawn = 0;
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 4 && x < 36 && y >= 4 && y < 28;
      const uint32_t got = ScreenAt(x, y) & 0xFFFFFF;
      if (!inside) ASSERT_EQ(got, Background(x, y)) << x << "," << y;
      if (inside && got == 0x20C040u) ++drawn;
    }
    // More than half of the 32 pixels in each row is enough; which pixels tiles smaller than a
    // pixel reach is left open.
    if (y >= 4 && y < 28) EXPECT_GT(drawn, 16) << "row " << y;
  }
  PixelRect area;
  Gfx_GetDrawArea(&area);
  EXPECT_EQ(area.right, kWidth);
}

// ---- blend graph -------------------------------------------------------------------------------

TEST_F(GraphicsDraw32, BlendGraphDrawWeighsEachPixelByItsBorderFactor) {
  Image image(6, 4);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  Image gray(6, 4);
  gray.Fill([](int x, int y) {
    // The levels run from 0 to 5 * 40 + 3 * 9 = 227, so they fit in a byte, and no two pixels
    // share one because 27 is below 40.
    const uint32_t v = static_cast<uint32_t>(x * 40 + y * 9);
    return 0xFF000000u | (v << 16) | (v << 8) | v;
  });
  // The setting is read when a graph is made, so it is on only around this call; left on, later
  // graphs would be made as blend graphs too.
  GraphicsState.defaults.blendImage = 1;
  const int blend = MakeGraph(gray);
  GraphicsState.defaults.blendImage = 0;
  ASSERT_GE(blend, 0);
  EXPECT_EQ(Entry(blend)->memImg.Base->ColorType, 2u);

  FillScreen(Background);
  ASSERT_EQ(Gfx_DrawGraphWithBlendGraph(3, 3, graph, 0, blend, 120, 40), 0);
  // The border table of (120, 40), as the transition draw used it.
  MemImgSetBlendGraphTable(120, 40);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const int bo = MemImgBorderTable[x * 40 + y * 9];
      const uint32_t s = Pattern(x, y), d = Background(x + 3, y + 3);
      uint32_t expected = 0;
      for (int c = 0; c < 3; ++c) {
        const int sc = (s >> (c * 8)) & 0xFF, dc = (d >> (c * 8)) & 0xFF;
        // A factor of 0 keeps the background and 256 gives the source exactly. The kernel divides
        // the weighted sum once, so rounding the two parts separately could differ by one.
        expected |= static_cast<uint32_t>(((sc - dc) * bo + 256 * dc) / 256) << (c * 8);
      }
      ASSERT_EQ(ScreenAt(x + 3, y + 3) & 0xFFFFFF, expected) << x << "," << y;
    }
  }
  EXPECT_EQ(GraphicsState.draw.blendGraph, -1);  // the previous blend graph (none) is back
  EXPECT_EQ(GraphicsState.softBlendImage, nullptr);
}

TEST_F(GraphicsDraw32, SmallerBlendGraphRefusesTheSoftwareDraw) {
  Image image(6, 4);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  // Three columns against the six of the graph: columns 3 to 5 would have no blend level, so the
  // draw is refused as a whole.
  Image small(3, 4);
  small.Fill([](int, int) { return 0xFF808080u; });
  GraphicsState.defaults.blendImage = 1;
  const int blend = MakeGraph(small);
  GraphicsState.defaults.blendImage = 0;
  // Unlike Gfx_DrawGraphWithBlendGraph, this setting stays in force after a draw, so the deletion
  // below happens while it is still selected.
  ASSERT_EQ(Gfx_SetBlendGraphSimple(blend, 0, 0), 0);
  EXPECT_EQ(Gfx_DrawGraphAt(0, 0, graph, 0), -1);
  // Deleting the blend graph clears it, so later draws do not reach its freed pixels.
  ASSERT_EQ(Gfx_DeleteGraph(blend), 0);
  EXPECT_EQ(GraphicsState.draw.blendGraph, -1);
  EXPECT_EQ(Gfx_DrawGraphAt(0, 0, graph, 0), 0);
}

// ---- base image ---------------------------------------------------------------------------------

TEST_F(GraphicsDraw32, BaseImageDrawLeavesNoGraphBehind) {
  Image image(5, 5);
  image.Fill(Pattern);
  FillScreen(Background);
  const int before = Gfx_GetGraphHandleCount();
  ASSERT_EQ(Gfx_DrawBaseImage(30, 30, &image.image), 0);
  EXPECT_EQ(Gfx_GetGraphHandleCount(), before);
  // The last pixel of the 5 x 5 image is the one checked, so an image cut short on the right or at
  // the bottom fails.
  EXPECT_EQ(ScreenAt(34, 34) & 0xFFFFFF, Pattern(4, 4) & 0xFFFFFF);
}

// ---- 16-bit screen ------------------------------------------------------------------------------

class GraphicsDraw16 : public GraphicsFixture {
 protected:
  int Bits() const override { return 16; }
};

TEST_F(GraphicsDraw16, ScreenIsFiveSixFiveAndGraphsDrawIntoIt) {
  EXPECT_EQ(Screen().Base->ColorType, 0u);
  Image image(4, 3);
  image.Fill([](int x, int y) {
    // The low bits that 5-6-5 drops are zero in every value used, so the expected pixels do not
    // depend on how the conversion rounds.
    return 0xFF000000u | (static_cast<uint32_t>(x * 0x40) << 16) | (static_cast<uint32_t>(y * 0x44) << 8) | 0x88u;
  });
  const int graph = MakeGraph(image);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Entry(graph)->memImg.Base->ColorType, 0u);
  ASSERT_EQ(Gfx_DrawGraphAt(1, 1, graph, 0), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red keeps 5 bits, green 6 and blue 5. At (3, 2) that is 24 << 11 | 34 << 5 | 17 = 0xC451.
      const uint32_t expected = ((x * 0x40) >> 3) << 11 | ((y * 0x44) >> 2) << 5 | (0x88 >> 3);
      ASSERT_EQ(ScreenAt(x + 1, y + 1), expected);
      // Gfx_ReadPixel answers the raw 16-bit value of the target, not a colour widened to 24 bits.
      ASSERT_EQ(Gfx_ReadPixel(x + 1, y + 1), static_cast<int>(expected));
    }
  }
}

}  // namespace
