// The map's effect and erase commands with the frame counts, periods and zooms a game may give them
// as any 32-bit numbers, played through the running game's frame: a flash or blink over millions of
// frames looks as a shorter one does at the same share of its time, an erase over ten million
// frames fades from the event's opacity, and a zoom of a hundred million percent sets the image
// tiles' window as the arithmetic says.
#include "SmallGame.h"
#include "game/map/TileLayerDraw.h"

namespace smallgame {
namespace VD_UNITY_ID {

uint32_t Coat(int x, int y) { return x % 16 < 2 || (x + y) % 9 == 0 ? KeyColor : uint32_t((x * 37 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | 0x40); }

// Integer 2 of the character effects both names the character and gives the frames (flash) or the
// period (blink): each event's id is its count, read from a variable as every argument of a million
// and more is. At the same share of its time gone by, a flash of three million frames looks as one
// of two million does, and a blink of two billion frames as one of two million and one.
TEST_F(SmallGameTest, AFlashOrBlinkOfMillionsOfFramesLooksAsAShorterOneDoes) {
  Save(FixtureImage(48, 96, Coat), "Hero.png");
  SmallMap small;
  const int32_t ids[] = {2000000, 3000000, 2000001, 2000000000, 7};
  for (int k = 0; k < 5; ++k) small.AddEvent(ids[k], 2 * k, 3, "Hero.png");
  const auto effect = [](int kind, int32_t target) { return Command({290, 1 | kind << 4, target, 0, 0, 100, -50, 30}); };
  small.AddStarter({effect(0, Normal(10)), effect(0, Normal(11)), effect(2, Normal(12)), effect(2, Normal(13)),
                    Set(Normal(1), 1)});
  Start(small);
  for (int k = 0; k < 4; ++k) LiveVariableStore().WriteVariable(Normal(10 + k), ids[k]);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  // The 16 x 24 pixels of the character standing on cell (column, 3).
  const auto CharacterPixels = [](int column) {
    std::vector<uint32_t> pixels;
    for (int y = 4 * T - 24; y < 4 * T; ++y)
      for (int x = column * T; x < column * T + 16; ++x) pixels.push_back(ScreenAt(x, y));
    return pixels;
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(testing::Message() << k << " frames after the commands");
    EXPECT_NE(CharacterPixels(0), CharacterPixels(8)) << "the flash shows";
    EXPECT_NE(CharacterPixels(4), CharacterPixels(8)) << "the blink shows";
    EXPECT_EQ(CharacterPixels(2), CharacterPixels(0)) << "the long flash";
    EXPECT_EQ(CharacterPixels(6), CharacterPixels(4)) << "the long blink";
    Frame();
  }
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// An erase over ten million frames fades from the event's opacity by the share of the frames gone
// by: the event is drawn at 255 x (10,000,000 - n) / 10,000,000 after n frames.
TEST_F(SmallGameTest, AnEraseOverTenMillionFramesFadesFromTheEventsOpacity) {
  const FixtureImage hero(48, 96, Coat);
  Save(hero, "Hero.png");
  SmallMap small;
  small.AddEvent(20, 3, 3, "Hero.png");
  small.AddStarter({Command({173, 20, Normal(10)}), Set(Normal(1), 1)});
  Start(small);
  LiveVariableStore().WriteVariable(Normal(10), 10000000);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  const Game_Event* event = nullptr;
  for (const Game_Event& e : TheMapObject.events)
    if (e.id == 20) event = &e;
  ASSERT_NE(event, nullptr);
  for (int k = 0; k < 3; ++k) {
    Frame();
    const int opacity = event->opacity;
    SCOPED_TRACE(testing::Message() << "opacity " << opacity);
    ASSERT_GE(opacity, 254);
    Canvas expected;
    expected.Draw(hero, 16, 0, 16, 24, 3 * T + T / 2 - 8, 4 * T - 24, true, opacity == 255 ? 0 : 1, opacity);
    ASSERT_EQ(CompareScreen(expected), "");
  }
  EXPECT_EQ(event->opacity, 254);
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// A zoom of 100,000,000 percent about the screen's centre (80, 60), through the command: the image
// tiles' window starts 4 columns in (less the one cell of margin) and 3 rows in (less one, and ten
// more rows above), and ends 3 cells past the centre's cell; the offsets bring the first cells to
// the grid's start.
TEST_F(SmallGameTest, AZoomOfAHundredMillionPercentSetsTheImageTilesWindow) {
  SmallMap small;
  small.AddStarter({Command({290, 2, 0, 0, 0, W / 2, H / 2, Normal(10)}), Set(Normal(1), 1)});
  LiveSystemState().tileImageMode = 1;
  Start(small);
  LiveVariableStore().WriteVariable(Normal(10), 100000000);
  ASSERT_TRUE(FramesUntil(Normal(1), 1));
  Frame();
  ASSERT_EQ(TheMapObject.zoomPercent, 100000000);
  const TileWindow& w = TheTileWindow;
  EXPECT_EQ(w.firstColumn, 3);
  EXPECT_EQ(w.columnEnd, 8);
  EXPECT_EQ(w.firstRow, -8);
  EXPECT_EQ(w.rowEnd, 6);
  EXPECT_EQ(w.columnGridOffset, 1);
  EXPECT_EQ(w.rowGridOffset, 8);
  EXPECT_TRUE(errors.empty()) << AllReports();
}

}  // namespace
}  // namespace smallgame
