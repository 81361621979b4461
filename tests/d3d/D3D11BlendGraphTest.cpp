// Graph draws with a blend graph: each blend kind through the generated blend-graph shaders,
// against the same mix worked out on the processor; the blend graph follows the drawn graph's pixels
// when it is placed, turned or set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "D3D11TestSupport.h"
#include "VdD3D11BlendGraph.h"
#include "VdD3D11Rotate.h"
#include "VdD3D11RotateQuad.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 8, kH = 6;

// The drawn graph: a ramp across with its own alpha; the blend graph: another ramp whose alpha
// climbs across in steps of 30 (the wipe border runs along it).
void GraphTexel(int x, int y, int c[4]) {
  c[0] = 30 * x + 10;
  c[1] = 200 - 20 * y;
  c[2] = 60;
  c[3] = 255 - 20 * x;
}
void BlendTexel(int x, int y, int c[4]) {
  c[0] = 250 - 25 * y;
  c[1] = 20 * x;
  c[2] = 220;
  c[3] = 30 * x + 15;
}

class D3D11BlendGraphDraw : public vdtest::D3D11GraphFixture {
 protected:
  D3D11BlendGraphDraw() { ShareBackEnd(); }
  void SetUp() override {
    D3D11GraphFixture::SetUp();
    if (HasFatalFailure()) return;
    graph_ = Graph(kW, kH, kW, kH, 8, GraphTexel);
    blend_ = Graph(kW, kH, kW, kH, 8, BlendTexel);
    ASSERT_NE(graph_, nullptr);
    ASSERT_NE(blend_, nullptr);
  }

  // Clears to grey 40 and draws the graph at (x, y) with the blend graph of the kind given.
  std::vector<uint8_t> Draw(int kind, std::initializer_list<int> params, int transparent, int x = 4, int y = 4) {
    Graphics_D3D11_FlushVertexBatch(0);
    const FLOAT grey[4] = {40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1};
    D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, grey);
    EXPECT_EQ(Graphics_D3D11_SetBlendGraph(blend_, kind, params.begin()), 0);
    EXPECT_EQ(
        Graphics_D3D11_DrawGraphAt(x, y, static_cast<float>(x), static_cast<float>(y), graph_, blend_, transparent, 1),
        0);
    return Screen();
  }

  GraphEntry* graph_ = nullptr;
  GraphEntry* blend_ = nullptr;
};

// What each kind gives at texel (gx, gy) over grey 40: the colour (and whether it is drawn at all).
struct KindCase {
  const char* name;
  int kind;
  int params[2];
  int blendMode, blendParam, transparent;
  bool (*expect)(int gx, int gy, float out[3]);
};

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// A border wipe whose range is above 1: the blend alpha shifted by the border's offset (in 255ths,
// negative below the border's midpoint), scaled by 1, 2 or 4 and clamped, weighs the texel over grey
// 40 by alpha blending. A graph drawn without transparency takes no alpha of its own into it.
bool SoftWipeOverGrey(int gx, int gy, int offset, int scale, float out[3]) {
  int g[4], b[4];
  GraphTexel(gx, gy, g);
  BlendTexel(gx, gy, b);
  const float a = std::clamp(std::clamp(b[3] + offset, 0, 255) * scale / 255.0f, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) out[i] = Mix(40, g[i], a);
  return true;
}

// The alpha multiply weighs the texel by its own alpha times the blend texel's.
bool AlphaMultiplyOverGrey(int gx, int gy, float out[3]) {
  int g[4], b[4];
  GraphTexel(gx, gy, g);
  BlendTexel(gx, gy, b);
  const float a = g[3] / 255.0f * b[3] / 255.0f;
  for (int i = 0; i < 3; ++i) out[i] = Mix(40, g[i], a);
  return true;
}

