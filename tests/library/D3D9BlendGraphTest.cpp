// Graph draws with a blend graph on Direct3D 9 under the test display: cross-fades at several
// ratios, border wipes hard and with soft borders of each width class, the alpha multiply and the
// placed draws, each pixel held to what the stage program of its case gives (D3D9DrawModel.h);
// the skip of a wipe at its end also when the batch overflows; the blend tile a graph of several
// textures takes; and the texture colour left out of a cross-fade and a wipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "D3D9DrawModel.h"
#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Settings.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDrawSettingsExtra.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;
using d3d9model::Texel;

constexpr int kW = 160, kH = 120;

std::vector<uint32_t> ReadScreen() { return gfxtest::ReadScreenRgb(kW, kH); }

class D3D9BlendGraph : public D3D9WindowCase {
 protected:
  D3D9BlendGraph() : D3D9WindowCase("VdD3D9Bg", kW, kH) { ShareStart(); }
  void TearDown() override {
    GraphicsDrawExtra.ignoreColor = 0;
    D3D9Settings.shadersOffForTesting = 0;
    D3D9WindowCase::TearDown();
  }
};

// The drawn graphs (opaque, with alpha, with holes) and the blend graph, whose alpha climbs across
// and down so that a wipe's border runs over it.
Texel Back(int x, int y) { return {(x + 40) & 255, (y * 2) & 255, 90, 255}; }
Texel Opaque(int x, int y) {
  const uint32_t p = gfxtest::Pattern(x, y);
  return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255), 255};
}
Texel Alpha(int x, int y) {
  Texel t = Opaque(x, y);
  t.a = x * 10 + y;
  return t;
}
Texel Cutout(int x, int y) {
  Texel t = Opaque(x, y);
  t.a = (x + y) % 5 ? 255 : 0;
  return t;
}
Texel Blend(int x, int y) { return {250 - y * 12, x * 9, 200, (x * 10 + y * 2) & 255}; }

uint32_t Argb(const Texel& t) {
  return static_cast<uint32_t>(t.a) << 24 | static_cast<uint32_t>(t.r) << 16 | static_cast<uint32_t>(t.g) << 8 |
         static_cast<uint32_t>(t.b);
}

struct Graphs {
  int background, opaque, alpha, cutout, blend;
};

Graphs MakeGraphs() {
  Image back(kW, kH), opaque(24, 16), alpha(24, 16, true), cutout(24, 16, true), blend(24, 16, true);
  back.Fill([](int x, int y) { return Argb(Back(x, y)); });
  opaque.Fill([](int x, int y) { return Argb(Opaque(x, y)); });
  alpha.Fill([](int x, int y) { return Argb(Alpha(x, y)); });
  cutout.Fill([](int x, int y) { return Argb(Cutout(x, y)); });
  blend.Fill([](int x, int y) { return Argb(Blend(x, y)); });
  auto make = [](Image& image) { return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr); };
  return {make(back), make(opaque), make(alpha), make(cutout), make(blend)};
}

struct Wipe {
  int border, range;
};
constexpr int kRatios[] = {0, 64, 128, 200, 255};
constexpr Wipe kWipes[] = {{100, 0}, {128, 1}, {0, 1}, {128, 40}, {90, 100}, {170, 200}, {255, 200}};

