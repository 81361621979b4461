// The triangle rasteriser and the four-corner draw: worked coverage and kernel numbers, a slow
// reference of the set-up and walk (closed-form edges, texel positions computed afresh for every
// pixel) compared with every span loop, the quad against the plain blit, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemImgReference.h"
#include "VdBase.h"
#include "VdMemImg.h"
#include "VdMemImgTriangle.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using namespace MemImgTest;

using Tri = std::array<MemImgTriangleVertex, 3>;

using MemImgTest::SetClip;

// The class adds no members. The tests steer the drawing code through settings held outside the
// images: clip rectangle, blend mode, bright colour, SIMD switch and blend table. A setting made
// for one draw still holds for the next draw in the same test, so a test that first copies and
// then counts has to switch the mode in between.
class MemImgTriangleTest : public MemImgFixture {};

// How often each pixel is drawn, as "row:first-last" runs, with "xN" for pixels drawn N times:
// flat adds of 1 in blue into a black 32-bit image.
std::string Coverage(const Tri& t, int w, int h) {
  // The image must start black, because the sums read back below are taken as write counts.
  Image dst(w, h, 1);
  // Mode 2 at 255 adds the colour unscaled, so a pixel written twice by a draw with colour 1 holds
  // exactly 2. The mode stays set after this function returns.
  MemImgSetBlendMode(2, 255);
  MemImgRasterTriangle(&dst.view, nullptr, t.data(), 0, nullptr, 1);
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w;) {
      const uint32_t n = dst.Get(x, y) & 0xFF;
      // Extends the run while the count stays the same. The bound is tested before the read, so
      // the last column is not passed. Pixels with count 0 form runs too, which are stepped over
      // without being printed.
      int end = x;
      while (end + 1 < w && (dst.Get(end + 1, y) & 0xFF) == n) ++end;
      if (n != 0) {
        out += (out.empty() ? "" : " ") + std::to_string(y) + ":" + std::to_string(x) + "-" + std::to_string(end);
        if (n != 1) out += "x" + std::to_string(n);
      }
      x = end + 1;
    }
  }
  return out;
}

// Corners sit at pixel centres, so in the first case row k ends at int(10.5 - k): row 0 at 10, row
// 9 at 1. In the half-pixel case the lower right edge starts at 4.5 plus 1/262144, and its step
// rounds down to 131071 units a row. Row 7 therefore ends just below 6.0, at pixel 5; without the
// extra unit it would reach pixel 6.
TEST_F(MemImgTriangleTest, CoversTheWorkedShapes) {
  const struct {
    Tri t;
    int clipTop;
    const char* expected;
  } cases[] = {
      // Both ends of every span and the top row are drawn, the bottom row is not.
      {{{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}},
       0,
       "0:0-10 1:0-9 2:0-8 3:0-7 4:0-6 5:0-5 6:0-4 7:0-3 8:0-2 9:0-1"},
      // The top lies on row int(-1.5) = -1: the shape lands one row lower than its corners say.
      {{{{0, -2, 0, 0}, {4, -2, 0, 0}, {0, 2, 0, 0}}}, 0, "0:0-3 1:0-2 2:0-1"},
      {{{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}}, 0, "0:0-4 1:0-3 2:0-2 3:0-1"},
      {{{{2, 2, 0, 0}, {6, 6, 0, 0}, {10, 10, 0, 0}}}, 0, ""},
      {{{{3, 3, 0, 0}, {3, 3, 0, 0}, {9, 1, 0, 0}}}, 0, ""},
      {{{{4, 4, 0, 0}, {4, 4, 0, 0}, {4, 4, 0, 0}}}, 0, ""},
      // Flat bottom, and a general triangle bent on the right: the lower right edge starts one
      // unit right of the middle corner.
      {{{{4, 0, 0, 0}, {0, 4, 0, 0}, {8, 4, 0, 0}}}, 0, "0:4-4 1:3-5 2:2-6 3:1-7"},
      {{{{1, 0, 0, 0}, {7, 3, 0, 0}, {1, 6, 0, 0}}}, 0, "0:1-1 1:1-3 2:1-5 3:1-7 4:1-5 5:1-3"},
      // Half a pixel a row: the unit's offset shows where the lower right edge meets a pixel edge.
      {{{{0, 0, 0, 0}, {4, 4, 0, 0}, {6, 8, 0, 0}}}, 0, "0:0-0 1:1-1 2:2-2 3:2-3 4:3-4 5:4-5 6:5-5 7:5-5"},
      // Clip top cuts rows; the walk still starts above it.
      {{{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}}, 8, "8:0-2 9:0-1"},
  };
  for (const auto& c : cases) {
    // The right and bottom limits are exclusive, so 16 by 16 leaves the whole image open and just
    // the top limit varies between cases.
    SetClip(0, c.clipTop, 16, 16);
    EXPECT_EQ(Coverage(c.t, 16, 16), c.expected) << c.expected;
  }
}

TEST_F(MemImgTriangleTest, FlatCoverageDoesNotDependOnTheCornerOrder) {
  Tri t{{{2, 1, 0, 0}, {2, 13, 0, 0}, {21, 1, 0, 0}}};
  // next_permutation visits all six orders only when it starts from the sorted one. The key x *
  // 100 + y gives 201, 213 and 2101 here, so no two corners compare equal and no order is left
  // out.
  std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.x * 100 + a.y < b.x * 100 + b.y; });
  const std::string first = Coverage(t, 24, 16);
  EXPECT_FALSE(first.empty());
  // The comparison has to be the one used for the sort, or the loop would end at the wrong order.
  while (std::next_permutation(t.begin(), t.end(), [](const auto& a, const auto& b) {
    return a.x * 100 + a.y < b.x * 100 + b.y;
  }))
    EXPECT_EQ(Coverage(t, 24, 16), first);
}

TEST_F(MemImgTriangleTest, FlatTriangleDrawsWhateverItsTexelPositionsHold) {
  const Tri plain{{{2, 1, 0, 0}, {14, 3, 0, 0}, {5, 12, 0, 0}}};
  const std::string expected = Coverage(plain, 16, 16);
  // Without this check two empty results would compare equal and the loops below would prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  // Left unset by a caller, the texel positions may hold anything, far outside the texel range too.
  const int junk[] = {INT32_MIN, -8193, 8193, 123456789, INT32_MAX};
  for (int u : junk) {
    for (int v : junk) {
      Tri t = plain;
      for (auto& corner : t) corner.u = u, corner.v = v;
      t[1].u = v;  // and differing between corners
      EXPECT_EQ(Coverage(t, 16, 16), expected) << u << ", " << v;
    }
  }
}

// The top corner lies at y = -3.5, which truncates to row -3, so the six rows of the upper left
// edge are put on rows -3 to 2. The lower left edge starts at 2.5, which is row 2 again. Row 2 is
// thus drawn first from 1 to 8 and then from 0 to 8.
TEST_F(MemImgTriangleTest, MiddleRowOfALeftBentTriangleAboveRowZeroIsBlendedTwice) {
  Image dst(16, 10, 1);
  MemImgSetBlendMode(1, 128);
  const Tri t{{{5, -4, 0, 0}, {0, 2, 0, 0}, {10, 6, 0, 0}}};
  MemImgRasterTriangle(&dst.view, nullptr, t.data(), 0, nullptr, 0x00FFFFFF);
  int drawn = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = dst.Get(x, y);
      if (v == 0) continue;
      ++drawn;
      // Column 0 is reached only by the second pass over row 2, so it has a single blend. One
      // blend of white at 128 gives 255 * 128 / 256 = 127 (7F), and a second gives 127 + 128 * 128
      // / 256 = 191 (BF).
      const bool twice = y == 2 && x >= 1 && x <= 8;
      EXPECT_EQ(v, twice ? 0x00BFBFBFu : 0x007F7F7Fu) << x << ", " << y;
    }
  }
  // The visible rows 0 to 5 hold 5, 6, 9, 7, 5 and 3 pixels; row 2 is counted once although it is
  // drawn twice.
  EXPECT_EQ(drawn, 35);
}

