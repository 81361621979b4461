// The screen drawn with several samples a pixel: the swap chain, the sub back buffer's multisample
// twin and the screen depth buffer take the samples the device has for the screen format (the
// request lowered and written back), and what the twin drew is resolved before it is shown or read.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// The highest sample count up to `count` the device draws both the screen format and 16-bit depth
// with, and the fewer of their quality levels.
UINT SupportedCount(UINT count, UINT* levels) {
  for (; count > 1; --count) {
    UINT color = 0, depth = 0;
    if (D3D11Api.device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &color) == S_OK &&
        D3D11Api.device->CheckMultisampleQualityLevels(DXGI_FORMAT_D16_UNORM, count, &depth) == S_OK && color > 0 &&
        depth > 0) {
      *levels = color < depth ? color : depth;
      return count;
    }
  }
  *levels = 1;
  return 1;
}

UINT SamplesOf(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  return desc.SampleDesc.Count;
}

struct SampleCase {
  const char* name;
  int count, quality;
};

const SampleCase kSampleCases[] = {
    {"no samples asked", 0, 0},
    {"one sample asked", 1, 0},
    {"four samples", 4, 0},
    {"more samples than any device has", 64, 0},
    {"a quality above the device's", 4, 1000},
};

class D3D11Multisample : public vdtest::D3D11Window {};

TEST_F(D3D11Multisample, TheScreenTakesTheSamplesTheDeviceHasAndShowsThemResolved) {
  for (const SampleCase& c : kSampleCases) {
    GraphicsState.screenSampleCount = c.count;
    GraphicsState.screenSampleQuality = c.quality;
    ASSERT_TRUE(vdtest::StartOnSubBackBuffer()) << c.name;
    UINT levels = 0;
    const UINT expected = c.count > 1 ? SupportedCount(static_cast<UINT>(c.count), &levels) : 1;
    std::printf("%s: %u samples\n", c.name, expected);
    // The request is written back as the device takes it.
    EXPECT_EQ(GraphicsState.screenSampleCount, static_cast<int>(expected)) << c.name;
    EXPECT_LT(static_cast<UINT>(GraphicsState.screenSampleQuality), expected > 1 ? levels : 1) << c.name;
    const D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
    EXPECT_EQ(main.description.SampleDesc.Count, expected) << c.name;
    const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
    ASSERT_NE(sub.texture, nullptr) << c.name;
    EXPECT_EQ(SamplesOf(sub.texture), 1u) << c.name;
    EXPECT_EQ(sub.multisampleTexture != nullptr, expected > 1) << c.name;
    if (sub.multisampleTexture != nullptr) {
      EXPECT_EQ(SamplesOf(sub.multisampleTexture), expected) << c.name;
    }
    ASSERT_NE(D3D11ScreenDepth.texture, nullptr) << c.name;
    EXPECT_EQ(SamplesOf(D3D11ScreenDepth.texture), expected) << c.name;

    // A triangle whose long edge crosses pixels: with samples its edge pixels are partly covered.
    const PixelRect all{0, 0, kWidth, kHeight};
    GraphicsState.draw.drawArea = all;
    GraphicsState.draw.drawAreaF[2] = kWidth;
    GraphicsState.draw.drawAreaF[3] = kHeight;
    Graphics_D3D11_SetDrawTarget(Graphics_D3D11_SubBackBufferDrawTexture(), sub.targetView, all);
    GraphicsState.settingsChanged = 1;
    const FLOAT black[4] = {0, 0, 0, 0};
    D3D11Api_Context_ClearRenderTargetView(sub.targetView, black);
    ASSERT_EQ(Graphics_D3D11_DrawTriangleShape(0, 0, 60, 0, 0, 40, MakeColorCode(255, 255, 255), 1), 0) << c.name;
    ASSERT_EQ(Graphics_D3D11_Present(), 0) << c.name;
    // The present resolved the twin into the texture it shows.
    const std::vector<uint8_t> shown = vdtest::ReadTexture(sub.texture);
    int full = 0, partial = 0;
    for (size_t i = 0; i < shown.size(); i += 4) {
      full += shown[i] == 255;
      partial += shown[i] > 0 && shown[i] < 255;
    }
    EXPECT_GT(full, 60 * 40 / 2 - 60) << c.name;
    if (expected > 1) {
      EXPECT_GT(partial, 20) << c.name;
    } else {
      EXPECT_EQ(partial, 0) << c.name;
    }
    Graphics_D3D11_Terminate();
  }
}

}  // namespace