// Each blend-graph draw at its own place over the background; after it, plain draws that show the
// blend graph set aside and nothing left of a wipe at its end.
void DrawBlendScene(const Graphs& g) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  int x = 2;
  for (int ratio : kRatios) {
    Gfx_SetBlendGraphTyped(g.blend, 0, ratio);
    Gfx_DrawGraphAt(x, 2, g.opaque, 0);
    Gfx_DrawGraphAt(x, 20, g.alpha, 1);
    x += 30;
  }
  Gfx_SetBlendGraph(-1, 0, nullptr);
  // A game's transition draws its wipe alpha-blended at full parameter.
  x = 2;
  for (const Wipe& w : kWipes) {
    Gfx_SetBlendMode(1, 255);
    Gfx_DrawGraphWithBlendGraph(x, 40, g.opaque, 0, g.blend, w.border, w.range);
    Gfx_SetBlendMode(0, 255);
    Gfx_DrawGraphWithBlendGraph(x, 58, w.range <= 1 ? g.cutout : g.alpha, 1, g.blend, w.border, w.range);
    x += 22;
  }
  // The alpha multiply under alpha blending, tinted.
  Gfx_SetBlendGraphTyped(g.blend, 2);
  Gfx_SetBlendMode(1, 200);
  Gfx_SetDrawBrightness(255, 200, 120);
  Gfx_DrawGraphAt(2, 78, g.alpha, 1);
  Gfx_DrawGraphAt(28, 78, g.opaque, 0);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(0, 255);
  // Placed draws: stretched, a rectangle of corners, a graph between whole pixels and a turn.
  Gfx_SetBlendGraphTyped(g.blend, 0, 160);
  Gfx_DrawGraphStretched(56, 78, 104, 110, g.opaque, 0);
  Gfx_DrawGraphQuad(110, 78, 134, 78, 134, 94, 110, 94, g.opaque, 0);
  Gfx_DrawGraphAtF(136.25f, 98.25f, g.opaque, 0);
  Gfx_DrawGraphRotatedF(148, 20, 1.0, 3.14159265358979 / 2, g.opaque, 0, 0, 0);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  // With the blend graph set aside a graph draws plain again, also after a wipe at its end.
  Gfx_DrawGraphWithBlendGraph(2, 100, g.opaque, 0, g.blend, 255, 200);
  Gfx_DrawGraphAt(28, 100, g.opaque, 0);
}

// The same scene by the stage programs' rules.
d3d9model::Screen ModelBlendScene() {
  using namespace d3d9model;
  Screen screen(kW, kH, Back);
  const Tiles one{{0, 24}, {0, 16}};
  Look look;
  look.blendAt = Blend;
  Look withAlpha = look;
  withAlpha.trans = true;
  withAlpha.alphaChannel = true;
  int x = 2;
  for (int ratio : kRatios) {
    look.blendKind = withAlpha.blendKind = 0;
    look.ratio = withAlpha.ratio = ratio;
    screen.Draw(look, Opaque, 24, 16, AtPixel(x, 2, 24, 16));
    screen.Draw(withAlpha, Alpha, 24, 16, AtPixel(x, 20, 24, 16));
    x += 30;
  }
  x = 2;
  for (const Wipe& w : kWipes) {
    Look wipe = look, keyed = withAlpha;
    wipe.mode = 1;
    wipe.blendKind = keyed.blendKind = 1;
    wipe.border = keyed.border = w.border;
    wipe.range = keyed.range = w.range;
    screen.Draw(wipe, Opaque, 24, 16, AtPixel(x, 40, 24, 16));
    screen.Draw(keyed, w.range <= 1 ? Cutout : Alpha, 24, 16, AtPixel(x, 58, 24, 16));
    x += 22;
  }
  Look multiply = withAlpha;
  multiply.blendKind = 2;
  multiply.mode = 1;
  multiply.param = 200;
  multiply.green = 200;
  multiply.blue = 120;
  screen.Draw(multiply, Alpha, 24, 16, AtPixel(2, 78, 24, 16));
  multiply.trans = false;
  multiply.alphaChannel = false;
  screen.Draw(multiply, Opaque, 24, 16, AtPixel(28, 78, 24, 16));
  look.blendKind = 0;
  look.ratio = 160;
  screen.Draw(look, Opaque, 24, 16, Stretched(one, 56, 78, 2.0, 2.0));
  screen.Draw(look, Opaque, 24, 16, Stretched(one, 110, 78, 1.0, 1.0));
  Look between = look;
  between.wholePixels = false;
  screen.Draw(between, Opaque, 24, 16, Stretched(one, 136.25, 98.25, 1.0, 1.0));
  screen.Draw(look, Opaque, 24, 16, Turned(one, 148, 20, 148, 20, 1.0, 3.14159265358979 / 2, 0, 0, 0, true));
  Look plain;
  screen.Draw(plain, Opaque, 24, 16, AtPixel(28, 100, 24, 16));
  return screen;
}

