// Graph filters and blends in software: the per-pixel, colour-model, YUV, blur and down-scale
// kernels against worked numbers, the run's checks and clipping, and the blend codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdGraphFilter.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// Bytes as 0xAARRGGBB.
constexpr uint32_t Argb(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

class GraphFilterTest : public GraphicsFixture {
 protected:
  // The premultiplied-alpha tables are built by the image module's start.
  void SetUp() override {
    GraphicsFixture::SetUp();
    InitBaseImageModule();
  }
  // A graph with alpha holding the pixels in one row.
  int RowGraph(const std::vector<uint32_t>& pixels) {
    Image image(static_cast<int>(pixels.size()), 1, true);
    for (size_t i = 0; i < pixels.size(); ++i) image.At(static_cast<int>(i), 0) = pixels[i];
    return MakeGraph(image);
  }
  int GridGraph(int w, int h, const std::function<uint32_t(int, int)>& f) {
    Image image(w, h, true);
    image.Fill(f);
    return MakeGraph(image);
  }
  // The graph's pixels as 0xAARRGGBB, row after row.
  std::vector<uint32_t> Pixels(int graph) {
    BASEIMAGE image{};
    EXPECT_EQ(ReadGraphToBaseImage(graph, &image, nullptr), 0);
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        out.push_back(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch)[x]);
    BaseImage_Release(&image);
    return out;
  }
};

struct PixelCase {
  const char* name;
  std::vector<uint32_t> input;
  std::function<int(int)> apply;
  std::vector<uint32_t> expected;
};

// A graph of palette indices keeps its colours in its own store: reading it for a filter gives
// them, not index 0's black, and the filter works on them.
TEST_F(GraphFilterTest, APaletteGraphIsReadAndFilteredInItsColours) {
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreatePal8(4, 1, &image, 0), 0);
  const uint8_t colours[4][3] = {{0, 0, 0}, {200, 100, 50}, {10, 20, 30}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    image.colorFormat.palette[i] = {colours[i][2], colours[i][1], colours[i][0], 255};
    static_cast<uint8_t*>(image.pixels)[i] = static_cast<uint8_t>(i);
  }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Pixels(graph), (std::vector<uint32_t>{Argb(255, 0, 0, 0), Argb(255, 200, 100, 50),
                                                  Argb(255, 10, 20, 30), Argb(255, 255, 255, 255)}));
  Image target(4, 1, true);
  const int inverted = MakeGraph(target);
  ASSERT_GE(inverted, 0);
  ASSERT_EQ(ApplyGraphFilterTo(graph, inverted, 6), 0);
  EXPECT_EQ(Pixels(inverted), (std::vector<uint32_t>{Argb(255, 255, 255, 255), Argb(255, 55, 155, 205),
                                                     Argb(255, 245, 235, 225), Argb(255, 0, 0, 0)}));
}

