// The system state's screen effects on a software screen: the screen captures for pictures come
// from soft images, and the filter effects draw the frame through the effect screen and its graph
// filters.
#include <gtest/gtest.h>

#include <cstring>

#include "Source/Library/Main/VdGraphics.h"
#include "Source/Library/Main/VdGraphicsStart.h"
#include "Source/Library/Main/VdMemImg.h"
#include "Source/Library/Main/VdSoftImage.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/SystemStateScreen.h"

namespace VD_UNITY_ID {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

uint32_t Read(const VaDed::MEMIMG& image, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, image.Pixels + y * image.Base->Pitch + x * 4, 4);
  return v & 0xFFFFFF;
}

class ScreenEffectPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(kWidth, kHeight, 32), 0);
    softImages_ = VaDed::SoftImage_InitSystem() == 0;  // the library's start registers them
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    ScreenScale = 1;
  }
  void TearDown() override {
    LiveSystemState() = saved_;
    if (softImages_) VaDed::SoftImage_TermSystem();
    VaDed::Gfx_EndSoftwareForTesting();
    ScreenWidth = savedWidth_;
    ScreenHeight = savedHeight_;
    ScreenScale = savedScale_;
  }
  // Red, green and blue bands across the screen, or on the current draw target.
  static void DrawBands() {
    const uint32_t colours[3] = {0xC03020u, 0x30B040u, 0x2040D0u};
    for (int band = 0; band < 3; ++band)
      VaDed::Gfx_DrawRect(0, band * 16, kWidth, band * 16 + 16, colours[band], 1);
  }
  static uint32_t ScreenAt(int x, int y) { return Read(VaDed::GraphicsState.screenImage, x, y); }
  static uint32_t GraphAt(int graph, int x, int y) { return Read(VaDed::Gfx_FindGraphEntry(graph, 0)->memImg, x, y); }

  SystemState saved_ = LiveSystemState();
  bool softImages_ = false;
  int savedWidth_ = ScreenWidth, savedHeight_ = ScreenHeight, savedScale_ = ScreenScale;
};

TEST_F(ScreenEffectPixels, ACaptureHoldsTheScreenAsItWasDrawn) {
  SystemState& live = LiveSystemState();
  DrawBands();
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(PrepareScreenEffect(kind), 1) << "a missing capture is made";
    const int graph = kind == 1 ? live.mapCapture : live.fullCapture;
    ASSERT_NE(graph, -1);
    for (int y : {0, 20, 47})
      for (int x : {0, 31, 63}) EXPECT_EQ(GraphAt(graph, x, y), ScreenAt(x, y)) << x << "," << y;
  }
  // In the next frame a requested capture takes the screen anew into the same soft image.
  live.UpdateScreenEffects();
  VaDed::Gfx_DrawRect(0, 0, kWidth, kHeight, 0x102030u, 1);
  live.fullCaptureRequest = 1;
  const int source = live.fullCaptureSource;
  ASSERT_EQ(PrepareScreenEffect(2), 1);
  EXPECT_EQ(live.fullCaptureSource, source);
  EXPECT_EQ(GraphAt(live.fullCapture, 5, 40), 0x102030u);
}

TEST_F(ScreenEffectPixels, FiltersChangeTheFrameOnlyWhileTheEffectSwitchIsOn) {
  SystemState& live = LiveSystemState();
  live.filter1Mode = 0;
  live.filter1.values = {0, -255, 0};  // no saturation: grey
  struct Row {
    int effectSwitch;
    bool grey;
  };
  for (const Row& row : {Row{0, false}, Row{1, true}}) {
    SCOPED_TRACE(row.effectSwitch);
    live.effectSwitch = row.effectSwitch;
    MakeEffectScreen();
    ASSERT_NE(live.effectScreen, -1);
    VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack);
    VaDed::Gfx_DrawRect(0, 0, kWidth, kHeight, 0, 1);
    DrawScreenEffectStage(0);
    DrawBands();
    DrawScreenEffectStage(1);
    DrawScreenEffectStage(2);
    for (int y : {8, 24, 40}) {
      const uint32_t v = ScreenAt(10, y);
      const uint32_t r = v >> 16, g = (v >> 8) & 0xFF, b = v & 0xFF;
      EXPECT_NE(v, 0u) << "the frame reaches the screen";
      EXPECT_EQ(r == g && g == b, row.grey) << std::hex << v;
    }
  }
}

}  // namespace
