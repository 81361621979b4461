// Direct3D 9 bodies the front end reaches after a change of draw target or add colour: drawing into
// a graph with alpha raises the draw-target alpha flag (which turns blend mode 0 into the plain
// row 14 of the blend table), and the add colour reaches pixel register 22.
#include <gtest/gtest.h>

#include <cstring>

#include "ModelD3D9Start.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphicsMake.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class DrawTargetKindD3D9 : public ModelD3D9Case {
 protected:
  DrawTargetKindD3D9() : ModelD3D9Case("VdTarget9", false) { ShareStart(); }
};

TEST_F(DrawTargetKindD3D9, DrawingIntoAGraphWithAlphaRaisesTheTargetFlag) {
  const int withAlpha = Gfx_MakeScreenGraph(32, 32, 1), without = Gfx_MakeScreenGraph(32, 32, 0);
  ASSERT_GT(withAlpha, 0);
  ASSERT_GT(without, 0);
  const struct {
    int target, kind;
  } cases[] = {{withAlpha, 1}, {kDrawTargetBack, 0}, {without, 0}, {withAlpha, 1}};
  for (const auto& c : cases) {
    Graphics_D3D9_DrawState.reselect = 0;
    const int before = GraphicsState.draw.drawTargetKind;
    ASSERT_EQ(Gfx_SetDrawTarget(c.target), 0);
    EXPECT_EQ(GraphicsState.draw.drawTargetKind, c.kind) << c.target;
    if (before != c.kind) EXPECT_EQ(Graphics_D3D9_DrawState.reselect, 1) << "the blend is chosen again";
  }
  Gfx_SetDrawTarget(kDrawTargetBack);
}

TEST_F(DrawTargetKindD3D9, TheAddColourReachesPixelRegister22) {
  ASSERT_EQ(Gfx_SetDrawAddColor(51, 102, 255), 0);
  float c22[4];
  std::memcpy(c22, Graphics_D3D9_ShaderConstantManager.values[3][0] + 22 * 16, sizeof c22);
  EXPECT_FLOAT_EQ(c22[0], 0.0f);
  EXPECT_FLOAT_EQ(c22[1], 0.2f);
  EXPECT_FLOAT_EQ(c22[2], 0.4f);
  EXPECT_FLOAT_EQ(c22[3], 1.0f);
  Gfx_SetDrawAddColor(0, 0, 0);
}

}  // namespace
