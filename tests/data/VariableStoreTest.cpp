/*
 * Pins what the numeric IDs mean: which storage an ID names, what reading or writing it as a
 * number or a text gives, and which accesses are reported. The fixture fills the store, the system
 * state and the characters with recognisable values; the tests go in through the read and write
 * calls and check the returned value, the storage behind it and the collected errors.
 * VariableMapOverride is state shared between calls: number accesses below the databases and text
 * writes use it up, so a test sets it right before the access it is for.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "VariableTestSupport.h"

namespace VD_UNITY_ID {

const std::string Error = "<<ERROR>>";

class VariableStoreTest : public VariableTest {
 protected:
  void SetUp() override {
    VariableTest::SetUp();
    store.numberSets[0][0] = 50;
    store.numberSets[0][5] = 55;
    store.numberSets[3][5] = 35;
    store.stringVariables = {"s0", "s1"};
    store.commonSelfNumbers[0][0] = 1;
    store.commonSelfNumbers[2][10] = 210;
    store.commonSelfTexts[2][2] = "two";
    store.WriteVariable(1000000, 100);
    store.WriteVariable(1234567, 4567);
    state->defaultFontSize = 22;
    LastErrorText = "last\nerror\n";
    // Positions count half tiles: x 9 reads as tile 4 and x 4 as tile 2. An event's ID is not its
    // list position: events[0] is event 5 and events[1] is event 12.
    TheMapObject.events[0].x = 9;
    ThePlayer.x = 4;
  }
};

// Every range of IDs with its bounds: the number read and the text read, and how many reports
// each makes.
TEST_F(VariableStoreTest, EveryRangeReadsItsStorage) {
  struct Row {
    int32_t id;
    int32_t number;
    std::string text;
    int numberReports = 0, textReports = 0;
  };
  // An ID is split by its decimal digits. 15000207 is common event 2, slot 7; slots 5 to 9 are
  // texts, so it is text 2 of that event. 1001000102 is User DB type 1, data 1, field 2, which
  // holds 100 * 1 + 3 = 103. IDs below 1000000 read as themselves, so plain numbers pass through.
  const Row rows[] = {
      {INT_MIN, INT_MIN, Error},
      {-5, -5, Error},
      {0, 0, Error},
      {999999, 999999, Error},
      {1000000, 100, Error},                   // map 3, event 0, value 0
      {1234567, 4567, Error},                  // map 3, event 3456, value 7
      {1134567, 4567, Error},                  // the 100,000s digit is ignored
      {1499999, 0, Error},
      {1500000, 0, Error, 1, 1},
      {1599999, 0, Error, 1, 1},
      {1600000, 0, Error},
      {1999999, 0, Error},
      {2000000, 50, Error},
      {2000005, 55, Error},
      {2000099, 0, Error},
      {2000100, 0, Error},                     // beyond the 100 normal variables
      {2300005, 35, Error},
      {2999999, 0, Error},
      {3000000, -1, "s0", 1, 0},
      {3000001, -1, "s1", 1, 0},
      {3999999, -1, "", 1, 0},
      {4000000, 0, Error},
      {7999999, 0, Error},
      {8000000, 0, Error},
      {9000000, 0, Error},
      {9000008, 22, Error},
      {9099999, -1, Error},
      {9100050, 4, Error},                     // event 5: fine X 9, so 4 tiles
      {9100052, 9, Error},
      {9100059, 0, "event5.png"},
      {9179999, 0, Error},                     // no event 7999
      {9180000, 2, Error},                     // the player: fine X 4
      {9180019, 0, "friend1.png"},
      {9180029, 0, "friend2.png"},
      {9180060, -1, Error},                    // member 6: the player leads five followers
      {9180069, -1, Error},
      {9189999, -1, Error},
      {9190000, 0, Error},
      {9899999, 0, Error},
      {9900000, 0, ""},
      {9900054, 0, "last\nerror\n"},
      {9999999, 0, ""},
      {10000000, 0, Error},
      {14999999, 0, Error},
      {15000000, 1, Error},
      {15000207, 0, "two"},
      {15000210, 210, Error},
      {15000305, 0, ""},                        // no common event 3
      {15999999, 0, Error},
      {16000000, 0, Error},
      {999999999, 0, Error},
      {1000000000, 0, Error, 1, 1},            // User DB type 0 does not exist
      {1001000100, 101, Error},                // type 1, data 1, field 0
      {1001000101, 0, "cell 1"},
      {1001000102, 103, Error},
      {1099999999, 0, Error, 1, 1},
      {1101000902, 903, Error},
      {1200000000, 0, Error},
      {1299999999, 0, Error},
      {1300000000, 0, Error, 1, 1},
      {1301000000, 1, "<<ERROR>>"},
      {1399999999, 0, Error, 1, 1},
      {1400000000, 0, Error},
      {INT_MAX, 0, Error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    errors.clear();
    EXPECT_EQ(store.ReadVariable(row.id), row.number);
    EXPECT_EQ(errors.size(), static_cast<size_t>(row.numberReports));
    errors.clear();
    EXPECT_EQ(store.ReadStringVariable(row.id), row.text);
    EXPECT_EQ(errors.size(), static_cast<size_t>(row.textReports));
  }
}

TEST_F(VariableStoreTest, ReadsThatReportSayWhatAndWhere) {
  store.ReadVariable(1500001);
  store.ReadVariable(3000001);
  ASSERT_EQ(errors.size(), 2u);
  // A report has three texts. Here the message comes first and the location second; the report of
  // a number set without room starts with the location instead.
  EXPECT_EQ(errors[0], (std::vector<std::string>{Text(L"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
                                                  NowhereLocation(), ""}));
  EXPECT_EQ(errors[1], (std::vector<std::string>{"「変数」呼び出し時の呼び出しIDが不適切です => ID 3000001", NowhereLocation(), ""}));
}

TEST_F(VariableStoreTest, NumberAccessesBelowTheDatabasesResetTheMapOverride) {
  for (int32_t id : {5, 2000005, 9000000, 15000000}) {
    store.VariableMapOverride = 7;
    store.ReadVariable(id);
    EXPECT_EQ(store.VariableMapOverride, -1) << id;
    store.VariableMapOverride = 7;
    store.WriteVariable(id, 1);
    EXPECT_EQ(store.VariableMapOverride, -1) << id;
  }
  store.VariableMapOverride = 7;
  store.ReadVariable(1001000100);
  store.ReadStringVariable(3000000);
  EXPECT_EQ(store.VariableMapOverride, 7) << "database numbers and text reads leave it";
  store.WriteStringVariable(3000000, nullptr, "x");
  EXPECT_EQ(store.VariableMapOverride, -1) << "a text write takes it";
}

TEST_F(VariableStoreTest, MapSelfVariablesFollowTheOverrideAndGrowOnWrites) {
  ASSERT_GE(store.mapSelfVariables.size(), 4u);
  EXPECT_EQ(store.mapSelfVariables[3][3456][7], 4567);
  store.VariableMapOverride = 4;
  EXPECT_EQ(store.ReadVariable(1234567), 0) << "another map's events";
  store.VariableMapOverride = 9;
  // 1000123 is event 12, value 3. Writing it for map 9 extends the list to ten maps and gives the
  // event a full row of ten values.
  store.WriteVariable(1000123, -8);
  ASSERT_EQ(store.mapSelfVariables.size(), 10u);
  EXPECT_EQ(store.mapSelfVariables[9][12], (std::vector<int32_t>{0, 0, 0, -8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(store.ReadVariable(1000123), 0) << "the override was used up";
  store.VariableMapOverride = 9;
  EXPECT_EQ(store.ReadVariable(1000123), -8);

  TheMapObject.currentMap = -1;
  // With no override set the current map counts, and -1 names none.
  store.WriteVariable(1000001, 5);
  EXPECT_EQ(store.ReadVariable(1000001), 0) << "without a map the write has nowhere to go";
  EXPECT_TRUE(errors.empty());
}

TEST_F(VariableStoreTest, NumberSetsNeverGrowAndNameTheSizeNeeded) {
  store.WriteVariable(2000099, 9);
  store.WriteVariable(2400004, 44);
  EXPECT_EQ(store.ReadVariable(2000099), 9);
  EXPECT_EQ(store.ReadVariable(2400004), 44);
  EXPECT_TRUE(errors.empty());

  // The size asked for is the slot plus 1: 2000100 is set 0 slot 100, so 101; 2400005 is set 4
  // slot 5, so 6.
  store.WriteVariable(2000100, 1);
  store.WriteVariable(2400005, 1);
  store.WriteVariable(2900000, 1);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], (std::vector<std::string>{
                           NowhereLocation(), "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを101個に増やしてください",
                           "2000100"}));
  EXPECT_EQ(errors[1][1], "エラー：以下の変数の保存領域が確保されていません、予備変数4のサイズを6個に増やしてください");
  EXPECT_EQ(errors[1][2], "2400005");
  EXPECT_EQ(errors[2][1], "エラー：以下の変数の保存領域が確保されていません、予備変数9のサイズを1個に増やしてください");
  EXPECT_EQ(store.numberSets[0].size(), 100u);
  EXPECT_EQ(store.numberSets[4].size(), 5u);
  EXPECT_TRUE(store.numberSets[9].empty());
}

// A store read from a save before the game's data was read again gets room for what the data now
// names, and keeps every value it holds, also where it is larger than the game.
TEST_F(VariableStoreTest, GrowingToTheGameKeepsEveryValue) {
  // Set 3 becomes larger than the 10 variables the System DB asks for, as after reading a larger
  // save, and must not be cut down.
  store.numberSets[3].resize(20, 0);
  store.numberSets[3][19] = 319;
  AddSizedType(SystemDB, 14, 150);
  CommonEventList.resize(5);
  store.GrowToGame();
  ASSERT_EQ(store.numberSets[0].size(), 150u);
  EXPECT_EQ(store.numberSets[0][5], 55);
  EXPECT_EQ(store.numberSets[3].size(), 20u);
  EXPECT_EQ(store.numberSets[3][19], 319);
  EXPECT_EQ(store.numberSets[4].size(), 5u);
  ASSERT_EQ(store.commonSelfNumbers.size(), 5u);
  EXPECT_EQ(store.commonSelfNumbers[2][10], 210);
  EXPECT_EQ(store.commonSelfNumbers[4].size(), 100u);
  ASSERT_EQ(store.commonSelfTexts.size(), 5u);
  EXPECT_EQ(store.commonSelfTexts[2][2], "two");
  EXPECT_EQ(store.commonSelfTexts[4].size(), 5u);
}

TEST_F(VariableStoreTest, ResetSizesFromCommonEventsAndTheSystemDatabase) {
  EXPECT_EQ(store.commonSelfNumbers.size(), 3u);
  EXPECT_EQ(store.commonSelfNumbers[1].size(), 100u);
  EXPECT_EQ(store.commonSelfTexts[1].size(), 5u);
  // Indexed by set number. Set k gets its size from System DB type 14 + k.
  const size_t sizes[10] = {100, 0, 0, 10, 5, 0, 0, 0, 0, 0};
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(store.numberSets[k].size(), sizes[k]) << k;

  // Types 0 to 14 remain, so type 14 still exists, yet even set 0 stays empty when type 15 is
  // missing.
  SystemDB.types.resize(15);  // no type 15: the sets are not sized at all
  store.WriteStringVariable(3000005, nullptr, "x");
  store.VariableStore_Reset();
  for (const auto& set : store.numberSets) EXPECT_TRUE(set.empty());
  EXPECT_TRUE(store.stringVariables.empty());
  EXPECT_TRUE(store.mapSelfVariables.empty());
  EXPECT_EQ(store.VariableMapOverride, -1);

  // The end of a store frees every list it holds.
  store.VariableStore_Destroy();
  // Capacity is checked because a vector that is merely cleared may keep its memory. The Reset
  // that follows must build the ten sets again.
  EXPECT_EQ(store.numberSets.capacity(), 0u);
  EXPECT_EQ(store.commonSelfNumbers.capacity(), 0u);
  EXPECT_EQ(store.commonSelfTexts.capacity(), 0u);
  store.VariableStore_Reset();
  EXPECT_EQ(store.numberSets.size(), 10u);
}

TEST_F(VariableStoreTest, CommonSelfVariablesSplitIntoNumbersAndTexts) {
  store.WriteVariable(15000210, 7);
  EXPECT_EQ(store.ReadVariable(15000210), 7);
  // Slot 7 is a text slot, so the number is refused with a report. The write to the missing event
  // 5 below makes none, hence two errors in all.
  store.WriteVariable(15000207, 1);
  EXPECT_EQ(store.ReadStringVariable(15000207), "two") << "the text slot is untouched";
  store.WriteVariable(15000500, 1);  // no common event 5: nothing
  store.WriteStringVariable(15000210, nullptr, "x");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::vector<std::string>{"整数をコモンセルフの文字列域に代入しようとしました", NowhereLocation(), "15000207"}));
  EXPECT_EQ(errors[1], (std::vector<std::string>{"文字列をコモンセルフの整数域に代入しようとしました", NowhereLocation(), "格納先 15000210"}));

  // 15000709 is common event 7, slot 9, the last text slot. The write extends the text lists to 8
  // events and leaves the number lists alone.
  store.WriteStringVariable(15000709, nullptr, "grown");
  ASSERT_EQ(store.commonSelfTexts.size(), 8u);
  EXPECT_EQ(store.ReadStringVariable(15000709), "grown");
  EXPECT_EQ(store.commonSelfNumbers.size(), 3u) << "self numbers keep the size given at reset";
}

TEST_F(VariableStoreTest, RandomNumbersStayWithinTheirRange) {
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(store.ReadVariable(8000000), 0);
    // The last digits give the upper bound, which is included: 8000009 draws from 0 to 9, and
    // 8000000 leaves just 0.
    const int32_t value = store.ReadVariable(8000009);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 9);
  }
}

TEST_F(VariableStoreTest, VariantCellsAreCreatedByReadsAndEveryDatabaseGrowsByWrites) {
  // The last two digits are the field and the four before them the data number, so 1101004002 is
  // data 40, field 2. Reading it creates entries up to 40, hence a count of 41.
  EXPECT_EQ(store.ReadVariable(1101004002), 77) << "type 1, data 40, field 2 with its default";
  EXPECT_EQ(VariantDB.GetDataCount(1), 41);
  EXPECT_TRUE(errors.empty());

  EXPECT_EQ(store.ReadVariable(1001004002), 77);
  EXPECT_EQ(UserDB.GetDataCount(1), 10) << "a User DB read does not grow";
  ASSERT_EQ(errors.size(), 1u);

  errors.clear();
  store.WriteVariable(1001002000, 5);
  EXPECT_EQ(UserDB.GetDataCount(1), 21);
  EXPECT_EQ(store.ReadVariable(1001002000), 5);
  EXPECT_EQ(store.ReadVariable(1001002002), 77) << "the new entries take the defaults";
  // Growth covers entries, not types: a write to the missing type 90 is reported and adds nothing.
  store.WriteVariable(1090000000, 5);
  ASSERT_EQ(errors.size(), 1u) << "type 90 is missing";
  EXPECT_EQ(UserDB.types.size(), 2u);

  // A database passed in stands for the Variant DB in that call. Unlike the Variant DB itself, it
  // is not grown by a read: data 5 of two entries gives the default 7, and the write then extends
  // it to 6 entries.
  Database replacement(VariantDatabaseKind);
  AddCellType(replacement, 1, 2);
  errors.clear();
  EXPECT_EQ(store.ReadVariable(1101000500, 0, &replacement), 7) << "a replacement is read as it is";
  EXPECT_EQ(replacement.GetDataCount(1), 2);
  store.WriteVariable(1101000500, 9, &replacement);
  EXPECT_EQ(replacement.GetDataCount(1), 6);
  EXPECT_EQ(store.ReadVariable(1101000500, 0, &replacement), 9);
  EXPECT_EQ(VariantDB.GetDataCount(1), 41) << "the game's Variant DB is untouched";
}

TEST_F(VariableStoreTest, DatabaseWritesOfTheWrongKindAreReported) {
  struct Row {
    int32_t id;
    bool text;
    std::string message, third;
  };
  // The flag picks the kind of write that does not match the field: field 1 is a text, field 0 a
  // number. The last two IDs name no storage, so their message carries the ID and the value, and
  // the third text is empty.
  const Row rows[] = {
      {1001000101, false, "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", "格納先 1001000101"},
      {1101000101, false, "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", "格納先 1101000101"},
      {1301000101, false, "システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", "格納先 1301000101"},
      {1001000100, true, "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました", "格納先 1001000100"},
      {1101000100, true, "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました", "格納先 1101000100"},
      {1301000100, true, "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました", "格納先 1301000100"},
      {1250000000, false, "格納先 1250000000 代入値 3  変数処理:エラー、代入できません", ""},
      {1400000000, false, "格納先 1400000000 代入値 3  変数処理:エラー、代入できません", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    errors.clear();
    if (row.text) store.WriteStringVariable(row.id, nullptr, "t");
    else store.WriteVariable(row.id, 3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::vector<std::string>{row.message, NowhereLocation(), row.third}));
  }
  EXPECT_EQ(store.ReadStringVariable(1001000101), "cell 1");
  EXPECT_EQ(store.ReadVariable(1001000100), 101);
  store.WriteStringVariable(1101000101, nullptr, "new");
  EXPECT_EQ(store.ReadStringVariable(1101000101), "new");
}

TEST_F(VariableStoreTest, TextWritesWithoutTextStorageAreReported) {
  for (int32_t id : {5, 1000000, 2000005, 9000000, 16000000, 1250000000}) {
    SCOPED_TRACE(id);
    errors.clear();
    store.WriteStringVariable(id, nullptr, "abc");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], "格納先 " + std::to_string(id) +
                                " 代入値「abc」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました");
  }
  errors.clear();
  store.WriteStringVariable(1550000, nullptr, "abc");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません");
  errors.clear();
  for (int32_t id : {1550000, 1600005, 3000001, 4000000, 8000000, 9100000, 9180008})
    store.WriteVariable(id, 1);
  EXPECT_TRUE(errors.empty()) << "number writes without storage are dropped silently";
  // Slot 4 extends the list from two texts to five.
  store.WriteStringVariable(3000004, nullptr, "four");
  EXPECT_EQ(store.stringVariables.size(), 5u);
  EXPECT_EQ(store.ReadStringVariable(3000004), "four");
}

TEST_F(VariableStoreTest, DirectionsFollowTheEightDirectionRule) {
  struct Row {
    bool player, eight;
    int32_t value;
    int16_t stored;
  };
  // Values are first limited to 1 to 9, so 12 becomes 9 and -3 becomes 1; 5 becomes 2. Without
  // eight directions the player's 7 and 9 turn into 8 and 1 and 3 into 2, while an event's 7 and 9
  // turn into 2. So 12 ends as 8 for such a player and as 2 for such an event.
  const Row rows[] = {
      {true, false, 7, 8}, {true, false, 9, 8}, {true, false, 1, 2}, {true, false, 3, 2}, {true, false, 5, 2},
      {false, false, 7, 2}, {false, false, 9, 2}, {true, true, 7, 7}, {true, true, 5, 2}, {false, true, 5, 2},
      {true, true, 12, 9}, {true, false, 12, 8}, {false, false, 12, 2}, {true, true, -3, 1}, {false, true, 4, 4},
      {true, false, 6, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.player << row.eight << " " << row.value);
    // The cast gives both branches one reference type, so target is the live character and not a
    // copy.
    Game_Character& target = row.player ? static_cast<Game_Character&>(ThePlayer) : TheMapObject.events[0];
    target.eightDirection = row.eight;
    store.WriteVariable(row.player ? 9180006 : 9100056, row.value);
    EXPECT_EQ(target.direction, row.stored);
  }
}

TEST_F(VariableStoreTest, AttributesOfCharacters) {
  // Attribute 0 is x in tiles and attribute 2 is x in half tiles, with 1 and 3 the same for y:
  // writing 4 tiles stores 8, and -3 tiles reads as -6 half tiles.
  store.WriteVariable(9100050, 4);
  EXPECT_EQ(TheMapObject.events[0].x, 8);
  EXPECT_EQ(store.ReadVariable(9100050), 4);
  EXPECT_EQ(store.ReadVariable(9100052), 8);
  store.WriteVariable(9100051, -3);
  EXPECT_EQ(store.ReadVariable(9100053), -6);
  EXPECT_EQ(store.ReadVariable(9100051), -3);
  // -7 half tiles divide to -3; rounding down would give -4.
  store.WriteVariable(9100053, -7);
  EXPECT_EQ(store.ReadVariable(9100051), -3) << "tiles round toward zero";
  // In the player's IDs the tens digit picks the member, 0 for the player and 1 for followers[0];
  // the last digit is the attribute.
  store.WriteVariable(9180014, 48);
  EXPECT_EQ(ThePlayer.followers[0].height, 48);

  // Pixel offsets move the character by pixels: a negative offset steps up a half tile.
  ThePlayer.through = 1;
  ThePlayer.x = ThePlayer.y = 4;
  ThePlayer.pixelOffsetX = 5;
  store.WriteVariable(9180007, 12);
  // 4 pixels above y 4 is the same place as y 3 plus half a tile minus 4, which is how it is
  // stored. The x offset is replaced by 12, not added to the 5.
  store.WriteVariable(9180008, -4);
  EXPECT_EQ(ThePlayer.pixelOffsetX, 12);
  EXPECT_EQ(ThePlayer.pixelOffsetY, CharacterTileSize() / 2 - 4);
  EXPECT_EQ(ThePlayer.y, 3);

  store.WriteVariable(9180005, 3);
  EXPECT_EQ(store.ReadVariable(9180005), 3) << "the player's attribute list always has its first byte";
  EXPECT_EQ(state->playerShadow, 3) << "the system state keeps the player's shadow";
  ThePlayer.followers[1].attributes = {1, 9};
  // The character takes the low byte, 0x04, as its first attribute and keeps the second; the
  // system state stores the whole 0x1204.
  store.WriteVariable(9180025, 0x1204);
  EXPECT_EQ(ThePlayer.followers[1].attributes, (std::vector<uint8_t>{4, 9}));
  EXPECT_EQ(state->followerShadows[1], 0x1204);
  TheMapObject.events[1].attributes = {1};
  store.WriteVariable(9100125, 6);
  EXPECT_EQ(store.ReadVariable(9100125), 6);
  // The shadow written to the event above must not reach the followers' list.
  EXPECT_EQ(state->followerShadows, (std::vector<int32_t>{-1, 0x1204, -1, -1, -1}));

  store.WriteVariable(9180060, 1);
  store.WriteStringVariable(9180069, nullptr, "x");
  EXPECT_EQ(ThePlayer.followers.size(), 5u) << "the player always has five followers";
  EXPECT_TRUE(errors.empty());

  EXPECT_EQ(run.CharacterGraphicsReloadRequested, 0);
  store.WriteStringVariable(9100129, nullptr, "new12.png");
  EXPECT_EQ(TheMapObject.events[1].graphicName, "new12.png");
  EXPECT_EQ(run.CharacterGraphicsReloadRequested, 1);
  // Attribute 9 is the graphic name, and writing it requests a reload. Attribute 8 takes no text,
  // so this write is dropped without a report.
  store.WriteStringVariable(9100128, nullptr, "ignored");
  EXPECT_EQ(TheMapObject.events[1].graphicName, "new12.png");
  EXPECT_TRUE(errors.empty());
}

TEST_F(VariableStoreTest, NumericIds) {
  struct Row {
    int32_t id;
    bool numeric;
  };
  // The answer depends on the range and, for databases, on the field: field 1 is a text, and a
  // missing field 3 or type 5 is not numeric either. IDs without storage, such as -5 or
  // 1400000000, count as numeric.
  const Row rows[] = {
      {-5, true},          {1600004, true},     {1600005, false},    {1600007, false},    {1600009, false},
      {1600010, true},     {2999999, true},     {3000000, false},    {3999999, false},    {4000000, true},
      {5000000, true},     {9100009, false},    {9100008, true},     {9199999, false},    {9200009, true},
      {9899999, true},     {9900000, false},    {9999999, false},    {15000204, true},    {15000205, false},
      {15000209, false},   {15000210, true},    {1001000100, true},  {1001000101, false}, {1001000103, false},
      {1005000100, false}, {1101000102, true},  {1301000101, false}, {1250000000, true},  {1400000000, true},
  };
  for (const Row& row : rows) EXPECT_EQ(IsNumericVariableId(row.id), row.numeric) << row.id;
}

TEST_F(VariableStoreTest, SlotsBindOnceToTheNumberTheyName) {
  // The pointer leads straight into the store's vector, so a write through it bypasses
  // WriteVariable, and a later growth of that vector can invalidate it.
  int32_t* set = store.ResolveVariableSlot(2300005, -1);
  ASSERT_NE(set, nullptr);
  *set = 99;
  EXPECT_EQ(store.ReadVariable(2300005), 99);
  EXPECT_EQ(store.ResolveVariableSlot(2400005, -1), nullptr);

  EXPECT_EQ(store.ResolveVariableSlot(1600010, -1), nullptr) << "no common event runs";
  // 1600010 is slot 10 of the common event passed as the second argument. Slots 5 to 9 are texts,
  // and slot 100 lies behind the 100 numbers, so both give null below.
  EXPECT_EQ(store.ResolveVariableSlot(1600010, 2), &store.commonSelfNumbers[2][10]);
  EXPECT_EQ(store.ResolveVariableSlot(1600007, 2), nullptr);
  EXPECT_EQ(store.ResolveVariableSlot(1600100, 2), nullptr);
  EXPECT_EQ(store.ResolveVariableSlot(15000110, 2), &store.commonSelfNumbers[1][10]);
  // An ID that names its event outright still needs a running one: with -1 the result is null.
  EXPECT_EQ(store.ResolveVariableSlot(15000110, -1), nullptr);
  EXPECT_EQ(store.ResolveVariableSlot(15000510, 2), nullptr);

  // Field 2 is the entry's second number because field 1 is a text, hence numbers[1].
  EXPECT_EQ(store.ResolveVariableSlot(1101000302, -1), &VariantDB.types[1].entries[3].numbers[1]);
  EXPECT_EQ(store.ResolveVariableSlot(1301000301, -1), nullptr) << "a text field";
  EXPECT_EQ(store.ResolveVariableSlot(1001005000, -1), nullptr) << "no entry 50: nothing grows";
  EXPECT_EQ(store.ResolveVariableSlot(9000000, -1), nullptr);
}

TEST_F(VariableStoreTest, ErrorLocationNamesTheReportedInterpreter) {
  CurrentExecutionPosition = {-1, 12, 40};
  EXPECT_EQ(FormatErrorLocation(), "処理地点:【コモンEv 12 行 40 】");
  InterfaceLanguage = 1;
  EXPECT_EQ(FormatErrorLocation(), "Process mark:[CommonEv 12 Live 40] ");
  InterfaceLanguage = 0;

  EventInterpreter outer;
  outer.eventId = 3;
  outer.programCounter = 8;
  EventInterpreter& inner = outer.children.emplace_back();
  inner.commonEventId = 20;
  inner.programCounter = 2;
  inner.parent = &outer;
  // A reported interpreter takes precedence over CurrentExecutionPosition, which still holds 12
  // and 40.
  run.ReportedInterpreter = &outer;
  EXPECT_EQ(FormatErrorLocation(), "処理地点:【マップEv 3 行 8 】");
  run.ReportedInterpreter = &inner;
  EXPECT_EQ(FormatErrorLocation(), "処理地点:【コモンEv 20 行 2 】       <=[ Ev3  line7 ]");
  CurrentExecutionPosition = {};
}

}  // namespace
