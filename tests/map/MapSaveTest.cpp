#include "MapTestSupport.h"

#include <limits>
#include <tuple>

#include "game/data/DataReadBuffer.h"
#include "game/data/SaveFile.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

using MapSaveTest = MapFixture;

DataReadBuffer BufferOf(std::vector<uint8_t> bytes) {
  DataReadBuffer buffer;
  buffer.Assign(std::move(bytes));
  buffer.SetUtf8(1);
  return buffer;
}

Game_Character BusyCharacter() {
  Game_Character c;
  c.id = 12;
  Game_Character_PlaceAt(c, 3, 4, false);
  Game_Character_SetGraphic(c, "hero$.png");
  Game_Character_SetOverlayGraphic(c, "hat.png", 2);
  c.route.commands.resize(2);
  c.route.commands[0].code = 21;
  c.route.commands[0].arguments = {1, -1};
  c.savedNumbers = {5, 6};
  c.blinkPeriod = 4;
  c.stepUnit = 2;
  c.opacityTarget = 80;
  c.pixelOffsetX = 3;
  c.effectValue = 9;
  c.animateStanding = 1;
  return c;
}

TEST_F(MapSaveTest, PiecesRoundTripByteForByte) {
  std::vector<uint8_t> first, second;
  Game_Character_WriteSave(BusyCharacter(), first);
  DataReadBuffer buffer = BufferOf(first);
  Game_Character read;
  ASSERT_TRUE(Game_Character_ReadSave(read, buffer, SaveFormatVersion));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  Game_Character_WriteSave(read, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(read.sheetKind, -1);
  EXPECT_EQ(read.fineX, 2 * 32 * 6 + 4 * 3) << "the pixel offset is part of the drawing position";

  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true), EventAt(2, 3, 2, 1, true)});
  SetTile(1, 2, 2, BlockedChip);
  TheMapObject.scrollX = 44;
  TheMapObject.events[1].direction = 4;
  first.clear();
  second.clear();
  MapObject_WriteSave(TheMapObject, first);
  buffer = BufferOf(first);
  MapObject image;
  ASSERT_TRUE(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false));
  MapObject_WriteSave(image, second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(image.data.Chip(1, 2, 2), BlockedChip);

  Game_Player player;
  player.stepHistory = {2, 4, 6};
  player.pixelHistoryX = {1, 2};
  player.pixelHistoryY = {3, 4};
  player.followers[4].graphicName = "last.png";
  first.clear();
  second.clear();
  Game_Player_WriteSave(player, first);
  buffer = BufferOf(first);
  Game_Player readPlayer;
  ASSERT_TRUE(Game_Player_ReadSave(readPlayer, buffer, SaveFormatVersion));
  Game_Player_WriteSave(readPlayer, second);
  EXPECT_EQ(first, second);
}

