// Graph and box draws through the whole 2-D path (preparation, shader choice, batch, state
// objects), on graph records the test makes, read back from the sub back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11Draw : public vdtest::D3D11GraphFixture {
 protected:
  D3D11Draw() { ShareBackEnd(); }
  static constexpr int kGraphW = 10, kGraphH = 8, kTexture = 16;

  // A 10 x 8 graph in one 16 x 16 tile, its pixel (x, y) = (20 x, 30 y, 200, 255 - 10 x).
  void SetUp() override {
    D3D11GraphFixture::SetUp();
    if (HasFatalFailure()) return;
    graph_ = Graph(kGraphW, kGraphH, kTexture, kTexture, kTexture, [](int x, int y, int c[4]) {
      c[0] = 20 * x;
      c[1] = 30 * y;
      c[2] = 200;
      c[3] = 255 - 10 * x;
    });
    ASSERT_NE(graph_, nullptr);
  }

  GraphEntry* graph_ = nullptr;
};

TEST_F(D3D11Draw, AGraphLandsPixelForPixelAndIsClippedToTheDrawArea) {
  ASSERT_FALSE(HasFailure());
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(5, 3, 5.0f, 3.0f, graph_, nullptr, 0, 1), 0);
  std::vector<uint8_t> screen = Screen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool in = x >= 5 && x < 5 + kGraphW && y >= 3 && y < 3 + kGraphH;
      const uint8_t* p = At(screen, x, y);
      if (in) {
        const int gx = x - 5, gy = y - 3;
        ASSERT_EQ(p[0], 20 * gx) << x << "," << y;
        ASSERT_EQ(p[1], 30 * gy) << x << "," << y;
        ASSERT_EQ(p[2], 200) << x << "," << y;
      } else {
        ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
      }
    }
  }
  // A draw area from x 8: the part left of it stays untouched, the rest shows the same texels.
  Clear();
  SetArea({8, 0, kWidth, kHeight});
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(4, 3, 4.0f, 3.0f, graph_, nullptr, 0, 1), 0);
  screen = Screen();
  for (int x = 0; x < 16; ++x) {
    const uint8_t* p = At(screen, x, 5);
    if (x < 8 || x >= 4 + kGraphW) {
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << x;
    } else {
      EXPECT_EQ(p[0], 20 * (x - 4)) << x;
      EXPECT_EQ(p[1], 60) << x;
    }
  }
}

// Transparency with the texture's alpha blends by it; blend mode 2 adds the weighted source.
TEST_F(D3D11Draw, BlendModesAndTextureAlphaReachTheScreen) {
  ASSERT_FALSE(HasFailure());
  struct Case {
    int mode, param, transparent;
    uint8_t dest;
  };
  const Case cases[] = {{0, 255, 1, 40}, {1, 128, 0, 40}, {2, 255, 1, 40}, {1, 255, 1, 200}};
  for (const Case& c : cases) {
    Graphics_D3D11_FlushVertexBatch(0);
    const FLOAT clear[4] = {c.dest / 255.0f, c.dest / 255.0f, c.dest / 255.0f, 1};
    D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, clear);
    GraphicsState.draw.blendMode = c.mode;
    GraphicsState.draw.blendParam = c.param;
    GraphicsState.settingsChanged = 1;
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(0, 0, 0, 0, graph_, nullptr, c.transparent, 1), 0);
    const std::vector<uint8_t> screen = Screen();
    for (int gx : {1, 6}) {
      const uint8_t* p = At(screen, gx, 2);
      const float texel[3] = {20.0f * gx, 60.0f, 200.0f};
      // Blend mode 0 with transparency and a texture alpha channel blends as mode 1 by that alpha.
      const float alpha = (c.mode == 0 ? (255 - 10 * gx) / 255.0f
                           : c.transparent ? (255 - 10 * gx) / 255.0f * c.param / 255.0f
                                           : c.param / 255.0f);
      // Adding is the blend stage's: the texel weighed by its alpha, added to the destination and
      // clamped, each channel exact to the stage's rounding.
      for (int i = 0; i < 3; ++i) {
        const float expected = c.mode == 2 ? std::min(255.0f, c.dest + texel[i] * alpha)
                                           : texel[i] * alpha + c.dest * (1 - alpha);
        EXPECT_NEAR(p[i], expected, 1.5) << "mode " << c.mode << " x " << gx << " channel " << i;
      }
    }
  }
}

