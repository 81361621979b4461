// The Direct3D 9 shape bodies open the scene before anything else: also a shape that then draws
// nothing leaves the scene open for the draws after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "D3D9WindowStart.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Runs degenerate shapes through the Direct3D 9 draw functions and checks the return value and the
// backend's scene flag after each. The fixture starts the device, then one table of calls is
// walked, with the scene closed again before every call.
class D3D9ShapeScene : public D3D9WindowCase {
 protected:
  D3D9ShapeScene() : D3D9WindowCase("VdD3D9ShScene", 96, 64) {}
};

TEST_F(D3D9ShapeScene, ABodyThatDrawsNothingStillOpensTheScene) {
  ASSERT_TRUE(Start());
  Gfx_SetDrawTarget(kDrawTargetBack);
  GraphEntry twoTiles{};
  // The last case expects -1 for this graph, so the scene must be open even after a call that
  // reports failure.
  twoTiles.drawTileCount = 2;
  const GfxPrimitiveRecord noQuads{0, nullptr, 0};
  struct Case {
    const char* what;
    std::function<int()> draw;
    int result;
  } const cases[] = {
      {"a filled box wholly right of the draw area", [] { return Graphics_D3D9_DrawFilledRect(700, 10, 710, 20, 0xFFFFFF); }, 0},
      {"a line whose ends are one point", [] { return Graphics_D3D9_DrawLineSegment(5, 5, 5, 5, 0xFFFFFF); }, 0},
      {"an oval of no width", [] { return Graphics_D3D9_DrawEllipse(20, 20, 0, 5, 0xFFFFFF, 1, 0, 0); }, 0},
      {"a thick circle one pixel thick", [] { return Graphics_D3D9_DrawCircleThick(20, 20, 5, 0xFFFFFF, 1); }, 0},
      {"a thick oval one pixel thick", [] { return Graphics_D3D9_DrawEllipseThick(20, 20, 5, 3, 0xFFFFFF, 1); }, 0},
      {"a quad list on a graph of two tiles", [&] { return Graphics_D3D9_DrawPolygonIndexed(&noQuads, &twoTiles, nullptr); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before leaves the scene open; without this, the flag would already be 1 and the
    // final check would prove nothing.
    Graphics_D3D9_EnsureSceneEnded();
    ASSERT_EQ(D3D9Backend.sceneOpen, 0);
    // A wrong result does not stop the case, so the scene flag is still checked.
    EXPECT_EQ(c.draw(), c.result);
    EXPECT_EQ(D3D9Backend.sceneOpen, 1);
  }
}

}  // namespace
