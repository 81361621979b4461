// The map view as the running game's frame builds it: the rows of the character draw order under
// the zoom a game sets, and the draw records that a map change makes for its characters.
#include "SmallGame.h"
#include "game/map/CharacterSprite.h"
#include "game/map/TileSetImages.h"

namespace smallgame {
namespace VD_UNITY_ID {

// The zoom command's percentage decides how many rows below the screen the draw order keeps and
// whether a tile row above the map has its place: at 50 % the 120-pixel screen shows 240 pixels of
// map, 15 tiles and 4 more; at 200 % fewer rows than the screen's own are needed; back at 100 %
// the order is as without a zoom.
TEST_F(SmallGameTest, TheZoomTheGameSetsSizesTheCharacterDrawOrder) {
  const auto zoom = [](int32_t percent) { return Command({290, 2, 0, 0, 0, W / 2, H / 2, percent}); };
  SmallMap small;
  small.AddStarter({zoom(50), Set(Normal(1), 1), Wait(2), zoom(200), Set(Normal(1), 2), Wait(2), zoom(100),
                    Set(Normal(1), 3)});
  Start(small);
  struct Case {
    int32_t step, percent, extraRows, rowOffset;
  };
  // Without a zoom: 7 screen rows of tiles and 2, and the one more the order keeps.
  const Case cases[] = {{1, 50, 15 + 4 + 1, 8}, {2, 200, 7 + 2 + 1, 8}, {3, 100, 7 + 2 + 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ASSERT_TRUE(FramesUntil(Normal(1), c.step));
    Frame();
    ASSERT_EQ(TheMapObject.zoomPercent, c.percent);
    EXPECT_EQ(context->DrawOrder.extraRows, c.extraRows);
    EXPECT_EQ(context->DrawOrder.rowOffset, c.rowOffset);
  }
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// The map change builds a draw record for every character and draws it once, so an event that
// starts in the frame the map is entered, before that frame draws, finds the sheet's columns and
// pattern of another event's sprite.
TEST_F(SmallGameTest, AnEventStartedWithTheMapFindsTheSpritesOfTheOthers) {
  Save(FixtureImage(48, 96, [](int x, int y) { return uint32_t(x * 5 + y * 3) & 0xFFFFFF; }), "Hero.png");
  SmallMap small;
  small.AddEvent(10, 3, 3, "Hero.png");
  const auto item = [](int32_t variable, int32_t number) { return Command({124, variable, 1 << 12, 10, number}); };
  small.AddStarter({item(Normal(2), 18), item(Normal(3), 20), Set(Normal(1), 1)});
  Start(small);
  Frame();
  ASSERT_EQ(LiveVariableStore().ReadVariable(Normal(1)), 1) << "the reads ran in the first frame";
  EXPECT_EQ(LiveVariableStore().ReadVariable(Normal(2)), 3) << "a sheet of 3 columns";
  EXPECT_EQ(LiveVariableStore().ReadVariable(Normal(3)), 2) << "facing down, the middle piece";
  EXPECT_TRUE(errors.empty()) << AllReports();
}

// A rebuilt map view starts its image-tile skip grid and its zoom rows afresh.
TEST_F(SmallGameTest, ARebuiltMapViewStartsItsTileGridAndZoomRowsAfresh) {
  SmallMap small;
  Start(small);
  Frame();
  ImageTileRebuildRequested = false;
  TheRunState.ZoomScrollValue = -3;
  GameContext_RebuildMapView(*context);
  EXPECT_TRUE(ImageTileRebuildRequested);
  EXPECT_EQ(TheRunState.ZoomScrollValue, 0);
}

}  // namespace
}  // namespace smallgame