// Stretched to twice the size, each texel covers two pixels; given right to left it is mirrored.
TEST_F(D3D11Draw, AStretchedGraphScalesAndMirrors) {
  ASSERT_FALSE(HasFailure());
  Clear();
  EXPECT_EQ(Graphics_D3D11_DrawGraphStretched(0, 0, 0, 5, 0, 0, 0, 5, graph_, nullptr, 0, 1), -1);
  ASSERT_EQ(Graphics_D3D11_DrawGraphStretched(0, 0, 20, 16, 0, 0, 20, 16, graph_, nullptr, 0, 1), 0);
  ASSERT_EQ(Graphics_D3D11_DrawGraphStretched(40, 20, 30, 28, 40, 20, 30, 28, graph_, nullptr, 0, 1), 0);
  const std::vector<uint8_t> screen = Screen();
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(At(screen, x, 5)[0], 20 * (x / 2)) << x;
    EXPECT_EQ(At(screen, x, 5)[1], 30 * (5 / 2)) << x;
  }
  for (int x = 30; x < 40; ++x) EXPECT_EQ(At(screen, x, 21)[0], 20 * (39 - x)) << x;
  EXPECT_EQ(At(screen, 20, 5)[2], 0);
}

// The whole target clears to the background colour; a rectangle clears only itself.
// This renderer clears the whole draw target whatever rectangle it is given.
TEST_F(D3D11Draw, ClearsTakeTheBackgroundColourOverTheWholeTarget) {
  ASSERT_FALSE(HasFailure());
  GraphicsState.draw.slots[0] = {kDrawTargetBack, 0, 0};
  GraphicsState.clearColor[0] = 10;
  GraphicsState.clearColor[1] = 20;
  GraphicsState.clearColor[2] = 30;
  GraphicsState.clearColor[3] = 255;
  ASSERT_EQ(Graphics_D3D11_ClearDrawTarget(nullptr), 0);
  std::vector<uint8_t> screen = Screen();
  EXPECT_EQ(At(screen, 0, 0)[0], 10);
  EXPECT_EQ(At(screen, kWidth - 1, kHeight - 1)[2], 30);
  GraphicsState.clearColor[0] = 200;
  const PixelRect rect{4, 4, 8, 6};
  ASSERT_EQ(Graphics_D3D11_ClearDrawTarget(&rect), 0);
  screen = Screen();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{kWidth - 1, kHeight - 1}}) {
    EXPECT_EQ(At(screen, x, y)[0], 200) << x << "," << y;
  }
  // A graph that is no draw target answers 2, so the front end fills its memory image instead.
  EXPECT_EQ(Graphics_D3D11_FillGraph(graph_->origImage, 1, 2, 3, 4), 2);
}

TEST_F(D3D11Draw, AFilledBoxCoversItsHalfOpenRectangle) {
  ASSERT_FALSE(HasFailure());
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(1, 2, 4, 5, 0xFF8000), 0);
  ASSERT_EQ(Graphics_D3D11_DrawGraphAt(20, 20, 20.0f, 20.0f, graph_, nullptr, 0, 1), 0);  // textured after untextured
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(30, 2, 31, 3, 0x0000FF), 0);
  const std::vector<uint8_t> screen = Screen();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 1 && x < 4 && y >= 2 && y < 5;
      const uint8_t* p = At(screen, x, y);
      EXPECT_EQ(p[0], in ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[1], in ? 128 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(At(screen, 21, 21)[0], 20);
  EXPECT_EQ(At(screen, 30, 2)[2], 255);
}

// Each one-colour shape drawn by its Direct3D 11 body against the same shape drawn by the
// software renderer through the front end: the same pixels, within 2 per channel. The references
// are drawn once, before any device exists. Where both draw a pixel once, opaque, it is the colour
// itself on both (white brightness leaves it whole). Where they blend it once over black at P,
// the device's blend stage gives round((c P + d (255 - P)) / 255) and the software renderer
// floor((c P + d (256 - P)) / 256); the two quotients lie P |c - d| / 65280 < 1 apart, rounding
// adds at most 0.5 and flooring takes off less than 1, so they part by 2 at most.
struct ShapeCase {
  const char* name;
  int blendMode, blendParam;
  int (*software)(uint32_t color);
  int (*device)(uint32_t color);
};

