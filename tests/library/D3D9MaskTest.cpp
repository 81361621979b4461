// Masking on Direct3D 9 under the test display: the mask textures and the combine of the mask
// work screen into the target through the mask.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "D3D9WindowStart.h"
#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Mask.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"
#include "VdMask.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 96, kH = 64;

uint32_t ScreenPixel(const BASEIMAGE& image, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.colorFormat.bytesPerPixel,
              image.colorFormat.bytesPerPixel);
  int r = 0, g = 0, b = 0, a = 0;
  ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels;
  const PixelRect all{0, 0, kW, kH};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&all, &image, -1, 0, 0, 1, 0) != 0) return pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels.push_back(ScreenPixel(image, x, y));
  Gfx_UnlockScreenForRead();
  return pixels;
}

class D3D9Masks : public D3D9WindowCase {
 protected:
  D3D9Masks() : D3D9WindowCase("VdD3D9Mask", kW, kH) { ShareStart(); }
  void SetUp() override {
    D3D9WindowCase::SetUp();
    ASSERT_TRUE(Start());
    // The screen moves into the sub back buffer at the first present: one present now, so a
    // repaint the window asks for later cannot move it while a case draws.
    Gfx_Flip();
  }
};

// A draw while masking is on reaches the target only where the mask byte is 0; the rest keeps
// what the target had.
TEST_F(D3D9Masks, ADrawReachesOnlyPixelsWhoseMaskIsZero) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  // The textures are powers of two at or above the mask screen's size.
  EXPECT_EQ(Graphics_D3D9_Mask.textureWidth, 128);
  EXPECT_EQ(Graphics_D3D9_Mask.textureHeight, 64);
  Image maskImage(kW, kH);
  maskImage.Fill([](int x, int y) { return 0xFF000000u | ((x / 3 + y / 2) % 2 ? 0xFFu : 0u); });
  const int mask = Mask_MakeFromImage(&maskImage.image);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  Image plainImage(kW, kH), patternImage(kW, kH);
  plainImage.Fill([](int, int) { return 0xFF203040u; });
  patternImage.Fill(gfxtest::Pattern);
  const int plain = Gfx_CreateGraphFromImage(&plainImage.image, nullptr, 0, nullptr);
  const int pattern = Gfx_CreateGraphFromImage(&patternImage.image, nullptr, 0, nullptr);
  Mask_SetEnable(0);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Mask_SetEnable(1);
  // The draw runs the mask begin and end steps itself.
  Gfx_DrawGraphAt(0, 0, pattern, 0);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  int wrong = 0, firstX = -1, firstY = -1;
  uint32_t firstGot = 0, firstWanted = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t expected = (x / 3 + y / 2) % 2 == 0 ? gfxtest::Pattern(x, y) & 0xFFFFFF : 0x203040u;
      if (screen[static_cast<size_t>(y) * kW + x] != expected && wrong++ == 0) {
        firstX = x;
        firstY = y;
        firstGot = screen[static_cast<size_t>(y) * kW + x];
        firstWanted = expected;
      }
    }
  EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY << std::hex << ": 0x" << firstGot << " for 0x"
                      << firstWanted;
  // A mask filled shut keeps every pixel.
  Mask_FillScreen(1);
  Mask_SetEnable(1);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Gfx_DrawRect(10, 10, 50, 40, MakeColorCode(0, 255, 0), 1);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  EXPECT_TRUE(ReadScreen() == screen);
}

