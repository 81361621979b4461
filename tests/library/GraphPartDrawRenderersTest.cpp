// The float part draws on every renderer: a part of negative width or height is refused and draws
// nothing, one of width or height 0 draws nothing and answers 0, a part at a fraction of a pixel
// draws the same columns through the mask screen as without it, and the stretched part answers
// what its draw answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMask.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;

struct Renderer {
  int kind;  // a back-end kind, or -1 for software mode
  const char* name;
};

class GraphPartDrawRenderers : public ::testing::TestWithParam<Renderer> {
 protected:
  void SetUp() override {
    if (GetParam().kind < 0) {
      ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
      software_ = true;
    } else {
      ASSERT_TRUE(StartDeviceInWindow(GetParam().kind, "VdPartDraw", kW, kH));
    }
  }
  void TearDown() override {
    if (software_) {
      Gfx_EndSoftwareForTesting();
    } else {
      EndLibrary();
      Gfx_SetUseDirect3D11(1);
    }
  }
  bool software_ = false;
  WindowTestTurn turn_;
};

TEST_P(GraphPartDrawRenderers, ANegativePartIsRefusedAndAFailedStretchedDrawAnswersMinusOne) {
  gfxtest::Image picture(16, 16);
  picture.Fill([](int x, int y) { return 0xFF000000u | gfxtest::Pattern(x, y); });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  const std::vector<uint32_t> before = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_FALSE(before.empty());

  EXPECT_EQ(Gfx_DrawGraphPartF(20.0f, 20.0f, 8, 2, -6, 5, graph, 0, 0, 0), -1) << "negative width";
  EXPECT_EQ(Gfx_DrawGraphPartF(20.0f, 20.0f, 2, 8, 5, -6, graph, 0, 0, 0), -1) << "negative height";
  EXPECT_EQ(Gfx_DrawGraphPartF(20.0f, 20.0f, 2, 8, 0, 5, graph, 0, 0, 0), 0) << "width 0";
  EXPECT_EQ(Gfx_DrawGraphPartF(20.0f, 20.0f, 2, 8, 5, 0, graph, 0, 1, 0), 0) << "height 0";
  EXPECT_EQ(Gfx_DrawGraphPartF(20.0f, 20.0f, 2, 8, 0, 5, -1, 0, 0, 0), -1) << "no graph";
  EXPECT_EQ(gfxtest::ReadScreenRgb(kW, kH), before) << "an empty or refused part drew";

  ASSERT_EQ(Gfx_DrawGraphPartStretchedF(2.0f, 2.0f, 12.0f, 12.0f, 1, 1, 6, 6, graph, 0), 0);
  // A blend graph that is gone makes every graph draw fail.
  const int gone = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(Gfx_DeleteGraph(gone), 0);
  const int savedBlend = GraphicsState.draw.blendGraph;
  GraphicsState.draw.blendGraph = gone;
  EXPECT_EQ(Gfx_DrawGraphPartStretchedF(2.0f, 2.0f, 12.0f, 12.0f, 1, 1, 6, 6, graph, 0), -1);
  GraphicsState.draw.blendGraph = savedBlend;
}

TEST_P(GraphPartDrawRenderers, APartAtAFractionOfAPixelKeepsItsLastColumnThroughTheMask) {
  gfxtest::Image picture(16, 16);
  picture.Fill([](int x, int y) { return 0xFF000000u | gfxtest::Pattern(x, y); });
  const int graph = Gfx_CreateGraphFromImage(&picture.image, nullptr, 0, nullptr);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  auto drawPart = [&] {
    EXPECT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(Gfx_DrawGraphPartF(10.7f, 4.0f, 3, 2, 8, 6, graph, 0, 0, 0), 0);
    FlushVertexBatch(0);
    return gfxtest::ReadScreenRgb(kW, kH);
  };
  const std::vector<uint32_t> plain = drawPart();
  ASSERT_FALSE(plain.empty());
  const std::vector<uint32_t> cleared = [] {
    Gfx_ClearDrawTarget(nullptr);
    return gfxtest::ReadScreenRgb(kW, kH);
  }();
  // The quad reaches to 18.7: column 18 holds its last texel column on a device.
  if (!software_) EXPECT_NE(plain[5 * kW + 18], cleared[5 * kW + 18]) << "the part's last column";
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_FillScreen(0);
  Mask_SetEnable(1);
  const std::vector<uint32_t> masked = drawPart();
  Mask_SetEnable(0);
  Mask_DeleteScreen();
  EXPECT_EQ(masked, plain) << "an open mask changed the part";
}

INSTANTIATE_TEST_SUITE_P(Renderers, GraphPartDrawRenderers,
                         ::testing::Values(Renderer{-1, "Software"}, Renderer{kBackendD3D11, "D3D11"},
                                           Renderer{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
