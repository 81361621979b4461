/*
 * Checks the saved form of the variable store in both directions: stores are written and read
 * back, and sections built by hand with Body are read into a store that already has its sizes. A
 * section runs from the random seed through map self variables, number sets and string variables
 * to the common events' numbers and then their texts, each list led by its count. Read returns
 * whether the section was read to its end; buffer.Overrun() then tells running out of data from a
 * refused count.
 */
#include <gtest/gtest.h>

#include "SaveTestSupport.h"
#include "game/data/VariableStoreSave.h"

namespace VD_UNITY_ID {

using savecodec::Body;

class VariableStoreSaveTest : public VariableTest {
 protected:
  // The random seed lives outside the store and the tests change it, so TearDown puts it back for
  // the tests that follow.
  void SetUp() override {
    VariableTest::SetUp();
    savedSeed = GameRandom(GameRandomPeek);
  }
  void TearDown() override {
    GameRandom(GameRandomSeed, savedSeed);
    VariableTest::TearDown();
  }

  // Reads a section into the store; whether it was read to its end.
  bool Read(const std::vector<uint8_t>& section, int version = 139, int utf8 = 1, bool restoreSeed = false) {
    buffer.Assign(section);
    buffer.SetUtf8(utf8);
    return VariableStore_ReadSave(store, buffer, version, restoreSeed);
  }

  // A section with these number sets and nothing else.
  static std::vector<uint8_t> WithSets(const std::vector<std::vector<int32_t>>& sets) {
    Body b;
    // The seed is 1, there are no maps, and then comes the set count. The three zeros after the
    // sets are the counts of strings, common event numbers and common event texts; without them
    // the read would run out.
    b.Int(1).Int(0).Int(static_cast<int32_t>(sets.size()));
    for (const auto& set : sets) {
      b.Int(static_cast<int32_t>(set.size()));
      for (int32_t v : set) b.Int(v);
    }
    b.Int(0).Int(0).Int(0);
    return b.out;
  }

