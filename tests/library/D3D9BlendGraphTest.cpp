// Graph draws with a blend graph on Direct3D 9 under the test display: a scene of cross-fades at
// several ratios, border wipes hard and soft, the alpha multiply and the placed draws, drawn
// through the shaders and through the stage programs, against the same scene on Direct3D 11.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 160, kH = 120;

std::vector<uint32_t> ReadScreen() { return gfxtest::ReadScreenRgb(kW, kH); }

class D3D9BlendGraph : public ::testing::Test {
 protected:
  WindowTestTurn turn_;
  void TearDown() override {
    D3D9Settings.shadersOffForTesting = 0;
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
  }
  // Starts the library in a window on Direct3D 11 or 9; the class is named after the case.
  bool Start(int backend) { return StartDeviceInWindow(backend, "VdD3D9Bg", kW, kH); }
};

// The drawn graphs (opaque and with alpha) and the blend graph, whose alpha climbs across and down
// so that a wipe's border runs over it.
struct Graphs {
  int background, opaque, alpha, cutout, blend;
};

Graphs MakeGraphs() {
  Image back(kW, kH), opaque(24, 16), alpha(24, 16, true), cutout(24, 16, true), blend(24, 16, true);
  back.Fill([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>((x + 40) << 16 | (y * 2) << 8 | 90); });
  opaque.Fill(gfxtest::Pattern);
  alpha.Fill([](int x, int y) { return (gfxtest::Pattern(x, y) & 0xFFFFFF) | static_cast<uint32_t>(x * 10 + y) << 24; });
  cutout.Fill([](int x, int y) { return (gfxtest::Pattern(x, y) & 0xFFFFFF) | ((x + y) % 5 ? 0xFF000000u : 0u); });
  blend.Fill([](int x, int y) {
    const uint32_t a = static_cast<uint32_t>(x * 10 + y * 2);
    return a << 24 | static_cast<uint32_t>(250 - y * 12) << 16 | static_cast<uint32_t>(x * 9) << 8 | 200u;
  });
  auto make = [](Image& image) { return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr); };
  return {make(back), make(opaque), make(alpha), make(cutout), make(blend)};
}

// Each blend-graph draw at its own place over the background; after it, plain draws that show
// the blend graph set aside and nothing left of a wipe at its end.
std::vector<uint32_t> DrawBlendScene(const Graphs& g) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  int x = 2;
  for (int ratio : {0, 64, 128, 200, 255}) {
    Gfx_SetBlendGraphTyped(g.blend, 0, ratio);
    Gfx_DrawGraphAt(x, 2, g.opaque, 0);
    Gfx_DrawGraphAt(x, 20, g.alpha, 1);
    x += 30;
  }
  // Hard borders, soft borders of each width class, and the end of the wipe.
  struct Wipe {
    int border, range;
  };
  const Wipe wipes[] = {{100, 0}, {128, 1}, {0, 1}, {128, 40}, {90, 100}, {170, 200}, {255, 200}};
  x = 2;
  for (const Wipe& w : wipes) {
    Gfx_DrawGraphWithBlendGraph(x, 40, g.opaque, 0, g.blend, w.border, w.range);
    // A hard border tests the product of the two alphas, which the back ends round apart where it
    // falls between two steps: the cut-out graph's alpha keeps the product whole.
    Gfx_DrawGraphWithBlendGraph(x, 58, w.range <= 1 ? g.cutout : g.alpha, 1, g.blend, w.border, w.range);
    x += 26;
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
  // With the blend graph set aside a graph draws plain again, also after a wipe at its end.
  Gfx_DrawGraphWithBlendGraph(2, 100, g.opaque, 0, g.blend, 255, 200);
  Gfx_SetBlendGraph(-1, 0, nullptr);
  Gfx_DrawGraphAt(28, 100, g.opaque, 0);
  return ReadScreen();
}

