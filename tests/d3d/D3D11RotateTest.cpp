// Rotated graph draws: where the placement rules put the corners, and the pixels the device draws,
// against the graph turned about its pivot pixel by pixel on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>

#include "D3D11TestSupport.h"
#include "VdBase.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Rotate.h"
#include "VdD3D11RotateQuad.h"
#include "VdModelD3D11.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr double kQuarter = std::numbers::pi / 2;

// Texel (x, y) of every test graph: a colour no other texel of a small graph has.
void Texel(int x, int y, int c[4]) {
  c[0] = 20 * x + 10;
  c[1] = 20 * y + 10;
  c[2] = 200;
  c[3] = 255;
}

// A graph record without textures, for the placement alone.
GraphEntry Plain(int width, int height) {
  GraphEntry e{};
  e.width = width;
  e.height = height;
  e.widthF = static_cast<float>(width);
  e.heightF = static_cast<float>(height);
  e.drawTileCount = 1;
  const float w = e.widthF, h = e.heightF;
  e.drawTiles[0].vertices[0] = {0, 0, 0, 0};
  e.drawTiles[0].vertices[1] = {w, 0, 1, 0};
  e.drawTiles[0].vertices[2] = {0, h, 0, 1};
  e.drawTiles[0].vertices[3] = {w, h, 1, 1};
  return e;
}

struct PlacementCase {
  const char* name;
  bool fast;
  int drawMode;
  float x, y;
  int size;
  double angle;
  float low, high;  // where the corners lie, on both axes
};

TEST(D3D11RotatePlacement, CornersFollowThePixelGridRules) {
  const PlacementCase cases[] = {
      {"3 x 3 at a whole point", false, 0, 10, 10, 3, 0, 8, 11},
      {"4 x 4 at a whole point", false, 0, 10, 10, 4, 0, 8, 12},
      {"3 x 3 a quarter turn at a fraction", false, 0, 10.3f, 10.3f, 3, kQuarter, 8.5f, 11.5f},
      {"4 x 4 a quarter turn at a fraction", false, 0, 10.3f, 10.3f, 4, kQuarter, 8.5f, 12.5f},
      {"3 x 3 unturned at a fraction", false, 0, 10.3f, 10.3f, 3, 0, 9, 12},
      {"3 x 3 under linear filtering", false, 1, 10, 10, 3, 0, 8.5f, 11.5f},
      {"3 x 3 fast", true, 0, 10, 10, 3, 0, 8.5f, 11.5f},
  };
  for (const PlacementCase& c : cases) {
    GraphEntry entry = Plain(c.size, c.size);
    const D3D11RotateFrame frame =
        c.fast ? Graphics_D3D11_RotateFrameFast(c.x, c.y, &entry, 1.0f, static_cast<float>(c.angle), 0, 0)
               : Graphics_D3D11_RotateFrame(static_cast<int>(c.x), static_cast<int>(c.y), c.x, c.y, &entry, 1.0,
                                            c.angle, 0, 0, c.drawMode);
    D3D11GraphCorner corners[4];
    for (int k = 0; k < 4; ++k) {
      const GraphDrawVertex& v = entry.drawTiles[0].vertices[k];
      corners[k] = {v.x, v.y, v.u, v.v, 0, 0};
    }
    Graphics_D3D11_PlaceRotatedCorners(frame, frame.centred, frame.grid && frame.turned, corners);
    float lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
    for (const D3D11GraphCorner& k : corners) {
      lowX = std::min(lowX, k.x);
      highX = std::max(highX, k.x);
      lowY = std::min(lowY, k.y);
      highY = std::max(highY, k.y);
    }
    EXPECT_NEAR(lowX, c.low, 1e-4) << c.name;
    EXPECT_NEAR(highX, c.high, 1e-4) << c.name;
    EXPECT_NEAR(lowY, c.low, 1e-4) << c.name;
    EXPECT_NEAR(highY, c.high, 1e-4) << c.name;
  }
}