// A clear while drawing through the mask clears the target behind the mask screen, whole, and
// drawing goes on through the mask afterwards.
TEST_F(D3D9Masks, AClearThroughTheMaskClearsTheTargetBehindIt) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Image plainImage(kW, kH);
  plainImage.Fill([](int, int) { return 0xFF203040u; });
  const int plain = Gfx_CreateGraphFromImage(&plainImage.image, nullptr, 0, nullptr);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  Mask_FillScreen(0);
  Mask_SetEnable(1);
  const int saved[4] = {GraphicsState.clearColor[0], GraphicsState.clearColor[1], GraphicsState.clearColor[2],
                        GraphicsState.clearColor[3]};
  GraphicsState.clearColor[0] = 10;
  GraphicsState.clearColor[1] = 20;
  GraphicsState.clearColor[2] = 30;
  Gfx_ClearDrawTarget(nullptr);
  for (int i = 0; i < 4; ++i) GraphicsState.clearColor[i] = saved[i];
  Gfx_DrawRect(10, 10, 20, 20, MakeColorCode(0, 255, 0), 1);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(screen[static_cast<size_t>(40) * kW + 60], 0x0A141Eu) << "cleared";
  EXPECT_EQ(screen[0], 0x0A141Eu) << "cleared outside the draw area's corner too";
  EXPECT_EQ(screen[static_cast<size_t>(15) * kW + 15], 0x00FF00u) << "drawn through the open mask after the clear";
}

// Mask textures the device cannot make (a mask wider than any texture) are logged, and the mask is
// made without them: the creation answers 0 and drawing reaches the target as if unmasked.
TEST_F(D3D9Masks, TexturesTheDeviceCannotMakeLeaveTheMaskWithoutEffect) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  vdtest::LogCapture log;
  EXPECT_EQ(Mask_CreateSurfaces(1, 20000, kH), 0);
  EXPECT_TRUE(log.Contains("マスク用イメージテクスチャの作成に失敗しました")) << log.Text();
  EXPECT_TRUE(log.Contains("マスク用スクリーンテクスチャの作成に失敗しました")) << log.Text();
  EXPECT_EQ(Graphics_D3D9_Mask.imageTexture, nullptr);
  EXPECT_EQ(Graphics_D3D9_Mask.screenSurface, nullptr);
  Image plainImage(kW, kH);
  plainImage.Fill([](int, int) { return 0xFF203040u; });
  const int plain = Gfx_CreateGraphFromImage(&plainImage.image, nullptr, 0, nullptr);
  Mask_FillScreen(1);
  Mask_SetEnable(1);
  Gfx_DrawGraphAt(0, 0, plain, 0);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const std::vector<uint32_t> screen = ReadScreen();
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH));
  EXPECT_EQ(screen[static_cast<size_t>(30) * kW + 40], 0x203040u);
}

// A draw target given to the back end while drawing goes through the mask leaves the mask screen
// bound: the new target is where the mask's end puts the drawing, through the mask.
TEST_F(D3D9Masks, ATargetChangeWhileDrawingThroughTheMaskKeepsTheMaskScreen) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Image maskImage(kW, kH);
  maskImage.Fill([](int x, int) { return 0xFF000000u | (x < kW / 2 ? 0u : 0xFFu); });
  const int mask = Mask_MakeFromImage(&maskImage.image);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(Mask_DrawMask(0, 0, mask, 2), 0);
  const int graph = Gfx_MakeScreenGraph(kW, kH, 0);
  ASSERT_GT(graph, 0);
  Mask_SetEnable(1);
  ASSERT_NE(GraphicsState.maskDrawing, 0);
  GraphicsState.draw.slots[0] = {graph, 0, 0};
  ASSERT_EQ(GfxBackend_SetDrawScreen(graph, 0, 0, Gfx_FindGraphEntry(graph, 0), nullptr, nullptr), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], Graphics_D3D9_Mask.screenSurface);
  Gfx_DrawRect(0, 0, kW, kH, MakeColorCode(0, 255, 0), 1);
  FlushVertexBatch(0);
  Mask_SetEnable(0);
  const PixelRect all{0, 0, kW, kH};
  BASEIMAGE image{};
  ASSERT_EQ(Gfx_LockScreenForRead(&all, &image, graph, 0, 0, 1, 0), 0);
  const uint32_t open = ScreenPixel(image, 10, 10), shut = ScreenPixel(image, kW - 10, 10);
  Gfx_UnlockScreenForRead();
  EXPECT_EQ(open, 0x00FF00u) << "drawn into the graph where the mask is open";
  EXPECT_EQ(shut, 0u) << "kept where it is shut";
  Gfx_SetDrawTarget(kDrawTargetBack);
}

}  // namespace