TEST_F(GraphFilterTest, PerPixelFiltersGiveTheWorkedNumbers) {
  const uint32_t red = Argb(255, 255, 0, 0), white = Argb(255, 255, 255, 255), black = Argb(255, 0, 0, 0);
  const uint32_t grey = Argb(255, 128, 128, 128), blue = Argb(255, 0, 0, 255);
  const PixelCase cases[] = {
      {"invert", {Argb(77, 10, 20, 30)}, [](int g) { return ApplyGraphFilter(g, 6); }, {Argb(77, 245, 235, 225)}},
      {"invert premultiplied", {Argb(128, 64, 0, 128)}, [](int g) { return ApplyGraphFilter(g, 24); },
       {Argb(128, 64, 128, 0)}},
      {"levels neutral",
       {Argb(255, 0, 128, 255)},
       [](int g) { return ApplyGraphFilter(g, 7, 0, 255, 100, 0, 255); },
       {Argb(255, 0, 127, 254)}},
      {"levels without an input range are a step",
       {Argb(255, 50, 150, 230)},
       [](int g) { return ApplyGraphFilter(g, 7, 200, 100, 100, 0, 255); },
       {Argb(255, 0, 254, 254)}},
      {"mono without tint", {white, Argb(255, 0, 0, 0)}, [](int g) { return ApplyGraphFilter(g, 0, 0, 0); },
       {Argb(255, 254, 254, 254), black}},
      {"hsb neutral",
       {red, white, grey, black},
       [](int g) { return ApplyGraphFilter(g, 5, 0, 0, 0, 0); },
       {Argb(255, 253, 0, 0), Argb(255, 254, 254, 254), grey, black}},
      {"hsb hue 180", {red, blue}, [](int g) { return ApplyGraphFilter(g, 5, 0, 180, 0, 0); },
       {Argb(255, 0, 253, 253), Argb(255, 253, 253, 0)}},
      {"hsb saturation -255", {red}, [](int g) { return ApplyGraphFilter(g, 5, 0, 0, -255, 0); },
       {Argb(255, 127, 127, 127)}},
      // A saturation of -254 leaves k at 1 (the sum 1.004 truncated), which no pixel's saturation
      // survives: the pixel is grey.
      {"hsb saturation -254", {Argb(255, 200, 100, 50)}, [](int g) { return ApplyGraphFilter(g, 5, 0, 0, -254, 0); },
       {Argb(255, 125, 125, 125)}},
      {"hsb hue lock at 360", {Argb(255, 200, 100, 50)}, [](int g) { return ApplyGraphFilter(g, 5, 1, 360, 0, 0); },
       {Argb(255, 198, 49, 49)}},
      {"hsb brightness 255", {red, black}, [](int g) { return ApplyGraphFilter(g, 5, 0, 0, 0, 255); },
       {Argb(255, 254, 254, 254), Argb(255, 254, 254, 254)}},
      {"hsb brightness beyond its range is full brightness", {red, black},
       [](int g) { return ApplyGraphFilter(g, 5, 0, 0, 0, 4000); },
       {Argb(255, 254, 254, 254), Argb(255, 254, 254, 254)}},
      {"hsb brightness -255", {red, white}, [](int g) { return ApplyGraphFilter(g, 5, 0, 0, 0, -255); },
       {black, black}},
      {"bright scale 0..255", {red}, [](int g) { return ApplyGraphFilter(g, 4, 0, 255); }, {Argb(255, 253, 0, 0)}},
      {"bright scale inverted", {white, black}, [](int g) { return ApplyGraphFilter(g, 4, 200, 100); },
       {black, Argb(255, 254, 254, 254)}},
      {"bright clip below 0 clips nothing", {red, black},
       [](int g) { return ApplyGraphFilter(g, 3, 2, 0, 1, 0x00FF00, 255); }, {red, black}},
      {"bright clip below 255 fills everything", {red, white},
       [](int g) { return ApplyGraphFilter(g, 3, 2, 255, 1, static_cast<int>(MakeColorCode(0, 255, 0)), 255); },
       {Argb(255, 0, 255, 0), Argb(255, 0, 255, 0)}},
      {"bright clip with a wrong compare", {red}, [](int g) { return ApplyGraphFilter(g, 3, 3, 0, 0); }, {red}},
      {"two colour above every lightness", {white, black},
       [](int g) {
         return ApplyGraphFilter(g, 8, 256, static_cast<int>(MakeColorCode(255, 0, 255)), 255,
                                 static_cast<int>(MakeColorCode(0, 0, 0)), 0);
       },
       {Argb(255, 255, 0, 255), Argb(255, 255, 0, 255)}},
      {"replacement", {Argb(255, 1, 2, 3), Argb(254, 1, 2, 3)},
       [](int g) { return ApplyGraphFilter(g, 10, 1, 2, 3, 255, 9, 8, 7, 6); }, {Argb(6, 9, 8, 7), Argb(254, 1, 2, 3)}},
      {"to premultiplied", {white}, [](int g) { return ApplyGraphFilter(g, 11); }, {Argb(255, 254, 254, 254)}},
      {"from premultiplied", {Argb(0, 9, 9, 9), Argb(128, 64, 64, 200)}, [](int g) { return ApplyGraphFilter(g, 12); },
       {0u, Argb(128, 127, 127, 255)}},
      {"hardware-only codes leave the graph", {red}, [](int g) { return ApplyGraphFilter(g, 17, 1, 2); }, {red}},
      {"float colour scale without shaders", {red},
       [](int g) { return ApplyGraphFilter(g, 20, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0); }, {red}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int graph = RowGraph(c.input);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(c.apply(graph), 0);
    EXPECT_EQ(Pixels(graph), c.expected);
    Gfx_DeleteGraph(graph);
  }
}

TEST_F(GraphFilterTest, GradientMapTakesTheGradientRowAlphaIncluded) {
  const int gradient = GridGraph(256, 2, [](int x, int) { return Argb(x, x, 255 - x, 7); });
  const int graph = RowGraph({Argb(255, 255, 255, 255), Argb(9, 0, 0, 0)});
  ASSERT_GE(gradient, 0);
  ASSERT_EQ(ApplyGraphFilter(graph, 9, gradient, 0), 0);
  // White has lightness 254: the pixel at x = 254; black the pixel at x = 0.
  EXPECT_EQ(Pixels(graph), (std::vector<uint32_t>{Argb(254, 254, 1, 7), Argb(0, 0, 255, 7)}));
  const int reversed = RowGraph({Argb(255, 255, 255, 255)});
  ASSERT_EQ(ApplyGraphFilter(reversed, 9, gradient, 1), 0);
  EXPECT_EQ(Pixels(reversed), (std::vector<uint32_t>{Argb(1, 1, 254, 7)}));
  // A gradient that is no graph changes nothing.
  const int kept = RowGraph({Argb(255, 5, 5, 5)});
  EXPECT_EQ(ApplyGraphFilter(kept, 9, 12345, 0), 0);
  EXPECT_EQ(Pixels(kept), (std::vector<uint32_t>{Argb(255, 5, 5, 5)}));
}

TEST_F(GraphFilterTest, RunRefusesBadCodesHandlesAndRectanglesAndClipsOffsets) {
  const int graph = GridGraph(8, 8, Pattern);
  ASSERT_GE(graph, 0);
  const std::vector<uint32_t> before = Pixels(graph);
  EXPECT_EQ(ApplyGraphFilter(graph, 29), -1);
  EXPECT_EQ(ApplyGraphFilter(graph, -1), -1);
  EXPECT_EQ(ApplyGraphFilter(99999, 6), -1);
  EXPECT_EQ(ApplyGraphFilterRect(graph, graph, 3, 0, 3, 8, 0, 0, 6), -1);
  // Wholly outside after clipping, or placed beyond the destination: success, nothing drawn.
  EXPECT_EQ(ApplyGraphFilterRect(graph, graph, 8, 0, 12, 8, 0, 0, 6), 0);
  EXPECT_EQ(ApplyGraphFilterRect(graph, graph, 0, 0, 8, 8, 8, 0, 6), 0);
  EXPECT_EQ(Pixels(graph), before);

  // A negative left edge cuts the left columns and moves the destination by as much: the other
  // pixels land where they would have landed.
  const int target = GridGraph(8, 8, [](int, int) { return Argb(255, 1, 1, 1); });
  ASSERT_EQ(ApplyGraphFilterRect(graph, target, -2, 0, 4, 1, 1, 0, 6), 0);
  const std::vector<uint32_t> out = Pixels(target);
  for (int x = 0; x < 8; ++x) {
    const uint32_t expected = x >= 3 && x < 7 ? (before[x - 3] ^ 0x00FFFFFFu) : Argb(255, 1, 1, 1);
    EXPECT_EQ(out[x], expected) << "x = " << x;
  }
  // A YUV conversion whose UV graph is a third of the width is refused.
  const int uv = GridGraph(2, 8, Pattern);
  const int y = GridGraph(6, 8, Pattern);
  EXPECT_EQ(ApplyGraphFilter(y, 14, uv), -1);
}

TEST_F(GraphFilterTest, YuvConversionSamplesTheChromaPlaneByItsRatio) {
  // Y in the first byte of each pixel, U and V in the first two of the chroma plane.
  const int luma = GridGraph(5, 2, [](int x, int) { return Argb(255, 0, 0, x == 0 ? 128 : x < 4 ? 0 : 255); });
  const int chroma = GridGraph(2, 1, [](int x, int) { return x == 0 ? Argb(0, 0, 128, 128) : Argb(0, 0, 0, 0); });
  const int out = GridGraph(5, 2, [](int, int) { return Argb(255, 9, 9, 9); });
  ASSERT_EQ(ApplyGraphFilterTo(luma, out, 14, chroma), 0);
  const std::vector<uint32_t> p = Pixels(out);
  // Blocks of 2 x 2 share one chroma sample; the odd last column is not produced and is cleared.
  EXPECT_EQ(p[0], Argb(255, 128, 128, 128));
  EXPECT_EQ(p[1], Argb(255, 0, 0, 0));
  EXPECT_EQ(p[2], Argb(255, 0, 135, 0));
  EXPECT_EQ(p[4], 0u);
  EXPECT_EQ(p[5], p[0]);
  // Without a chroma plane the software conversion fails and writes nothing.
  const int kept = GridGraph(4, 2, [](int, int) { return Argb(255, 9, 9, 9); });
  EXPECT_EQ(ApplyGraphFilterTo(luma, kept, 13), 0);
  EXPECT_EQ(Pixels(kept)[0], Argb(255, 9, 9, 9));
}

// The chroma plane may be any image the filters read, the back screen among them: its blue byte
// is U and its green byte V.
TEST_F(GraphFilterTest, YuvTakesTheBackScreenAsItsChromaPlane) {
  FillScreen([](int x, int y) { return x == 0 && y == 0 ? 0x0080FFu : 0x008080u; });
  const int luma = GridGraph(kWidth, kHeight, [](int, int) { return Argb(255, 0, 0, 128); });
  const int out = GridGraph(kWidth, kHeight, [](int, int) { return Argb(1, 2, 3, 4); });
  ASSERT_EQ(ApplyGraphFilterTo(luma, out, 14, -2), 0);
  const std::vector<uint32_t> p = Pixels(out);
  EXPECT_EQ(p[0], Argb(255, 128, 84, 255));
  EXPECT_EQ(p[1], Argb(255, 128, 128, 128));
  EXPECT_EQ(p.back(), Argb(255, 128, 128, 128));
}

TEST_F(GraphFilterTest, YuvWithAnAlphaHalfTakesTheAlphaFromTheRight) {
  // Left half colour (Y 128), right half alpha mask (Y 255 with V 128 gives red 255).
  const int luma = GridGraph(4, 1, [](int x, int) { return Argb(255, 0, 0, x < 2 ? 128 : 255); });
  const int chroma = GridGraph(4, 1, [](int, int) { return Argb(0, 0, 128, 128); });
  const int out = GridGraph(2, 1, [](int, int) { return 0u; });
  ASSERT_EQ(ApplyGraphFilterRect(luma, out, 0, 0, 2, 1, 0, 0, 16, chroma), 0);
  EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)}));
  // The colour half must start at the corner and end at the middle.
  const int kept = GridGraph(2, 1, [](int, int) { return Argb(1, 2, 3, 4); });
  ASSERT_EQ(ApplyGraphFilterRect(luma, kept, 0, 0, 1, 1, 0, 0, 16, chroma), 0);
  EXPECT_EQ(Pixels(kept)[0], Argb(1, 2, 3, 4));
}

