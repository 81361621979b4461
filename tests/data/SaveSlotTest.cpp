#include <gtest/gtest.h>

#include <filesystem>

#include "SaveTestSupport.h"
#include "game/data/SaveSlot.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;
const std::string Name = "Save/SaveData";

using SaveSlotTest = SaveGameTest;

TEST_F(SaveSlotTest, AnEmptySlotReadsAsNothingAndIsNotCreated) {
  EXPECT_EQ(ReadVariableFromSave(2, 2000005, Name), 0);
  EXPECT_EQ(ReadStringVariableFromSave(2, 3000000, Name), "");
  EXPECT_FALSE(fs::exists(SlotPath(2)));
  EXPECT_TRUE(SaveCache().IsKnownMissing(SlotPath(2)));
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveSlotTest, WritingIntoAnEmptySlotCreatesASaveOfAFreshGame) {
  FillLiveGame();
  WriteVariableToSave(2, 2000005, 31, Name);
  WriteStringVariableToSave(2, 3000001, "slot text", Name);
  ASSERT_TRUE(fs::exists(SlotPath(2)));
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 55) << "the running game is not touched";

  SaveCache() = GameStateBundle();  // read the file itself
  EXPECT_EQ(ReadVariableFromSave(2, 2000005, Name), 31);
  EXPECT_EQ(ReadVariableFromSave(2, 2000006, Name), 0);
  EXPECT_EQ(ReadVariableFromSave(2, 2300002, Name), 0) << "a fresh game, not the running one";
  EXPECT_EQ(ReadStringVariableFromSave(2, 3000001, Name), "slot text");
  EXPECT_EQ(ReadStringVariableFromSave(2, 3000000, Name), "");
  EXPECT_EQ(ReadVariableFromSave(2, 9000024, Name), 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveSlotTest, ASlotIsReadFromItsOwnImageNotFromTheRunningGame) {
  FillLiveGame();
  ASSERT_TRUE(WriteSaveFile(4, true, Name));
  // The running game moves on; the image keeps the snapshot.
  LiveVariableStore().numberSets[0][5] = 1;
  LiveSystemState().playTimeSeconds = 9;
  *VariantDB.NumberSlot(1, 2, 0) = 1;
  GameRandom(GameRandomSeed, 777);

  EXPECT_EQ(ReadVariableFromSave(4, 2000005, Name), 55);
  EXPECT_EQ(ReadVariableFromSave(4, 9000029, Name), 1234) << "system variables of the image's own system state";
  EXPECT_EQ(ReadVariableFromSave(4, 1100000000 + 1000000 + 2 * 100 + 0, Name), 4242) << "the slot's variant database";
  EXPECT_EQ(ReadStringVariableFromSave(4, 3000002, Name), "\xCE\xB3 text");
  EXPECT_EQ(GameRandom(GameRandomPeek), 777u) << "reading a slot leaves the running game's seed alone";

  // A change written into the slot does not reach the running game, and reaches the file.
  WriteVariableToSave(4, 2000005, 66, Name);
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 1);
  EXPECT_EQ(ReadVariableFromSave(4, 2000005, Name), 66);
  SaveCache() = GameStateBundle();
  EXPECT_EQ(ReadVariableFromSave(4, 2000005, Name), 66);
  EXPECT_EQ(ReadVariableFromSave(4, 2300002, Name), -7) << "the rest of the save stays";
}

TEST_F(SaveSlotTest, TheRunningEventsSelfVariablesAndNegativeSlotsAreRefused) {
  FillLiveGame();
  ASSERT_TRUE(WriteSaveFile(1, true, Name));
  const std::vector<uint8_t> before = ReadFileBytes(SlotPath(1));
  for (int32_t id : {1100000, 1100009, 1199999, 1600000, 1600005, 1699999}) {
    EXPECT_EQ(ReadVariableFromSave(1, id, Name), 0) << id;
    WriteVariableToSave(1, id, 5, Name);
  }
  EXPECT_EQ(ReadStringVariableFromSave(1, 1600005, Name), "");
  WriteStringVariableToSave(1, 1600005, "x", Name);
  EXPECT_EQ(ReadFileBytes(SlotPath(1)), before);
  // The map-event form is only refused for numbers: as a text it is the store's to answer.
  EXPECT_EQ(ReadStringVariableFromSave(1, 1100005, Name), "<<ERROR>>");

  EXPECT_EQ(ReadVariableFromSave(-1, 2000005, Name), 0);
  EXPECT_EQ(ReadStringVariableFromSave(-1, 3000000, Name), Text(L"ERROR -1番目以下のデータを読みに行っています"));
  WriteVariableToSave(-1, 2000005, 5, Name);
  EXPECT_FALSE(fs::exists(ScratchFolderPath() + "Save/SaveData-01.sav"));
  EXPECT_FALSE(fs::exists(ScratchFolderPath() + "Save/SaveData-1.sav"));
}

TEST_F(SaveSlotTest, ADamagedSlotIsReportedOnceAndThenWrittenAfresh) {
  FillLiveGame();
  ASSERT_TRUE(WriteSaveFile(5, true, Name));
  std::vector<uint8_t> body = savecodec::Decode(ReadFileBytes(SlotPath(5))).body;
  body.back() = 26;  // the closing byte
  WriteFileBytes(SlotPath(5), savecodec::Encode(body));
  SaveCache() = GameStateBundle();

  EXPECT_EQ(ReadVariableFromSave(5, 2000005, Name), 0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(fs::exists(SlotPath(5) + ".broken"));
  WriteVariableToSave(5, 2000007, 8, Name);
  SaveCache() = GameStateBundle();
  EXPECT_EQ(ReadVariableFromSave(5, 2000007, Name), 8);
  EXPECT_EQ(ReadVariableFromSave(5, 2000005, Name), 0);
  EXPECT_EQ(errors.size(), 1u);
}

// A slot's name is checked by the read and the write the change goes through: a name that leaves
// the game folder is reported by each of them (in test play), and an empty name changes its image,
// whose store reports a variable it has no room for, before the write fails on the folder.
TEST_F(SaveSlotTest, TheReadAndTheWriteOfAChangeEachCheckTheName) {
  TestPlayMode = 1;
  const std::string outside = Text(L"ゲームフォルダ外部にはファイル出力できません。");
  WriteVariableToSave(0, 2000001, 7, "..\\x.sav");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][1], outside);
  EXPECT_EQ(errors[1][1], outside);
  EXPECT_FALSE(fs::exists(ScratchFolderPath() + "../x.sav"));

  errors.clear();
  WriteVariableToSave(0, 2099999, 7, "");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0][1].find("通常変数のサイズを100000個"), std::string::npos) << errors[0][1];
  EXPECT_EQ(errors[1][0], Text(L"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
}

}  // namespace
