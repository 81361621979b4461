// Saves written and loaded by the game's own save command (220) in the small game of the save
// tests: what a load gives the running game, and what a refused load leaves of it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "SaveTestSupport.h"
#include "game/events/EventInterpreter.h"

namespace VD_UNITY_ID {

namespace fs = std::filesystem;

// The system graphics the run state was asked for, in order: (index, value, flag).
std::vector<std::array<int, 3>>& SystemGraphicsAskedFor() {
  static std::vector<std::array<int, 3>> asked;
  return asked;
}
void RecordSystemGraphic(int index, int value, int flag) { SystemGraphicsAskedFor().push_back({index, value, flag}); }

class SaveLoadCommandTest : public SaveGameTest {
 protected:
  void SetUp() override {
    SaveGameTest::SetUp();
    ShellLinks links{&run, &frameSkipSetting, &runFrameSkipLevel, &proxy, &proxyPort};
    links.loadSystemGraphic = RecordSystemGraphic;
    LinkShellValues(links);
    SystemGraphicsAskedFor().clear();
    StopFrameFlag = false;
    run.Scene = 1;
    DbReadErrorFlag = 0;  // an earlier test's read error would be reported after the first command
  }
  void TearDown() override {
    interpreter = EventInterpreter();
    StopFrameFlag = false;
    CommonEventList.assign(3, CommonEvent());
    SaveGameTest::TearDown();
  }

  // Runs the commands (integer arguments each) as common event 0 in the main chain, to the end of
  // the list or to a load, which ends it.
  void Run(const std::vector<std::vector<int32_t>>& commands) {
    StopFrameFlag = false;
    std::vector<EventCommand>& list = CommonEventList[0].commands;
    list.clear();
    for (const std::vector<int32_t>& arguments : commands) list.emplace_back().intArguments = arguments;
    list.emplace_back().SetCode(EventCommand::EndCode);
    interpreter = EventInterpreter();
    interpreter.isMain = true;
    interpreter.Start(&list, TheMapObject.currentMap, -1, 0);
    for (int frame = 0; frame < 20 && interpreter.commandList; ++frame) {
      FrameCommandCount = 0;
      interpreter.Run();
    }
  }
  static std::vector<int32_t> Save(int32_t slot) { return {220, 0, slot}; }
  static std::vector<int32_t> Load(int32_t slot) { return {220, 1, slot}; }
  static std::vector<int32_t> SetNormal(int32_t n, int32_t value) { return {121, 2000000 + n, value, 0, 0}; }

