// The software draw state as the front end feeds it while a device draws, and what a screen-mode
// change that lands on the software renderer leaves in it.
#include <gtest/gtest.h>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdMemImg.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class MemImgDrawStateDeviceTest : public D3D9WindowCase {
 protected:
  MemImgDrawStateDeviceTest() : D3D9WindowCase("VdDrawState", 96, 64) {}
  void SetUp() override {
    D3D9WindowCase::SetUp();
    saved_ = MemImgDrawState;
  }
  void TearDown() override {
    D3D9WindowCase::TearDown();
    GraphicsState.softwareOnlyRequest = 0;
    MemImgDrawState = saved_;
  }

 private:
  MemImgDrawStateRecord saved_{};
};

TEST_F(MemImgDrawStateDeviceTest, BrightnessStaysOutUnderADeviceAndASwitchToSoftwareDrawsUndarkened) {
  // As the program starts: the software renderer's state holds nothing yet.
  MemImgDrawState = {};
  ASSERT_TRUE(Start());

  // Under a device blend modes reach the software state, brightness does not.
  ASSERT_EQ(Gfx_SetBlendMode(2, 100), 0);
  EXPECT_EQ(MemImgDrawState.BlendMode, 2);
  EXPECT_EQ(MemImgDrawState.BlendParam, 100);
  ASSERT_EQ(Gfx_SetDrawBrightness(10, 20, 30), 0);
  EXPECT_EQ(MemImgDrawState.BrightColor, 0u);
  ASSERT_EQ(Gfx_SetDrawBrightness(255, 255, 255), 0);
  EXPECT_EQ(MemImgDrawState.BrightColor, 0u);

  // A screen-mode change whose device start fails comes up on the software renderer (here the
  // device is refused by asking for software alone).
  GraphicsState.softwareOnlyRequest = 1;
  ASSERT_EQ(Gfx_SetGraphMode(128, 64, 32, 60), 0);
  ASSERT_EQ(GraphicsBackendKind, kBackendSoftware);
  EXPECT_EQ(MemImgDrawState.BlendMode, 0);
  EXPECT_EQ(MemImgDrawState.BlendParam, 255);
  EXPECT_EQ(MemImgDrawState.BrightColor & 0xFFFFFFu, 0xFFFFFFu);

  // The brightness is white, so a white graph and a white box come out white, not black.
  gfxtest::Image image(8, 8);
  image.Fill([](int, int) { return 0xFFFFFFFFu; });
  const int graph = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(4, 4, graph, 0), 0);
  ASSERT_EQ(Gfx_DrawFilledBox(20, 4, 28, 12, MakeColorCode(255, 255, 255)), 0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(128, 64);
  ASSERT_EQ(screen.size(), 128u * 64u);
  EXPECT_EQ(screen[6 * 128 + 6], 0xFFFFFFu) << "the graph";
  EXPECT_EQ(screen[6 * 128 + 24], 0xFFFFFFu) << "the box";
  EXPECT_EQ(screen[40 * 128 + 60], 0u) << "the cleared screen";
}

}  // namespace