// An image whose texels all differ, 32-bit.
void FillDistinct(Image& image) {
  // The constant 0x40 in red keeps every texel different from 0, so a black pixel in a destination
  // means that nothing was drawn there. Row and column go into separate bytes, which keeps texels
  // distinct for sides up to 256.
  for (int y = 0; y < image.view.Height; ++y)
    for (int x = 0; x < image.view.Width; ++x) image.Set(x, y, 0x00400000u | (static_cast<uint32_t>(y) << 8) | x);
}

TEST_F(MemImgTriangleTest, QuadDrawnOneToOneShowsEveryTexelOnceAndItsDiagonalTwice) {
  Image src(8, 8, 1);
  FillDistinct(src);
  // The points go top left, top right, bottom left, bottom right. The far corners lie one past the
  // last pixel, so that 8 texels span 8 pixels.
  const MemImgQuadPoint at[4] = {{2, 3}, {10, 3}, {2, 11}, {10, 11}};
  Image copy(16, 16, 1);
  MemImgDrawQuad(&copy.view, &src.view, at, 0, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // A span includes its right end, so column 10 is visited as well, but its texel column would
      // be 8, outside the source, and it is skipped. This is why the picture still ends at column
      // 9.
      const bool inside = x >= 2 && x < 10 && y >= 3 && y < 11;
      ASSERT_EQ(copy.Get(x, y), inside ? src.Get(x - 2, y - 3) : 0u) << x << ", " << y;
    }

  // Adding shows how often each pixel was written: the shared diagonal from (9, 4) to (3, 10).
  MemImgSetBlendMode(2, 255);
  Image ones(8, 8, 1);
  for (int i = 0; i < 64; ++i) ones.Set(i % 8, i / 8, 1);
  Image added(16, 16, 1);
  MemImgDrawQuad(&added.view, &ones.view, at, 0, nullptr);
  for (int y = 3; y < 11; ++y)
    for (int x = 2; x < 10; ++x) {
      // Both triangles include the edge they share, so its pixels are written twice. Row 3 has no
      // doubled pixel because the edge meets it at column 10, beyond the texels.
      const bool diagonal = x + y == 13 && y >= 4 && y <= 10;
      EXPECT_EQ(added.Get(x, y) & 0xFF, diagonal ? 2u : 1u) << x << ", " << y;
    }
}

// The left corner at -3 has its centre at -2.5, which truncates toward zero to column -2. Texel 0
// therefore belongs to column -2, pixel x shows texel x + 2, and pixel 5 shows the last texel, 7.
TEST_F(MemImgTriangleTest, LeftEdgeLeftOfTheImageLandsOneColumnRight) {
  Image src(8, 8, 1);
  FillDistinct(src);
  Image dst(8, 16, 1);
  const MemImgQuadPoint at[4] = {{-3, 3}, {5, 3}, {-3, 11}, {5, 11}};
  MemImgDrawQuad(&dst.view, &src.view, at, 0, nullptr);
  for (int y = 3; y < 11; ++y) {
    for (int x = 0; x <= 5; ++x) EXPECT_EQ(dst.Get(x, y), src.Get(x + 2, y - 3)) << x << ", " << y;
    EXPECT_EQ(dst.Get(6, y), 0u);
  }
}

// Corners a and b share x = 2, and the sort by x swaps only on a strictly greater value, so the
// one given first becomes the reference corner. Texel positions are built from that corner with
// truncated gradients, so the two orders round differently at a few pixels although they cover the
// same shape.
TEST_F(MemImgTriangleTest, SortTieRuleChoosesTheTexturePlaneReference) {
  Image src(64, 64, 1);
  FillDistinct(src);
  const MemImgTriangleVertex a{2, 1, 50, 6}, b{2, 13, 12, 46}, c{21, 1, 27, 4};
  Image first(24, 16, 1), second(24, 16, 1);
  const Tri one{{a, b, c}}, two{{b, a, c}};
  MemImgRasterTriangle(&first.view, &src.view, one.data(), 0, nullptr, 0);
  MemImgRasterTriangle(&second.view, &src.view, two.data(), 0, nullptr, 0);
  int differ = 0, drawn = 0;
  for (int i = 0; i < 24 * 16; ++i) {
    differ += first.Get(i % 24, i / 24) != second.Get(i % 24, i / 24);
    drawn += first.Get(i % 24, i / 24) != 0;
  }
  // Shows that the triangle was really drawn, so the small number of differences below is measured
  // against a filled shape.
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(differ, 5);
}

// ---- kernel numbers ------------------------------------------------------------------------

enum { kFlat = 3 };

// One row of the table: the full set of inputs that decide a single pixel, and the value it must
// end with. For 16-bit rows the pixel values are in 5-6-5 form, while bright stays a colour with 8
// bits per channel.
struct OnePixel {
  int depth;
  int mode;
  int P;
  uint32_t bright;
  int kind;  // Kind, or kFlat
  bool key;
  int blendEntry;  // -1: no blend image; else the blend table entry of the texel
  uint32_t src;    // texel, palette entry (index 0) or flat colour
  uint32_t dst;
  uint32_t expected;
  const char* what;
};

// Pixel (0, 0) of a triangle whose other pixels all lie outside a 1 x 1 source and destination.
uint32_t DrawOne(const OnePixel& t) {
  const int ct = t.depth == 16 ? 0 : 1;
  // The transparent colour 0x7FFFFFFF equals no texel in the table, so in the keyed rows the alpha
  // value alone decides what happens to the pixel.
  Image src(1, 1, ct, t.kind == kPalette, t.kind == kAlpha, 0x7FFFFFFF);
  Image dst(1, 1, ct);
  Image blend(1, 1, 2);
  if (t.kind == kPalette) {
    // The colour under test goes into palette entry 0 and the texel holds index 0, so t.src
    // reaches the kernel through the lookup.
    src.SetPalette(0, t.src);
    src.Set(0, 0, 0);
    src.view.Base->TransColor = 0;
  } else {
    src.Set(0, 0, t.src);
  }
  dst.Set(0, 0, t.dst);
  // The blend image holds an index, not a weight: its value 7 selects entry 7 of
  // MemImgBorderTable, which the next line sets to the weight wanted. Rows with -1 pass no blend
  // image, so what an earlier row left in that entry has no effect on them.
  blend.Set(0, 0, 7);
  if (t.blendEntry >= 0) MemImgBorderTable[7] = static_cast<uint8_t>(t.blendEntry);
  MemImgSetBlendMode(t.mode, t.P);
  MemImgSetBrightColor(t.bright);
  // Texel positions equal pixel positions, so pixel (0, 0) takes texel (0, 0), and the 1 x 1
  // destination cuts off the rest of the shape.
  const Tri tri{{{0, 0, 0, 0}, {3, 0, 3, 0}, {0, 3, 0, 3}}};
  if (t.kind == kFlat) {
    MemImgRasterTriangle(&dst.view, nullptr, tri.data(), 0, nullptr, t.src);
  } else {
    MemImgRasterTriangle(&dst.view, &src.view, tri.data(), t.key, t.blendEntry >= 0 ? &blend.view : nullptr, 0);
  }
  return dst.Get(0, 0);
}

// White as the bright colour leaves the source unmodulated, so rows that use it test the blending
// alone.
constexpr uint32_t W = 0xFFFFFF;

