// The flip draws the on-screen log over the finished screen: over the whole screen, unblended and at
// full brightness, with the caller's draw area, blend mode and brightness back afterwards, on every
// renderer. A flip asked for while the log draws returns at once instead of drawing it again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMemImg.h"
#include "VdScreenLog.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Starts one renderer per test in a small window, puts a recording callback in place of the log's
// drawing, and flips. The callback copies the draw settings in force into the shared `Seen`, then
// flips again from inside the drawing. `CheckOn` compares that record with a full-screen,
// unblended, full-brightness state, then checks the caller's settings in `GraphicsState` and, for
// unblended cases, real pixels. `Seen` has to be reset before each flip, because its call count
// only adds up.
constexpr int kW = 64, kH = 48;

// The starting values differ from the expected ones, so a field the callback never wrote fails its
// check; -2 keeps a nested flip that never ran from passing as an answer of 0.
struct SeenWhileDrawing {
  int calls = 0;
  PixelRect area{};
  int blendMode = -1, blendParam = -1;
  int red = -1, green = -1, blue = -1;
  uint32_t softwareBright = 0;
  int nestedFlip = -2;
};

// Global because the callback takes no arguments through which a test could hand it a record.
SeenWhileDrawing Seen;

// Compares the three low bytes and ignores the top one. The bytes become int before subtracting,
// so 0x13 against 0x14 gives -1 rather than a huge unsigned value.
bool WithinOne(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

int RecordAndFlipAgain() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  ++Seen.calls;
  Seen.area = d.drawArea;
  Seen.blendMode = d.blendMode;
  Seen.blendParam = d.blendParam;
  Seen.red = d.brightRed;
  Seen.green = d.brightGreen;
  Seen.blue = d.brightBlue;
  Seen.softwareBright = MemImgDrawState.BrightColor & 0xFFFFFFu;
  // If this flip drew the log again it would re-enter this function, and `calls` would pass 1.
  Seen.nestedFlip = Gfx_Flip();
  return 0;
}

struct Settings {
  PixelRect area;
  int blendMode, blendParam;
  int red, green, blue;
  const char* name;
};

// An unblended row must leave the screen's bottom-right pixel outside its area, since the pixel
// check expects black there; the blended row may reach it because it skips that check.
constexpr Settings kSettings[] = {
    {{4, 4, kW - 4, kH - 4}, 0, 0, 10, 20, 30, "a smaller area, unblended, dimmed"},
    {{0, 8, kW, kH}, 1, 128, 200, 100, 50, "half alpha, dimmed"},
    {{2, 2, 30, 30}, 0, 0, 255, 255, 255, "a smaller area at full brightness"},
};

