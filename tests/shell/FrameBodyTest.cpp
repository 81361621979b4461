// One frame of the running game as its body runs it: the reload that a load or the data update
// leaves for the next frame, the frame counter a game reads, and the screen's colour tone over a
// still screen that stands in for the map.
#include "SmallGame.h"

#include "game/display/MessageWindow.h"
#include "game/shell/RunStateScreen.h"
#include "Source/Library/Main/VdGraphicsStart.h"

namespace smallgame {
namespace {

uint32_t Tile(int x, int y) { return uint32_t(((x * 37) & 0xFF) << 16 | ((y * 23) & 0xFF) << 8 | ((x + y) * 11 & 0xFF)); }

// A parallel event waits in a message. The next frame after a reload was asked for closes the
// window, which lets the event go on; the map is updated once more in that frame; and the frame
// counter of system variable 28 counts every frame.
TEST_F(SmallGameTest, TheReloadFrameClosesTheWindowsAndUpdatesTheMapOnceMore) {
  const int32_t After = Normal(1);
  SmallMap small;
  small.AddEvent(1, 3, 3, "", 2, {Command({101}, 0, {"Hello"}), Set(After, 1), Wait(1000)});
  Start(small);
  for (int k = 0; k < 5; ++k) Frame();
  ASSERT_EQ(context->Message.open, 1) << "the message shows";
  ASSERT_EQ(LiveVariableStore().ReadVariable(After), 0) << "the event waits for it";
  const int32_t mapFrames = TheMapObject.frameCounter;
  const int32_t counted = LiveVariableStore().ReadVariable(VariableId::System + 28);
  EXPECT_EQ(counted, frames) << "system variable 28 counts the frames";

  TheRunState.RebuildPending = 1;
  Frame();
  EXPECT_EQ(TheRunState.RebuildPending, 0);
  EXPECT_EQ(context->Message.open, 0) << "the reload closed the message window";
  EXPECT_EQ(TheMapObject.frameCounter, mapFrames + 2) << "the reload's update and the frame's own";
  EXPECT_EQ(LiveSystemState().value39, -1);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 28), counted + 1);
  EXPECT_TRUE(FramesUntil(After, 1, 5)) << "the event goes on";
}

// With the map hidden the frame draws the still screen in its place, in the brightness the
// screen's colour tone gives: red -128 and green -64 darken those channels, blue 0 keeps its own.
TEST_F(SmallGameTest, AStillScreenInPlaceOfTheMapTakesTheScreensTone) {
  const FixtureImage base(8 * T, T, Tile);
  Save(base, "Tiles/Base.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x + y) % 8;
  Start(small);
  RunState_MakeScreenGraphs(TheRunState);
  Frame();
  std::vector<uint32_t> still(size_t(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) still[size_t(y * W + x)] = ScreenAt(x, y);
  ASSERT_EQ(VaDed::Gfx_CopyScreenToGraph(0, 0, W, H, TheRunState.StillScreenGraph), 0);

  SystemState& state = LiveSystemState();
  state.liveMapShown = 0;
  state.toneCurrent = {-128, -64, 0};
  state.toneRemaining = -1;
  Frame();
  const MemImgTest::Draw draw{32, 0, 255, 0x7FBFFF, false, MemImgTest::kDirect, false, false};
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      expected.At(x, y) = *MemImgTest::RefPixel(draw, still[size_t(y * W + x)], 0, 0, 0, 0) & 0xFFFFFF;
  EXPECT_EQ(CompareScreen(expected), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace smallgame
