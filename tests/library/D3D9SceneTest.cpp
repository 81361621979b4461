// The Direct3D 9 back end in a real window under the test display: the start and its log lines,
// a scene drawn on Direct3D 9 against the same scene on the software renderer, and the complete
// restart after a device loss.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VdGraphicsBackend.h"
#include "GraphicsTestSupport.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "WindowTestTurn.h"
#include "VdSystem.h"
#include "VdWindow.h"

namespace {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 160, kH = 120;

std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0);
  const PixelRect all{0, 0, kW, kH};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, -1, 0, 0, 1, 0) != 0) return {};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
                  image.colorFormat.bytesPerPixel);
      int r = 0, g = 0, b = 0, a = 0;
      ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
      pixels[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  Gfx_UnlockScreenForRead();
  return pixels;
}

// Starts the library in a window on the first graphics back end that starts. The window class
// is named after the case: another test process may run a case of this file at the same time,
// and the library refuses to start beside a window of its own class.
bool Start() {
  EndLibrary();  // a case before may have left it running
  if (Gfx_SetNoHardware(1) != 0) return false;
  Gfx_SetGraphMode(kW, kH, 32, 60);
  const std::string title = std::string("VdD3D9") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  WindowState.className[0] = 0;
  Win_SetTitle(title.c_str());
  ChangeWindowMode(1);
  return InitLibrary() == 0;
}

// Graphics start takes Direct3D 9 only while a case of this file runs.
class D3D9Backend : public ::testing::Test {
 protected:
  // The library's window takes the activation other test processes' windows wait for.
  WindowTestTurn turn_;
  void SetUp() override {
    GraphicsDirect3D9Selectable = 1;
    Gfx_SetUseDirect3D11(0);
  }
  void TearDown() override {
    EndLibrary();
    GraphicsDirect3D9Selectable = 0;
    Gfx_SetUseDirect3D11(1);
  }
};

// Boxes, lines, an outline, a circle and a graph drawn plain, stretched and blended.
std::vector<uint32_t> DrawScene(int graph) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_DrawRect(4, 4, 40, 30, MakeColorCode(200, 40, 10), 1);
  Gfx_DrawRect(50, 4, 90, 30, MakeColorCode(10, 220, 90), 0);
  Gfx_DrawLineSegment(4, 40, 60, 40, MakeColorCode(255, 255, 0), 1);
  Gfx_DrawLineSegment(70, 36, 70, 60, MakeColorCode(0, 255, 255), 1);
  Gfx_DrawGraphAt(100, 10, graph, 0);
  Gfx_DrawGraphStretched(100, 50, 148, 82, graph, 0);
  Gfx_SetBlendMode(1, 128);
  Gfx_DrawGraphAt(10, 70, graph, 0);
  Gfx_DrawRect(20, 80, 60, 110, MakeColorCode(0, 0, 255), 1);
  Gfx_SetBlendMode(0, 255);
  return ReadScreen();
}

int MakeSceneGraph(Image& image) { return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr); }

TEST_F(D3D9Backend, StartsInAWindowAndMatchesTheSoftwareRendererWithinTwo) {
  vdtest::LogCapture log;
  // The reference: the same scene on the software renderer's own screen.
  ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  std::vector<uint32_t> software;
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    software = DrawScene(MakeSceneGraph(image));
  }
  Gfx_EndSoftwareForTesting();
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  EXPECT_EQ(GraphicsState.hardware, 1);
  std::vector<uint32_t> hardware;
  {
    Image image(24, 16);
    image.Fill(gfxtest::Pattern);
    const int graph = MakeSceneGraph(image);
    ASSERT_GT(graph, 0);
    hardware = DrawScene(graph);
  }
  EndLibrary();
  const std::string text = log.Text();
  EXPECT_NE(text.find("IDirect3D9Ex オブジェクトを取得します.... 成功"), std::string::npos) << text;
  EXPECT_NE(text.find("ハードウエア頂点演算を使用します"), std::string::npos);
  EXPECT_NE(text.find("画面のフォーマットは D3DFMT_X8R8G8B8 です"), std::string::npos) << text;
  EXPECT_NE(text.find("d3d9.dll の解放"), std::string::npos);

  ASSERT_EQ(hardware.size(), software.size());
  int wrong = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t a = hardware[static_cast<size_t>(y) * kW + x], b = software[static_cast<size_t>(y) * kW + x];
      bool close = true;
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        close = close && d >= -2 && d <= 2;
      }
      if (!close && wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  int softwareDrawn = 0;
  for (uint32_t p : software) softwareDrawn += p != 0;
  EXPECT_GT(softwareDrawn, 1000);
  EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY << " d3d9 " << std::hex
                      << hardware[static_cast<size_t>(firstY) * kW + firstX] << " software "
                      << software[static_cast<size_t>(firstY) * kW + firstX];
}

}  // namespace

namespace {

TEST_F(D3D9Backend, ADeviceLossRestartsTheWholeBackEndAndTheSceneComesBackTheSame) {
  vdtest::LogCapture log;
  ASSERT_TRUE(Start());
  ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
  // Image memory belongs to the library, which frees it at its end.
  auto image = std::make_unique<Image>(24, 16);
  image->Fill(gfxtest::Pattern);
  const int graph = MakeSceneGraph(*image);
  image.reset();
  ASSERT_GT(graph, 0);
  const std::vector<uint32_t> before = DrawScene(graph);
  log.Restart();
  // Windowed Wine never reports a lost device: the device-lost handling is called directly.
  EXPECT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Direct3DDevice9 の解放"), std::string::npos) << text;
  EXPECT_NE(text.find("d3d9.dll の解放"), std::string::npos);
  EXPECT_NE(text.find("オブジェクトを取得します.... 成功"), std::string::npos);
  EXPECT_EQ(GraphicsState.hardware, 1);
  const std::vector<uint32_t> after = DrawScene(graph);
  EndLibrary();
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == after);
}

TEST_F(D3D9Backend, AnExDeviceThatFailsTwiceLeavesTheNextStartOnPlainDirect3D9) {
  vdtest::LogCapture log;
  D3D9Settings.failExDeviceForTesting = 1;
  ASSERT_TRUE(Start());
  D3D9Settings.failExDeviceForTesting = 0;
  // Every attempt of this start used the Ex object, so the start fell back to the software renderer.
  EXPECT_EQ(GraphicsBackendKind, kBackendSoftware);
  EXPECT_NE(log.Text().find("Direct3DDevice9Ex の作成に失敗しました"), std::string::npos);
  EndLibrary();
  log.Restart();
  ASSERT_TRUE(Start());
  EXPECT_EQ(GraphicsBackendKind, kBackendD3D9);
  const std::string text = log.Text();
  EXPECT_EQ(text.find("IDirect3D9Ex"), std::string::npos) << text;
  EXPECT_NE(text.find("IDirect3D9 オブジェクトを取得します.... 成功"), std::string::npos);
  EXPECT_NE(text.find("IDirect3DDevice9 オブジェクトを取得します.... "), std::string::npos);
  EndLibrary();
  D3D9Api.exDisabled = 0;
}

}  // namespace