TEST_F(MapSaveTest, OlderSavesStopAtTheirVersionAndShortOnesFail) {
  std::vector<uint8_t> bytes;
  Game_Character_WriteSave(BusyCharacter(), bytes);
  // A version 111 piece ends before the animation flags: the 66 bytes of rows 15 to 21 are absent.
  const size_t tail = 2 + 16 + 4 + 12 + (2 + 3 + 10) + 13 + 4;
  std::vector<uint8_t> old(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(tail));
  DataReadBuffer buffer = BufferOf(old);
  Game_Character read;
  read.blinkPeriod = 77;
  ASSERT_TRUE(Game_Character_ReadSave(read, buffer, 111));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  EXPECT_EQ(read.blinkPeriod, 77);
  EXPECT_EQ(read.savedNumbers, (std::vector<int32_t>{5, 6}));

  buffer = BufferOf(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_FALSE(Game_Character_ReadSave(read, buffer, SaveFormatVersion));
  EXPECT_TRUE(buffer.Overrun());
}

// The player comes back with as many followers as its save holds.
TEST_F(MapSaveTest, ThePlayerReadsBackWithTheFollowersItsSaveHolds) {
  for (int count : {3, 7}) {
    SCOPED_TRACE(count);
    Game_Player player;
    std::vector<uint8_t> bytes;
    Game_Character_WriteSave(player, bytes);
    bytes.push_back(static_cast<uint8_t>(count));
    bytes.insert(bytes.end(), {0, 0, 0});
    for (int k = 0; k < count; ++k) {
      Game_Character follower;
      follower.id = -3 - k;
      follower.height = 10 + k;
      Game_Character_WriteSave(follower, bytes);
    }
    bytes.insert(bytes.end(), {0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    DataReadBuffer buffer = BufferOf(bytes);
    Game_Player read;
    ASSERT_TRUE(Game_Player_ReadSave(read, buffer, SaveFormatVersion));
    EXPECT_EQ(buffer.Cursor(), buffer.Size());
    ASSERT_EQ(read.followers.size(), size_t(count));
    EXPECT_EQ(read.followers[2].height, 12);
    EXPECT_EQ(read.followers[2].id, -5);
    EXPECT_EQ(read.followers[2].isFollower, 1);
    EXPECT_EQ(read.followers.back().height, 10 + count - 1);
  }
}

// Events a save has beyond the map's own have no page and never start, but they stand where the
// save put them: with a graphic they block steps and the tile as any event does.
TEST_F(MapSaveTest, ExtraSavedEventsHaveNoPageAndNeverStart) {
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true), EventAt(2, 3, 2, 1, true), EventAt(3, 5, 2, 1, true, "npc.png")});
  MapObject saved = TheMapObject;
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true)});
  std::vector<uint8_t> bytes;
  MapObject_WriteSave(saved, bytes);
  DataReadBuffer buffer = BufferOf(bytes);
  ASSERT_TRUE(MapObject_RestoreFromSave(TheMapObject, buffer, SaveFormatVersion, false));
  ASSERT_EQ(TheMapObject.events.size(), 3u);
  EXPECT_FALSE(TheMapObject.events[0].placeholder);
  EXPECT_TRUE(TheMapObject.events[2].placeholder);
  TheMapObject.events[2].startRequest = 0;
  RunFrames(3);
  EXPECT_FALSE(TheMapObject.events[2].startRequest);
  EXPECT_FALSE(IsTileFreeOfEvents(TheMapObject.events[2].x, TheMapObject.events[2].y));
  EXPECT_FALSE(Game_Character_CanStep(ThePlayer, 8, 4, 6)) << "the saved event stands at 10, 4";
  EXPECT_TRUE(Game_Character_CanStep(ThePlayer, 8, 6, 6));
}

// An event the save has beyond the map's own still stands in the way of the decide key: found on
// the counter cell ahead, it answers the look ahead, so the clerk behind the counter is not reached.
TEST_F(MapSaveTest, AnExtraSavedEventAheadAnswersTheDecideKeyBeforeTheCounter) {
  GameBasicData.optionBytes[OptionDoubleMoveUnit] = 1;
  BuildMap(10, 10, {EventAt(1, 3, 1, 0, true, "clerk.png"), EventAt(2, 3, 2, 0, true, "box.png")});
  MapObject saved = TheMapObject;
  BuildMap(10, 10, {EventAt(1, 3, 1, 0, true, "clerk.png")});
  std::vector<uint8_t> bytes;
  MapObject_WriteSave(saved, bytes);
  DataReadBuffer buffer = BufferOf(bytes);
  ASSERT_TRUE(MapObject_RestoreFromSave(TheMapObject, buffer, SaveFormatVersion, false));
  ASSERT_TRUE(TheMapObject.events[1].placeholder);
  for (int x = 2; x <= 4; ++x) SetTile(0, x, 2, CounterChip);
  Game_Character_PlaceAt(ThePlayer, 3, 3, false);
  ThePlayer.direction = 8;
  ThePlayerInput.decidePressed = true;
  Game_Player_Update(ThePlayer, true, false);
  ThePlayerInput.decidePressed = false;
  EXPECT_FALSE(TheMapObject.events[0].startRequest);
  EXPECT_FALSE(TheMapObject.events[1].startRequest) << "it has no page to start";
  ThePlayerInput.decidePressed = true;
  TheMapObject.events[1].x = 0;
  Game_Player_Update(ThePlayer, true, false);
  ThePlayerInput.decidePressed = false;
  EXPECT_TRUE(TheMapObject.events[0].startRequest) << "with the cell ahead free the counter is crossed";
}

