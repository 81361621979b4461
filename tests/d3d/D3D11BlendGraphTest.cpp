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
#include "VdMemImg.h"

namespace {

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
    EXPECT_EQ(Graphics_D3D11_DrawGraphAt(x, y, static_cast<float>(x), static_cast<float>(y), graph_, transparent, 1,
                                         blend_),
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

// A wipe of the graph, drawn without transparency, over grey 40 as the software renderer draws it:
// every texel weighed by the border table's weight and by its own alpha.
bool WipeOverGrey(int gx, int gy, int threshold, int range, float out[3]) {
  int g[4], b[4];
  GraphTexel(gx, gy, g);
  BlendTexel(gx, gy, b);
  MemImgSetBlendGraphTable(threshold, range);
  const int weight = MemImgBorderTable[b[3]] * g[3];
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(40 + (((g[i] - 40) * weight) >> 16));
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
    // A wipe weighs each blend alpha as the software renderer's border table does, and, the graph
    // having alpha and being drawn without transparency, each texel by its own alpha too.
    {"hard wipe at 100", 1, {100, 0}, 0, 255, 0,
     [](int gx, int gy, float out[3]) { return WipeOverGrey(gx, gy, 100, 0, out); }},
    {"wipe at 255 draws nothing", 1, {255, 0}, 0, 255, 0, [](int, int, float*) { return false; }},
    {"soft wipe at 128 over a range of 40", 1, {128, 40}, 0, 255, 0,
     [](int gx, int gy, float out[3]) { return WipeOverGrey(gx, gy, 128, 40, out); }},
    {"alpha multiply, the graph's own alpha ignored", 2, {0, 0}, 1, 255, 0,
     [](int gx, int gy, float out[3]) {
       int g[4], b[4];
       GraphTexel(gx, gy, g);
       BlendTexel(gx, gy, b);
       for (int i = 0; i < 3; ++i) out[i] = Mix(40, g[i], b[3] / 255.0f);
       return true;
     }},
    {"alpha multiply, blended", 2, {0, 0}, 1, 255, 1,
     [](int gx, int gy, float out[3]) {
       int g[4], b[4];
       GraphTexel(gx, gy, g);
       BlendTexel(gx, gy, b);
       const float a = g[3] / 255.0f * b[3] / 255.0f;
       for (int i = 0; i < 3; ++i) out[i] = Mix(40, g[i], a);
       return true;
     }},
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
  // around the pivot (4, 3) placed at (20, 20); its texels are software mode's, whose corner rule
  // puts graph pixel (gx, gy) on (20 + 3 - gy, 20 - 4 + gx), a column further right.
  Clear();
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(blend_, 0, ratio), 0);
  ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(20, 20, 20, 20, 1.0, std::numbers::pi / 2, graph_, blend_, 0, 0, 0, 0), 0);
  std::vector<uint8_t> screen = Screen();
  for (int gy = 1; gy < kH; ++gy) {
    for (int gx = 0; gx < kW; ++gx) {
      int b[4];
      BlendTexel(gx, gy, b);
      const uint8_t* p = At(screen, 20 + 3 - gy, 16 + gx);
      EXPECT_NEAR(p[0], b[0], 1) << gx << "," << gy;
      EXPECT_NEAR(p[1], b[1], 1) << gx << "," << gy;
    }
  }
  Clear();
  ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, nullptr), 0);
  EXPECT_EQ(GraphicsState.draw.blendGraph, -1);
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(4, 4, 4, 4, graph_, 0, 1), 0);
  screen = Screen();
  int g[4];
  GraphTexel(5, 2, g);
  EXPECT_EQ(At(screen, 9, 6)[0], g[0]);
  EXPECT_EQ(At(screen, 9, 6)[1], g[1]);
}

}  // namespace
