// The float part draws on every renderer: a part of negative width or height is refused and draws
// nothing, and the stretched part answers what its draw answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"

namespace {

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
  EXPECT_EQ(gfxtest::ReadScreenRgb(kW, kH), before) << "a refused part drew";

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

INSTANTIATE_TEST_SUITE_P(Renderers, GraphPartDrawRenderers,
                         ::testing::Values(Renderer{-1, "Software"}, Renderer{kBackendD3D11, "D3D11"},
                                           Renderer{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