// Each further weight costs another division by 256. In mode 1 with P 254 and a full channel,
// alpha 255 under keying counts as opaque and gives 255 * 254 / 256 = 253 (FD), while without
// keying alpha is one more factor and gives 255 * 254 * 255 / 65536 = 252 (FC). Mode 10 moves the
// pixel toward the inverted source: blue 0x44 at P 128 over black gives 68 + (255 - 68) * 128 /
// 256 = 161 (A1).
const OnePixel kWorked[] = {
    {32, 10, 128, W, kDirect, false, -1, 0x00000000, 0x11223344, 0x119099A1, "mode 10: black over a colour"},
    {32, 0, 0, W, kAlpha, true, -1, 0xFFFF0000, 0x07000000, 0xFFFF0000, "alpha 255 under keying copies byte 3"},
    {32, 0, 0, W, kAlpha, false, -1, 0xFFFF0000, 0x07000000, 0x07FE0000, "alpha 255 without keying blends by 255"},
    {32, 0, 0, W, kAlpha, false, -1, 0x00FF0000, 0x07123456, 0x07123456, "alpha 0 without keying keeps the pixel"},
    {32, 1, 254, W, kAlpha, true, -1, 0xFF0000FF, 0, 0x000000FD, "mode 1, alpha 255 under keying: plain"},
    {32, 1, 254, W, kAlpha, false, -1, 0xFF0000FF, 0, 0x000000FC, "mode 1, alpha 255 without keying"},
    {32, 2, 255, W, kAlpha, false, -1, 0xFFFFFFFF, 0, 0x00FDFDFD, "mode 2: 253 with the alpha factor"},
    {32, 2, 255, W, kAlpha, true, -1, 0xFFFFFFFF, 0, 0x00FFFFFF, "mode 2: 255 under keying"},
    {32, 2, 255, W, kDirect, false, -1, 0, 0x12345678, 0x00345678, "adding nothing clears byte 3"},
    {32, 3, 255, W, kAlpha, false, -1, 0xFFFFFFFF, 0xFFFFFFFF, 0x00030302, "mode 3 with the alpha factor"},
    {32, 3, 255, W, kAlpha, true, -1, 0xFFFFFFFF, 0xFFFFFFFF, 0x00010100, "mode 3 under keying"},
    {32, 3, 0, W, kPalette, false, -1, 0x00FFFFFF, 0x12345678, 0x00355778, "mode 3, p 0, palette still writes"},
    {32, 3, 0, W, kDirect, false, -1, 0x00FFFFFF, 0x12345678, 0x12345678, "mode 3, p 0, direct draws nothing"},
    {32, 4, 0, W, kAlpha, true, -1, 0x00FFFFFF, 0x12345678, 0x12000000, "mode 4: alpha 0 turns black"},
    {32, 4, 0, W, kAlpha, true, 255, 0xFFFFFFFF, 0x00FFFFFF, 0x00FDFDFD, "mode 4, graph 255, alpha 255 keyed"},
    {32, 4, 0, W, kAlpha, false, 255, 0xFFFFFFFF, 0x00FFFFFF, 0x00FCFCFC, "mode 4, graph and alpha at 255"},
    {32, 11, 255, W, kAlpha, false, 255, 0xFF000000, 0x00FFFFFF, 0x00020202, "mode 11, all weights 255"},
    {32, 0, 0, 0xFFFFFE, kDirect, false, -1, 0x1E140AFF, 0x04030201, 0x04140AFE, "bright keeps byte 3 of the pixel"},
    {32, 0, 0, 0x12FFFFFF, kDirect, false, -1, 0x1E140AFF, 0x04030201, 0x1E140AFF, "bright 0x12FFFFFF is white"},
    {32, 1, 0, W, kDirect, false, -1, 0x00FFFFFF, 0x00000000, 0x00000000, "mode 1 at p 0 draws nothing"},
    {32, 7, 128, W, kDirect, false, -1, 0x00FFFFFF, 0x00000000, 0x00000000, "mode 7 draws nothing"},
    {32, 10, 255, 0x808080, kDirect, false, -1, 0, 0, 0x007F7F7F, "mode 10 modulates the inverted texel"},
    {16, 4, 0, W, kAlpha, true, -1, 0x00FFFFFF, 0xFFFF, 0xF7DE, "16-bit mode 4, alpha 255 keyed"},
    {16, 4, 0, W, kAlpha, false, -1, 0x00FFFFFF, 0xFFFF, 0xEFBD, "16-bit mode 4, alpha 255 not keyed"},
    {16, 11, 255, W, kAlpha, false, -1, 0x00FF0200, 0xFFFF, 0x0200, "16-bit mode 11 green at higher precision"},
    {16, 11, 255, W, kAlpha, true, -1, 0x00FF0200, 0xFFFF, 0x01E0, "16-bit mode 11, alpha 255 keyed"},
    {16, 10, 255, W, kAlpha, true, -1, 0x00FF0000, 0x0000, 0xFFFF, "16-bit mode 10, alpha 255 keyed"},
    {16, 10, 255, W, kAlpha, false, -1, 0x00FF0000, 0x0000, 0xF7DE, "16-bit mode 10, alpha 255 not keyed"},
    {16, 10, 255, W, kAlpha, true, -1, 0x00000000, 0x1234, 0x1234, "16-bit mode 10 skips alpha 0 keyed"},
    {16, 0, 0, W, kDirect, false, 255, 0xFFFF, 0x0000, 0xF7DE, "graph 255 is not the full source"},
    {16, 1, 128, W, kDirect, false, -1, 0x0000, 0xF800, 0x8000, "16-bit mode 1 truncates toward the pixel"},
    {16, 3, 255, W, kAlpha, false, 255, 0x00FFFFFF, 0xFFFF, 0x0801, "16-bit mode 3, largest products"},
    // Flat colours: the bright colour goes into the colour once.
    {16, 0, 0, 0x808080, kFlat, false, -1, 0xFFFF, 0x0000, 0x7BEF, "flat 16-bit through bright 128"},
    {16, 0, 0, W, kFlat, false, -1, 0xFFFF1234, 0x0000, 0x1234, "flat 16-bit colour masked to 16 bits"},
    {32, 0, 0, 0x808080, kFlat, false, -1, 0x80FFFFFF, 0x00000000, 0x80808080, "flat 32-bit keeps byte 3"},
    {32, 11, 128, W, kFlat, false, -1, 0x00000000, 0x12C8C8C8, 0x12646464, "flat mode 11"},
    {32, 10, 255, 0x808080, kFlat, false, -1, 0, 0, 0x00FEFEFE, "flat mode 10 inverts the modulated colour"},
    {16, 1, 128, W, kFlat, false, -1, 0xF800, 0x0000, 0x7800, "flat 16-bit mode 1"},
    {16, 2, 255, W, kFlat, false, -1, 0x07E0, 0x07E0, 0x0FE0, "flat 16-bit add saturates green"},
    // Copy: weights divide by 256, and the quotient goes toward minus infinity.
    {32, 0, 0, W, kAlpha, true, 255, 0xFFFFFFFF, 0x07000000, 0x07FEFEFE, "copy, graph 255, alpha 255 keyed: by g"},
    {32, 0, 0, W, kAlpha, false, 255, 0xFFFFFFFF, 0x07000000, 0x07FDFDFD, "copy, graph and alpha 255 in one product"},
    {32, 0, 0, W, kAlpha, false, 255, 0x80FFFFFF, 0x00000000, 0x007F7F7F, "copy, graph 255 and alpha 128"},
    {32, 0, 0, W, kDirect, false, 1, 0x00000000, 0x00010101, 0x00000000, "copy, graph 1: 0 over 1 floors to 0"},
    {32, 0, 0, W, kPalette, false, -1, 0xAB102030, 0x07000000, 0xAB102030, "palette copy takes the entry's byte 3"},
    {32, 1, 255, W, kPalette, false, -1, 0xAB102030, 0x07000000, 0xAB102030, "mode 1 at 255 copies the entry too"},
    {32, 0, 0, 0xFFFFFE, kPalette, false, -1, 0xAB102030, 0x07000000, 0x0710202F, "modulated palette keeps byte 3"},
    // Blend by P.
    {16, 1, 128, W, kDirect, false, -1, 0xF800, 0x0000, 0x7800, "16-bit mode 1, red up"},
    {32, 1, 254, W, kAlpha, false, 255, 0xFFFFFFFF, 0x00000000, 0x00FBFBFB, "mode 1, every weight up"},
    {32, 1, 254, W, kAlpha, false, 255, 0xFF000000, 0x00FFFFFF, 0x00030303, "mode 1, every weight down"},
    // Add and subtract: the packed forms.
    {16, 2, 255, W, kDirect, false, -1, 0x0400, 0x0400, 0x0FC0, "16-bit add, green saturates to 62"},
    {16, 2, 255, W, kDirect, false, -1, 0x8000, 0x8000, 0xF800, "16-bit add, red saturates"},
    {16, 2, 255, W, kAlpha, false, 255, 0x00FFFFFF, 0x0000, 0xF7DE, "16-bit add, largest products"},
    {32, 2, 255, W, kAlpha, false, 255, 0xFFFFFFFF, 0x00000000, 0x00FCFCFC, "add, largest products"},
    {32, 3, 255, W, kDirect, false, -1, 0x00814140, 0x80808080, 0x00014140, "subtract, borrow flags"},
    {32, 3, 255, W, kDirect, false, -1, 0x00101020, 0x00302010, 0x00211000, "subtract, blue saturates"},
    {32, 3, 255, W, kDirect, false, -1, 0x00101010, 0x00302010, 0x00211100, "subtract, blue does not borrow"},
    {16, 3, 255, W, kDirect, false, -1, (5u << 11) | (9u << 5) | 12, (20u << 11) | (40u << 5) | 10,
     (17u << 11) | (32u << 5), "16-bit subtract, blue saturates"},
    {16, 3, 255, W, kDirect, false, -1, (5u << 11) | (9u << 5) | 3, (20u << 11) | (40u << 5) | 10,
     (17u << 11) | (32u << 5) | 7, "16-bit subtract, green's low bit stays 0"},
    // Multiply.
    {16, 4, 0, W, kDirect, false, -1, 0x8410, 0xFFFF, 0x7BEF, "16-bit multiply by half"},
    {32, 4, 0, W, kFlat, false, -1, 0x00FFFFFF, 0x12345678, 0x12335577, "flat multiply keeps byte 3"},
    {32, 4, 0, W, kAlpha, true, -1, 0xFFFFFFFF, 0x00FFFFFF, 0x00FEFEFE, "multiply, alpha 255 keyed"},
    {32, 4, 0, W, kAlpha, false, -1, 0xFFFFFFFF, 0x00FFFFFF, 0x00FDFDFD, "multiply, alpha 255 not keyed"},
    {32, 4, 0, W, kDirect, false, 0, 0x00FFFFFF, 0x12345678, 0x12000000, "multiply, graph 0 is black"},
    // Inverted source.
    {32, 10, 0, W, kDirect, false, -1, 0x00000000, 0x00123456, 0x00123456, "mode 10 at p 0 keeps"},
    {32, 10, 255, W, kDirect, false, -1, 0x00000000, 0x00000000, 0x00FEFEFE, "mode 10 falls short of a brighter target"},
    {32, 10, 255, W, kDirect, false, -1, 0x00FFFFFF, 0x00FFFFFF, 0x00000000, "mode 10 reaches a darker target"},
    {32, 10, 1, W, kDirect, false, -1, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE, "mode 10 at p 1 moves down a step"},
    {16, 10, 255, W, kDirect, false, -1, 0x0000, 0x1234, 0xFFFF, "16-bit mode 10 at 255 is the inverse"},
    {16, 10, 128, W, kDirect, false, -1, 0xF800, 0x0000, (31u << 5) | 15, "16-bit mode 10, red source"},
    {16, 10, 128, W, kDirect, false, -1, 0xFFFF, 0xFFFF, (16u << 11) | (32u << 5) | 16, "16-bit mode 10, down"},
    {32, 10, 255, W, kAlpha, false, 255, 0xFF000000, 0x00000000, 0x00FCFCFC, "mode 10, all weights 255, up"},
    {32, 10, 255, W, kAlpha, true, 255, 0xFF000000, 0x00000000, 0x00FDFDFD, "mode 10, all weights 255, keyed"},
    {32, 10, 255, W, kAlpha, false, 255, 0xFFFFFFFF, 0x00FFFFFF, 0x00020202, "mode 10, all weights 255, down"},
    {32, 10, 255, 0x000000, kDirect, false, -1, 0x00000000, 0x00FFFFFF, 0x00000000, "mode 10, black bright, texel"},
    {32, 10, 255, 0x000000, kFlat, false, -1, 0x00000000, 0x00000000, 0x00FEFEFE, "mode 10, black bright, flat"},
};