// An event a save has beyond the map's own goes on as the save left it: the forced route it was
// walking walks on, a step right and then a step down.
TEST_F(MapSaveTest, AnExtraSavedEventWalksOnTheForcedRouteItsSaveHolds) {
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true), EventAt(2, 3, 2, 0, false, "npc.png")});
  Game_Event& walker = TheMapObject.events[1];
  walker.forcedRoute = 1;
  walker.route.commands.resize(2);
  walker.route.commands[0].code = 2;  // right
  walker.route.commands[1].code = 0;  // down
  walker.route.settings[5] = 0;        // neither repeated nor skipping
  MapObject saved = TheMapObject;
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true)});
  std::vector<uint8_t> bytes;
  MapObject_WriteSave(saved, bytes);
  DataReadBuffer buffer = BufferOf(bytes);
  ASSERT_TRUE(MapObject_RestoreFromSave(TheMapObject, buffer, SaveFormatVersion, false));
  ASSERT_EQ(TheMapObject.events.size(), 2u);
  ASSERT_TRUE(TheMapObject.events[1].placeholder);
  ASSERT_EQ(std::pair(TheMapObject.events[1].x, TheMapObject.events[1].y), std::pair(6, 4));
  RunFrames(120);
  const Game_Event& read = TheMapObject.events[1];
  EXPECT_EQ(std::pair(read.x, read.y), std::pair(7, 5)) << "half a tile each way, its save's step";
  EXPECT_EQ(std::pair(read.fineX, read.fineY), std::pair(2 * 32 * 7, 2 * 32 * 5)) << "and stands there";
  EXPECT_FALSE(read.startRequest);
}

// Reading a map section whose layers were left out (system variable 127) tells the run state that
// they come from the map file, also where no map is loaded for it, as when a slot is only peeked
// at; a section with its layers says they do not.
TEST_F(MapSaveTest, ASectionWithoutLayersTellsTheRunStateTheyComeFromTheFile) {
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true)});
  const Kept<SystemState> keptState{LiveSystemState()};
  const Kept<int> keptFlag{LinkedRunState().MapTilesFromFile};
  for (int32_t leftOut : {1, 0}) {
    SCOPED_TRACE(leftOut);
    LiveSystemState().value127 = leftOut;
    std::vector<uint8_t> bytes;
    MapObject_WriteSave(TheMapObject, bytes);
    LinkedRunState().MapTilesFromFile = 1 - leftOut;
    DataReadBuffer buffer = BufferOf(bytes);
    MapObject image;
    ASSERT_TRUE(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false));
    EXPECT_EQ(LinkedRunState().MapTilesFromFile, leftOut);
  }
}