TEST_F(GraphFilterTest, BlurCopiesAtStrengthZeroKeepsUniformImagesAndCachesItsWeights) {
  const int graph = GridGraph(9, 7, Pattern);
  const std::vector<uint32_t> before = Pixels(graph);
  ASSERT_EQ(ApplyGraphFilter(graph, 1, 8, 0), 0);
  EXPECT_EQ(Pixels(graph), before);
  EXPECT_EQ(FilterGaussWeights.size, 8);
  ASSERT_EQ(ApplyGraphFilter(graph, 1, 9, 0), 0);
  EXPECT_EQ(FilterGaussWeights.size, 16);
  ASSERT_EQ(ApplyGraphFilter(graph, 1, 0, 100), 0);
  EXPECT_EQ(FilterGaussWeights.size, 8);
  EXPECT_FLOAT_EQ(FilterGaussWeights.strength, 1.0f);
  ASSERT_EQ(ApplyGraphFilter(graph, 1, 0, 101), 0);
  EXPECT_FLOAT_EQ(FilterGaussWeights.strength, 1.01f);

  // A uniform image stays uniform but for the truncated weights, and a single column reads the
  // same pixel at every tap.
  for (const auto& [w, h] : {std::pair{12, 10}, std::pair{1, 6}}) {
    const int uniform = GridGraph(w, h, [](int, int) { return Argb(200, 100, 50, 255); });
    ASSERT_EQ(ApplyGraphFilter(uniform, 1, 32, 400), 0);
    for (uint32_t p : Pixels(uniform)) {
      for (int shift = 0; shift < 32; shift += 8) {
        const int got = static_cast<int>((p >> shift) & 0xFF), want = static_cast<int>((Argb(200, 100, 50, 255) >> shift) & 0xFF);
        // Each of the two directions may lose 1 to the truncated weights.
        EXPECT_TRUE(got <= want && got >= want - 2) << got << " for " << want;
      }
    }
  }
  // A blur spreads: a single bright pixel lends its neighbours some of its value.
  const int spot = GridGraph(9, 1, [](int x, int) { return x == 4 ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0); });
  ASSERT_EQ(ApplyGraphFilter(spot, 1, 8, 200), 0);
  const std::vector<uint32_t> spread = Pixels(spot);
  EXPECT_GT(spread[3] & 0xFF, 0u);
  EXPECT_LT(spread[4] & 0xFF, 255u);
  EXPECT_EQ(spread[3], spread[5]);
  // A run blurs once, both directions in its one pass: the centre keeps the centre weight of its
  // value (72 of 255 at this strength), less at most 1 to the truncated weights of the second
  // direction. A second pass over the first one's result would take it to 34.
  EXPECT_GE(spread[4] & 0xFF, 71u);
  EXPECT_LE(spread[4] & 0xFF, 72u);
}

