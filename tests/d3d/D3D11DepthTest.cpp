// The screen depth buffer and the max-brightness volume texture that start-up makes: their
// contents, that the depth buffer holds back what lies behind, and what a failure leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "D3D11TestSupport.h"
#include "VdD3D11Depth.h"
#include "library/LogCapture.h"

namespace VD_UNITY_ID {

using namespace VaDed;

TEST(D3D11MaxBrightness, ColoursGoToFullBrightnessKeepingTheirHue) {
  struct Case {
    int in[3];
    int out[3];
  };
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}},      {{10, 10, 10}, {255, 255, 255}}, {{200, 100, 50}, {255, 128, 64}},
      {{0, 0, 100}, {0, 0, 255}},        {{14, 0, 6}, {255, 0, 109}},    {{300, 0, 0}, {255, 0, 0}},
      {{30, 8, 30}, {255, 68, 255}},
  };
  for (const Case& c : cases) {
    uint8_t r = 0, g = 0, b = 0;
    RgbToMaxBrightnessRgb(c.in[0], c.in[1], c.in[2], &r, &g, &b);
    EXPECT_EQ(r, c.out[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(g, c.out[1]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(b, c.out[2]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
}

class D3D11DepthAndVolume : public vdtest::D3D11GraphFixture {
 protected:
  D3D11DepthAndVolume() { ShareBackEnd(); }
  // Texel (x, y, z) of the volume as its four bytes.
  std::vector<uint8_t> VolumeTexel(int x, int y, int z) {
    std::vector<uint8_t> bytes;
    ID3D11Texture3D* volume = Graphics_D3D11_MaxBrightnessVolume.texture;
    if (volume == nullptr) return bytes;
    D3D11_TEXTURE3D_DESC desc{};
    volume->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture3D* staging = nullptr;
    if (D3D11Api.device->CreateTexture3D(&desc, nullptr, &staging) != S_OK) return bytes;
    D3D11Api.context->CopyResource(staging, volume);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
      const uint8_t* p = static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch + x * 4;
      bytes.assign(p, p + 4);
      D3D11Api.context->Unmap(staging, 0);
    }
    staging->Release();
    return bytes;
  }
};

TEST_F(D3D11DepthAndVolume, TheVolumeHoldsEachColoursFullBrightness) {
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(Graphics_D3D11_MaxBrightnessVolume.texture, nullptr);
  ASSERT_NE(Graphics_D3D11_MaxBrightnessVolume.view, nullptr);
  struct Case {
    int x, y, z;  // the colour (2x, 2y, 2z)
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {4, 15, 15, {255, 255, 68, 255}},   // (8, 30, 30)
      {7, 0, 3, {255, 255, 255, 255}},    // (14, 0, 6): near black stays white
      {100, 50, 25, {64, 128, 255, 255}}, // (200, 100, 50)
      {0, 0, 50, {255, 0, 0, 255}},       // (0, 0, 100)
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> texel = VolumeTexel(c.x, c.y, c.z);
    ASSERT_EQ(texel.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texel[i], c.bytes[i]) << c.x << "," << c.y << "," << c.z << " byte " << i;
  }
}

// The depth buffer is the screen's size, bound with the screen as the target, and keeps a box
// behind another from being drawn over it.
TEST_F(D3D11DepthAndVolume, TheScreenDepthBufferHoldsBackWhatLiesBehind) {
  ASSERT_FALSE(HasFailure());
  const D3D11ScreenDepthBuffer& d = D3D11ScreenDepth;
  ASSERT_NE(d.texture, nullptr);
  EXPECT_EQ(d.width, kWidth);
  EXPECT_EQ(d.height, kHeight);
  EXPECT_EQ(d.bitDepth, 16);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, d.view);
  ID3D11RenderTargetView* targets[1] = {};
  ID3D11DepthStencilView* bound = nullptr;
  D3D11Api.context->OMGetRenderTargets(1, targets, &bound);
  EXPECT_EQ(bound, d.view);
  if (targets[0] != nullptr) targets[0]->Release();
  if (bound != nullptr) bound->Release();

  Clear();
  D3D11Api.context->ClearDepthStencilView(d.view, D3D11_CLEAR_DEPTH, 1.0f, 0);
  vdtest::UseDepthTest(true);
  GraphicsState.draw.drawDepth2D = 0.2f;
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(4, 4, 12, 12, 0xFF0000), 0);
  Graphics_D3D11_FlushVertexBatch(0);
  GraphicsState.draw.drawDepth2D = 0.6f;
  ASSERT_EQ(Graphics_D3D11_DrawFilledRect(8, 8, 16, 16, 0x0000FF), 0);
  const std::vector<uint8_t> screen = Screen();
  EXPECT_EQ(At(screen, 10, 10)[0], 255);  // the nearer box stays in front
  EXPECT_EQ(At(screen, 10, 10)[2], 0);
  EXPECT_EQ(At(screen, 14, 14)[2], 255);  // the farther one shows where nothing is in front
  vdtest::UseDepthTest(false);
}

// A graph target of another size than the screen draws without a depth buffer; the screen gets
// its own back.
TEST_F(D3D11DepthAndVolume, ATargetOfAnotherSizeDrawsWithoutDepth) {
  ASSERT_FALSE(HasFailure());
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_TRUE(vdtest::MakeRowTarget(8, &texture, &view));
  EXPECT_EQ(Graphics_D3D11_SetDrawTarget(texture, view, {0, 0, 8, 1}), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.renderTargetViews[0], view);
  SetArea({0, 0, kWidth, kHeight});
  EXPECT_EQ(Graphics_D3D11_StateCache.depthView, D3D11ScreenDepth.view);
  view->Release();
  texture->Release();
}

using D3D11DepthStart = vdtest::D3D11Window;

// Without the volume texture the back end starts all the same; without its depth buffer it does
// not, and leaves nothing behind.
TEST_F(D3D11DepthStart, TheVolumeIsOptionalTheDepthBufferIsNot) {
  vdtest::LogCapture log;
  D3D11Api_SetFailForTesting("MaxBrightnessVolume");
  ASSERT_EQ(Graphics_D3D11_TryStart(), 0);
  EXPECT_EQ(Graphics_D3D11_MaxBrightnessVolume.texture, nullptr);
  EXPECT_NE(D3D11ScreenDepth.view, nullptr);
  EXPECT_TRUE(log.Contains("ボリュームテクスチャの作成に失敗しました"));
  EXPECT_TRUE(log.Contains("深度バッファを作成します.... 成功"));
  Graphics_D3D11_Terminate();
  EXPECT_EQ(D3D11ScreenDepth.view, nullptr);
  EXPECT_EQ(D3D11ScreenDepth.texture, nullptr);
  int total = 0;
  for (int count : D3D11Api.liveCounts) total += count;
  EXPECT_EQ(total, 0);
  D3D11Api_SetFailForTesting(nullptr);
}

}  // namespace