TEST_F(D3D9BlendGraph, BlendGraphDrawsFollowTheStageProgramsThroughShadersAndWithout) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  const Graphs g = MakeGraphs();
  const d3d9model::Screen model = ModelBlendScene();
  for (int off = 0; off < 2; ++off) {
    SCOPED_TRACE(off ? "stage programs only" : "shaders for the plain draws");
    D3D9Settings.shadersOffForTesting = off;
    Graphics_D3D9_DrawState.reselect = 1;
    DrawBlendScene(g);
    const std::vector<uint32_t> screen = ReadScreen();
    EXPECT_EQ(model.Check(screen, screen), "");
  }
  D3D9Settings.shadersOffForTesting = 0;
  // The wipe's program steps the blend value down by the border's factor and scales it by four
  // (range 40): at border 128 a blend value of 20 lies under the factor, so the background shows.
  const std::vector<uint32_t> screen = ReadScreen();
  const uint32_t back = Argb(Back(70, 40)) & 0xFFFFFF;
  EXPECT_EQ(screen[static_cast<size_t>(40) * kW + 70], back) << "blend value 20 below the border";
}

// A multi-tile graph drawn with a blend graph of another tile count lays the blend graph's first
// tile over every tile; with as many tiles each tile takes its own.
TEST_F(D3D9BlendGraph, EachTileTakesItsOwnBlendTileOnlyWhenBothHaveAsMany) {
  ASSERT_TRUE(Start());
  Image picture(32, 8), blend(32, 8, true);
  picture.Fill([](int x, int y) { return Argb(Opaque(x, y)); });
  // The blend graph's colour tells its column; a cross-fade at ratio 255 shows it alone.
  blend.Fill([](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x * 7) << 16 | 0x00C040u; });
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = 16;
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  const int same = Gfx_CreateGraphFromImage(&blend.image, nullptr, 0, nullptr);
  limit = 8;
  const int finer = Gfx_CreateGraphFromImage(&blend.image, nullptr, 0, nullptr);
  limit = saved;
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  ASSERT_EQ(entry->drawTileCount, 2);
  ASSERT_EQ(Gfx_FindGraphEntry(same, 0)->drawTileCount, 2);
  ASSERT_EQ(Gfx_FindGraphEntry(finer, 0)->drawTileCount, 4);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  // The body itself, so that nothing in front of it cuts the graphs into pieces.
  for (int blendGraph : {same, finer}) {
    Gfx_SetBlendGraphTyped(blendGraph, 0, 255);
    const int y = blendGraph == same ? 0 : 10;
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(0, y, 0.0f, static_cast<float>(y), entry, Gfx_FindGraphEntry(blendGraph, 0), 0, 1),
              0);
  }
  Gfx_SetBlendGraph(-1, 0, nullptr);
  const std::vector<uint32_t> screen = ReadScreen();
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(screen[static_cast<size_t>(4) * kW + x] >> 16, static_cast<uint32_t>(x * 7)) << "paired, column " << x;
    // The first blend tile (columns 0 to 7) lies over the graph from the graph's first pixel, and
    // every tile reads it there: past its texture the clamped edge column shows.
    const int column = std::min(x, 7);
    EXPECT_EQ(screen[static_cast<size_t>(14) * kW + x] >> 16, static_cast<uint32_t>(column * 7))
        << "the first blend tile, column " << x;
  }
}