const KindCase kKindCases[] = {
    {"cross-fade at 128", 0, {128, 0}, 0, 255, 0,
     [](int gx, int gy, float out[3]) {
       int g[4], b[4];
       GraphTexel(gx, gy, g);
       BlendTexel(gx, gy, b);
       for (int i = 0; i < 3; ++i) out[i] = Mix(g[i], b[i], 128 / 255.0f);
       return true;
     }},
    // A hard edge: the texels whose blend alpha is at least the border, drawn without blending.
    {"hard wipe at 100", 1, {100, 0}, 0, 255, 0,
     [](int gx, int gy, float out[3]) {
       int g[4], b[4];
       GraphTexel(gx, gy, g);
       BlendTexel(gx, gy, b);
       for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(g[i]);
       return b[3] >= 100;
     }},
    {"wipe at 255 draws nothing", 1, {255, 0}, 0, 255, 0, [](int, int, float*) { return false; }},
    // Range 40 is the narrow border (scale 4): 128 x 1280 / 255 truncates to 642, so 638 of 1280
    // steps are left, below the midpoint 1024, and the offset is -(255 - 638 x 255 / 1024) = -97.
    {"soft wipe at 128 over a range of 40", 1, {128, 40}, 0, 255, 0,
     [](int gx, int gy, float out[3]) { return SoftWipeOverGrey(gx, gy, -97, 4, out); }},
    // Range 200 is the wide border (scale 1): 200 x 512 / 255 truncates to 401, so 111 steps are
    // left and the offset is -(255 - 111 x 255 / 256) = -145.
    {"soft wipe at 200 over a range of 200", 1, {200, 200}, 0, 255, 0,
     [](int gx, int gy, float out[3]) { return SoftWipeOverGrey(gx, gy, -145, 1, out); }},
    // Range 100 is the middle border (scale 2): at 0 all 768 steps are left, past the midpoint 512,
    // and the offset is (768 - 512) x 128 / 256 = 128.
    {"soft wipe at 0 over a range of 100", 1, {0, 100}, 0, 255, 0,
     [](int gx, int gy, float out[3]) { return SoftWipeOverGrey(gx, gy, 128, 2, out); }},
    {"alpha multiply", 2, {0, 0}, 1, 255, 0, [](int gx, int gy, float out[3]) { return AlphaMultiplyOverGrey(gx, gy, out); }},
    {"alpha multiply, blended", 2, {0, 0}, 1, 255, 1,
     [](int gx, int gy, float out[3]) { return AlphaMultiplyOverGrey(gx, gy, out); }},
};

TEST_F(D3D11BlendGraphDraw, EachKindMixesAsItsShaderPromises) {
  ASSERT_FALSE(HasFailure());
  for (const KindCase& c : kKindCases) {
    GraphicsState.draw.blendMode = c.blendMode;
    GraphicsState.draw.blendParam = c.blendParam;
    GraphicsState.settingsChanged = 1;
    const std::vector<uint8_t> screen = Draw(c.kind, {c.params[0], c.params[1]}, c.transparent);
    int wrong = 0;
    for (int gy = 0; gy < kH; ++gy) {
      for (int gx = 0; gx < kW; ++gx) {
        float expected[3] = {40, 40, 40};
        if (!c.expect(gx, gy, expected)) std::fill(expected, expected + 3, 40.0f);
        const uint8_t* p = At(screen, 4 + gx, 4 + gy);
        for (int i = 0; i < 3; ++i) {
          if (std::fabs(p[i] - expected[i]) > 1.5f && wrong++ < 3) {
            ADD_FAILURE() << c.name << " at " << gx << "," << gy << " channel " << i << ": " << int(p[i]) << " not "
                          << expected[i];
          }
        }
      }
    }
    EXPECT_EQ(At(screen, 3, 3)[0], 40) << c.name;
  }
}

// Wherever the graph lands and however it is turned, the blend graph lies over it texel for texel;
// once the blend graph is set aside the graph draws plain again.
TEST_F(D3D11BlendGraphDraw, TheBlendGraphFollowsTheGraphsPixels) {
  ASSERT_FALSE(HasFailure());
  const int ratio[1] = {255};  // the blend graph alone shows
  for (int x : {4, 13}) {
    const std::vector<uint8_t> screen = Draw(0, {255}, 0, x, 9);
    for (int gx = 0; gx < kW; ++gx) {
      int b[4];
      BlendTexel(gx, 2, b);
      EXPECT_NEAR(At(screen, x + gx, 11)[1], b[1], 1) << x << " " << gx;
    }
  }
  // A quarter turn about the centre of the even graph covers columns 17 to 22 and rows 16 to 23
  // around the pivot (4, 3) placed at (20, 20): graph pixel (gx, gy) lands on (22 - gy, 16 + gx).
  Clear();
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(blend_, 0, ratio), 0);
  ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(20, 20, 20, 20, 1.0, std::numbers::pi / 2, graph_, blend_, 0, 0, 0, 0), 0);
  std::vector<uint8_t> screen = Screen();
  for (int gy = 0; gy < kH; ++gy) {
    for (int gx = 0; gx < kW; ++gx) {
      int b[4];
      BlendTexel(gx, gy, b);
      const uint8_t* p = At(screen, 22 - gy, 16 + gx);
      EXPECT_NEAR(p[0], b[0], 1) << gx << "," << gy;
      EXPECT_NEAR(p[1], b[1], 1) << gx << "," << gy;
    }
  }
  Clear();
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, nullptr), 0);
  EXPECT_EQ(GraphicsState.draw.blendGraph, -1);
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(4, 4, 4, 4, graph_, nullptr, 0, 1), 0);
  screen = Screen();
  int g[4];
  GraphTexel(5, 2, g);
  EXPECT_EQ(At(screen, 9, 6)[0], g[0]);
  EXPECT_EQ(At(screen, 9, 6)[1], g[1]);
}