// The weights are normalised by the centre weight plus twice the sum of the others: strengths where
// that order of the float sums moves a weight's last fixed-point bit blur a dark centre among light
// neighbours (one row, so the second direction reads the same pixel at every tap) to these values.
TEST_F(GraphFilterTest, BlurWeightsAreNormalisedByTheCentrePlusTwiceTheSides) {
  struct Case {
    int width, strength, centre, around, blurred;
  };
  const Case cases[] = {{8, 7318, 78, 221, 198}, {8, 9307, 84, 173, 158}, {16, 10489, 32, 87, 82},
                        {16, 1141, 0, 206, 179}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " strength " << c.strength);
    const int size = c.width <= 8 ? 8 : 16;
    const int graph = GridGraph(2 * size + 1, 1, [&](int x, int) {
      const int v = x == size ? c.centre : c.around;
      return Argb(255, v, v, v);
    });
    ASSERT_EQ(ApplyGraphFilter(graph, 1, c.width, c.strength), 0);
    EXPECT_EQ(static_cast<int>(Pixels(graph)[size] & 0xFF), c.blurred);
  }
}

TEST_F(GraphFilterTest, DownScaleAveragesWholeBlocksAtTheDestination) {
  const int source = GridGraph(10, 10, [](int x, int y) { return Argb(255, x * 10, y * 10, (x + y) & 1 ? 200 : 0); });
  struct Case {
    int argument, factor;
  };
  for (const Case& c : {Case{4, 4}, Case{3, 4}, Case{0, 2}, Case{-5, 2}, Case{100, 8}}) {
    const int target = GridGraph(10, 10, [](int, int) { return Argb(1, 1, 1, 1); });
    ASSERT_EQ(ApplyGraphFilterTo(source, target, 2, c.argument), 0);
    const std::vector<uint32_t> out = Pixels(target);
    const int size = 10 / c.factor;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        uint32_t expected = Argb(1, 1, 1, 1);
        if (x < size && y < size) {
          int sum[4] = {0, 0, 0, 0};
          for (int dy = 0; dy < c.factor; ++dy)
            for (int dx = 0; dx < c.factor; ++dx) {
              const int sx = x * c.factor + dx, sy = y * c.factor + dy;
              const uint32_t p = Argb(255, sx * 10, sy * 10, (sx + sy) & 1 ? 200 : 0);
              for (int k = 0; k < 4; ++k) sum[k] += static_cast<int>((p >> (k * 8)) & 0xFF);
            }
          expected = 0;
          for (int k = 0; k < 4; ++k) expected |= static_cast<uint32_t>(sum[k] / (c.factor * c.factor)) << (k * 8);
        }
        ASSERT_EQ(out[y * 10 + x], expected) << "argument " << c.argument << " at " << x << "," << y;
      }
    }
  }
}