class ScreenLogFlip : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT, so the callback and the two renderer switches don't carry
  // over into the next test.
  void TearDown() override {
    SetScreenLogForTesting(0, nullptr);
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
    Gfx_SetNoHardware(1);
  }
  void CheckOn(int backend) {
    if (backend == kBackendSoftware) {
      // The helper allows hardware drawing; this start must not.
      EndLibrary();
      Gfx_SetGraphMode(kW, kH, 32, 60);
      const std::string title = std::string("VdScreenLog") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
      WindowState.className[0] = 0;
      Win_SetTitle(title.c_str());
      ChangeWindowMode(1);
      Gfx_SetNoHardware(0);
      ASSERT_EQ(InitLibrary(), 0);
      ASSERT_EQ(GraphicsBackendKind, kBackendSoftware);
    } else {
      ASSERT_TRUE(StartDeviceInWindow(backend, "VdScreenLog", kW, kH));
    }
    Gfx_SetDrawTarget(kDrawTargetBack);

    // The callback is installed with the log off, so a count of 0 shows that the switch alone
    // holds the drawing back.
    Seen = {};
    SetScreenLogForTesting(0, RecordAndFlipAgain);
    EXPECT_EQ(Gfx_Flip(), 0);
    EXPECT_EQ(Seen.calls, 0) << "the log is drawn while it is off";

    SetScreenLogForTesting(1, RecordAndFlipAgain);
    for (const Settings& s : kSettings) {
      Seen = {};
      // The previous case leaves its smaller area set; widening it first keeps that area from
      // limiting the clear, which the black corner pixel relies on.
      Gfx_SetDrawArea(0, 0, kW, kH);
      Gfx_ClearDrawTarget(nullptr);
      Gfx_SetDrawArea(s.area.left, s.area.top, s.area.right, s.area.bottom);
      Gfx_SetBlendMode(s.blendMode, s.blendParam);
      Gfx_SetDrawBrightness(s.red, s.green, s.blue);
      EXPECT_EQ(Gfx_Flip(), 0) << s.name;

      EXPECT_EQ(Seen.calls, 1) << s.name;
      EXPECT_EQ(Seen.nestedFlip, 0) << s.name << ": a flip from inside the log's drawing";
      EXPECT_EQ(Seen.area.left, 0) << s.name;
      EXPECT_EQ(Seen.area.top, 0) << s.name;
      EXPECT_EQ(Seen.area.right, kW) << s.name;
      EXPECT_EQ(Seen.area.bottom, kH) << s.name;
      EXPECT_EQ(Seen.blendMode, 0) << s.name;
      EXPECT_EQ(Seen.blendParam, 0) << s.name;
      // With channels no higher than 255, the sum reaches 765 only if all three are full.
      EXPECT_EQ(Seen.red + Seen.green + Seen.blue, 3 * 255) << s.name;
      if (backend == kBackendSoftware) EXPECT_EQ(Seen.softwareBright, 0xFFFFFFu) << s.name;

      const GraphicsDrawSettings& d = GraphicsState.draw;
      EXPECT_EQ(d.drawArea.left, s.area.left) << s.name;
      EXPECT_EQ(d.drawArea.top, s.area.top) << s.name;
      EXPECT_EQ(d.drawArea.right, s.area.right) << s.name;
      EXPECT_EQ(d.drawArea.bottom, s.area.bottom) << s.name;
      EXPECT_EQ(d.blendMode, s.blendMode) << s.name;
      EXPECT_EQ(d.blendParam, s.blendParam) << s.name;
      EXPECT_EQ(d.brightRed, s.red) << s.name;
      EXPECT_EQ(d.brightGreen, s.green) << s.name;
      EXPECT_EQ(d.brightBlue, s.blue) << s.name;

      // At half alpha the box would mix with the background, so its pixels would not equal the
      // brightness.
      if (s.blendMode != 0) continue;
      // What the renderer draws with after the flip: a white box over the whole screen comes out in
      // the caller's brightness, and only inside the caller's area.
      Gfx_DrawFilledBox(0, 0, kW, kH, 0xFFFFFF);
      const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
      ASSERT_EQ(screen.size(), static_cast<size_t>(kW * kH)) << s.name;
      // White scaled by the brightness is the brightness itself: 10, 20, 30 gives 0x0A141E.
      const uint32_t bright = static_cast<uint32_t>(s.red << 16 | s.green << 8 | s.blue);
      // For the first row this is (4 + 60) / 2 = 32 and (4 + 44) / 2 = 24, so the pixel read is 24
      // * 64 + 32 = 1568.
      const int cx = (s.area.left + s.area.right) / 2, cy = (s.area.top + s.area.bottom) / 2;
      // The renderers round the product of colour and brightness each their own way.
      EXPECT_TRUE(WithinOne(screen[static_cast<size_t>(cy) * kW + cx], bright))
          << s.name << ": inside the area " << std::hex << screen[static_cast<size_t>(cy) * kW + cx];
      EXPECT_EQ(screen[static_cast<size_t>(kH - 1) * kW + (kW - 1)], 0u) << s.name << ": outside the area";
    }
  }

  // As a member it lives until after TearDown, so it also spans the library's shutdown.
  WindowTestTurn turn_;
};

TEST_F(ScreenLogFlip, Software) { CheckOn(kBackendSoftware); }
TEST_F(ScreenLogFlip, Direct3D9) { CheckOn(kBackendD3D9); }
TEST_F(ScreenLogFlip, Direct3D11) { CheckOn(kBackendD3D11); }

}  // namespace
