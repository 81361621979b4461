// The save-slot commands' file names and refusals, and the common-file insertion: a file's events
// are added once and every interpreter keeps running its own list while the list of common events
// moves.
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "EventTestSupport.h"
#include "ScratchFolder.h"
#include "game/data/CommonEventNameIndex.h"

namespace ev {
namespace VD_UNITY_ID {

namespace fs = std::filesystem;

class SaveAndInsertTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    scratch.Enter();
  }
  void TearDown() override {
    scratch.Leave();
    EventTest::TearDown();
  }
  // Runs common event 0 in an interpreter of the main chain (or a parallel one) to its end.
  int RunAs(bool main, int frames = 100) {
    interpreter = EventInterpreter();
    interpreter.isMain = main;
    interpreter.isParallel = main ? 0 : 1;
    interpreter.Start(&CommonEventList[0].commands, TheMapObject.currentMap, -1, 0);
    return RunFrames(interpreter, frames);
  }
  void WriteCommonFile(const std::string& name, std::vector<fixture::CommonEventRecord> events) {
    const std::vector<uint8_t> bytes = fixture::BuildCommonFile(events, true);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ScratchFolder scratch;
};

TEST_F(SaveAndInsertTest, SaveSlotsNameTheirFiles) {
  struct Case {
    const char* what;
    std::string base;  // "" for a numbered slot
    int32_t slot;
    const char* file;
  };
  const Case cases[] = {
      {"slot 3", "", 3, "Save/SaveData03.sav"},
      {"slot 123", "", 123, "Save/SaveData123.sav"},
      {"slot 0", "", 0, "Save/SaveData"},
      {"text base", "Mine\x01\x02\x01\\\\Slot.sav", 0, "Mine/Slot.sav"},
      {"a new file beside the game's data", "Data/BasicData/Extra.sav", 0, "Data/BasicData/Extra.sav"},
  };
  fs::create_directories("Save");
  fs::create_directories("Data/BasicData");
  fs::create_directories("Mine");
  for (const Case& c : cases) {
    LoadCommonEvents({Event({Command({220, 0, c.base.empty() ? c.slot : Text(0)})}, "save")});
    if (!c.base.empty()) LiveVariableStore().WriteStringVariable(Text(0), nullptr, c.base);
    ASSERT_GT(RunAs(true), 0);
    EXPECT_TRUE(fs::exists(c.file)) << c.what;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveAndInsertTest, SlotVariablesAreWrittenAndReadWithoutLoading) {
  fs::create_directories("Save");
  LoadCommonEvents({Event({Set(Normal(1), 42), Command({222, Normal(1), 3, Normal(3)}), Command({221, Normal(2), 3, Normal(3)})}, "slot")});
  ASSERT_GT(RunAs(true), 0);
  EXPECT_TRUE(fs::exists("Save/SaveData03.sav"));
  EXPECT_EQ(Get(Normal(2)), 42);
}

// The slot is read from its argument before the variable ID inside it: with both arguments naming
// User DB entries that do not exist, the slot's read is reported first.
TEST_F(SaveAndInsertTest, SlotVariableCommandsReadTheSlotBeforeTheIdInsideIt) {
  constexpr int32_t Indirect = 1;
  for (const int32_t code : {221, 222}) {
    SCOPED_TRACE(code);
    LoadCommonEvents({Event({Command({code, Normal(2), UserCell(1, 50, 0), UserCell(1, 60, 0), Indirect})}, "slot")});
    errors.clear();
    ASSERT_GT(RunAs(true), 0);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_NE(errors[0][0].find("50"), std::string::npos) << errors[0][0];
    EXPECT_NE(errors[1][0].find("60"), std::string::npos) << errors[1][0];
  }
}

TEST_F(SaveAndInsertTest, ALoadFromAParallelEventIsRefusedBeforeAnyFileIsRead) {
  LoadCommonEvents({Event({Command({220, 1, 3}), Set(Normal(1), 1)}, "load")});
  ASSERT_GT(RunAs(false), 0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(StopFrameFlag);
  EXPECT_EQ(Get(Normal(1)), 1) << "the command ends and the list goes on";
}

TEST_F(SaveAndInsertTest, ACommonFileIsInsertedOnceAndItsFirstEventCalled) {
  WriteCommonFile("ext.common", {Event({Add(Normal(5), 1)}, "ExtFirst"), Event({Add(Normal(6), 10)}, "ExtSecond")});
  for (bool precompiled : {false, true}) {
    LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"ext.common"}), Command({300, 0, 0}, 0, {"ext.common"}),
                             Command({300, 0, 0}, 0, {"ExtSecond"}), Add(Normal(7), 1), Command({300, 0, 0}, 0, {"NoSuchEvent"})},
                            "caller")});
    if (precompiled) PrecompileCommonEvents();
    const size_t before = CommonEventList.size();
    ASSERT_GT(RunAs(true), 0);
    EXPECT_EQ(CommonEventList.size(), before + 2) << precompiled;
    EXPECT_EQ(Get(Normal(5)), 2) << "both insertions call the file's first event";
    EXPECT_EQ(Get(Normal(6)), 10) << "the added names are known";
    EXPECT_EQ(Get(Normal(7)), 1) << "the caller runs on in its own list after the list moved";
    EXPECT_EQ(LiveVariableStore().commonSelfNumbers.size(), CommonEventList.size());
  }
  EXPECT_TRUE(errors.empty());
}

