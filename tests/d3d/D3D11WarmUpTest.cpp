// The device warm-up the game runs before its first frame: it leaves the drawn screen, the
// bindings the next draw relies on and the reads that follow exactly as they were.
#include <gtest/gtest.h>

#include "D3D11TestSupport.h"
#include "VdD3D11StateCache.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 40, kH = 30;

class D3D11WarmUp : public vdtest::D3D11LibraryWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11WarmUp", kW, kH));
    Gfx_SetDrawTarget(kDrawTargetBack);
  }
  static uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(Gfx_ReadPixel(x, y)) & 0xFFFFFFu; }
};

TEST_F(D3D11WarmUp, TheScreenTheBindingsAndLaterDrawsStayAsTheyWere) {
  // A picture with a corner of its own, so that a stray pixel at the origin would show.
  Gfx_DrawFilledBox(0, 0, kW, kH, 0x204060);
  Gfx_DrawFilledBox(0, 0, 2, 2, 0xC08010);
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {{0, 0, 0xC08010}, {1, 1, 0xC08010}, {2, 2, 0x204060}, {kW - 1, kH - 1, 0x204060}};
  // Read first, so that the picture is on the device before the warm-up, not queued after it.
  for (const Probe& p : probes) ASSERT_EQ(Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
  const D3D11StateCacheRecord before = Graphics_D3D11_StateCache;
  ASSERT_EQ(Gfx_WarmUpDevice(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], before.renderTargetViews[0]);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, before.depthView);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[0], before.psResources[0]);
  EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, before.pixelShader);
  EXPECT_EQ(Graphics_D3D11_StateCache.boundBlend, before.boundBlend);
  for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
  // Draws after it land where they are drawn and are read back as drawn.
  Gfx_DrawFilledBox(5, 5, 9, 9, 0x10E0A0);
  EXPECT_EQ(Pixel(6, 6), 0x10E0A0u);
  EXPECT_EQ(Pixel(4, 4), 0x204060u);
  // Presented, the screen is the same picture.
  ASSERT_EQ(Gfx_Flip(), 0);
}

}  // namespace