// A four-point draw with a blend graph draws what was queued before it, also when its corners
// make a rectangle and nothing else changed between two such draws.
TEST_F(D3D9BlendGraph, AFourPointBlendDrawFlushesTheBatchFirst) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendGraphTyped(g.blend, 0, 128);
  for (bool rectangle : {true, false}) {
    SCOPED_TRACE(rectangle ? "rectangle" : "slanted");
    const float slant = rectangle ? 0.0f : 4.0f;
    auto draw = [&] { Gfx_DrawGraphQuad(110 + slant, 78, 134 + slant, 78, 134, 94, 110, 94, g.opaque, 0); };
    draw();
    const int calls = GraphicsState.DrawCallCount;
    draw();
    EXPECT_EQ(GraphicsState.DrawCallCount, calls + 1) << "the first quad went to the device before the second";
    FlushVertexBatch(0);
  }
  Gfx_SetBlendGraph(-1, 0, nullptr);
}

// A shape drawn while a blend graph is set shows in its own colour and leaves the blend texture
// bound for the graph draws around it.
TEST_F(D3D9BlendGraph, AShapeUnderABlendGraphKeepsTheBlendTexture) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendGraphTyped(g.blend, 0, 128);
  Gfx_DrawGraphAt(0, 0, g.opaque, 0);
  FlushVertexBatch(0);
  IDirect3DTexture9* blendTexture = Graphics_D3D9_DrawState.blendTexture;
  ASSERT_NE(blendTexture, nullptr);
  Gfx_DrawRect(40, 40, 50, 50, MakeColorCode(10, 200, 30), 1);
  FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D9_DrawState.blendTexture, blendTexture);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  EXPECT_EQ(ReadScreen()[static_cast<size_t>(45) * kW + 45], 0x0AC81Eu);
}

// A wipe at its end draws nothing, also when its draws overflow the batch; the next wipe shows.
TEST_F(D3D9BlendGraph, AWipeAtItsEndDrawsNothingAlsoWhenTheBatchOverflows) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendGraphTyped(g.blend, 1, 255, 64);
  FlushVertexBatch(0);
  const int calls = GraphicsState.DrawCallCount;
  // 300 quads of six vertices: past the blend batch's 1638 vertices.
  for (int i = 0; i < 300; ++i) Gfx_DrawGraphAt(i % 130, (i / 130) * 20, g.opaque, 0);
  FlushVertexBatch(0);
  EXPECT_EQ(GraphicsState.DrawCallCount, calls) << "nothing reached the device";
  std::vector<uint32_t> screen = ReadScreen();
  int drawn = 0;
  for (uint32_t pixel : screen) drawn += (pixel & 0xFFFFFF) != 0;
  EXPECT_EQ(drawn, 0);
  Gfx_SetBlendGraphTyped(g.blend, 1, 0, 64);
  Gfx_DrawGraphAt(0, 0, g.opaque, 0);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  screen = ReadScreen();
  EXPECT_NE(screen[static_cast<size_t>(8) * kW + 12] & 0xFFFFFF, 0u) << "the wipe at its start shows";
}

// Tiles shrunk below a pixel under a blend graph: the device refuses those whose corners fall on
// one whole pixel, and the tiles after each refused one still cover the rectangle.
TEST_F(D3D9BlendGraph, ATiledDrawGoesOnPastATileTheDeviceRefuses) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendGraphTyped(g.blend, 0, 255);
  // Tiles of 0.72 x 0.48 pixels: about half of them start and end on the same whole pixel.
  EXPECT_EQ(Gfx_DrawGraphTiled(20, 10, 60, 40, 0, 0, 0.03, 0.0, g.opaque, 0), -1);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  FlushVertexBatch(0);
  const std::vector<uint32_t> screen = ReadScreen();
  int drawn = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool lit = (screen[static_cast<size_t>(y) * kW + x] & 0xFFFFFF) != 0;
      if (x >= 20 && x < 60 && y >= 10 && y < 40) {
        drawn += lit;
      } else {
        outside += lit;
      }
    }
  EXPECT_GT(drawn, 40 * 30 * 9 / 10) << "pixels of the rectangle drawn";
  EXPECT_EQ(outside, 0);
}

