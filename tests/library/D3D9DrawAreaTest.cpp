// The draw area on Direct3D 9 as a game sees it: what is drawn across its edges stays inside it,
// shapes and graphs alike, and a clear still reaches the whole target.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"
#include "D3D9WindowStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 96, kH = 64;

class D3D9DrawArea : public D3D9WindowCase {
 protected:
  D3D9DrawArea() : D3D9WindowCase("VdD3D9Area", kW, kH) {}
};

// Draws that reach past a 40 x 24 draw area at (20, 20): nothing lands outside it, everything
// inside it is drawn.
TEST_F(D3D9DrawArea, DrawsAcrossTheAreasEdgesStayInsideIt) {
  ASSERT_TRUE(Start());
  const uint32_t white = MakeColorCode(255, 255, 255);
  const int graph = Gfx_MakeScreenGraph(32, 32, 0);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_FillGraph(graph, 255, 255, 255, 255), 0);
  struct Case {
    const char* what;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"a line across the area", [&] { Gfx_DrawLineSegment(0, 30, kW, 30, white, 1); }},
      {"a filled circle over the area's corner", [&] { Gfx_DrawCircleShape(20, 20, 12, white, 1, 1); }},
      {"a graph turned over the whole area", [&] { Gfx_DrawGraphRotatedF(40.0f, 32.0f, 3.0, 0.5, graph, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_SetDrawArea(0, 0, kW, kH);
    Gfx_ClearDrawTarget(nullptr);
    Gfx_SetDrawArea(20, 20, 60, 44);
    c.draw();
    Gfx_SetDrawArea(0, 0, kW, kH);
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
    int outside = 0, inside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (screen[static_cast<size_t>(y) * kW + x] == 0) continue;
        (x >= 20 && x < 60 && y >= 20 && y < 44 ? inside : outside)++;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
  }
  Gfx_DeleteGraph(graph);
}

}  // namespace VD_UNITY_ID
