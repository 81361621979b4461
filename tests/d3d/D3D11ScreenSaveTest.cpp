// Screen and graph saves on Direct3D 11, which keeps the back buffer and every graph as RGBA with
// whatever alpha the draws left: the screen and graphs made without alpha are written without it,
// so a screenshot is opaque; a graph with alpha keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "D3D11TestSupport.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsSave.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "library/ImageFileSupport.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using imagefile::Decoded;

constexpr int kW = 64, kH = 48;

class D3D11ScreenSave : public vdtest::D3D11LibraryWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11Save", kW, kH));
    Gfx_Flip();
    Gfx_SetDrawTarget(kDrawTargetBack);
    // A colour with alpha 0 all over the screen, as the draws may leave it.
    Graphics_D3D11_FlushVertexBatch(0);
    const FLOAT color[4] = {0.2f, 0.4f, 0.6f, 0.0f};
    D3D11Api_Context_ClearRenderTargetView(D3D11SubBackBufferState.targetView, color);
  }
  static void ExpectOpaqueScreenColour(const char* file) {
    Decoded decoded;
    ASSERT_TRUE(imagefile::ReadPng(file, &decoded)) << file;
    ASSERT_EQ(decoded.channels, 3) << file;
    ASSERT_EQ(decoded.width, kW);
    const uint8_t* p = decoded.At(kW / 2, kH / 2);
    EXPECT_NEAR(p[0], 51, 1) << file;
    EXPECT_NEAR(p[1], 102, 1) << file;
    EXPECT_NEAR(p[2], 153, 1) << file;
  }
  imagefile::ScopedFolder folder_;
};

TEST_F(D3D11ScreenSave, TheScreenAndAScreenshotGraphSaveOpaqueAGraphWithAlphaKeepsIt) {
  ASSERT_EQ(Gfx_SaveScreenRect(0, 0, kW, kH, "screen.png", 2, 80, 0, -1), 0);
  ExpectOpaqueScreenColour("screen.png");

  // The screenshot's way: the screen copied into a screen graph without alpha, saved as PNG.
  const int shot = Gfx_MakeScreenGraph(kW, kH, 0);
  ASSERT_GE(shot, 0);
  ASSERT_EQ(Gfx_CopyScreenToGraph(0, 0, kW, kH, shot), 0);
  ASSERT_EQ(Gfx_SaveScreenToFileB(shot, 0, 0, kW, kH, "shot.png", -1), 0);
  ExpectOpaqueScreenColour("shot.png");

  const int withAlpha = Gfx_MakeScreenGraph(kW, kH, 1);
  ASSERT_GE(withAlpha, 0);
  ASSERT_EQ(Gfx_CopyScreenToGraph(0, 0, kW, kH, withAlpha), 0);
  ASSERT_EQ(Gfx_SaveScreenToFileB(withAlpha, 0, 0, kW, kH, "alpha.png", -1), 0);
  Decoded decoded;
  ASSERT_TRUE(imagefile::ReadPng("alpha.png", &decoded));
  EXPECT_EQ(decoded.channels, 4);
}

}  // namespace