// Down-scaled onto itself, a rectangle keeps the scaled image in its top-left part and turns
// transparent black everywhere else, as the Direct3D passes leave it.
TEST_F(GraphFilterTest, DownScaleInPlaceKeepsItsResultOverTheClearedRectangle) {
  const auto pattern = [](int x, int y) { return Argb(255, x * 20, y * 20, 100); };
  const int graph = GridGraph(8, 6, pattern);
  ASSERT_EQ(ApplyGraphFilterRect(graph, graph, 2, 0, 8, 6, 2, 0, 2, 2), 0);
  const std::vector<uint32_t> out = Pixels(graph);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t expected = pattern(x, y);
      if (x >= 2) expected = 0;
      if (x >= 2 && x < 5 && y < 3) {
        int sum[4] = {0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t p = pattern(2 + (x - 2) * 2 + dx, y * 2 + dy);
            for (int k = 0; k < 4; ++k) sum[k] += static_cast<int>((p >> (k * 8)) & 0xFF);
          }
        expected = 0;
        for (int k = 0; k < 4; ++k) expected |= static_cast<uint32_t>(sum[k] / 4) << (k * 8);
      }
      EXPECT_EQ(out[y * 8 + x], expected) << x << "," << y;
    }
}

struct BlendCase {
  const char* name;
  int code, ratio;
  uint32_t source, blend, expected;
  std::vector<int> selectors = {};
};

