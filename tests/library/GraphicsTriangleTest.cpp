// The front end's draws that reach the triangle rasteriser in software mode, read back from the
// software screen: four-corner graph draws, turned tiles, filled triangles and quadrangles.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

uint32_t Ground(int x, int y) { return 0x203040u + static_cast<uint32_t>((x + y) & 7); }

class GraphicsTriangleTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    FillScreen(Ground);
  }
  // Every screen pixel is want(x, y), or the ground where want gives nothing.
  void ExpectScreen(const std::function<std::optional<uint32_t>(int, int)>& want, const char* what) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::optional<uint32_t> w = want(x, y);
        ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, w ? *w & 0xFFFFFF : Ground(x, y)) << what << " at " << x << ", " << y;
      }
  }
};

TEST_F(GraphicsTriangleTest, FourCornerDrawPlacesEveryPixelOneToOne) {
  Image image(8, 6);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  // Corners go clockwise from the top left. Float corners are truncated toward zero.
  const struct {
    float c[8];
    bool mirrored;
    const char* what;
  } cases[] = {
      {{10, 5, 18, 5, 18, 11, 10, 11}, false, "integer corners"},
      {{10.9f, 5.5f, 18.99f, 5.2f, 18.7f, 11.9f, 10.1f, 11.4f}, false, "float corners"},
      // The mirrored picture turns about its corner's pixel centre: one column further right.
      {{18, 5, 10, 5, 10, 11, 18, 11}, true, "mirrored order"},
  };
  for (const auto& k : cases) {
    FillScreen(Ground);
    const float* c = k.c;
    ASSERT_EQ(Gfx_DrawGraphQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], graph, 0), 0);
    ExpectScreen(
        [&](int x, int y) -> std::optional<uint32_t> {
          const int tx = k.mirrored ? 18 - x : x - 10, ty = y - 5;
          if (tx < 0 || tx >= 8 || ty < 0 || ty >= 6) return std::nullopt;
          return Pattern(tx, ty);
        },
        k.what);
  }
}

TEST_F(GraphicsTriangleTest, FilledTriangleAndQuadrangleCoverTheirRows) {
  const uint32_t c = MakeColorCode(200, 100, 50);
  ASSERT_EQ(Gfx_DrawTriangleShape(0, 0, 10, 0, 0, 10, c, 1), 0);
  // Row r from column 0 to 10 - r; the bottom corner's row stays empty.
  ExpectScreen([&](int x, int y) { return y < 10 && x <= 10 - y ? std::optional(c) : std::nullopt; }, "triangle");

  FillScreen(Ground);
  Gfx_SoftDrawQuadrangle(20, 2, 40, 2, 40, 12, 20, 12, c, 1);
  ExpectScreen([&](int x, int y) { return x >= 20 && x <= 40 && y >= 2 && y < 12 ? std::optional(c) : std::nullopt; },
               "quadrangle");
}

TEST_F(GraphicsTriangleTest, TurnedTilesFillTheRectangleWithPatternPixelsOnly) {
  Image image(8, 6);
  image.Fill(Pattern);
  const int graph = MakeGraph(image);
  std::set<uint32_t> colours;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) colours.insert(Pattern(x, y) & 0xFFFFFF);
  ASSERT_EQ(Gfx_DrawGraphTiled(8, 6, 40, 30, 0, 0, 1.0, 0.5, graph, 0), 0);
  int drawn = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t v = ScreenAt(x, y) & 0xFFFFFF;
      if (x >= 8 && x < 40 && y >= 6 && y < 30) {
        drawn += colours.count(v) != 0;
        EXPECT_TRUE(colours.count(v) != 0 || v == Ground(x, y)) << x << ", " << y;
      } else {
        ASSERT_EQ(v, Ground(x, y)) << "outside the rectangle at " << x << ", " << y;
      }
    }
  // Neighbouring tiles share their edges, so the turned pattern leaves no gap.
  EXPECT_EQ(drawn, 32 * 24);
}

}  // namespace