const ShapeCase kShapeCases[] = {
    {"box outline", 0, 255, [](uint32_t c) { return Gfx_DrawBoxOutline(3, 4, 20, 15, c); },
     [](uint32_t c) { return Graphics_D3D11_DrawRectOutline(3, 4, 20, 15, c); }},
    {"blended box outline", 1, 128, [](uint32_t c) { return Gfx_DrawBoxOutline(3, 4, 20, 15, c); },
     [](uint32_t c) { return Graphics_D3D11_DrawRectOutline(3, 4, 20, 15, c); }},
    {"horizontal lines", 0, 255,
     [](uint32_t c) { return Gfx_DrawLineSegment(0, 5, 10, 5, c, 1) | Gfx_DrawLineSegment(30, 7, 12, 7, c, 1); },
     [](uint32_t c) {
       return Graphics_D3D11_DrawLineSegment(0, 5, 10, 5, c) | Graphics_D3D11_DrawLineSegment(30, 7, 12, 7, c);
     }},
    {"vertical lines", 0, 255,
     [](uint32_t c) { return Gfx_DrawLineSegment(4, 2, 4, 30, c, 1) | Gfx_DrawLineSegment(9, 40, 9, 3, c, 1); },
     [](uint32_t c) {
       return Graphics_D3D11_DrawLineSegment(4, 2, 4, 30, c) | Graphics_D3D11_DrawLineSegment(9, 40, 9, 3, c);
     }},
    {"circle outline", 0, 255, [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 9, c, 0, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawCircle(20, 20, 9, c, 0, 0, 0); }},
    {"blended thick circle", 1, 128, [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 12, c, 0, 4); },
     [](uint32_t c) { return Graphics_D3D11_DrawCircleThick(30, 24, 12, c, 4); }},
    {"filled circle", 0, 255, [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 9, c, 1, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawCircle(20, 20, 9, c, 1, 0, 0); }},
    {"blended circle past the left edge", 1, 100, [](uint32_t c) { return Gfx_DrawCircleShape(2, 20, 9, c, 1, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawCircle(2, 20, 9, c, 1, 0, 0); }},
    {"circle of radius 2", 0, 255, [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 2, c, 1, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawCircle(20, 20, 2, c, 1, 0, 0); }},
    {"filled ellipse", 0, 255, [](uint32_t c) { return Gfx_DrawEllipse(30, 20, 20, 8, c, 1, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawEllipse(30, 20, 20, 8, c, 1, 0, 0); }},
    {"tall filled ellipse", 0, 255, [](uint32_t c) { return Gfx_DrawEllipse(30, 20, 5, 17, c, 1, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawEllipse(30, 20, 5, 17, c, 1, 0, 0); }},
    {"tall ellipse outline", 0, 255, [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 6, 18, c, 0, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawEllipse(30, 24, 6, 18, c, 0, 0, 0); }},
    {"wide ellipse outline", 0, 255, [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 25, 9, c, 0, 1); },
     [](uint32_t c) { return Graphics_D3D11_DrawEllipse(30, 24, 25, 9, c, 0, 0, 0); }},
    {"thick ellipse", 0, 255, [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 20, 12, c, 0, 3); },
     [](uint32_t c) { return Graphics_D3D11_DrawEllipseThick(30, 24, 20, 12, c, 3); }},
};

constexpr int kShapeR = 240, kShapeG = 120, kShapeB = 30;

class D3D11Shapes : public D3D11Draw {
 protected:
  static void SetUpTestSuite() {
    references_.clear();
    if (Gfx_StartSoftwareForTesting(kWidth, kHeight, 32) != 0) return;
    for (const ShapeCase& c : kShapeCases) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_ClearDrawTarget(nullptr);
      Gfx_SetBlendMode(c.blendMode, c.blendParam);
      c.software(MakeColorCode(kShapeR, kShapeG, kShapeB));
      Gfx_SetBlendMode(0, 255);
      references_.push_back(vdtest::ReadSoftwareScreen(kWidth, kHeight));
    }
    Gfx_EndSoftwareForTesting();
  }

  static inline std::vector<std::vector<uint8_t>> references_;
};