TEST_F(MemImgTriangleTest, KernelsGiveTheWorkedNumbers) {
  for (const OnePixel& t : kWorked) {
    MemImgSetBlendGraphTable(128, 255);
    for (int simd = 0; simd < 2; ++simd) {
      MemImgSetUseSimd(simd);
      // The message draws the pixel again to print it. It is evaluated only on failure, and
      // DrawOne builds its images and settings anew, so the second draw repeats the first.
      EXPECT_EQ(DrawOne(t), t.expected) << t.what << std::hex << " got 0x" << DrawOne(t);
    }
  }
}

TEST_F(MemImgTriangleTest, KeyingComparesIndicesAndWholeTexels) {
  // Palette: index 5 is skipped whatever its entry holds; a transparent colour above 255 never
  // matches. 32-bit direct: all four bytes take part.
  Image pal(2, 1, 1, 1, 0, 5);
  pal.SetPalette(5, 0x00111111);
  // Index 6 stands beside the keyed index 5 to show that only the matching pixel is skipped.
  pal.SetPalette(6, 0x00222222);
  pal.Set(0, 0, 5);
  pal.Set(1, 0, 6);
  Image direct(2, 1, 1, 0, 0, 0x0000FF00);
  // The two direct texels differ in byte 3 alone, so a comparison of just the three colour bytes
  // would wrongly skip both.
  direct.Set(0, 0, 0x0000FF00);
  direct.Set(1, 0, 0xFF00FF00);
  const Tri t{{{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}}};
  const struct {
    Image* src;
    uint32_t trans;
    uint32_t expect0, expect1;
  } cases[] = {{&pal, 5, 0x77777777, 0x00222222},
               {&pal, 300, 0x00111111, 0x00222222},
               {&direct, 0x0000FF00, 0x77777777, 0xFF00FF00}};
  for (const auto& c : cases) {
    // The palette image serves two rows, so its transparent colour is set afresh for each of them.
    // With 300, index 5 cannot match and its entry 0x00111111 is drawn.
    c.src->view.Base->TransColor = c.trans;
    Image dst(2, 1, 1);
    dst.Set(0, 0, 0x77777777);
    dst.Set(1, 0, 0x77777777);
    MemImgRasterTriangle(&dst.view, &c.src->view, t.data(), 1, nullptr, 0);
    EXPECT_EQ(dst.Get(0, 0), c.expect0) << c.trans;
    EXPECT_EQ(dst.Get(1, 0), c.expect1) << c.trans;
    // A source that does not use its transparent colour draws every texel.
    c.src->view.Base->UseTransColor = 0;
    // The destination is not refilled before this draw. In the two rows where pixel 0 was skipped
    // it still holds 0x77777777, so the check that follows shows that the texel is now drawn.
    MemImgRasterTriangle(&dst.view, &c.src->view, t.data(), 1, nullptr, 0);
    EXPECT_NE(dst.Get(0, 0), 0x77777777u);
    // Keying has to be switched back on because the next row may use the same image.
    c.src->view.Base->UseTransColor = 1;
  }
}

