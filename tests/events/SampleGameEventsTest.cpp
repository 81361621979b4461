#include <windows.h>

#include <filesystem>

#include "EventTestSupport.h"
#include "game/data/MapData.h"

namespace ev {
namespace {

// The sample game's data folder, found above the test program; empty when it is not there.
std::string SampleDataFolder() {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  for (std::filesystem::path folder = std::filesystem::path(module).parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / "sample" / "Data";
    if (std::filesystem::exists(candidate / "BasicData" / "Game.dat")) {
      const std::u8string text = candidate.generic_u8string();
      return std::string(text.begin(), text.end()) + "/";
    }
  }
  return {};
}

constexpr int32_t Done = 2000000, Passed = 2000090, Failed = 2000091;

class SampleGameEventsTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedFolder = DataFolderName;
    savedPath = DataFolderPath;
    folder = SampleDataFolder();
    ASSERT_FALSE(folder.empty()) << "sample/Data not found above the test program";
    DataFolderName = folder;
    DataFolderPath = folder;
    SetDataMessageBox([this](const std::wstring& text, const std::wstring&, unsigned) {
      boxes.push_back(text);
      return 1;
    });
  }
  void TearDown() override {
    SetDataMessageBox(nullptr);
    DataFolderName = savedFolder;
    DataFolderPath = savedPath;
    EventTest::TearDown();
  }

  // The game as the title reset leaves it.
  void LoadGame(bool precompiled) {
    LoadDatabases(false);
    SetupDatabaseAliases();
    ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
    ASSERT_EQ(CommonEventList.size(), 5u) << "sample/Data written by tools/make-sample-game.py";
    LiveVariableStore().Reset();
    if (precompiled) PrecompileCommonEvents();
    errors.clear();
  }

  std::string folder, savedFolder, savedPath;
  std::vector<std::wstring> boxes;
};

TEST_F(SampleGameEventsTest, TheSelfCheckPassesPlainAndPrecompiled) {
  std::vector<Snapshot> ends;
  for (bool precompiled : {false, true}) {
    SCOPED_TRACE(precompiled);
    LoadGame(precompiled);
    if (HasFatalFailure()) return;
    EXPECT_EQ(RewrittenCommands(CommonEventList[3].commands) > 0, precompiled);
    EventInterpreter main;
    main.Reset(true);
    ASSERT_EQ(main.autoCommonEvents.size(), 1u);
    GameRandom(GameRandomSeed, 99);
    FrameCommandCount = 0;
    main.Run();
    EXPECT_EQ(Get(Passed), 15);
    EXPECT_EQ(Get(Failed), 0);
    EXPECT_EQ(Get(Done), 1);
    // Then the greeting waits in the message window's slot.
    EXPECT_TRUE(main.waitMessage);
    EXPECT_NE(LinkedRunState().Windows.messageText.find("ようこそ"), std::string::npos);
    EXPECT_EQ(LinkedRunState().Windows.messageText.find("\\"), std::string::npos) << "escapes expanded";
    // Picture 1 stands turned on its four corners, for the test-play list to outline.
    const size_t picture = PictureList_Find(1);
    ASSERT_LT(picture, PictureList.size());
    EXPECT_TRUE(PictureList[picture].fourCorner);
    EXPECT_EQ(PictureList[picture].corners[TopRight].x, 420);
    EXPECT_EQ(PictureList[picture].corners[BottomLeft].y, 220);
    EXPECT_TRUE(errors.empty());
    LinkedRunState().Windows = MessageHandOver();
    ends.push_back(TakeSnapshot());
  }
  EXPECT_TRUE(ends[0] == ends[1]);
}

TEST_F(SampleGameEventsTest, TheMapEventsCountLoopAndJump) {
  LoadGame(true);
  if (HasFatalFailure()) return;
  MapData field, house;
  ASSERT_TRUE(LoadMapFile(field, "MapData/Field.mps"));
  ASSERT_TRUE(LoadMapFile(house, "MapData/House.mps"));
  const int counter = field.FindEvent(3), shelf = house.FindEvent(2);
  ASSERT_GE(counter, 0);
  ASSERT_GE(shelf, 0);

  TheMapObject.currentMap = 0;
  interpreter.Start(&field.events[static_cast<size_t>(counter)].pages[0].commands, 0, 3, -1);
  ASSERT_EQ(RunFrames(interpreter, 5), 1);
  VariableStore& store = LiveVariableStore();
  EXPECT_EQ(store.ReadVariable(1000030), 3);
  EXPECT_EQ(store.ReadVariable(1000031), 1);
  EXPECT_EQ(store.ReadVariable(1000032), 6) << "doubled by a common event";

  TheMapObject.currentMap = 1;
  interpreter.Start(&house.events[static_cast<size_t>(shelf)].pages[0].commands, 1, 2, -1);
  ASSERT_EQ(RunFrames(interpreter, 5), 1);
  EXPECT_EQ(Get(2000020), 1 + 3);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace ev