// One rotated draw and how the graph should land: its pivot on `centre`, scaled by (sx, sy), turned
// by `angle`.
struct RotateCase {
  const char* name;
  int width, height, tile;
  bool fast;
  int drawMode;
  float x, y;
  double scale, angle;
  int turnX, turnY;
  float centreX, centreY, pivotX, pivotY, sx, sy;
};

const RotateCase kRotateCases[] = {
    {"4 x 4 unturned", 4, 4, 4, false, 0, 10, 10, 1, 0, 0, 0, 10, 10, 2, 2, 1, 1},
    {"3 x 3 unturned", 3, 3, 4, false, 0, 10, 10, 1, 0, 0, 0, 9.5f, 9.5f, 1.5f, 1.5f, 1, 1},
    {"3 x 4 unturned", 3, 4, 4, false, 0, 10, 10, 1, 0, 0, 0, 10, 10, 1, 2, 1, 1},
    {"3 x 2 a quarter turn", 3, 2, 4, false, 0, 10, 10, 1, kQuarter, 0, 0, 10, 10, 1, 1, 1, 1},
    {"5 x 4 doubled and turned", 5, 4, 8, false, 0, 20, 20, 2, 0.5, 0, 0, 20, 20, 2.5f, 2, 2, 2},
    {"5 x 4 flipped across", 5, 4, 8, false, 0, 20, 20, 1.5, 0.3, 1, 0, 20, 20, 2.5f, 2, -1.5f, 1.5f},
    {"5 x 4 flipped down", 5, 4, 8, false, 0, 20, 20, 1.5, 0.3, 0, 1, 20, 20, 2.5f, 2, 1.5f, -1.5f},
    {"a flip value of 2 does not flip", 5, 4, 8, false, 0, 20, 20, 1.5, 0.3, 2, 2, 20, 20, 2.5f, 2, 1.5f, 1.5f},
    {"negative scale turns half round", 4, 4, 4, false, 0, 20, 20, -1, 0.2, 0, 0, 20, 20, 2, 2, -1, -1},
    {"8 x 4 in two tiles", 8, 4, 4, false, 0, 20, 20, 1, 0.5, 0, 0, 20, 20, 4, 2, 1, 1},
    {"fast", 4, 4, 4, true, 0, 20.5f, 20.5f, 1.5, 0.7, 0, 0, 20.5f, 20.5f, 2, 2, 1.5f, 1.5f},
    {"fast in two tiles", 8, 4, 4, true, 0, 30, 22, 2, -0.4, 1, 0, 30, 22, 4, 2, -2, 2},
};

class D3D11Rotate : public vdtest::D3D11GraphFixture {
 protected:
  D3D11Rotate() { ShareBackEnd(); }
  static void SetUpTestSuite() { InitSineTable(); }  // the fast draw's sines, filled at library start
};

TEST_F(D3D11Rotate, GraphsLandWhereTheTurnAboutThePivotPutsThem) {
  ASSERT_FALSE(HasFailure());
  for (size_t i = 0; i < std::size(kRotateCases); ++i) {
    const RotateCase& c = kRotateCases[i];
    GraphEntry* graph = Graph(c.width, c.height, c.tile, c.tile, c.tile, Texel, false);
    ASSERT_NE(graph, nullptr) << c.name;
    Clear();
    GraphicsState.draw.drawMode = c.drawMode;
    GraphicsState.settingsChanged = 1;
    const int result =
        c.fast ? Graphics_D3D11_DrawGraphRotatedFast(static_cast<int>(c.x), static_cast<int>(c.y), c.x, c.y,
                                                     static_cast<float>(c.scale), static_cast<float>(c.angle), graph,
                                                     nullptr, 0, c.turnX, c.turnY, 0)
               : Graphics_D3D11_DrawGraphRotated(static_cast<int>(c.x), static_cast<int>(c.y), c.x, c.y, c.scale,
                                                 c.angle, graph, nullptr, 0, c.turnX, c.turnY, 0);
    ASSERT_EQ(result, 0) << c.name;
    const std::vector<uint8_t> screen = Screen();
    const double s = std::sin(c.angle), k = std::cos(c.angle);
    int checked = 0, wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The pixel centre taken back into the graph decides both coverage and texel.
        const double dx = x + 0.5 - c.centreX, dy = y + 0.5 - c.centreY;
        const double gx = (dx * k + dy * s) / c.sx + c.pivotX;
        const double gy = (-dx * s + dy * k) / c.sy + c.pivotY;
        const auto onEdge = [](double v) { return std::fabs(v - std::round(v)) < 0.02; };
        if (onEdge(gx) || onEdge(gy)) continue;
        const bool in = gx > 0 && gy > 0 && gx < c.width && gy < c.height;
        ++checked;
        int expected[4] = {0, 0, 0, 0};
        if (in) Texel(static_cast<int>(gx), static_cast<int>(gy), expected);
        const uint8_t* p = At(screen, x, y);
        if ((p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2]) && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    EXPECT_GT(checked, kWidth * kHeight / 2) << c.name;
    EXPECT_EQ(wrong, 0) << c.name << ": first at " << firstX << "," << firstY;
  }
}