TEST_F(GraphFilterTest, BlendCodesGiveTheWorkedNumbers) {
  const BlendCase cases[] = {
      {"normal of white over black at full ratio", 0, 255, Argb(255, 0, 0, 0), Argb(255, 255, 255, 255),
       Argb(255, 254, 254, 254)},
      {"normal with blend alpha 0", 0, 255, Argb(200, 10, 20, 30), Argb(0, 255, 255, 255), Argb(200, 10, 20, 30)},
      {"difference", 3, 255, Argb(255, 100, 30, 0), Argb(255, 30, 100, 0), Argb(255, 70, 0, 0)},
      {"exclusion of white and white", 13, 255, Argb(255, 255, 255, 255), Argb(255, 255, 255, 255),
       Argb(255, 1, 1, 1)},
      {"alpha-channel normal over clear", 14, 255, Argb(0, 0, 0, 0), Argb(255, 10, 20, 30), Argb(255, 10, 20, 30)},
      {"alpha-channel normal of two clear pixels stays clear", 14, 255, Argb(0, 50, 50, 50), Argb(0, 10, 20, 30), 0u},
      {"alpha only", 16, 255, Argb(200, 1, 2, 3), Argb(128, 9, 9, 9), Argb(100, 1, 2, 3)},
      {"dodge with white", 7, 255, Argb(255, 10, 0, 0), Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {"rgba mix", 1, 255, Argb(77, 1, 2, 3), Argb(9, 4, 5, 6), Argb(77, 4, 5, 6), {4, 5, 6, 3}},
      {"rgba mix with a selector past 7", 1, 255, Argb(77, 1, 2, 3), Argb(9, 4, 5, 6), Argb(0, 4, 5, 6), {4, 5, 6, 8}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int source = RowGraph({c.source});
    const int blend = RowGraph({c.blend});
    const int target = RowGraph({Argb(1, 2, 3, 4)});
    int result;
    if (c.selectors.empty()) {
      result = RunGraphFilter(1, source, blend, target, c.ratio, c.code, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    } else {
      result = RunGraphFilter(1, source, blend, target, c.ratio, c.code, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                              c.selectors[0], c.selectors[1], c.selectors[2], c.selectors[3]);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{c.expected}));
  }
  const int graph = RowGraph({0u});
  EXPECT_EQ(RunGraphFilter(1, graph, graph, graph, 255, 34, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(RunGraphFilter(1, graph, 99999, graph, 255, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0), -1);
}

TEST_F(GraphFilterTest, TheBackScreenIsReadAndWritten) {
  FillScreen([](int x, int y) { return static_cast<uint32_t>(x * 3 + y * 5); });
  const int graph = GridGraph(4, 2, [](int, int) { return Argb(255, 10, 20, 30); });
  ASSERT_EQ(ApplyGraphFilterRect(graph, -2, 0, 0, 4, 2, 5, 6, 6), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 5 && x < 9 && y >= 6 && y < 8;
      ASSERT_EQ(ScreenAt(x, y) & 0xFFFFFF, inside ? 0xF5EBE1u : static_cast<uint32_t>(x * 3 + y * 5)) << x << "," << y;
    }
  // The screen as a source.
  const int copy = GridGraph(2, 1, [](int, int) { return 0u; });
  ASSERT_EQ(RunGraphFilter(0, -2, -1, copy, 0, 6, 5, 6, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0), -1);
  const std::vector<uint32_t> back = Pixels(copy);
  EXPECT_EQ(back[0], 0u);
}

}  // namespace