// Every use of a ".common" file prepares the common events again, the second as the first: in test
// play with a variable watch in use, each says so in the title and pauses for the player to see it.
TEST_F(SaveAndInsertTest, EveryCommonFileUsePreparesTheEventsAgain) {
  WriteCommonFile("ext.common", {Event({Add(Normal(5), 1)}, "ExtFirst")});
  LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"ext.common"})}, "caller"),
                    Event({Command({106}, 0, {"ValWatch:ON=2000001"})}, "watch")});
  TestPlayMode = 1;
  ASSERT_GT(RunAs(true), 0);
  ASSERT_EQ(Get(Normal(5)), 1);
  const uint32_t start = static_cast<uint32_t>(VaDed::GetMillisecondCount());
  ASSERT_GT(RunAs(true), 0);
  const uint32_t took = static_cast<uint32_t>(VaDed::GetMillisecondCount()) - start;
  EXPECT_EQ(Get(Normal(5)), 2);
  EXPECT_GE(took, 380u) << "the second use paused as the first did";
}

// The event a name calls runs before the caller's next command, as an event call does.
TEST_F(SaveAndInsertTest, AnEventCalledByNameRunsBeforeTheCallerGoesOn) {
  const Command timesTen = Variable(Normal(1), 10, 0, 3, 0);
  LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"callee"}), timesTen, Add(Normal(1), 2)}, "caller"),
                    Event({timesTen, Add(Normal(1), 1)}, "callee")});
  RebuildCommonEventNameIndex();
  ASSERT_GT(RunAs(true), 0);
  EXPECT_EQ(Get(Normal(1)), 12) << "21 when the caller went on first";
}