// A 3 x 3 graph at (10, 10) under point filtering covers pixels 8 to 10 on both axes, texel for pixel.
TEST_F(D3D11Rotate, AnOddGraphAtAWholePointCoversThePixelsBeforeIt) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* graph = Graph(3, 3, 4, 4, 4, Texel, false);
  ASSERT_NE(graph, nullptr);
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(10, 10, 10, 10, 1.0, 0.0, graph, nullptr, 0, 0, 0, 0), 0);
  const std::vector<uint8_t> screen = Screen();
  for (int y = 6; y < 14; ++y) {
    for (int x = 6; x < 14; ++x) {
      const bool in = x >= 8 && x <= 10 && y >= 8 && y <= 10;
      int expected[4] = {0, 0, 0, 0};
      if (in) Texel(x - 8, y - 8, expected);
      EXPECT_EQ(At(screen, x, y)[0], expected[0]) << x << "," << y;
      EXPECT_EQ(At(screen, x, y)[1], expected[1]) << x << "," << y;
    }
  }
}

TEST_F(D3D11Rotate, AZeroScaleIsRefusedAndDrawsNothing) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* graph = Graph(4, 4, 4, 4, 4, Texel, false);
  ASSERT_NE(graph, nullptr);
  Clear();
  EXPECT_EQ(Graphics_D3D11_DrawGraphRotated(10, 10, 10, 10, 0.0, 1.0, graph, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_DrawGraphRotatedFast(10, 10, 10, 10, 0.0f, 1.0f, graph, nullptr, 0, 0, 0, 0), -1);
  const std::vector<uint8_t> screen = Screen();
  int lit = 0;
  for (size_t i = 0; i < screen.size(); i += 4) lit += screen[i] | screen[i + 1] | screen[i + 2];
  EXPECT_EQ(lit, 0);
}

