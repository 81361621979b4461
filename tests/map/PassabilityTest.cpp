/*
 * Checks where characters may step, which spots are passable and when a counter is in reach, on
 * small maps whose tiles are set one by one. SetTile takes whole tiles while the queries take half
 * tiles, so tile x covers columns 2x and 2x + 1. The step tests combine tile flags on several
 * layers, the map edges and other characters, and the spot and counter tests look at tiles alone.
 */
#include "MapTestSupport.h"

namespace VD_UNITY_ID {

class PassabilityTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    SetTile(0, 5, 5, RightWallChip);    // half-tile columns 10-11, rows 10-11
    SetTile(0, 8, 5, DownWallChip);     // columns 16-17
    SetTile(0, 12, 5, QuarterChip);     // columns 24-25: the lower-right quarter is blocked
    SetTile(0, 15, 5, BlockedChip);     // columns 30-31: blocked below a 0x200 tile
    // The same blocked chip lies under three different upper chips, so a difference in the answers
    // can only come from the upper chip's flags.
    SetTile(1, 15, 5, LowerRuleChip);
    SetTile(0, 16, 5, BlockedChip);     // columns 32-33: blocked below an open tile
    SetTile(1, 16, 5, OpenChip);
    SetTile(0, 18, 5, BlockedChip);     // columns 36-37: blocked below a see-through tile
    SetTile(1, 18, 5, SeeThroughChip);
  }
};

// Directions follow the numeric keypad: 2 down, 4 left, 6 right, 8 up, and 0 tests the place
// itself. A unit of 1 steps half a tile and 2 a whole one.
TEST_F(PassabilityTest, StepTestsFollowTheTileFlags) {
  struct Case {
    const char* what;
    int unit, x, y, dir;
    bool loopX, expected;
  };
  // A character at x, y stands on columns x and x + 1 in row y + 1. At 24, 10 its feet cover
  // columns 24 and 25 of row 11, which includes the blocked quarter; at 23, 10 they cover 23 and
  // 24, which are free. Likewise x 58 already fills the last two of 60 columns, so a step right
  // needs the loop.
  const Case cases[] = {
      {"right wall, standing on the tile", 1, 10, 10, 6, false, false},
      {"right wall, feet straddling with x odd", 1, 11, 10, 6, false, false},
      {"right wall, entering the tile from the left", 1, 9, 10, 6, false, true},
      {"right wall, one-tile step right", 2, 10, 10, 6, false, false},
      {"right wall, one-tile step down", 2, 10, 10, 2, false, true},
      {"lower edge, feet in the lower half", 1, 16, 10, 2, false, false},
      {"lower edge, feet in the upper half", 1, 16, 9, 2, false, true},
      {"quarters, free lower-left quarter", 1, 23, 10, 0, false, true},
      {"quarters, blocked lower-right quarter", 1, 24, 10, 0, false, false},
      {"quarters, upper quarters", 1, 24, 9, 0, false, true},
      {"quarters refuse one-tile steps on every quarter", 2, 24, 9, 0, false, false},
      {"0x200 applies the blocked tile below", 1, 30, 10, 0, false, false},
      {"without 0x200 the top tile decides", 1, 32, 10, 0, false, true},
      {"right map edge without loop", 1, 58, 0, 6, false, false},
      {"right map edge with loop", 1, 58, 0, 6, true, true},
      {"left map edge without loop", 1, 0, 0, 4, false, false},
      {"lower map edge without loop", 1, 0, 38, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheMapObject.loopX = c.loopX;
    Game_Character walker;
    walker.id = 40;
    walker.stepUnit = c.unit;
    EXPECT_EQ(Game_Character_CanStep(walker, c.x, c.y, c.dir), c.expected);
  }
}

// The spot test looks at one half tile rather than the two a character stands on, so 24, 11 is
// free although its neighbour 25, 11 is blocked.
TEST_F(PassabilityTest, SpotTestLooksThroughOnlyWhereTheFlagsSay) {
  EXPECT_FALSE(MapObject_IsPassableAt(TheMapObject, 36, 10)) << "0x10 shows the blocked tile below";
  EXPECT_TRUE(MapObject_IsPassableAt(TheMapObject, 32, 10));
  EXPECT_FALSE(MapObject_IsPassableAt(TheMapObject, 25, 11)) << "the blocked quarter";
  EXPECT_TRUE(MapObject_IsPassableAt(TheMapObject, 24, 11));
  EXPECT_FALSE(MapObject_IsPassableAt(TheMapObject, 60, 0)) << "outside the map";
}

TEST_F(PassabilityTest, ReadsOutsideTheMapAnswerWithoutTouchingTheLayers) {
  TheMapObject.tileTags.assign(64, 0);
  // Tags are indexed by the stored tile number, which is 32 above the chip number given to
  // SetTile; the TileAt checks below show the same difference.
  TheMapObject.tileTags[OpenChip + 32] = 7;
  EXPECT_EQ(MapObject_TileInfo(TheMapObject, 2, 2), 7);
  EXPECT_EQ(MapObject_TileInfo(TheMapObject, -5, 2), 0) << "no tile beside a map that does not loop";
  EXPECT_EQ(MapObject_TileInfo(TheMapObject, 100000, 2), 0);
  TheMapObject.loopX = 1;
  EXPECT_EQ(MapObject_TileInfo(TheMapObject, -5, 2), 7) << "a looping axis wraps";
  // Halving truncates toward zero: -1 is still the first cell, -2 lies beyond the map.
  SetTile(0, 0, 0, CounterChip);
  EXPECT_EQ(MapObject_TileAt(TheMapObject, -1, -1, 0), CounterChip + 32);
  EXPECT_EQ(MapObject_TileAt(TheMapObject, -1, 1, 0), CounterChip + 32);
  EXPECT_EQ(MapObject_TileAt(TheMapObject, -2, 0, 0), 0);
  EXPECT_EQ(MapObject_TileAt(TheMapObject, 0, -2, 0), 0);
}

TEST_F(PassabilityTest, CharactersBlockByKindAndGraphic) {
  BuildMap(10, 10, {EventAt(1, 3, 1, 0, false), EventAt(2, 3, 3, 0, false, "npc.png")});
  // Events at tiles 3, 1 and 3, 3 stand at half tiles 6, 2 and 6, 6. Their through flag is cleared
  // so that they can block at all.
  TheMapObject.events[0].through = 0;
  TheMapObject.events[1].through = 0;
  Game_Character other;
  other.id = 9;
  EXPECT_FALSE(Game_Character_CanStep(other, 6, 3, 8)) << "an event blocks another event even without a graphic";
  ThePlayer.x = 6;
  ThePlayer.y = 3;
  EXPECT_TRUE(Game_Character_CanStep(ThePlayer, 6, 3, 8)) << "a graphic-less event never blocks the player";
  EXPECT_FALSE(Game_Character_CanStep(ThePlayer, 6, 5, 2)) << "one with a graphic does";
  // The player is moved to the top row, where a step right from column 4 runs into column 6.
  ThePlayer.x = 6;
  ThePlayer.y = 0;
  EXPECT_TRUE(Game_Character_CanStep(other, 4, 0, 6)) << "the player blocks only characters with a graphic";
  Game_Character_SetGraphic(other, "walker.png");
  EXPECT_FALSE(Game_Character_CanStep(other, 4, 0, 6));
}

}  // namespace