// The game's common events read afresh (the test-play data reload) hold none of the inserted
// files' events: a file is then inserted again, never called by the number its events had, which
// may now be another common event of the game.
TEST_F(SaveAndInsertTest, AFileInsertedBeforeTheCommonEventsAreReadAgainIsInsertedAgain) {
  WriteCommonFile("ext.common", {Event({Add(Normal(5), 1)}, "ExtFirst")});
  const fixture::CommonEventRecord caller = Event({Command({300, 0, 0}, 0, {"ext.common"})}, "caller");
  LoadCommonEvents({caller});
  ASSERT_GT(RunAs(true), 0);
  ASSERT_EQ(CommonEventList.size(), 2u);
  EXPECT_EQ(Get(Normal(5)), 1);

  // The data now hold a second common event of the game where the file's event stood.
  fixture::CommonEventFile file;
  file.events = {caller, Event({Add(Normal(8), 100)}, "Added in the editor")};
  fs::create_directories("BasicData");
  const std::vector<uint8_t> bytes = fixture::BuildCommonEventFile(file);
  std::ofstream("BasicData/CommonEvent.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string keptFolder = DataFolderName;
  DataFolderName.clear();
  ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
  DataFolderName = keptFolder;
  LiveVariableStore().GrowToGame();
  ASSERT_GT(RunAs(true), 0);
  EXPECT_EQ(Get(Normal(8)), 0) << "the game's own event is not called in the file's place";
  EXPECT_EQ(Get(Normal(5)), 2) << "the file's first event is called";
  EXPECT_EQ(CommonEventList.size(), 3u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveAndInsertTest, ParallelEventsMayNotInsertFilesButMayCallByName) {
  WriteCommonFile("ext.common", {Event({Add(Normal(5), 1)}, "ExtFirst")});
  LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"ext.common"}), Command({300, 0, 0}, 0, {"helper"})}, "caller"),
                    Event({Add(Normal(6), 1)}, "helper")});
  RebuildCommonEventNameIndex();
  ASSERT_GT(RunAs(false), 0);
  EXPECT_EQ(Get(Normal(5)), 0);
  EXPECT_EQ(Get(Normal(6)), 1);
  EXPECT_EQ(CommonEventList.size(), 2u);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(SaveAndInsertTest, EventFilesOutsideTheGameFolderAreNeverRead) {
  WriteCommonFile("ext.common", {Event({Add(Normal(5), 1)}, "ExtFirst")});
  fs::create_directories("inner");
  fs::current_path("inner");
  LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"..\\ext.common"})}, "caller")});
  ASSERT_GT(RunAs(true), 0);
  EXPECT_EQ(Get(Normal(5)), 0);
  EXPECT_EQ(CommonEventList.size(), 1u);
  EXPECT_EQ(errors.size(), 1u);
}

// Only a name that leaves the game folder is refused: "%" and "./" name files inside it.
TEST_F(SaveAndInsertTest, EventFilesInsideTheGameFolderAreReadWhateverTheirNames) {
  fs::create_directories("ev");
  WriteCommonFile("ev/100%.common", {Event({Add(Normal(5), 1)}, "Percent")});
  WriteCommonFile("dot.common", {Event({Add(Normal(6), 1)}, "Dot")});
  LoadCommonEvents({Event({Command({300, 0, 0}, 0, {"ev/100%.common"}), Command({300, 0, 0}, 0, {"./dot.common"})}, "caller")});
  ASSERT_GT(RunAs(true), 0);
  EXPECT_EQ(Get(Normal(5)), 1);
  EXPECT_EQ(Get(Normal(6)), 1);
  EXPECT_EQ(CommonEventList.size(), 3u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveAndInsertTest, DebugCommentsStartAndStopWatchesAndEchoIntoTheLog) {
  static bool open = true;
  DebugLogWindowIsOpen = [] { return open; };
  LoadCommonEvents({Event({Command({106}, 0, {"PictureWatch:ON=12"}), Command({106}, 0, {"ValWatch:ON=1600003"}),
                           Command({106}, 0, {"ValWatch:OFF=2000001"}), Command({106}, 0, {"PictureWatch:OFF=7"}),
                           Command({106}, 0, {"line one\nline two"}), Command({106}, 0, {"ValWatch:ON=1100001"})},
                          "debug")});
  ASSERT_GT(RunAs(true), 0);
  EXPECT_EQ(PictureWatchList.count(12), 1u);
  EXPECT_EQ(ValWatchList.count(CommonSelf(0, 3)), 1u);
  EXPECT_NE(DebugLogText.find("line one\r\nline two -->["), std::string::npos);
  EXPECT_EQ(errors.size(), 1u) << "a map event's self variable without a map event";
  EXPECT_EQ(ValWatchList.size(), 1u);
  DebugLogWindowIsOpen = nullptr;
}

}  // namespace
}  // namespace ev