// With the texture's colour ignored, a cross-fade and a wipe draw the vertex colour: the stage that
// would take the texture passes on what came before it.
TEST_F(D3D9BlendGraph, IgnoringTheTextureColourShowsTheBrightnessThroughACrossFadeAndAWipe) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  GraphicsDrawExtra.ignoreColor = 1;
  GraphicsState.settingsChanged = 1;
  Gfx_SetDrawBrightness(90, 200, 30);
  Gfx_SetBlendGraphTyped(g.blend, 0, 128);
  Gfx_DrawGraphAt(0, 0, g.opaque, 0);
  FlushVertexBatch(0);
  DWORD op = 0, arg = 0;
  D3D9Api.device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
  D3D9Api.device->GetTextureStageState(0, D3DTSS_COLORARG1, &arg);
  EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(arg, static_cast<DWORD>(D3DTA_DIFFUSE));
  D3D9Api.device->GetTextureStageState(1, D3DTSS_COLOROP, &op);
  D3D9Api.device->GetTextureStageState(1, D3DTSS_COLORARG1, &arg);
  EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(arg, static_cast<DWORD>(D3DTA_CURRENT));
  // A wipe from its start (border 0, range 64): the stepped factor raises every blend value to
  // full, so the colour alone shows.
  Gfx_SetBlendMode(1, 255);
  Gfx_SetBlendGraphTyped(g.blend, 1, 0, 64);
  Gfx_DrawGraphAt(40, 0, g.opaque, 0);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  const std::vector<uint32_t> screen = ReadScreen();
  for (int x : {0, 11, 23})
    for (int y : {0, 15}) {
      const uint32_t cross = screen[static_cast<size_t>(y) * kW + x] & 0xFFFFFF;
      const uint32_t wipe = screen[static_cast<size_t>(y) * kW + 40 + x] & 0xFFFFFF;
      EXPECT_EQ(cross, 0x5AC81Eu) << x << "," << y;
      EXPECT_EQ(wipe, 0x5AC81Eu) << x << "," << y;
    }
}


// A blend-graph kind the stage programs have no case for (below 0 from the typed setter, above 2
// from the core setter) draws as kind 2 does, through the programs and through the shaders.
TEST_F(D3D9BlendGraph, AKindOutsideTheProgramsDrawsAsTheAlphaMultiply) {
  ASSERT_TRUE(Start());
  const Graphs g = MakeGraphs();
  auto drawWith = [&](int kind) {
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_SetBlendMode(0, 255);
    Gfx_DrawGraphAt(0, 0, g.background, 0);
    const int params[2] = {90, 40};
    Gfx_SetBlendGraph(g.blend, kind, params);
    Gfx_DrawGraphAt(2, 2, g.opaque, 0);
    Gfx_DrawGraphAt(30, 2, g.alpha, 1);
    Gfx_SetBlendMode(1, 200);
    Gfx_DrawGraphAt(60, 2, g.alpha, 1);
    Gfx_SetBlendMode(0, 255);
    Gfx_SetBlendGraph(-1, 0, nullptr);
    return ReadScreen();
  };
  for (int off = 0; off < 2; ++off) {
    SCOPED_TRACE(off ? "stage programs only" : "shaders for the plain draws");
    D3D9Settings.shadersOffForTesting = off;
    Graphics_D3D9_DrawState.reselect = 1;
    const std::vector<uint32_t> two = drawWith(2);
    for (int kind : {-2, -1, 3, 40}) {
      if (kind < 0) {
        ASSERT_EQ(Gfx_SetBlendGraphTyped(g.blend, kind, 90, 40), 0) << kind;
        Gfx_SetBlendGraph(-1, 0, nullptr);
      }
      EXPECT_TRUE(drawWith(kind) == two) << "kind " << kind;
    }
  }
}

}  // namespace