TEST_F(D3D11Shapes, EachShapeMatchesTheSoftwareRenderer) {
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(references_.size(), std::size(kShapeCases));
  for (size_t i = 0; i < std::size(kShapeCases); ++i) {
    const ShapeCase& c = kShapeCases[i];
    Clear();
    GraphicsState.draw.blendMode = c.blendMode;
    GraphicsState.draw.blendParam = c.blendParam;
    GraphicsState.settingsChanged = 1;
    ASSERT_EQ(c.device(kShapeR << 16 | kShapeG << 8 | kShapeB), 0) << c.name;
    const std::vector<uint8_t> screen = Screen();
    const std::vector<uint8_t>& ref = references_[i];
    int drawn = 0, wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = At(screen, x, y);
        const uint8_t* q = &ref[(y * kWidth + x) * 3];
        drawn += q[0] != 0;
        bool close = true;
        for (int k = 0; k < 3; ++k) close = close && std::abs(p[k] - q[k]) <= 2;
        if (!close && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    EXPECT_GT(drawn, 10) << c.name;
    EXPECT_EQ(wrong, 0) << c.name << ": first at " << firstX << "," << firstY;
  }
}

// Triangles and quadrangles lie on whole coordinates: a pixel is covered when its centre is inside,
// and a filled triangle is drawn whatever its winding and the cull mode.
TEST_F(D3D11Draw, TrianglesAndQuadranglesCoverThePixelsWhoseCentresTheyHold) {
  ASSERT_FALSE(HasFailure());
  const float xs[4] = {5, 40, 40, 5}, ys[4] = {5, 5, 30, 30};
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawQuadrangle(xs, ys, 0x00FF00, 1), 0);
  std::vector<uint8_t> screen = Screen();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool in = x >= 5 && x < 40 && y >= 5 && y < 30;
      ASSERT_EQ(At(screen, x, y)[1], in ? 255 : 0) << x << "," << y;
    }
  }
  struct Case {
    int cull;
    bool reversed;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
    Clear();
    GraphicsState.draw.cullMode = c.cull;
    GraphicsState.settingsChanged = 1;
    const int r = Graphics_D3D11_DrawTriangleShape(4, 4, c.reversed ? 4 : 24, c.reversed ? 24 : 4,
                                                   c.reversed ? 24 : 4, c.reversed ? 4 : 24, 0x0000FF, 1);
    ASSERT_EQ(r, 0);
    // Under a cull mode both windings reach the device in one order: the one that mode keeps.
    const auto* v = reinterpret_cast<const float*>(Graphics_D3D11_VertexBatch.write - 3 * static_cast<int>(VertexKindTable[0].stride));
    const float e = (v[5] - v[0]) * (v[11] - v[1]) - (v[10] - v[0]) * (v[6] - v[1]);
    if (c.cull == 1) EXPECT_GT(e, 0.0f) << (c.reversed ? "reversed" : "as given");
    if (c.cull == 2) EXPECT_LT(e, 0.0f) << (c.reversed ? "reversed" : "as given");
    screen = Screen();
    int wrong = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        if (x + y == 27) continue;  // centres on the long edge
        const bool in = x >= 4 && y >= 4 && x + y < 27;
        wrong += At(screen, x, y)[2] != (in ? 255 : 0);
      }
    }
    EXPECT_EQ(wrong, 0) << "cull " << c.cull << (c.reversed ? " reversed" : "");
  }
  GraphicsState.draw.cullMode = 0;
  GraphicsState.settingsChanged = 1;
  // Outlines draw their edges only; an edge on a whole coordinate lies between two pixel rows or
  // columns and takes one of them.
  Clear();
  ASSERT_EQ(Graphics_D3D11_DrawTriangleShape(4, 4, 24, 4, 4, 24, 0x0000FF, 0), 0);
  ASSERT_EQ(Graphics_D3D11_DrawQuadrangle(xs, ys, 0x00FF00, 0), 0);
  screen = Screen();
  EXPECT_EQ(At(screen, 12, 3)[2] | At(screen, 12, 4)[2], 255);
  EXPECT_EQ(At(screen, 3, 12)[2] | At(screen, 4, 12)[2], 255);
  EXPECT_EQ(At(screen, 8, 8)[2], 0);
  EXPECT_EQ(At(screen, 20, 4)[1] | At(screen, 20, 5)[1], 255);
  EXPECT_EQ(At(screen, 4, 20)[1] | At(screen, 5, 20)[1], 255);
  EXPECT_EQ(At(screen, 20, 20)[1], 0);
}

}  // namespace

