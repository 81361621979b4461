// The front end's blend settings that only the hardware draw preparation reads, on Direct3D 11:
// mode 32's seven codes, read enable first as on Direct3D 9, and the keep-destination-alpha
// setting, which leaves the target's alpha as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"
#include "library/CustomBlendCases.h"
#include "library/GraphicsTestSupport.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;

// A pixel of a target (the screen for -1) as 0xAARRGGBB.
uint32_t ReadPixel(int target, int x, int y) {
  const PixelRect one{x, y, x + 1, y + 1};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&one, &image, target, 0, 0, 1, 0) != 0) return 0xDEADBEEFu;
  uint32_t v = 0;
  std::memcpy(&v, image.pixels, image.colorFormat.bytesPerPixel);
  int r = 0, g = 0, b = 0, a = 0;
  ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
  Gfx_UnlockScreenForRead();
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

class D3D11CustomBlend : public vdtest::D3D11LibraryWindow {
 protected:
  D3D11CustomBlend() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11CustomBlend", kW, kH));
    Gfx_Flip();
    Gfx_SetDrawTarget(kDrawTargetBack);
  }
  void TearDown() override {
    GraphicsDrawExtra = GraphicsDrawSettingsExtra{};
    Gfx_SetBlendMode(0, 255);
    D3D11LibraryWindow::TearDown();
  }
};

TEST_F(D3D11CustomBlend, ModeThirtyTwoReadsEnableFirstAndACodeOutOfRangeMeansNoBlending) {
  for (const gfxtest::CustomBlendCase& c : gfxtest::kCustomBlendCases) {
    gfxtest::DrawCustomBlendCase(c);
    EXPECT_EQ(ReadPixel(-1, 15, 15) & 0xFFFFFFu, c.expected) << c.what;
  }
}

// Drawn into a graph with an alpha channel whose pixels are half transparent, an opaque box in
// blend mode 1 makes them opaque; with keep-destination-alpha set the colour still blends in and
// the alpha stays as it was.
TEST_F(D3D11CustomBlend, KeepDestinationAlphaLeavesTheTargetsAlpha) {
  const int graph = Gfx_MakeScreenGraph(kW, kH, 1);
  ASSERT_GE(graph, 0);
  for (const int keep : {0, 1}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    ASSERT_EQ(Gfx_SetDrawTarget(graph), 0);
    Gfx_FillGraph(graph, 0, 0, 255, 128);
    GraphicsDrawExtra.keepDestAlpha = keep;
    Gfx_SetBlendMode(1, 255);
    Gfx_DrawRect(4, 4, 12, 12, MakeColorCode(255, 0, 0), 1);
    Gfx_SetBlendMode(0, 255);
    GraphicsDrawExtra.keepDestAlpha = 0;
    const uint32_t pixel = ReadPixel(graph, 8, 8);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), keep ? 128 : 255, 1);
  }
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_DeleteGraph(graph);
}

}  // namespace