// ---- the slow reference --------------------------------------------------------------------

constexpr int64_t kOne = 262144;

// Division rounds toward zero, where a right shift would round down: -1.5 becomes -1, not -2. The
// shifts of one row or column for corners above or left of the image come from this.
int64_t Trunc(int64_t v) { return v / kOne; }

// Texel positions are unsigned with 18 fraction bits. A position left of or above the source wraps
// to a huge value, so one comparison against the size rejects both sides.
struct Visit {
  int x, y;
  uint32_t u, v;
};

// The pixels a triangle visits in drawing order, with their texel positions. Edges are taken in
// closed form (start + k * step) and texel positions afresh for every pixel.
std::vector<Visit> RefVisits(const Tri& t, int clipL, int clipT, int clipR, int clipB) {
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    // Moves each corner to the centre of its pixel, in units of 1/262144 pixel. Corner 10 becomes
    // 10.5.
    X[i] = t[i].x * kOne + kOne / 2;
    Y[i] = t[i].y * kOne + kOne / 2;
  }
  // Two separate orders of the same corners: by X for the texture plane, and by Y for the edges.
  int ox[3] = {0, 1, 2}, oy[3] = {0, 1, 2};
  // Compares the pairs in this order and swaps only when strictly greater. The order decides which
  // of two level corners comes first, and with it the reference corner of the texture plane, so it
  // cannot be replaced by just any sort.
  for (auto [i, j] : {std::pair{0, 1}, {0, 2}, {1, 2}}) {
    if (X[ox[i]] > X[ox[j]]) std::swap(ox[i], ox[j]);
    if (Y[oy[i]] > Y[oy[j]]) std::swap(oy[i], oy[j]);
  }
  const int L = ox[0], C = ox[1], R = ox[2];
  const int64_t w1 = t[C].x - t[L].x, w2 = t[R].x - t[L].x, h1 = t[C].y - t[L].y, h2 = t[R].y - t[L].y;
  // Twice the signed area in whole pixels, so the test for zero is exact. Corners (2,2), (6,6),
  // (10,10) give 8 * 4 - 4 * 8 = 0. Returning here also keeps the divisions below from meeting a
  // zero area or an edge without rows.
  const int64_t det = w2 * h1 - w1 * h2;
  if (det == 0) return {};
  // Solves the plane through the three corners for one gradient. With corners (0,0), (0,10),
  // (10,0) and u equal to x, du/dx is (10 * 10 - 0) / 100 = 1, stored as 262144. The result is
  // kept unsigned, so a negative gradient multiplies correctly modulo 2^32.
  auto grad = [&](int64_t a2, int64_t a1, int64_t m1, int64_t m2) {
    return static_cast<uint32_t>(DoubleToInt(double(a2 * m1 - a1 * m2) * 262144.0 / double(det)));
  };
  const uint32_t dudx = grad(t[R].u - t[L].u, t[C].u - t[L].u, h1, h2);
  const uint32_t dudy = grad(t[C].u - t[L].u, t[R].u - t[L].u, w2, w1);
  const uint32_t dvdx = grad(t[R].v - t[L].v, t[C].v - t[L].v, h1, h2);
  const uint32_t dvdy = grad(t[C].v - t[L].v, t[R].v - t[L].v, w2, w1);
  // The pixel that the texel position of corner L belongs to. It is truncated like the edges:
  // corner x = -3 gives column -2.
  const int64_t lx = Trunc(X[L]), ly = Trunc(Y[L]);

  // One straight part of a side, from its upper to its lower end in fixed point. It covers the
  // rows from y0 up to, but not including, y1, so two parts in sequence do not share a step.
  struct Piece {
    int64_t x0, y0, x1, y1;
  };
  const int T = oy[0], Mi = oy[1], B = oy[2];
  std::vector<Piece> left, right;
  if (Y[T] == Y[Mi]) {
    // The two top corners are level, so their order by Y says nothing about left and right; X
    // decides which one starts the left side.
    const bool swap = X[T] > X[Mi];
    left = {{X[swap ? Mi : T], Y[T], X[B], Y[B]}};
    right = {{X[swap ? T : Mi], Y[T], X[B], Y[B]}};
  } else if (Y[Mi] == Y[B]) {
    // The same choice for a flat bottom: the lower corner with the smaller X ends the left side.
    const bool midRight = X[Mi] > X[B];
    left = {{X[T], Y[T], X[midRight ? B : Mi], Y[B]}};
    right = {{X[T], Y[T], X[midRight ? Mi : B], Y[B]}};
  } else {
    // The long edge runs from top to bottom, the short one from top to the middle corner. Both
    // slopes are in the same units, so they can be compared directly.
    const double longSlope = double(X[B] - X[T]) / (double(Y[B] - Y[T]) / 262144.0);
    const double shortSlope = double(X[Mi] - X[T]) / (double(Y[Mi] - Y[T]) / 262144.0);
    // When the long edge moves right faster, the middle corner lies to its left and the left side
    // has the bend. Equal slopes would mean collinear corners, which have already returned.
    if (longSlope > shortSlope) {
      left = {{X[T], Y[T], X[Mi], Y[Mi]}, {X[Mi], Y[Mi], X[B], Y[B]}};
      right = {{X[T], Y[T], X[B], Y[B]}};
    } else {
      left = {{X[T], Y[T], X[B], Y[B]}};
      // Only a bend on the right starts its lower part one unit further right; a bend on the left
      // does not. The unit also shortens the distance that the step is computed from, which can
      // move a span end by a pixel.
      right = {{X[T], Y[T], X[Mi], Y[Mi]}, {X[Mi] + 1, Y[Mi], X[B], Y[B]}};
    }
  }
  // Edge X of row k of a side, and the row a left piece puts it on.
  auto edge = [](const std::vector<Piece>& side, int64_t k, int64_t* y) {
    // Walks the parts of a side, taking the rows of each part off k until k falls inside one. The
    // caller keeps k below the total height, which both sides share, so the failure after the loop
    // marks a mistake in the set-up.
    for (const Piece& p : side) {
      const int64_t rows = Trunc(p.y1 - p.y0);
      if (k < rows) {
        // The row restarts from the part's own y0 instead of counting on from the top. For a bend
        // on the left above row 0 this yields the same row twice, once at the end of the upper
        // part and once at the start of the lower.
        if (y) *y = Trunc(p.y0) + k;
        // The step is rounded toward zero before it is multiplied, so its error grows with k just
        // as it does when the step is added row by row. Multiplying first would give other pixels.
        return p.x0 + k * ((p.x1 - p.x0) / rows);
      }
      k -= rows;
    }
    ADD_FAILURE() << "row past the edge";
    return int64_t{0};
  };
  std::vector<Visit> out;
  // Top to bottom without the bottom row: corners at y = 0 and y = 10 give ten rows, 0 to 9.
  const int64_t rows = Trunc(Y[B] - Y[T]);
  for (int64_t k = 0; k < rows; ++k) {
    int64_t y = 0;
    // The row number is taken from the left side alone; the right side supplies only an X for the
    // same step.
    const int64_t xl = edge(left, k, &y), xr = edge(right, k, nullptr);
    const int64_t first = std::max<int64_t>(Trunc(xl), clipL);
    // The span includes its right end, while clipR is exclusive, hence clipR - 1. If last falls
    // below first, the pixel loop does not run.
    const int64_t last = std::min<int64_t>(Trunc(xr), clipR - 1);
    // A clipped row is skipped but k still advances, so the edges below the clip top keep the
    // positions they would have without clipping.
    if (y < clipT || y >= clipB) continue;
    for (int64_t x = first; x <= last; ++x) {
      // All terms wrap modulo 2^32, so negative distances and gradients need no special case. With
      // L at column 0, u 0 and a gradient of 1, pixel 3 gives 3 * 262144, which is texel 3.
      const uint32_t u = static_cast<uint32_t>(t[L].u) * 262144u + static_cast<uint32_t>(x - lx) * dudx +
                         static_cast<uint32_t>(y - ly) * dudy;
      const uint32_t v = static_cast<uint32_t>(t[L].v) * 262144u + static_cast<uint32_t>(x - lx) * dvdx +
                         static_cast<uint32_t>(y - ly) * dvdy;
      out.push_back({static_cast<int>(x), static_cast<int>(y), u, v});
    }
  }
  return out;
}