// A map of any size comes back from a save that holds its layers; a size the section's bytes cannot
// hold, or blank layers with nothing behind them past what a map file may claim, are refused.
TEST_F(MapSaveTest, ALargeMapsLayersComeBackAndOnlyUnbackedSizesAreRefused) {
  const Kept<SystemState> keptState{LiveSystemState()};
  BuildMap(1200, 1200, {EventAt(1, 1, 1, 0, true)});
  SetTile(2, 1199, 1199, BlockedChip);
  LiveSystemState().value127 = 0;
  std::vector<uint8_t> bytes;
  MapObject_WriteSave(TheMapObject, bytes);
  {
    DataReadBuffer buffer = BufferOf(bytes);
    MapObject image;
    ASSERT_TRUE(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false));
    EXPECT_EQ(image.width, 1200);
    EXPECT_EQ(image.data.Chip(2, 1199, 1199), BlockedChip);
  }
  auto withSize = [](std::vector<uint8_t> section, int32_t width, int32_t height) {
    for (int k = 0; k < 4; ++k) {
      section[static_cast<size_t>(12 + k)] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * k));
      section[static_cast<size_t>(16 + k)] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * k));
    }
    return section;
  };
  const int32_t huge = std::numeric_limits<int32_t>::max();
  for (const auto& [width, height] : {std::pair{1200, 1201}, std::pair{huge, huge}, std::pair{huge, 1}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    DataReadBuffer buffer = BufferOf(withSize(bytes, width, height));
    MapObject image;
    EXPECT_FALSE(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false)) << "more cells than the save holds";
  }
  BuildMap(8, 6, {});
  LiveSystemState().value127 = 1;
  bytes.clear();
  MapObject_WriteSave(TheMapObject, bytes);
  for (const auto& [width, height, read] : {std::tuple{1182, 1182, true}, std::tuple{1183, 1183, false}}) {
    SCOPED_TRACE(width);
    DataReadBuffer buffer = BufferOf(withSize(bytes, width, height));
    MapObject image;
    EXPECT_EQ(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false), read);
  }
}

}  // namespace

namespace VD_UNITY_ID {

// The opacity fade and the zoom are counted down from their lengths by the game: a save whose count
// no game could leave (more to go than the length, or a count below 0 beside a length above it) is
// refused, since the share of the change drawn from it would pass even 64 bits.
TEST_F(MapSaveTest, CountdownsNoGameLeavesAreRefused) {
  struct Case {
    int32_t left, length;
    bool read;
  };
  const Case cases[] = {{0, 0, true},           {3, 10, true},          {10, 10, true},
                        {-7, -7, true},          {11, 10, false},        {-1, 10, false},
                        {-2147483647 - 1, 2147483647, false}, {5, -5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " of " << c.length);
    Game_Character character = BusyCharacter();
    character.opacityStart = 2147483647;
    character.opacityTarget = -2147483647;
    character.opacityFramesLeft = c.left;
    character.opacityTotal = c.length;
    std::vector<uint8_t> bytes;
    Game_Character_WriteSave(character, bytes);
    DataReadBuffer buffer = BufferOf(bytes);
    Game_Character read;
    EXPECT_EQ(Game_Character_ReadSave(read, buffer, SaveFormatVersion), c.read) << "the opacity fade";
    EXPECT_EQ(buffer.Overrun(), !c.read);

    BuildMap(8, 6, {});
    TheMapObject.zoomTargetPercent = 2000000000;
    TheMapObject.zoomFramesLeft = c.left;
    TheMapObject.zoomLength = c.length;
    bytes.clear();
    MapObject_WriteSave(TheMapObject, bytes);
    buffer = BufferOf(bytes);
    MapObject image;
    EXPECT_EQ(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false), c.read) << "the zoom";
  }
}

// A map read from a save that left its layers out (they come from the map file at the load) is
// written again without them: the save it came from is not made into one of empty layers.
TEST_F(MapSaveTest, LayersASaveLeftOutStayOutWhenWrittenAgain) {
  BuildMap(8, 6, {EventAt(1, 1, 1, 0, true)});
  SetTile(1, 2, 2, BlockedChip);
  const Kept<SystemState> keptState{LiveSystemState()};
  LiveSystemState().value127 = 1;
  std::vector<uint8_t> first, second;
  MapObject_WriteSave(TheMapObject, first);
  LiveSystemState().value127 = 0;
  DataReadBuffer buffer = BufferOf(first);
  MapObject image;
  ASSERT_TRUE(MapObject_RestoreFromSave(image, buffer, SaveFormatVersion, false));
  MapObject_WriteSave(image, second);
  EXPECT_EQ(first, second);
}

}  // namespace
