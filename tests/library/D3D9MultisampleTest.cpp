// A multisampled screen asked of Direct3D 9: the set-up drops the request while the shader model
// answers below 2.0, which it does before a device exists, so a first start makes a back buffer
// without samples (and keeps it lockable) whatever the graphics state asks.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdSystem.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 96, kH = 64;

class D3D9MultisampledScreen : public D3D9WindowCase {
 protected:
  D3D9MultisampledScreen() : D3D9WindowCase("VdD3D9Ms", kW, kH) {}
  void TearDown() override {
    D3D9WindowCase::TearDown();
    GraphicsState.screenSampleCount = GraphicsState.screenSampleQuality = 0;
  }
};

D3DMULTISAMPLE_TYPE SamplesOf(IDirect3DSurface9* surface) {
  D3DSURFACE_DESC desc{};
  if (surface == nullptr || surface->GetDesc(&desc) != D3D_OK) return static_cast<D3DMULTISAMPLE_TYPE>(-1);
  return desc.MultiSampleType;
}

TEST_F(D3D9MultisampledScreen, AFirstStartDropsTheRequestAndTheScreenStaysLockable) {
  vdtest::LogCapture log;
  GraphicsState.screenSampleCount = 4;
  GraphicsState.screenSampleQuality = 1;
  ASSERT_TRUE(Start());
  EXPECT_EQ(GraphicsState.screenSampleCount, 0);
  EXPECT_EQ(GraphicsState.screenSampleQuality, 0);
  EXPECT_EQ(SamplesOf(D3D9Backend.backBuffer), D3DMULTISAMPLE_NONE);
  EXPECT_EQ(SamplesOf(D3D9Backend.zBuffer), D3DMULTISAMPLE_NONE);
  EXPECT_EQ(log.Text().find("フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません"), std::string::npos);

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(10, 10, 30, 30, MakeColorCode(0, 255, 0), 1);
  const std::vector<uint32_t> locked = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_EQ(locked.size(), static_cast<size_t>(kW * kH)) << "the screen read lock";
  EXPECT_EQ(locked[20 * kW + 20], 0x00FF00u);
  EXPECT_EQ(locked[20 * kW + 40], 0x000000u);
}

}  // namespace