std::string Describe(const Draw& g, bool flat) {
  return std::string(flat ? "flat" : "textured") + " depth " + std::to_string(g.depth) + " mode " +
         std::to_string(g.mode) + " P " + std::to_string(g.P) + " bright " + std::to_string(g.bright) + " blend " +
         std::to_string(g.blend) + " kind " + std::to_string(g.kind) + " key " + std::to_string(g.key);
}

// Random triangles of one variant, drawn and checked pixel by pixel against the reference.
void CheckTriangles(const Draw& g, bool flat, RandomDraw& r) {
  const int ct = g.depth == 16 ? 0 : 1;
  const int sw = 1 + static_cast<int>(r.rng() % 12), sh = 1 + static_cast<int>(r.rng() % 10), dw = 26, dh = 20;
  Image src(sw, sh, ct, g.kind == kPalette, g.kind == kAlpha, 0);
  // The blend image is at least as large as the source, since a smaller one makes the draw do
  // nothing. Its extra row, and at times an extra column, checks that its rows are addressed by
  // its own width.
  Image blend(sw + static_cast<int>(r.rng() % 2), sh + 1, 2);
  std::vector<uint32_t> palette(256);
  FillRandomSource(g, r, src, blend, palette);
  MemImgSetBlendMode(g.mode, g.P);
  MemImgSetBrightColor(g.bright);
  const uint32_t color = flat ? (r.rng() & (g.depth == 16 ? 0xFFFFu : 0xFFFFFFFFu)) : 0;

  for (int trial = 0; trial < 3; ++trial) {
    Tri t;
    for (auto& v : t) {
      // Corners fall up to 5 pixels before the 26 x 20 destination and as far as column 30 or row
      // 24 beyond it. Texel positions run from -3 to 2 past the source size, so edges, clipping
      // and texel rejection all get work.
      v = {static_cast<int>(r.rng() % 36) - 5, static_cast<int>(r.rng() % 30) - 5,
           static_cast<int>(r.rng() % (sw + 6)) - 3, static_cast<int>(r.rng() % (sh + 6)) - 3};
    }
    const int clipL = static_cast<int>(r.rng() % 4), clipT = static_cast<int>(r.rng() % 4);
    const int clipR = dw - static_cast<int>(r.rng() % 4), clipB = dh - static_cast<int>(r.rng() % 4);
    std::vector<uint32_t> start;
    for (int i = 0; i < dw * dh; ++i) start.push_back(r.Pixel(g.depth));

    std::vector<uint32_t> expected = start;
    // The prepared flat colour: the bright colour applied channel by channel, byte 3 kept.
    Draw ref = g;
    // Starts as the raw colour and, for flat draws, is replaced by the prepared one. Textured
    // draws do not use it.
    uint32_t flatColor = color;
    if (flat) {
      uint32_t prepared = g.depth == 16 ? 0 : (color & 0xFF000000u);
      for (int c = 0; c < 3; ++c) {
        // Channel 0 is blue: shifts 0, 8, 16 for 32-bit, and 0, 5, 11 with widths 5, 6, 5 for
        // 16-bit.
        const int shift = g.depth == 32 ? 8 * c : (c == 0 ? 0 : c == 1 ? 5 : 11);
        const uint32_t mask = g.depth == 32 ? 255 : (c == 1 ? 63 : 31);
        const int64_t k = (g.bright >> (8 * c)) & 0xFF;
        prepared |= static_cast<uint32_t>(M(k, (color >> shift) & mask)) << shift;
      }
      flatColor = prepared;
      // The bright colour is already in flatColor, so the reference pixel must see white or it
      // would be applied twice. Key and blend are cleared because a flat draw has no texels to
      // compare or weight.
      ref.bright = 0xFFFFFF;
      ref.kind = kDirect;
      ref.key = false;
      ref.blend = false;
    }
    // For a variant that draws nothing, expected stays equal to the start picture, and the
    // comparison below then checks that the destination is untouched.
    if (RefDraws(ref)) {
      for (const Visit& p : RefVisits(t, clipL, clipT, clipR, clipB)) {
        uint32_t s = flatColor, pal = 0;
        int bo = 0;
        if (!flat) {
          // Rejects texels on all four sides with two comparisons, because positions below zero
          // have wrapped to large values.
          if (p.u >= static_cast<uint32_t>(sw) * 262144u || p.v >= static_cast<uint32_t>(sh) * 262144u) continue;
          const int tx = static_cast<int>(p.u >> 18), ty = static_cast<int>(p.v >> 18);
          s = src.Get(tx, ty);
          pal = g.kind == kPalette ? palette[s] : 0;
          bo = MemImgBorderTable[blend.Get(tx, ty)];
        }
        // A reference into the expected picture, so a pixel visited twice blends the second time
        // over the result of the first. The visits must therefore be handled in drawing order.
        uint32_t& d = expected[static_cast<size_t>(p.y * dw + p.x)];
        const std::optional<uint32_t> v = RefPixel(ref, s, pal, src.view.Base->TransColor, bo, d, true);
        // An empty result means that the pixel is skipped and keeps its value.
        if (v) d = g.depth == 16 ? (*v & 0xFFFF) : *v;
      }
    }

    for (int simd = 0; simd < 2; ++simd) {
      Image dst(dw, dh, ct);
      // Each pass starts from the same picture in a new image, so the SIMD and plain loops are
      // both held to the one expected result.
      for (int i = 0; i < dw * dh; ++i) dst.Set(i % dw, i / dw, start[static_cast<size_t>(i)]);
      SetClip(clipL, clipT, clipR, clipB);
      MemImgSetUseSimd(simd);
      if (flat) {
        // Key and blend image are still passed as the variant says, although the reference ignores
        // them for flat draws. This checks that they change nothing without a source.
        MemImgRasterTriangle(&dst.view, nullptr, t.data(), g.key, g.blend ? &blend.view : nullptr, color);
      } else {
        MemImgRasterTriangle(&dst.view, &src.view, t.data(), g.key, g.blend ? &blend.view : nullptr, 0);
      }
      for (int i = 0; i < dw * dh; ++i) {
        // Stops at the first wrong pixel, since one wrong span would otherwise print a message for
        // each of its pixels.
        if (dst.Get(i % dw, i / dw) != expected[static_cast<size_t>(i)]) {
          ADD_FAILURE() << Describe(g, flat) << " simd " << simd << " triangle (" << t[0].x << "," << t[0].y << ","
                        << t[0].u << "," << t[0].v << ") (" << t[1].x << "," << t[1].y << "," << t[1].u << ","
                        << t[1].v << ") (" << t[2].x << "," << t[2].y << "," << t[2].u << "," << t[2].v
                        << ") pixel (" << i % dw << ", " << i / dw << "): got 0x" << std::hex
                        << dst.Get(i % dw, i / dw) << " want 0x" << expected[static_cast<size_t>(i)];
          return;
        }
      }
    }
  }
}

