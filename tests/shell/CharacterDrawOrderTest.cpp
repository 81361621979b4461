#include "game/shell/CharacterDrawOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace VD_UNITY_ID {

DrawOrderView View(int tileSize, int mapHeight, int screenHeight = 480) {
  DrawOrderView view;
  view.tileSize = tileSize;
  view.mapHeight = mapHeight;
  view.screenHeight = screenHeight;
  return view;
}

DrawOrderCharacter At(int sortY, bool below = false, bool above = false, int height = 32) {
  return {sortY, height, below, above};
}

// Every code up to the end, for a screen whose first map row lies at pixel y.
std::vector<int> Walk(CharacterDrawOrder& order, int y) {
  std::vector<int> codes;
  for (int code = order.Next(y); code != DrawOrderEnd && codes.size() < 100000; code = order.Next(y)) codes.push_back(code);
  return codes;
}

// Only the tile-row codes of a walk.
std::vector<int> TileRows(const std::vector<int>& codes) {
  std::vector<int> rows;
  for (int code : codes)
    if (code <= TileRowCode(0) || code == RowAboveMapCode) rows.push_back(code);
  return rows;
}

int IndexOf(const std::vector<int>& codes, int code) {
  auto it = std::find(codes.begin(), codes.end(), code);
  return it == codes.end() ? -1 : int(it - codes.begin());
}

const std::vector<DrawOrderCharacter> NoFollowers(5, At(-100000));


TEST(CharacterDrawOrderTest, RowUnitMakesATileEightRowsHighOrTwelveAt48) {
  struct Case {
    int tileSize, unit;
  } cases[] = {{16, 2}, {32, 4}, {40, 5}, {48, 4}};
  for (const Case& c : cases) EXPECT_EQ(DrawOrderRowUnit(c.tileSize), c.unit) << c.tileSize;
}

TEST(CharacterDrawOrderTest, CharacterInsideATileIsCoveredByTheNextTileRow) {
  CharacterDrawOrder order(32);
  // Sort y 10 pixels below the top of tile row 1: two rows into that tile.
  order.Build(View(32, 20), {At(32 + 10)}, At(-100000), NoFollowers);
  EXPECT_EQ(order.lists[1][8 + 2], std::vector<int>{0});
  const std::vector<int> codes = Walk(order, 0);
  const int event = IndexOf(codes, 0);
  ASSERT_GE(event, 0);
  EXPECT_LT(IndexOf(codes, TileRowCode(1)), event) << "in front of its own row";
  EXPECT_GT(IndexOf(codes, TileRowCode(2)), event) << "behind the row below its feet";
  EXPECT_EQ(codes[event + 1], TileRowCode(2));
}