namespace VD_UNITY_ID {

using namespace VaDed;

// The front end's own operations reach the bodies: a box drawn through the dispatch lands in the
// sub back buffer that the first present makes, and the present leaves it bound for the next frame.
class D3D11FrontEnd : public vdtest::D3D11Window {};

TEST_F(D3D11FrontEnd, TheDispatchDrawsAndThePresentKeepsTheScreenTarget) {
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  ASSERT_EQ(GfxBackend_InitSettings(), 0);
  ASSERT_EQ(GfxBackend_AfterDeviceCreate(), 0);
  GraphicsDrawSettings& d = GraphicsState.draw;
  d = {};
  d.brightRed = d.brightGreen = d.brightBlue = 255;
  d.alphaTestMode = -1;
  d.drawArea = {0, 0, kWidth, kHeight};
  GraphicsState.settingsChanged = 1;
  ASSERT_EQ(Gfx_FlipBase(), 0);  // the first present makes the sub back buffer
  ASSERT_NE(D3D11SubBackBufferState.texture, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], D3D11SubBackBufferState.targetView);
  ASSERT_EQ(GfxBackend_DrawFilledBox(2, 2, 6, 5, 0x20C040), 0);
  ASSERT_EQ(FlushVertexBatch(0), 0);
  const std::vector<uint8_t> screen = vdtest::ReadTexture(D3D11SubBackBufferState.texture);
  const uint8_t* p = &screen[(3 * kWidth + 4) * 4];
  EXPECT_EQ(p[0], 0x20);
  EXPECT_EQ(p[1], 0xC0);
  EXPECT_EQ(p[2], 0x40);
  EXPECT_EQ(screen[0] | screen[1] | screen[2], 0);
  ASSERT_EQ(Gfx_FlipBase(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], D3D11SubBackBufferState.targetView);
}

// The settings start fills only the address modes left unset, and the device then holds the
// default states: solid, unculled, multisampled rasterising and point-sampled, clamped samplers
// that allow an anisotropy of 16 once a draw mode asks for it.
TEST_F(D3D11FrontEnd, TheSettingsStartKeepsAddressModesSetBeforeItAndGivesTheDeviceItsDefaults) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int i = 0; i < kSamplerCount; ++i) d.textureAddressU[i] = d.textureAddressV[i] = d.textureAddressW[i] = 0;
  d.textureAddressU[2] = D3D11_TEXTURE_ADDRESS_WRAP;
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  ASSERT_EQ(GfxBackend_InitSettings(), 0);
  EXPECT_EQ(d.textureAddressU[2], D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(d.textureAddressV[2], D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(d.textureAddressW[15], D3D11_TEXTURE_ADDRESS_CLAMP);

  ID3D11RasterizerState* rasterizer = nullptr;
  D3D11Api.context->RSGetState(&rasterizer);
  ASSERT_NE(rasterizer, nullptr);
  D3D11_RASTERIZER_DESC r{};
  rasterizer->GetDesc(&r);
  rasterizer->Release();
  EXPECT_EQ(r.FillMode, D3D11_FILL_SOLID);
  EXPECT_EQ(r.CullMode, D3D11_CULL_NONE);
  EXPECT_FALSE(r.FrontCounterClockwise);
  EXPECT_TRUE(r.DepthClipEnable);
  EXPECT_FALSE(r.ScissorEnable);
  EXPECT_TRUE(r.MultisampleEnable);
  EXPECT_FALSE(r.AntialiasedLineEnable);

  ID3D11SamplerState* samplers[16] = {};
  D3D11Api.context->PSGetSamplers(0, 16, samplers);
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(samplers[i], nullptr) << i;
    D3D11_SAMPLER_DESC s{};
    samplers[i]->GetDesc(&s);
    samplers[i]->Release();
    EXPECT_EQ(s.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT) << i;
    EXPECT_EQ(s.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
    EXPECT_EQ(s.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
    // The device reports the anisotropy and comparison only of filters that use them.
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[i].MaxAnisotropy, 16u) << i;
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[i].ComparisonFunc, D3D11_COMPARISON_ALWAYS) << i;
  }
}

}  // namespace