TEST_F(MemImgTriangleTest, EveryVariantMatchesTheReference) {
  RandomDraw r;
  for (int depth : {16, 32}) {
    for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
      for (bool blend : {false, true}) {
        for (bool white : {false, true}) {
          for (Kind kind : {kPalette, kDirect, kAlpha}) {
            for (bool key : {false, true}) {
              for (int trial = 0; trial < 2; ++trial) {
                // Refills all 256 entries, because the random blend image may index any of them.
                for (int e = 0; e < 256; ++e) MemImgBorderTable[e] = static_cast<uint8_t>(r.Pick({0, 255}, 255));
                const uint32_t bright = white ? 0xFFFFFFFFu : (r.rng() & 0xFFFFFF) == 0xFFFFFF ? 0 : (r.rng() & 0xFFFFFF);
                const int P = static_cast<int>(r.Pick({0, 1, 128, 254, 255}, 255));
                const Draw g{depth, mode, P, bright, blend, kind, key, false};
                CheckTriangles(g, false, r);
                // One failing variant ends the test, so the message is not buried under those of
                // later combinations.
                if (HasFailure()) return;
              }
            }
          }
        }
      }
      // The remainders mix the options over six draws: trial 0 has blend and key with a random
      // bright colour, trial 3 has blend with white, trial 4 has key alone, and the others have
      // neither.
      for (int trial = 0; trial < 6; ++trial) {
        const Draw g{depth, mode, static_cast<int>(r.Pick({0, 1, 255}, 255)),
                     trial % 2 ? 0xFFFFFFu : r.rng() & 0xFFFFFF, trial % 3 == 0, kDirect, trial % 4 == 0, false};
        CheckTriangles(g, true, r);
        if (HasFailure()) return;
      }
    }
  }
}

// ---- the quad against the blit -------------------------------------------------------------

TEST_F(MemImgTriangleTest, OneToOneQuadEqualsTheBlitInEveryVariant) {
  RandomDraw r;
  const int sw = 9, sh = 7, dw = 16, dh = 12, x0 = 3, y0 = 2;
  const MemImgQuadPoint at[4] = {{x0, y0}, {x0 + sw, y0}, {x0, y0 + sh}, {x0 + sw, y0 + sh}};
  // How often the quad writes each pixel, by adding ones; the diagonal shows 2, the rest 1.
  Image ones(sw, sh, 1), twice(dw, dh, 1);
  for (int i = 0; i < sw * sh; ++i) ones.Set(i % sw, i / sw, 1);
  MemImgSetBlendMode(2, 255);
  MemImgDrawQuad(&twice.view, &ones.view, at, 0, nullptr);
  int doubled = 0;
  for (uint32_t v : twice.All()) doubled += (v & 0xFF) == 2;
  // The shared diagonal crosses each of the 7 rows, but in the top row it lies at column 12, one
  // past the texels. That leaves 6 doubled pixels.
  EXPECT_EQ(doubled, sh - 1);
  for (int depth : {16, 32}) {
    const int ct = depth == 16 ? 0 : 1;
    for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
      for (bool blend : {false, true}) {
        for (bool white : {false, true}) {
          for (Kind kind : {kPalette, kDirect, kAlpha}) {
            for (bool key : {false, true}) {
              const Draw g{depth, mode, static_cast<int>(r.Pick({1, 255}, 255)), white ? 0xFFFFFFu : 0x9A7F40u,
                           blend, kind, key, false};
              // The blit copies alpha texels whole here; the triangle blends them by their alpha.
              if (mode == 0 && white && !blend && kind == kAlpha && !key) continue;
              Image src(sw, sh, ct, kind == kPalette, kind == kAlpha, 0);
              Image blendImage(sw, sh, 2);
              std::vector<uint32_t> palette(256);
              FillRandomSource(g, r, src, blendImage, palette);
              MemImgSetBlendMode(g.mode, g.P);
              MemImgSetBrightColor(g.bright);
              std::vector<uint32_t> start;
              for (int i = 0; i < dw * dh; ++i) start.push_back(r.Pixel(depth));
              Image byBlit(dw, dh, ct), byQuad(dw, dh, ct);
              // Both images get the same starting pixels, since most variants mix the source with
              // what is already there.
              for (int i = 0; i < dw * dh; ++i) {
                byBlit.Set(i % dw, i / dw, start[static_cast<size_t>(i)]);
                byQuad.Set(i % dw, i / dw, start[static_cast<size_t>(i)]);
              }
              const MEMIMG* b = blend ? &blendImage.view : nullptr;
              MemImgBlit(&byBlit.view, &src.view, x0, y0, key, b);
              MemImgDrawQuad(&byQuad.view, &src.view, at, key, b);
              // Only a variant that reads the destination shows the diagonal drawn twice.
              const bool readsDest = !(mode == 0 && white && !blend && kind != kAlpha);
              for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                  if (readsDest && (twice.Get(x, y) & 0xFF) > 1) continue;
                  ASSERT_EQ(byQuad.Get(x, y), byBlit.Get(x, y)) << Describe(g, false) << " at " << x << ", " << y;
                }
            }
          }
        }
      }
    }
  }
}

TEST_F(MemImgTriangleTest, DrawingFromItsOwnStoreTakesEachPixelAsLeftByThePreviousOne) {
  // Each pixel shows the one to its left, which the draw has just written: both paths agree.
  std::vector<uint32_t> results[2];
  for (int simd = 0; simd < 2; ++simd) {
    Image image(24, 16, 1);
    FillDistinct(image);
    MEMIMG left{};
    // The sub-image shares the store of the image that is drawn into. With the quad placed one
    // column right, pixel x reads texel x - 1, so a loop that loaded several texels before storing
    // would read old values.
    MemImgMakeSubImage(&left, &image.view, 0, 0, 16, 16);
    MemImgSetBlendMode(1, 128);
    MemImgSetUseSimd(simd);
    const MemImgQuadPoint at[4] = {{1, 0}, {17, 0}, {1, 16}, {17, 16}};
    MemImgDrawQuad(&image.view, &left, at, 0, nullptr);
    // The view is released before the image whose store it uses goes out of scope at the end of
    // the pass.
    MemImgRelease(&left);
    results[simd] = image.All();
  }
  // Compares only the two paths with each other; no fixed picture is expected here.
  EXPECT_EQ(results[0], results[1]);
}

// ---- hostile input -------------------------------------------------------------------------

// A view inside a larger store whose frame must stay as it was.
struct Guarded {
  // Owns the pixels that view points into. The destructor body releases view first, and outer is
  // destroyed after it.
  Image outer;
  MEMIMG view{};
  static constexpr int kFrame = 4;
  uint32_t fill;
  Guarded(int w, int h, int ct, uint32_t guard) : outer(w + 2 * kFrame, h + 2 * kFrame, ct), fill(guard) {
    // Fills the inside as well as the frame with the guard value, so the same value later serves
    // to detect changes in both.
    for (int y = 0; y < outer.view.Height; ++y)
      for (int x = 0; x < outer.view.Width; ++x) outer.Set(x, y, guard);
    MemImgMakeSubImage(&view, &outer.view, kFrame, kFrame, w, h);
  }
  ~Guarded() { MemImgRelease(&view); }
  bool FrameIntact() const {
    for (int y = 0; y < outer.view.Height; ++y)
      for (int x = 0; x < outer.view.Width; ++x) {
        // Pixels inside the view are left out, because a draw may change those freely.
        const bool inside = x >= kFrame && x < outer.view.Width - kFrame && y >= kFrame && y < outer.view.Height - kFrame;
        if (!inside && outer.Get(x, y) != fill) return false;
      }
    return true;
  }
  // Counts pixels that no longer hold the fill value. A draw in exactly that colour would go
  // unnoticed, so the fill has to differ from the colours drawn.
  int Changed() const {
    int n = 0;
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x) n += outer.Get(x + kFrame, y + kFrame) != fill;
    return n;
  }
};