namespace VD_UNITY_ID {

using CounterTest = MapFixture;

// The decide key reaches across a counter on a lower layer under a full layer of other tiles.
TEST_F(CounterTest, ACounterBelowAFullLayerOfOtherTilesStillCounts) {
  SetTile(0, 5, 5, CounterChip);
  EXPECT_TRUE(MapObject_IsCounterNear(TheMapObject, 10, 10));
  // The row of open tiles on layer 2 covers the counter and both its neighbours, so the answer has
  // to come from the lower layer.
  for (int x = 4; x <= 6; ++x) SetTile(2, x, 5, OpenChip);
  EXPECT_TRUE(MapObject_IsCounterNear(TheMapObject, 10, 10));
  // Taking the counter away turns the answer to false, which shows that nothing else nearby had
  // produced the true results above.
  SetTile(0, 5, 5, OpenChip);
  EXPECT_FALSE(MapObject_IsCounterNear(TheMapObject, 10, 10));
}

// Only the counter bit decides: flag words with their top bit set count the same, in either step unit.
TEST_F(CounterTest, TheCounterBitCountsWhateverTheOtherBits) {
  // The top bit makes the flag word negative as a signed number, so a test that compared for
  // greater than zero would miss the counter bit 0x80.
  SetFlags(CounterChip, static_cast<int32_t>(0x80000080u));
  SetTile(0, 5, 5, CounterChip);
  for (int unit : {0, 1}) {
    GameBasicData.optionBytes[OptionDoubleMoveUnit] = static_cast<int8_t>(unit);
    EXPECT_TRUE(MapObject_IsCounterNear(TheMapObject, 10, 10)) << "unit " << unit;
  }
  // Only 0x80 is dropped while the top bit stays, so the top bit alone must not count as a
  // counter.
  SetFlags(CounterChip, static_cast<int32_t>(0x80000000u));
  EXPECT_FALSE(MapObject_IsCounterNear(TheMapObject, 10, 10));
}

}  // namespace