  EventInterpreter interpreter;
};

// A load reads the variant database's definitions again with the other data files and fits the
// saved types to them: a game whose author added a field and a type since the save gets them with
// their defaults, not the layout the running game read at its start.
TEST_F(SaveLoadCommandTest, ALoadFitsTheSavedVariantDatabaseToTheDefinitionsItReadsAgain) {
  FillLiveGame();
  Run({Save(3)});
  ASSERT_TRUE(fs::exists(SlotPath(3)));
  WriteDatabaseFiles(true);

  Run({Load(3)});
  ASSERT_TRUE(StopFrameFlag);
  ASSERT_EQ(VariantDB.types.size(), 3u) << "the type the game gained since the save";
  EXPECT_EQ(VariantDB.GetDataCount(2), 1);
  ASSERT_EQ(VariantDB.GetFieldCount(1), 4) << "the field the game gained since the save";
  EXPECT_EQ(VariantDB.Database_ReadInt(1, 2, 0), 4242) << "saved values stay";
  EXPECT_EQ(VariantDB.Database_ReadString(1, 2, 1), "changed");
  EXPECT_EQ(VariantDB.Database_ReadInt(1, 2, 2), 203);
  for (int32_t d = 0; d < 10; ++d) EXPECT_EQ(VariantDB.Database_ReadInt(1, d, 3), 9) << "the new field's default, entry " << d;
  EXPECT_EQ(VariantDB.GetTypeName(2), "sized");
  EXPECT_TRUE(errors.empty());
}

// The transition graphic after a load is the one the saved game had chosen with the system
// graphic command, with that command's value and flag, not the one in use before the load.
TEST_F(SaveLoadCommandTest, ALoadTakesTheTransitionGraphicTheSavedGameHadChosen) {
  Run({{160, 2, 30 | 1 << 16}, Save(3), {160, 5, 60}});
  ASSERT_EQ(SystemGraphicsAskedFor().size(), 2u);
  EXPECT_EQ(SystemGraphicsAskedFor()[1], (std::array<int, 3>{5, 60, 0}));

  Run({Load(3)});
  ASSERT_TRUE(StopFrameFlag);
  ASSERT_EQ(SystemGraphicsAskedFor().size(), 3u);
  EXPECT_EQ(SystemGraphicsAskedFor()[2], (std::array<int, 3>{2, 30, 1}));
  EXPECT_EQ(LiveSystemState().systemGraphicIndex, 2);
}

// A save is read whole before the running game is touched. Read as the steps of a load go, the
// running map would lose its events the moment the file opened and the running game would be
// reset before the sections were read, so a save of another game or a damaged one would cost the
// player the game in progress; here the command reports it and the list goes on in the game as
// it was.
TEST_F(SaveLoadCommandTest, ARefusedLoadLeavesTheRunningGameWhole) {
  FillLiveGame();
  Run({Save(3)});
  const std::vector<uint8_t> good = ReadFileBytes(SlotPath(3));
  const savecodec::Decoded d = savecodec::Decode(good);
  std::vector<uint8_t> closingWrong = d.body;
  closingWrong.back() = 26;
  std::vector<uint8_t> otherTitle = d.body;
  otherTitle[3] = 'B';  // "Test Quest" becomes "Best Quest"

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* movedTo;
  };
  const Case cases[] = {{"another game's save", savecodec::Encode(otherTitle), ".anotherGame"},
                        {"a damaged save, found after its sections", savecodec::Encode(closingWrong), ".broken"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(SlotPath(3), c.file);
    errors.clear();
    TheMapObject.events.resize(2);
    TheMapObject.events[1].id = 12;
    LiveVariableStore().numberSets[0][5] = -1;
    LiveSystemState().playTimeSeconds = 5;
    run.RebuildPending = 0;

    Run({Load(3), SetNormal(6, 66)});
    EXPECT_FALSE(StopFrameFlag);
    EXPECT_EQ(errors.size(), 1u) << "the report is seen: the running game was not reset";
    EXPECT_TRUE(fs::exists(SlotPath(3) + c.movedTo));
    ASSERT_EQ(TheMapObject.events.size(), 2u) << "the running map keeps its events";
    EXPECT_EQ(TheMapObject.events[1].id, 12);
    EXPECT_EQ(LiveVariableStore().numberSets[0][5], -1);
    EXPECT_EQ(LiveSystemState().playTimeSeconds, 5);
    EXPECT_EQ(run.RebuildPending, 0);
    EXPECT_EQ(LiveVariableStore().numberSets[0][6], 66) << "the command list went on";
  }
}

// In a game whose variant database defines no type, a load makes the game the save's and the
// command then sees it refused: nothing of a finished load follows (no load flag), and the event
// that asked for it goes no further in the game it left.
TEST_F(SaveLoadCommandTest, ALoadInAGameWithoutVariantTypesTakesTheSaveAndIsReportedAsNotDone) {
  WriteDatabaseFiles(false, true);
  LoadDatabases(false);
  SetupDatabaseAliases();
  ASSERT_TRUE(VariantDB.types.empty());

  Run({SetNormal(5, 55), Save(3), SetNormal(5, 66), Load(3), SetNormal(6, 1)});
  EXPECT_FALSE(StopFrameFlag);
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 55) << "the save's variables";
  EXPECT_EQ(LiveVariableStore().numberSets[0][6], 0) << "the event ended at the load";
  EXPECT_EQ(run.RebuildPending, 1);
  ASSERT_EQ(errors.size(), 1u) << "the report, and no other";
  EXPECT_EQ(errors[0][0], Text(L"可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"));
}

// The save command writes a negative slot as its number with two digits, and the load command
// reads the same file back.
TEST_F(SaveLoadCommandTest, ANegativeSlotIsSavedAndLoadedUnderItsNumber) {
  Run({SetNormal(5, 55), Save(-1), SetNormal(5, 66)});
  ASSERT_TRUE(fs::exists(ScratchFolderPath() + "Save/SaveData-01.sav"));
  Run({Load(-1)});
  EXPECT_TRUE(StopFrameFlag);
  EXPECT_EQ(LiveVariableStore().numberSets[0][5], 55);
  EXPECT_EQ(LiveSystemState().lastSaveSlot, -1);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
