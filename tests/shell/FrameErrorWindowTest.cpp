// An error raised while a frame is drawn shows its window at once, over the frame as drawn so far,
// and the frame then goes on where it was. The map here holds a tile code it cannot draw, placed
// after the frames before it were drawn cleanly, so the report comes from the middle of the tile
// layer's drawing.
#include "SmallGame.h"

#include <array>

#include "game/map/TileLayerDraw.h"
#include "game/shell/ErrorWindow.h"
#include "game/shell/GameInput.h"
#include "game/shell/SystemStateScreen.h"

namespace smallgame {
namespace VD_UNITY_ID {

// A screen tall enough for the window's box, which stands at rows 192 to 287 at any screen size.
constexpr int BigW = 320, BigH = 300;
// A pixel of the box below its last line of text.
constexpr int BoxX = 300, BoxY = 284;

uint32_t Tile(int x, int y) { return uint32_t(((x * 29) & 0xFF) << 16 | ((y * 41) & 0xFF) << 8 | 0x40); }

class FrameErrorWindowTest : public SmallGameTest {
 protected:
  void SetUp() override {
    SmallGameTest::SetUp();
    VaDed::Mask_EndSystem();
    VaDed::Gfx_EndSoftwareForTesting();
    ScreenWidth = BigW;
    ScreenHeight = BigH;
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(BigW, BigH, 32), 0);
    VaDed::Mask_InitSystem();
    ExeFolder.clear();
    InstallErrorWindowHooks();
    ErrorWindowPlatform platform;
    platform.endRequested = [] { return false; };
    platform.pumpMessages = [] { return false; };
    platform.wait = [](int) {};
    platform.testPlayKeys = [] {};
    // The first window of the frame is looked at.
    platform.draw = [this](const ErrorWindowLayout& layout) {
      if (shown == 0) VaDed::Gfx_GetBlendMode(&blendAtReport[0], &blendAtReport[1]);
      DrawErrorWindow(layout);
      if (shown++ > 0) return;
      shownBox = ScreenAt(BoxX, BoxY);
      shownTile = ScreenAt(1, 1);
    };
    platform.updateInput = [this] {
      // The window waits: what the frame finds when it goes on.
      if (shown == 1) {
        targetWhileWaiting = VaDed::Gfx_GetDrawTarget();
        maskWhileWaiting = VaDed::Mask_GetEnable();
        VaDed::Gfx_GetBlendMode(&blendWhileWaiting[0], &blendWhileWaiting[1]);
      }
      TheGameInput = GameInput();
      TheGameInput.decide = TheGameInput.decideNew = 1;
    };
    SetErrorWindowPlatform(platform);
    TileDrawFatalExit = [this] { ++exits; };
  }
  void TearDown() override {
    TileDrawFatalExit = nullptr;
    SetErrorWindowPlatform({});
    SmallGameTest::TearDown();
  }

  // A map of tiles whose last cell gets a tile code it cannot draw once the starter has run.
  void StartTiles(std::vector<Command> starter) {
    Save(base, "Tiles/Base.png");
    TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
    SmallMap small;
    for (int x = 0; x < MapWidth; ++x)
      for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x + 2 * y) % 8;
    starter.push_back(Set(Normal(1), 1));
    small.AddStarter(std::move(starter));
    Start(small);
    ASSERT_TRUE(FramesUntil(Normal(1), 1));
    ASSERT_EQ(shown, 0) << "the map draws cleanly so far";
    TheMapObject.data.SetChip(0, MapWidth - 1, MapHeight - 1, -7);
  }

  // The box over black, as the renderer blends it: green 50 at 240 of 255.
  static bool IsBoxOverBlack(uint32_t pixel) {
    const uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
    return red == 0 && blue == 0 && green >= 45 && green <= 50;
  }

  const FixtureImage base{8 * T, T, Tile};
  Kept<std::string> exeFolder{ExeFolder};
  Kept<std::string> lastError{LastErrorText};
  int shown = 0, exits = 0;
  uint32_t shownBox = 0, shownTile = 0;
  int targetWhileWaiting = 0, maskWhileWaiting = 0;
  std::array<int, 2> blendAtReport{-1, -1}, blendWhileWaiting{-1, -1};
};

// The map is drawn through a mask screen that keeps the whole screen: the box is drawn past the
// mask, and the mask is on again when the frame goes on.
TEST_F(FrameErrorWindowTest, TheBoxIsDrawnPastTheMapsMask) {
  StartTiles({Command({290, 3 | 4 << 4}), Command({290, 3 | 9 << 4})});  // mask all kept; the map through it
  Frame();
  ASSERT_GE(shown, 1) << "the window showed while the frame was drawn";
  EXPECT_EQ(exits, shown) << "each report of the tile ends the game";
  EXPECT_TRUE(IsBoxOverBlack(shownBox)) << std::hex << shownBox;
  EXPECT_EQ(maskWhileWaiting, 1) << "the map's mask is on again for the rest of the frame";
  EXPECT_EQ(targetWhileWaiting, -2);
  EXPECT_NE(LastErrorText.find("-7"), std::string::npos) << LastErrorText;
}

// The frame is drawn into the screen effect's own screen: what it holds so far is shown under the
// box on the screen the player sees, and the frame goes on drawing into its own screen.
TEST_F(FrameErrorWindowTest, AFrameDrawnIntoItsOwnScreenIsShownUnderTheBox) {
  StartTiles({});
  LiveSystemState().effectSwitch = 1;
  MakeEffectScreen();
  ASSERT_NE(LiveSystemState().effectScreen, -1);
  VaDed::Gfx_SetDrawTarget(-2);
  VaDed::Gfx_ClearDrawTarget(0);
  Frame();
  ASSERT_GE(shown, 1);
  EXPECT_TRUE(IsBoxOverBlack(shownBox)) << std::hex << shownBox;
  EXPECT_EQ(shownTile, base.At(1, 1)) << "the tiles drawn before the report are under the box";
  EXPECT_EQ(targetWhileWaiting, LiveSystemState().effectScreen);
}

// A report comes while the frame draws in alpha blending at 128 (a half-transparent picture): the
// frame goes on with the blending the window drew its text with, none at full strength.
TEST_F(FrameErrorWindowTest, TheFrameGoesOnWithTheWindowsBlending) {
  StartTiles({});
  VaDed::Gfx_SetBlendMode(1, 128);
  ShowErrorWindow("e", "", "");
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(blendAtReport, (std::array<int, 2>{1, 128}));
  EXPECT_EQ(blendWhileWaiting, (std::array<int, 2>{0, 255}));
  int mode = -1, param = -1;
  VaDed::Gfx_GetBlendMode(&mode, &param);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(param, 255);
}

}  // namespace
}  // namespace smallgame