TEST_F(MemImgTriangleTest, HostileInputStaysInsideTheImages) {
  Guarded src(8, 8, 1, 0x00ABCDEF);
  // Only the inner 8 x 8 texels get 0x00010203, while the frame keeps 0x00ABCDEF. A read past the
  // edge of the source thus brings a recognisable colour into the destination.
  for (int i = 0; i < 64; ++i) src.outer.Set(Guarded::kFrame + i % 8, Guarded::kFrame + i / 8, 0x00010203);
  Image wide(9000, 1, 1);
  Image smallBlend(7, 8, 2);
  const struct {
    Tri t;
    const MEMIMG* source;
    const MEMIMG* blend;
    PixelRect clip;
    // Coordinates from -8192 to 8191 are drawn, but the first row, with corners at 20000, is
    // refused as a whole although its shape crosses the image. For the overflowing gradients the
    // row makes no claim about what appears, only about where.
    int draws;  // 1: something, 0: nothing, -1: either
    const char* what;
  } cases[] = {
      {{{{-20000, -20000, 0, 0}, {20000, 0, 8, 0}, {0, 20000, 0, 8}}}, &src.view, nullptr, {0, 0, 32, 32}, 0,
       "corners far outside the range"},
      {{{{0, -8192, 0, 0}, {31, 8191, 8, 0}, {-8192, 8191, 0, 8}}}, nullptr, nullptr, {0, 0, 32, 32}, 1,
       "corners at the ends of the range, 16383 rows"},
      {{{{0, 0, 0, 0}, {20, 0, 9000, 0}, {0, 20, 0, 1}}}, &wide.view, nullptr, {0, 0, 32, 32}, 0,
       "a source wider than 8192"},
      {{{{0, 0, 0, 0}, {20, 0, 8, 0}, {0, 20, 0, 8}}}, &src.view, &smallBlend.view, {0, 0, 32, 32}, 0,
       "a blend image smaller than the source"},
      {{{{-10, -10, 0, 0}, {60, -5, 8, 0}, {-5, 60, 0, 8}}}, &src.view, nullptr, {-50, -50, 500, 500}, 1,
       "a clip rectangle larger than the image"},
      {{{{0, 0, 0, 0}, {20, 0, 8, 0}, {0, 20, 0, 8}}}, &src.view, nullptr, {20, 20, 5, 5}, 0,
       "an inverted clip rectangle"},
      // Nearly collinear with large texel differences: the gradients overflow to INT_MIN.
      {{{{0, 0, -8000, -8000}, {30, 1, 8000, 8000}, {29, 1, 8000, -8000}}}, &src.view, nullptr, {0, 0, 32, 32}, -1,
       "overflowing gradients"},
  };
  for (const auto& c : cases) {
    // A new destination for each row, so that the count of changed pixels belongs to this draw
    // alone.
    Guarded dst(32, 32, 1, 0x77777777);
    MemImgSetClipRect(&c.clip);
    MemImgRasterTriangle(&dst.view, c.source, c.t.data(), 0, c.blend, 0x00112233);
    // Checked for every row, including those that may or may not draw: no write may land outside
    // the view, whatever the corners or the clip rectangle say.
    EXPECT_TRUE(dst.FrameIntact()) << c.what;
    if (c.draws == 1) {
      EXPECT_GT(dst.Changed(), 0) << c.what;
    } else if (c.draws == 0) {
      EXPECT_EQ(dst.Changed(), 0) << c.what;
    }
    // No texel from outside the source reaches the destination.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) EXPECT_NE(dst.outer.Get(x + 4, y + 4), 0x00ABCDEFu) << c.what;
  }
}

TEST_F(MemImgTriangleTest, RefusesMismatchedAndUnsupportedImages) {
  // One case each: a 16-bit source for a 32-bit destination, then destinations with a palette,
  // with alpha and with a single channel. The plain destination dst would accept the triangle, so
  // there only the source can cause the refusal.
  Image src16(4, 4, 0), palDest(8, 8, 1, 1), alphaDest(8, 8, 1, 0, 1), single(8, 8, 2), dst(8, 8, 1);
  const Tri t{{{0, 0, 0, 0}, {6, 0, 4, 0}, {0, 6, 0, 4}}};
  MemImgRasterTriangle(&dst.view, &src16.view, t.data(), 0, nullptr, 0);
  MemImgRasterTriangle(&palDest.view, nullptr, t.data(), 0, nullptr, 0x00FFFFFF);
  MemImgRasterTriangle(&alphaDest.view, nullptr, t.data(), 0, nullptr, 0x00FFFFFF);
  MemImgRasterTriangle(&single.view, nullptr, t.data(), 0, nullptr, 0xFF);
  // The images start at 0 and the flat colours are not 0, so any written pixel would show.
  for (const Image* image : {&dst, &palDest, &alphaDest, &single})
    for (uint32_t v : image->All()) EXPECT_EQ(v, 0u);
  // Nothing is compared after this call; the check is that it returns without reading the corners.
  MemImgRasterTriangle(&dst.view, nullptr, nullptr, 0, nullptr, 1);  // no corners
}

TEST_F(MemImgTriangleTest, QuadMirrorsByPointOrderAndSkipsBoxesOutsideTheClip) {
  Image src(4, 2, 1);
  FillDistinct(src);
  // Corners placed in the mirrored order: the picture turns about its corner's pixel centre, so
  // it lands one pixel further along the mirrored axis; the bottom corners' row is never drawn.
  const struct {
    MemImgQuadPoint at[4];
    bool mirrorX, flipY;
  } cases[] = {{{{0, 0}, {4, 0}, {0, 2}, {4, 2}}, false, false},
               {{{4, 0}, {0, 0}, {4, 2}, {0, 2}}, true, false},
               {{{0, 2}, {4, 2}, {0, 0}, {4, 0}}, false, true}};
  for (const auto& c : cases) {
    // One pixel larger than the source on both axes, to hold a picture that lands one further
    // along the mirrored axis.
    Image dst(5, 3, 1);
    MemImgDrawQuad(&dst.view, &src.view, c.at, 0, nullptr);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // With the first corner at x = 4, texel 0 sits on pixel 4 and pixel 0 would need texel 4,
        // so columns 1 to 4 are filled. Flipped in y, row 0 would need texel row 2 and row 2 is
        // not drawn, which leaves row 1 alone.
        const int tx = c.mirrorX ? 4 - x : x, ty = c.flipY ? 2 - y : y;
        const bool shown = tx >= 0 && tx < 4 && ty >= 0 && ty < 2 && y < 2;
        EXPECT_EQ(dst.Get(x, y), shown ? src.Get(tx, ty) : 0u) << c.mirrorX << c.flipY << " at " << x << ", " << y;
      }
  }
  // Just outside the clip on the right: the widened box collapses.
  SetClip(0, 0, 10, 10);
  Image dst(20, 20, 1);
  // Columns 12 to 16 lie inside the 20-pixel image but right of the clip limit 10, so only the
  // clip keeps them from being drawn.
  const MemImgQuadPoint outside[4] = {{12, 0}, {16, 0}, {12, 4}, {16, 4}};
  MemImgDrawQuad(&dst.view, &src.view, outside, 0, nullptr);
  for (uint32_t v : dst.All()) EXPECT_EQ(v, 0u);
}

}  // namespace