// A graph drawn through a blend graph of another tile count takes the blend graph's first tile
// over every one of its tiles: here the blend graph's two textures of four columns each lie over a
// graph in one, so the columns past the first texture read its last column, the sampler clamping.
TEST_F(D3D11BlendGraphDraw, ABlendGraphOfAnotherTileCountLaysItsFirstTileOverEveryTile) {
  ASSERT_FALSE(HasFailure());
  GraphEntry* whole = Graph(kW, 4, kW, 4, 8, GraphTexel);
  GraphEntry* split = Graph(kW, 4, 4, 4, 4, BlendTexel);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(whole->drawTileCount, 1);
  ASSERT_EQ(split->drawTileCount, 2);
  Clear();
  const int ratio[1] = {255};
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(split, 0, ratio), 0);
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(4, 4, 4, 4, whole, split, 0, 1), 0);
  const std::vector<uint8_t> screen = Screen();
  for (int gx = 0; gx < kW; ++gx) {
    int b[4];
    BlendTexel(std::min(gx, 3), 2, b);
    // The cross-fade at ratio 255 weighs the blend texel by 255 / 255 in floats and the target
    // rounds once: within 1.
    EXPECT_NEAR(At(screen, 4 + gx, 6)[1], b[1], 1) << gx;
  }
  Graphics_D3D11_SetBlendGraph(nullptr, 0, nullptr);
}

// With a blend graph, four corners on an axis-aligned rectangle are the stretched draw of that
// rectangle: its refusal of no width, and its draw flags, which under linear filtering leave out
// the whole-pixel flag; other corners go through the two triangle maps, always whole-pixel.
TEST_F(D3D11BlendGraphDraw, FourCornersOnAnAxisAlignedRectangleAreAStretchedDraw) {
  ASSERT_FALSE(HasFailure());
  const int ratio[1] = {128};
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(blend_, 0, ratio), 0);
  const int drawMode = GraphicsState.draw.drawMode;
  GraphicsState.draw.drawMode = 1;
  GraphicsState.settingsChanged = 1;
  struct Case {
    const char* name;
    int xs[4], ys[4];
    int result;
    int wholePixels;  // -1: nothing is drawn
  };
  const Case cases[] = {
      {"rectangle", {4, 20, 4, 20}, {4, 4, 16, 16}, 0, 0},
      {"rectangle of no width", {4, 4, 4, 4}, {4, 4, 16, 16}, -1, -1},
      {"sheared", {4, 20, 8, 24}, {4, 4, 16, 16}, 0, kDrawWholePixels},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadWithBlendGraph(c.xs[0], c.ys[0], c.xs[1], c.ys[1], c.xs[2], c.ys[2], c.xs[3],
                                                         c.ys[3], graph_, blend_, 0, 0),
              c.result)
        << c.name;
    const std::vector<uint8_t> screen = Screen();
    if (c.wholePixels < 0) {
      EXPECT_EQ(At(screen, 10, 10)[1], 0) << c.name;
      continue;
    }
    EXPECT_EQ(D3D11Draw.lastFlags & kDrawWholePixels, c.wholePixels) << c.name;
    EXPECT_NE(At(screen, 12, 10)[1], 0) << c.name;
  }
  GraphicsState.draw.drawMode = drawMode;
  GraphicsState.settingsChanged = 1;
  Graphics_D3D11_SetBlendGraph(nullptr, 0, nullptr);
}

}  // namespace
