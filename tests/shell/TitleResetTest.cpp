/*
 * Checks what a return to the title sets up again: the player's movement settings, the starting
 * place, the name index of the common events and the characters the map view draws. The functions
 * under test work on global game data, so a test copies the globals it is about to overwrite,
 * fills in small values of its own and puts the copies back at its end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/data/BasicGameData.h"
#include "game/data/CommonEvent.h"
#include "game/data/CommonEventNameIndex.h"
#include "game/data/Database.h"
#include "game/shell/GameContext.h"
#include "game/shell/TitleResetSteps.h"

namespace VD_UNITY_ID {

TEST(TitleResetTest, PlayerMovementComesFromOptionBytesSevenToNine) {
  const BasicGameData saved = GameBasicData;
  struct Case {
    int8_t patterns, doubleStep, flag;
    uint8_t movementFlag;
    int32_t moveUnit;
    int16_t pattern;
  };
  const Case cases[] = {
      {3, 0, 0, 0, 1, 1}, {5, 1, 1, 1, 2, 2}, {4, 2, 2, 0, 1, 9},  // other values leave the patterns alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.patterns));
    // Byte 7 picks the patterns: 3 gives 1, 5 gives 2 and 4 changes nothing. In bytes 8 and 9 a 1
    // turns the setting on, while 2 counts as off, like 0.
    GameBasicData.optionBytes[7] = c.patterns;
    GameBasicData.optionBytes[8] = c.doubleStep;
    GameBasicData.optionBytes[9] = c.flag;
    Game_Player player;
    // Neither 3 nor 5 gives 9, so a 9 found afterwards shows the patterns were not written.
    player.basePattern = player.standingPattern = 9;
    ApplyBasicPlayerSettings(player);
    EXPECT_EQ(player.halfStepBody, c.movementFlag);
    EXPECT_EQ(player.stepUnit, c.moveUnit);
    EXPECT_EQ(player.basePattern, c.pattern);
    EXPECT_EQ(player.standingPattern, c.pattern);
  }
  GameBasicData = saved;
}

TEST(TitleResetTest, TheGameStartsWhereSystemDatabaseTypeSevenSays) {
  const Database saved = SystemDB;
  SystemDB = Database(SystemDatabaseKind);
  SystemDB.types.resize(8);
  DatabaseTypeTable& start = SystemDB.types[7];
  start.valueCodes = {1000, 1001, 1002};
  start.entries.assign(1, DatabaseEntry());
  // Map, x and y in that order: 3 and 9 double to 6 and 18, the map number stays 12.
  start.entries[0].numbers = {12, 3, 9};
  const MapChangeTarget target = StartMapTarget();
  EXPECT_EQ(target.map, 12);
  EXPECT_EQ(target.x, 6) << "tiles become half tiles";
  EXPECT_EQ(target.y, 18);
  SystemDB = saved;
}

TEST(TitleResetTest, TheNameIndexFindsEveryNamedCommonEvent) {
  const std::vector<CommonEvent> saved = CommonEventList;
  CommonEventList.assign(5, CommonEvent());
  const char* names[] = {"", "Shop", "Inn", "", "Shop"};
  for (size_t i = 0; i < 5; ++i) CommonEventList[i].name = names[i];
  // A leftover key must vanish, so the rebuild has to replace the index, not add to it.
  CommonEventNameIndex = {{"gone", 1}};
  RebuildCommonEventNameIndex();
  // "Shop" names events 1 and 4 and the later one wins; blank names get no key.
  EXPECT_EQ(CommonEventNameIndex, (std::map<std::string, int32_t>{{"Inn", 2}, {"Shop", 4}}));
  CommonEventList = saved;
  RebuildCommonEventNameIndex();
}

// The title reset and a load replace the player and the map; the map view's records must find the
// new characters, never the ones that were replaced.
TEST(TitleResetTest, DrawRecordsFindTheCharactersThatReplacedTheirs) {
  const Game_Player savedPlayer = ThePlayer;
  const MapObject savedMap = TheMapObject;
  TheMapObject = MapObject();
  TheMapObject.events.resize(3);
  TheMapObject.data.events.resize(3);
  {
    GameContext context;
    GameContext_RebuildMapView(context);
    ASSERT_EQ(context.EventRecords.size(), 3u);

    // The records are not rebuilt after this, so they must look their character up at each call.
    ThePlayer = Game_Player();
    ThePlayer.followers.assign(5, Game_Character());
    TheMapObject = MapObject();
    TheMapObject.events.resize(1);
    TheMapObject.data.events.resize(1);
    EXPECT_EQ(MapRenderBase_Character(context.PlayerRecord), &ThePlayer);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(MapRenderBase_Character(context.FollowerRecords[k]), &ThePlayer.followers[k]);
    EXPECT_EQ(MapRenderBase_Character(context.EventRecords[0]), &TheMapObject.events[0]);
    EXPECT_EQ(MapRenderBase_Character(context.EventRecords[2]), nullptr) << "the new map has one event";
    DrawMapView(context);
  }
  ThePlayer = savedPlayer;
  TheMapObject = savedMap;
}

}  // namespace