  DataReadBuffer buffer;
  uint32_t savedSeed = 0;
};

TEST_F(VariableStoreSaveTest, WrittenStoreReadsBackWhole) {
  store.numberSets[0][99] = 99;
  store.numberSets[4][0] = -4;
  store.stringVariables = {"a", "", "\xE3\x81\x82"};
  store.mapSelfVariables = {{}, {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
  store.commonSelfNumbers[2][99] = 5;
  store.commonSelfTexts[0][4] = "five";
  GameRandom(GameRandomSeed, 31337);
  std::vector<uint8_t> section;
  VariableStore_WriteSave(store, section);
  // Comparing with a section built by the helper catches a mistake that writer and reader share,
  // which the round trip below cannot show.
  EXPECT_EQ(section, savecodec::VariableSection(store, 31337));

  const VariableStore written = store;
  store.Reset();
  // A seed other than the saved 31337 shows which one is in force: the plain read leaves 5, the
  // read with restoreSeed brings back 31337.
  GameRandom(GameRandomSeed, 5);
  ASSERT_TRUE(Read(section));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  EXPECT_EQ(store.numberSets, written.numberSets);
  EXPECT_EQ(store.stringVariables, written.stringVariables);
  EXPECT_EQ(store.mapSelfVariables, written.mapSelfVariables);
  EXPECT_EQ(store.commonSelfNumbers, written.commonSelfNumbers);
  EXPECT_EQ(store.commonSelfTexts, written.commonSelfTexts);
  EXPECT_EQ(GameRandom(GameRandomPeek), 5u) << "a peek passes the seed over";
  ASSERT_TRUE(Read(section, 139, 1, true));
  EXPECT_EQ(GameRandom(GameRandomPeek), 31337u);
}

TEST_F(VariableStoreSaveTest, AListLongerThanAByteCountIsSavedCutToItsCountSoTheRestStaysReadable) {
  // 300 entries give the count 300 mod 256 = 44, and 44 entries follow it.
  store.mapSelfVariables = {{std::vector<int32_t>(300, 3)}};
  store.stringVariables = {"after"};
  // These two lists are also counted in one byte. Were the entries beyond 44 written as well, the
  // reader would take them for the data that follows.
  store.commonSelfNumbers[0].assign(300, 4);
  store.commonSelfTexts[0].assign(300, "t");
  std::vector<uint8_t> section;
  VariableStore_WriteSave(store, section);
  store.Reset();
  ASSERT_TRUE(Read(section));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  EXPECT_EQ(store.mapSelfVariables[0][0], std::vector<int32_t>(44, 3));
  EXPECT_EQ(store.stringVariables, std::vector<std::string>{"after"});
  EXPECT_EQ(store.commonSelfNumbers[0], std::vector<int32_t>(44, 4));
  EXPECT_EQ(store.commonSelfTexts[0], std::vector<std::string>(44, "t"));
  EXPECT_EQ(store.commonSelfNumbers[1], std::vector<int32_t>(100, 0));
}

TEST_F(VariableStoreSaveTest, SavedNumberSetsFitTheGamesSetSizes) {
  // The game's sets: 100 normal variables, spare set 3 of 10, spare set 4 of 5.
  std::vector<std::vector<int32_t>> sets(10);
  for (int i = 0; i < 50; ++i) sets[0].push_back(i + 1);
  sets[3].assign(20, 3);
  // The section holds no values for set 4, so these nines must not survive the read.
  store.numberSets[4].assign(5, 9);
  ASSERT_TRUE(Read(WithSets(sets)));
  ASSERT_EQ(store.numberSets[0].size(), 100u) << "never shrunk";
  EXPECT_EQ(store.numberSets[0][49], 50);
  EXPECT_EQ(store.numberSets[0][50], 0);
  EXPECT_EQ(store.numberSets[3], std::vector<int32_t>(20, 3)) << "grown to the saved count";
  EXPECT_EQ(store.numberSets[4], std::vector<int32_t>(5, 0)) << "slots after the saved values are 0";

  // Sets beyond the ten an ID names are kept and saved again; fewer leave the rest without storage.
  sets.resize(12, {7});
  ASSERT_TRUE(Read(WithSets(sets)));
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
  ASSERT_EQ(store.numberSets.size(), 12u);
  EXPECT_EQ(store.numberSets[11], std::vector<int32_t>{7});
  std::vector<uint8_t> again;
  VariableStore_WriteSave(store, again);
  store.Reset();
  ASSERT_TRUE(Read(again));
  ASSERT_EQ(store.numberSets.size(), 12u);
  EXPECT_EQ(store.numberSets[10], std::vector<int32_t>{7});
  // A save of fewer sets leaves the store with that many: it saves that count again, and a spare
  // set it lacks has no storage, which a write reports.
  store.Reset();
  sets.resize(3);
  ASSERT_TRUE(Read(WithSets(sets)));
  ASSERT_EQ(store.numberSets.size(), 3u);
  std::vector<uint8_t> fewer;
  VariableStore_WriteSave(store, fewer);
  store.Reset();
  ASSERT_TRUE(Read(fewer));
  EXPECT_EQ(store.numberSets.size(), 3u) << "saved again with its three sets";
  // Type 14 + k sizes set k, so type 19 asks for 20 variables in set 5. Growing enlarges sets the
  // store has but adds none, so ID 2500000, set 5 slot 0, finds no storage and the report asks for
  // size 1.
  AddSizedType(SystemDB, 19, 20);  // spare variables 5
  store.GrowToGame();
  EXPECT_EQ(store.numberSets.size(), 3u);
  store.WriteVariable(2500000, 8);
  EXPECT_EQ(store.ReadVariable(2500000), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], FormatDataMessage(Text(L"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"), 5, 1));
}

TEST_F(VariableStoreSaveTest, SetCountBoundIsNineThousandNineHundredNinetyNine) {
  EXPECT_TRUE(Read(WithSets(std::vector<std::vector<int32_t>>(9999))));
  std::vector<uint8_t> tooMany = WithSets(std::vector<std::vector<int32_t>>(10000));
  EXPECT_FALSE(Read(tooMany));
  EXPECT_FALSE(buffer.Overrun()) << "a count out of bounds stops the section without running out";
  // Three 4-byte ints have been read: the seed, the map count and the set count.
  EXPECT_EQ(buffer.Cursor(), 12);
}

TEST_F(VariableStoreSaveTest, SavedStringsAndCommonEventsFitTheGame) {
  store.stringVariables.assign(10, "old");
  CommonEventList.assign(5, CommonEvent());
  Body b;
  b.Int(1).Int(0).Int(0);
  b.Int(3).Text("x").Text("y").Text("z");
  // Two saved events meet five in the game: event 0 has the numbers 11 and 12, event 1 has none.
  // Saved lists keep their saved length, while the events added since get 100 numbers and 5 texts.
  b.Int(2).Byte(2).Int(11).Int(12).Byte(0);
  b.Int(2).Byte(1).Text("t").Byte(0);
  ASSERT_TRUE(Read(b.out));
  // The list keeps its ten slots, and those after the three saved texts are emptied instead of
  // staying "old".
  EXPECT_EQ(store.stringVariables, (std::vector<std::string>{"x", "y", "z", "", "", "", "", "", "", ""}));
  ASSERT_EQ(store.commonSelfNumbers.size(), 5u);
  EXPECT_EQ(store.commonSelfNumbers[0], (std::vector<int32_t>{11, 12}));
  EXPECT_TRUE(store.commonSelfNumbers[1].empty());
  EXPECT_EQ(store.commonSelfNumbers[4], std::vector<int32_t>(100, 0)) << "a common event added since the save";
  ASSERT_EQ(store.commonSelfTexts.size(), 5u);
  EXPECT_EQ(store.commonSelfTexts[0], std::vector<std::string>{"t"});
  EXPECT_EQ(store.commonSelfTexts[3], std::vector<std::string>(5));
}

TEST_F(VariableStoreSaveTest, OldAndNonUtf8SavesGiveUtf8Texts) {
  GameLanguageCode = 0;  // Japanese: code page 932
  Body b;
  b.Int(1).Int(0).Int(0).Int(2);
  b.Short(3).Raw("\x82\xA0").Byte(0);  // "あ" in the game's code page, with a 16-bit length
  // The length counts the closing zero byte, so an empty text has the length 1.
  b.Short(1).Byte(0);
  b.Int(0).Int(0);
  ASSERT_TRUE(Read(b.out, 110, 0));
  EXPECT_EQ(store.stringVariables[0], "\xE3\x81\x82");
  EXPECT_EQ(store.stringVariables[1], "");
  EXPECT_EQ(buffer.Cursor(), buffer.Size());
}

TEST_F(VariableStoreSaveTest, DamagedCountsRunOutInsteadOfSizingAnything) {
  struct Case {
    const char* what;
    std::vector<uint8_t> section;
  };
  const std::vector<Case> cases = {
      {"map count beyond the data", Body().Int(1).Int(0x7FFFFFFF).out},
      {"event count beyond the data", Body().Int(1).Int(1).Int(0x40000000).out},
      {"set value count beyond the data", Body().Int(1).Int(0).Int(1).Int(0x7FFFFFF0).out},
      {"string count beyond the data", Body().Int(1).Int(0).Int(0).Int(0x7FFFFFFF).out},
      {"negative text length", Body().Int(1).Int(0).Int(0).Int(1).Int(-5).out},
      {"text longer than the data", Body().Int(1).Int(0).Int(0).Int(1).Int(100).Raw("ab").out},
      {"cut inside a set", Body().Int(1).Int(0).Int(1).Int(3).Int(1).out},
  };
  // Each case must end by running out of data. Reserving room for a count such as 0x7FFFFFFF
  // before reading the entries would ask for gigabytes first.
  for (const Case& c : cases) {
    EXPECT_FALSE(Read(c.section)) << c.what;
    EXPECT_TRUE(buffer.Overrun()) << c.what;
  }
  // Here the count itself is refused, a map count of -1 and 10001 common events, so the buffer
  // does not run out.
  for (const auto& section : {Body().Int(1).Int(-1).out, Body().Int(1).Int(0).Int(0).Int(0).Int(10001).out}) {
    EXPECT_FALSE(Read(section));
    EXPECT_FALSE(buffer.Overrun());
  }
}

}  // namespace