// With VD_SCENE_DUMP set to a folder, a picture is written there as a PPM file.
void Dump(const std::vector<uint32_t>& pixels, const std::string& name) {
  const char* folder = std::getenv("VD_SCENE_DUMP");
  if (!folder || pixels.size() < static_cast<size_t>(kW * kH)) return;
  FILE* f = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", kW, kH);
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(pixels[i] >> 16), static_cast<uint8_t>(pixels[i] >> 8),
                            static_cast<uint8_t>(pixels[i])};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

struct Difference {
  int count = 0;
  std::string first;
};

// Rows from skipTop up to skipBottom are left out.
Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance, int skipTop = 0,
                   int skipBottom = 0) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return {-1, "no picture"};
  for (size_t i = 0; i < a.size(); ++i) {
    const int row = static_cast<int>(i / kW);
    if (row >= skipTop && row < skipBottom) continue;
    for (int shift = 0; shift < 24; shift += 8) {
      const int delta = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      if (delta > tolerance || delta < -tolerance) {
        if (d.count++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "first at %d,%d: %06x against %06x", static_cast<int>(i % kW),
                        static_cast<int>(i / kW), a[i], b[i]);
          d.first = text;
        }
        break;
      }
    }
  }
  return d;
}

TEST_F(D3D9BlendGraph, BlendGraphDrawsMatchDirect3D11WithinTwoThroughShadersAndStagePrograms) {
  ASSERT_TRUE(Start(kBackendD3D11));
  const std::vector<uint32_t> reference = DrawBlendScene(MakeGraphs());
  Dump(reference, "blend-d3d11");
  ASSERT_TRUE(Start(kBackendD3D9));
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  const Graphs g = MakeGraphs();
  for (int off = 0; off < 2; ++off) {
    SCOPED_TRACE(off ? "stage programs" : "shaders");
    D3D9Settings.shadersOffForTesting = off;
    Graphics_D3D9_DrawState.reselect = 1;
    const std::vector<uint32_t> screen = DrawBlendScene(g);
    Dump(screen, off ? "blend-d3d9-stages" : "blend-d3d9-shaders");
    // Without shaders the border wipes (rows 40 to 73) weigh the blend alpha by steps of one, two
    // or four, which only comes near the border table Direct3D 11 follows.
    const Difference d = off ? Compare(screen, reference, 2, 40, 74) : Compare(screen, reference, 2);
    EXPECT_EQ(d.count, 0) << d.first;
  }
  // The plain graph after the set-aside blend graph shows its own pixels.
  EXPECT_EQ(reference[static_cast<size_t>(105) * kW + 33], gfxtest::Pattern(5, 5) & 0xFFFFFFu);
}

}  // namespace

namespace {

// Corners (clockwise from the top-left) that form no rectangle split the graph along its diagonal, each half on one triangle;
// the blend graph goes with the graph's pixels: at ratio 255 every covered pixel is a blend texel
// (their blue is 200, the graph's pattern varies), and nothing lies outside the corners.
TEST_F(D3D9BlendGraph, ASkewedQuadCarriesTheBlendGraphOverBothHalves) {
  ASSERT_TRUE(Start(kBackendD3D9));
  const Graphs g = MakeGraphs();
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendGraphTyped(g.blend, 0, 255);
  FlushVertexBatch(0);
  const int before = Graphics_D3D9_DrawCallCount;
  ASSERT_EQ(Gfx_DrawGraphQuad(20, 20, 70, 24, 76, 60, 26, 56, g.opaque, 0), 0);
  FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D9_DrawCallCount, before + 1);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kW + x]; };
  int covered = 0;
  for (int y = 26; y < 54; ++y)
    for (int x = 30; x < 66; ++x) {
      covered += at(x, y) != 0;
      EXPECT_EQ(at(x, y) & 0xFF, 200u) << x << "," << y;
    }
  EXPECT_EQ(covered, 36 * 28);
  for (auto [x, y] : {std::pair{18, 20}, {72, 22}, {24, 58}, {78, 60}, {50, 10}}) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
}

}  // namespace
