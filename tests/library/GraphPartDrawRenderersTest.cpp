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

// A back-end kind, or -1 for software mode.
template <int Kind>
struct Renderer {
  static constexpr int kind = Kind;
};
struct RendererName {
  template <class R>
  static std::string GetName(int) {
    return R::kind < 0 ? "Software" : R::kind == kBackendD3D11 ? "D3D11" : "D3D9";
  }
};

// One suite a renderer, so that a device's cases run one after another and take over the start
// the case before kept (SharedStart.h).
template <class R>
class GraphPartDrawRenderers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (R::kind < 0) {
      ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
      return;
    }
    // The renderer comparisons' start: LargePictureRenderers takes over the last Direct3D 9 case's.
    const vdtest::StartSettings settings{R::kind, kW, kH, "renderer-comparison"};
    const std::string title = std::string("VdPartDraw") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (vdtest::SharedStart::TakeOver(settings, title.c_str())) return;
    ASSERT_TRUE(StartDeviceInWindow(R::kind, "VdPartDraw", kW, kH));
    vdtest::SharedStart::Started(settings);
  }
  void TearDown() override {
    if (software_) {
      Gfx_EndSoftwareForTesting();
    } else {
      vdtest::SharedStart::Finish(true, [] { Gfx_SetUseDirect3D11(1); });
    }
  }
  const bool software_ = R::kind < 0;
  WindowTestTurn turn_;
};

using Renderers = ::testing::Types<Renderer<-1>, Renderer<kBackendD3D11>, Renderer<kBackendD3D9>>;
TYPED_TEST_SUITE(GraphPartDrawRenderers, Renderers, RendererName);

TYPED_TEST(GraphPartDrawRenderers, ANegativePartIsRefusedAndAFailedStretchedDrawAnswersMinusOne) {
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

TYPED_TEST(GraphPartDrawRenderers, APartAtAFractionOfAPixelKeepsItsLastColumnThroughTheMask) {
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
  if (!this->software_) EXPECT_NE(plain[5 * kW + 18], cleared[5 * kW + 18]) << "the part's last column";
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_FillScreen(0);
  Mask_SetEnable(1);
  const std::vector<uint32_t> masked = drawPart();
  Mask_SetEnable(0);
  Mask_DeleteScreen();
  EXPECT_EQ(masked, plain) << "an open mask changed the part";
}

}  // namespace