// With the first visible map row at pixel 40 a tile row boundary lies 24 pixels down, at draw
// row 6: there the middle layer of map row 1 (pixels 32 to 63, the partly shown top row) is drawn,
// and every 8 draw rows the next one. With the view on a tile row the row that begins at the
// boundary is drawn there.
TEST(CharacterDrawOrderTest, TileRowsFollowTheScrollPhase) {
  struct Case {
    int y;
    int firstIndex;  // where the first tile row stands among the codes, when no character comes first
    std::vector<int> rows;
  } cases[] = {{40, 6, {1, 2, 3}}, {48, 4, {1, 2, 3}}, {64, 0, {2, 3, 4}}, {66, 0, {2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    CharacterDrawOrder order(32);
    // One character in each of the first eight draw rows, so the walk shows where a tile row comes.
    std::vector<DrawOrderCharacter> events;
    for (int row = 0; row < 8; ++row) events.push_back(At(4 * row));
    order.Build(View(32, 20), events, At(4000), NoFollowers);  // the player far down
    const std::vector<int> walk = Walk(order, c.y);
    const std::vector<int> codes = TileRows(walk);
    ASSERT_GE(codes.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(codes[k], TileRowCode(c.rows[k])) << k;
    EXPECT_EQ(IndexOf(walk, TileRowCode(c.rows[0])), c.firstIndex) << "after the characters of the rows before it";
  }
}

// The view scrolled half a tile: the top row is partly shown, and a character standing on the row
// below it reaches up into it. The top row's middle layer is drawn before the character, so the
// character stands in front of it; its own row's too.
TEST(CharacterDrawOrderTest, TheTopRowsMiddleLayerGoesBeforeTheCharacterBelowIt) {
  CharacterDrawOrder order(16);
  // Tiles of 16 on a 120-pixel screen; the view at map pixel 8; the character stands on map row 1,
  // its feet at map pixel 32, screen pixel 24.
  order.Build(View(16, 8, 120), {At(24)}, At(-100000), NoFollowers);
  const std::vector<int> codes = Walk(order, 8);
  const int character = IndexOf(codes, 0);
  ASSERT_GE(character, 0);
  EXPECT_GE(IndexOf(codes, TileRowCode(0)), 0) << "the top row has its place";
  EXPECT_LT(IndexOf(codes, TileRowCode(0)), character);
  EXPECT_LT(IndexOf(codes, TileRowCode(1)), character);
  EXPECT_GT(IndexOf(codes, TileRowCode(2)), character);
}

TEST(CharacterDrawOrderTest, LoopingMapWrapsTileRows) {
  CharacterDrawOrder order(16);
  DrawOrderView view = View(16, 5, 240);
  view.loopY = true;
  order.Build(view, {}, At(-100000), NoFollowers);
  const std::vector<int> codes = TileRows(Walk(order, 3 * 16));
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], TileRowCode(3));
  EXPECT_EQ(codes[1], TileRowCode(4));
  EXPECT_EQ(codes[2], TileRowCode(0));
}

TEST(CharacterDrawOrderTest, MapNoHigherThanTheScreenGetsTwoMoreTilesOfRows) {
  struct Case {
    int mapHeight;
    size_t rows;
  } cases[] = {{15, 8 * 16 + 16 + 1}, {16, 8 * 17 + 1}};  // a 480-pixel screen holds 15 tiles of 32
  for (const Case& c : cases) {
    CharacterDrawOrder order(32);
    order.Build(View(32, c.mapHeight), {}, At(0), NoFollowers);
    for (const auto& list : order.lists) EXPECT_EQ(list.size(), c.rows) << c.mapHeight;
  }
}

TEST(CharacterDrawOrderTest, FollowersStandBehindThePlayerInTheirRow) {
  CharacterDrawOrder order(32);
  order.Build(View(32, 20), {}, At(64), std::vector<DrawOrderCharacter>(5, At(64)));
  EXPECT_EQ(order.lists[1][16], (std::vector<int>{FollowerCode(4), FollowerCode(3), FollowerCode(2), FollowerCode(1),
                                                  FollowerCode(0), PlayerCode}));
}

TEST(CharacterDrawOrderTest, LayerFlagsChooseTheList) {
  CharacterDrawOrder order(32);
  const std::vector<DrawOrderCharacter> events{At(64, true), At(64), At(64, false, true), At(64, true, true)};
  order.Build(View(32, 20), events, At(64, false, true), NoFollowers);
  EXPECT_EQ(order.lists[0][16], std::vector<int>{0});
  EXPECT_EQ(order.lists[1][16], std::vector<int>{1});
  // The player flagged above goes before the events flagged above.
  EXPECT_EQ(order.lists[2][16], (std::vector<int>{PlayerCode, 2, 3}));

  const std::vector<int> codes = Walk(order, 0);
  EXPECT_EQ(codes.front(), 0) << "below: before every tile row";
  EXPECT_EQ(codes.back(), 3) << "above: after every tile row";
}

TEST(CharacterDrawOrderTest, CharacterFarBelowTheScreenIsLeftOut) {
  CharacterDrawOrder order(32);
  order.Build(View(32, 100), {At(4 * 700), At(4 * 100)}, At(0), NoFollowers);
  const std::vector<int> codes = Walk(order, 0);
  EXPECT_EQ(IndexOf(codes, 0), -1);
  EXPECT_GE(IndexOf(codes, 1), 0);
}

// The drawn range ends with the screen's rows plus two below it (with a 240-pixel screen of
// 16-pixel tiles, 17), counted from the graphic's height: a 32-pixel character at sort y 310 lies in
// draw-order row 155, past the 8 x (2 + 17) = 152 rows of the range; at 304 (row 152) it is drawn.
TEST(CharacterDrawOrderTest, TheRangeEndsTwoTileRowsBelowTheScreen) {
  struct Case {
    int sortY;
    bool entered;
  } cases[] = {{310, false}, {306, false}, {304, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sortY);
    CharacterDrawOrder order(16);
    BuildCharacterDrawOrder(order, View(16, 50, 240), {At(c.sortY)}, At(-100000), NoFollowers);
    std::vector<int> codes;
    for (int code = NextCharacterInRow(order, 0); code != DrawOrderEnd; code = NextCharacterInRow(order, 0))
      codes.push_back(code);
    EXPECT_EQ(IndexOf(codes, 0) >= 0, c.entered);
  }
}

// Under the zoom the rows above the map hold characters, but a follower is taken by its own
// sort-y row: one whose row is -1 still counts, one further up (sort y -20, row -5) is left out
// although the rows added above the map would have a place for it.
TEST(CharacterDrawOrderTest, AFollowerAboveTheMapCountsOnlyDownToRowMinusOne) {
  CharacterDrawOrder order(32);
  int zoomValue = 5;
  DrawOrderView view = View(32, 20);
  view.zoomSwitch = true;
  view.zoomPercent = 50;
  view.zoomScrollValue = &zoomValue;
  std::vector<DrawOrderCharacter> followers = NoFollowers;
  followers[0] = At(-4);
  followers[1] = At(-20);
  BuildCharacterDrawOrder(order, view, {}, At(64), followers);
  ASSERT_EQ(order.rowOffset, 8);
  EXPECT_EQ(order.lists[1][7], std::vector<int>{FollowerCode(0)});
  for (const auto& row : order.lists[1])
    EXPECT_EQ(std::find(row.begin(), row.end(), FollowerCode(1)), row.end()) << "follower 1 is not entered";
}

TEST(CharacterDrawOrderTest, CharacterAboveTheScreenSortsFirst) {
  CharacterDrawOrder order(32);
  order.Build(View(32, 20), {At(-40)}, At(64), NoFollowers);
  EXPECT_EQ(order.lists[1][0], std::vector<int>{0});
}

TEST(CharacterDrawOrderTest, ZoomAddsRowsAboveTheMap) {
  CharacterDrawOrder order(32);
  int zoomValue = 5;
  DrawOrderView view = View(32, 20);
  view.zoomSwitch = true;
  view.zoomPercent = 50;
  view.zoomScrollValue = &zoomValue;
  order.Build(view, {At(0)}, At(-100000), NoFollowers);
  EXPECT_EQ(zoomValue, -1);
  EXPECT_EQ(order.rowOffset, 8);
  EXPECT_EQ(order.lists[1][8], std::vector<int>{0});
  // Rows above the map name no tile row.
  const std::vector<int> codes = Walk(order, 0);
  EXPECT_EQ(codes.front(), RowAboveMapCode);
  EXPECT_LT(IndexOf(codes, TileRowCode(0)), IndexOf(codes, 0));
}

// Zoomed out, the rows above the map are on the screen. On a looping map the tile row drawn there
// is the map's last, as its lower layer shows it, and with the view scrolled down by two tiles the
// row above the first visible one is row 1: no tile row is left out or drawn twice.
TEST(CharacterDrawOrderTest, ARowAboveTheMapOnALoopingMapIsTheRowItWrapsTo) {
  struct Case {
    int y;
    std::vector<int> rows;
  } cases[] = {{0, {4, 0, 1}}, {32, {1, 2, 3}}, {40, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    CharacterDrawOrder order(16);
    int zoomValue = 0;
    DrawOrderView view = View(16, 5, 240);
    view.loopY = true;
    view.zoomSwitch = true;
    view.zoomPercent = 50;
    view.zoomScrollValue = &zoomValue;
    order.Build(view, {}, At(-100000), NoFollowers);
    ASSERT_EQ(order.rowOffset, 8);
    const std::vector<int> codes = TileRows(Walk(order, c.y));
    ASSERT_GE(codes.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(codes[k], TileRowCode(c.rows[k])) << k;
  }
}

}  // namespace