// Four free corners: a parallelogram maps the graph affinely onto two triangles, a trapezoid onto a
// grid that follows its corners; pixels are checked where the expected texel is not in doubt.
TEST_F(D3D11Rotate, FourCornersCarryTheGraphOntoParallelogramsAndTrapezoids) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* graph = Graph(4, 4, 4, 4, 4, Texel, false);
  ASSERT_NE(graph, nullptr);
  const auto texelOf = [](double v) { return static_cast<int>(std::floor(v)); };
  const auto inDoubt = [](double v) { return std::fabs(v - std::round(v)) < 0.1; };

  // Top-left, top-right, bottom-left, bottom-right.
  const float px[4] = {10, 34, 18, 42}, py[4] = {6, 10, 30, 34};
  const auto drawQuad = [graph](const float* xs, const float* ys) {
    return Graphics_D3D11_DrawGraphQuad(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], graph, nullptr, 0, 0);
  };
  Clear();
  ASSERT_EQ(drawQuad(px, py), 0);
  std::vector<uint8_t> screen = Screen();
  int checked = 0, wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Solve P = P1 + a (P2 - P1) + b (P3 - P1) for the graph point (4a, 4b).
      const double ex = px[1] - px[0], ey = py[1] - py[0], fx = px[2] - px[0], fy = py[2] - py[0];
      const double qx = x + 0.5 - px[0], qy = y + 0.5 - py[0], det = ex * fy - ey * fx;
      const double gx = 4 * (qx * fy - qy * fx) / det, gy = 4 * (ex * qy - ey * qx) / det;
      if (inDoubt(gx) || inDoubt(gy)) continue;
      ++checked;
      int expected[4] = {0, 0, 0, 0};
      if (gx > 0 && gy > 0 && gx < 4 && gy < 4) Texel(texelOf(gx), texelOf(gy), expected);
      wrong += At(screen, x, y)[0] != expected[0] || At(screen, x, y)[1] != expected[1];
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(wrong, 0) << "parallelogram";

  // The same corners given mirrored (right to left) are drawn, not culled.
  const float mx[4] = {34, 10, 42, 18};
  Clear();
  ASSERT_EQ(Graphics_D3D11_StateCache_SetCullMode(1), 0);
  ASSERT_EQ(drawQuad(mx, py), 0);
  screen = Screen();
  EXPECT_NE(At(screen, 26, 20)[2], 0);
  Graphics_D3D11_StateCache_SetCullMode(0);

  // A trapezoid: rows stay horizontal, so a pixel's row of texels follows from its height alone,
  // and its column from where it lies between the slanted sides.
  // The grid goes to the device at once, as one strip of 16-bit indices into its 64 vertices.
  const float tx[4] = {20, 36, 8, 48}, ty[4] = {6, 6, 38, 38};
  Clear();
  Graphics_D3D11_StateCache_ForgetIndexBuffer(Graphics_D3D11_StateCache.indexBuffer);
  const int callsBefore = GraphicsState.DrawCallCount;
  ASSERT_EQ(drawQuad(tx, ty), 0);
  EXPECT_EQ(GraphicsState.DrawCallCount - callsBefore, 1);
  EXPECT_NE(Graphics_D3D11_StateCache.indexBuffer, nullptr) << "an indexed draw";
  EXPECT_EQ(Graphics_D3D11_StateCache.indexFormat, DXGI_FORMAT_R16_UINT);
  EXPECT_EQ(Graphics_D3D11_VertexBatch.count, 0);
  screen = Screen();
  checked = wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double s = (y + 0.5 - 6) / 32, left = 20 - 12 * s, right = 36 + 12 * s;
      const double gx = 4 * (x + 0.5 - left) / (right - left), gy = 4 * s;
      // The grid bends the sides in straight pieces: a quarter texel of doubt across.
      if (inDoubt(gy) || std::fabs(gx - std::round(gx)) < 0.25) continue;
      ++checked;
      int expected[4] = {0, 0, 0, 0};
      if (gx > 0 && gy > 0 && gx < 4 && gy < 4) Texel(texelOf(gx), texelOf(gy), expected);
      wrong += At(screen, x, y)[0] != expected[0] || At(screen, x, y)[1] != expected[1];
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(wrong, 0) << "trapezoid";
}

// A grid of more columns than one strip can hold is refused, not drawn in part.
TEST_F(D3D11Rotate, AVertexGridWiderThanAStripHoldsDrawsNothing) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* graph = Graph(4, 4, 4, 4, 4, Texel, false);
  ASSERT_NE(graph, nullptr);
  Clear();
  // Bind the graph's texture through a draw outside the screen.
  ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(-100, -100, -100, -100, 1.0, 0.0, graph, nullptr, 0, 0, 0, 0), 0);
  struct V {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
  };
  std::vector<V> wide(500 * 2);
  for (int c = 0; c < 500; ++c) {
    wide[c] = {c * 0.1f, 0, 0.2f, 1, 0xFFFFFFFF, 0.5f, 0.5f};
    wide[500 + c] = {c * 0.1f, 40, 0.2f, 1, 0xFFFFFFFF, 0.5f, 0.5f};
  }
  Graphics_D3D11_DrawVertexGrid(wide.data(), 500, 2);
  std::vector<uint8_t> screen = Screen();
  EXPECT_EQ(At(screen, 20, 20)[2], 0);
  Graphics_D3D11_DrawVertexGrid(wide.data(), 499, 2);
  screen = Screen();
  EXPECT_EQ(At(screen, 20, 20)[2], 200);
}

}  // namespace
