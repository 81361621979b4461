// Clearing the draw target on Direct3D 9 under the test display: the colour and the screen's depth
// go together, so a depth-tested draw after a clear is not hidden by depth from before it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 96, kH = 64;

class D3D9ClearDrawTarget : public D3D9WindowCase {
 protected:
  D3D9ClearDrawTarget() : D3D9WindowCase("VdD3D9Cl", kW, kH) {}
};

// A rectangle at depth z, tested (less or equal) and written, as 3-D drawing does.
void DrawAtDepth(float x1, float y1, float x2, float y2, float z, D3DCOLOR color) {
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
  } quad[4] = {{x1, y1, z, 1, color}, {x2, y1, z, 1, color}, {x1, y2, z, 1, color}, {x2, y2, z, 1, color}};
  // An untextured shape first leaves the untextured programs in place; its own pixels are covered.
  Gfx_DrawRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x1) + 1, static_cast<int>(y1) + 1,
               MakeColorCode(1, 2, 3), 1);
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_StateCache_SetZEnable(D3DZB_TRUE);
  Graphics_D3D9_StateCache_SetZWriteEnable(TRUE);
  Graphics_D3D9_StateCache_SetZFunc(D3DCMP_LESSEQUAL);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  Graphics_D3D9_StateCache_SetZEnable(D3DZB_FALSE);
  Graphics_D3D9_StateCache_SetZWriteEnable(FALSE);
}

TEST_F(D3D9ClearDrawTarget, ADepthTestedDrawAfterAClearIsNotHiddenByTheDepthFromBefore) {
  ASSERT_TRUE(Start());
  ASSERT_NE(D3D9Backend.zBuffer, nullptr);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  // The first picture leaves near depth behind; the draw area is smaller than the screen.
  DrawAtDepth(10, 10, 60, 50, 0.2f, D3DCOLOR_XRGB(200, 30, 30));
  Gfx_SetDrawArea(0, 0, 40, 30);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetDrawArea(0, 0, kW, kH);
  DrawAtDepth(20, 20, 70, 55, 0.6f, D3DCOLOR_XRGB(30, 200, 30));
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kW + x]; };
  struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
  } probes[] = {
      {50, 40, 0x1EC81Eu, "the second draw where the first one was, outside the cleared draw area"},
      {65, 52, 0x1EC81Eu, "the second draw on fresh depth"},
      {12, 12, 0x000000u, "the first draw's colour was cleared with the whole target"},
      {80, 60, 0x000000u, "untouched"},
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.rgb) << p.what;
}

}  // namespace
