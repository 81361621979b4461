#include "MapTestSupport.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/TileSet.h"
#include "game/data/VariableStore.h"
#include "game/display/MessageHandOver.h"
#include "game/display/MessageWindow.h"
#include "game/display/Picture.h"
#include "game/shell/Settings.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/GameRandom.h"
#include "game/shell/RunState.h"
#include "tests/SampleDataFolder.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdGraphics.h"

namespace VD_UNITY_ID {

constexpr int32_t RouteDone = 2000030, Arrived = 2000031, MapPassed = 2000040, MapFailed = 2000041;
constexpr int32_t ArrivalPassed = 2000042, ArrivalFailed = 2000043, Chosen = 2000092;

// The sample game played without a window: its start map, its events and the player steered by a
// direction, frame by frame in the order of the frame body. The files the game writes go into a
// private game folder.
class SampleWalkTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    gameFolder = std::filesystem::temp_directory_path() / ("vd_sample_walk_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(gameFolder);
    std::filesystem::create_directories(gameFolder);
    ExeFolder = gameFolder.generic_string() + "/";
    // A file the game writes leaves the working folder in the game's folder, as the game keeps it.
    savedWorkingFolder = std::filesystem::current_path();
    // The start event shows the title's pictures, which need a screen to load into.
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(640, 480, 32), 0);
    // The title's string picture and the opening's messages make their fonts.
    VaDed::Font_InitModule();
    // The walk needs no sound: the title music is switched off as Game.ini can.
    savedSound = SEandBGM;
    SEandBGM = 0;
    savedLanguage = InterfaceLanguage;
    InterfaceLanguage = 0;
    const std::string folder = SampleDataFolder();
    ASSERT_FALSE(folder.empty()) << "sample/Data not found above the test program";
    DataFolderName = DataFolderPath = folder;
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string&) { errors.push_back(a + " " + b); });
    SetEventMap(&TheLiveMapAccess());

    LoadDatabases(false);
    SetupDatabaseAliases();
    CommonEventList.assign(1, CommonEvent());
    ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
    PrecompileCommonEvents();
    ASSERT_EQ(LoadTileSetFile(TheTileSetList), 1);
    LiveSystemState() = SystemState();
    LiveVariableStore() = VariableStore();
    LiveVariableStore().owner = &LiveSystemState();
    LiveVariableStore().Reset();
    LinkedRunState() = RunState();
    LinkedRunState().Scene = 1;
    LiveSystemState().mainInterpreter.Reset(true);
    GameRandom(GameRandomSeed, 4321);
    TheMapObject = MapObject();
    ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
    Game_Character_PlaceAt(ThePlayer, 2 * SystemDB.ReadInt(7, 0, 1), 2 * SystemDB.ReadInt(7, 0, 2), true);
    Game_Player_ResetFollowers(ThePlayer);
  }
  void TearDown() override {
    SetEventMap(nullptr);
    SetDataErrorWindow(nullptr);
    InterfaceLanguage = savedLanguage;
    ThePlayerInput = PlayerInput();
    PictureList_Clear(LivePictures, true);
    VaDed::Font_TerminateModule();
    SEandBGM = savedSound;
    VaDed::Gfx_EndSoftwareForTesting();
    std::filesystem::current_path(savedWorkingFolder);
    std::filesystem::remove_all(gameFolder);
    MapFixture::TearDown();
  }
  // A text file the game wrote into its folder, empty when it wrote none.
  std::string WrittenFile(const char* name) const {
    std::ifstream in(gameFolder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<int32_t> ShownPictures() const {
    std::vector<int32_t> numbers;
    for (const ::Picture& p : LivePictures.pictures)
      if (!p.erased) numbers.push_back(p.number);
    return numbers;
  }

  void ChangeMap() {
    RunState& run = LinkedRunState();
    run.MapChangeRequested = 0;
    if (TheMapObject.currentMap != run.MapChangeTarget.map) {
      ASSERT_TRUE(MapObject_Load(TheMapObject, run.MapChangeTarget.map));
    }
    Game_Character_PlaceAt(ThePlayer, run.MapChangeTarget.x, run.MapChangeTarget.y, true);
    EventsChanged = true;
    MapObject_Update(TheMapObject);
    Game_Player_ResetFollowers(ThePlayer);
  }

  void Frame(int direction) {
    if (LinkedRunState().MapChangeRequested) ChangeMap();
    MapObject_Update(TheMapObject);
    KeepEventAppearance = false;
    ThePlayerInput.direction4 = ThePlayerInput.direction8 = direction;
    Game_Player_Update(ThePlayer, false, true);
    for (CommonEventRunner& runner : TheMapObject.commonEventTriggers) TestCommonEventTrigger(runner);
    LiveSystemState().mainInterpreter.Run();
    Game_Player_Update(ThePlayer, true, false);
    if (LinkedRunState().MapChangeRequested) ChangeMap();
    UpdateAllPictures();
  }
  // Frames until the variable holds the value; the frames it took, -1 past the limit.
  int FramesUntil(int32_t variable, int32_t value, int direction, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      Frame(direction);
      if (LiveVariableStore().ReadVariable(variable) == value) return frame;
    }
    return -1;
  }
  // Enter on each window of the opening as it comes (the greeting, the choice's first answer, the
  // self check's result) until the opening has ended; the frames it took, -1 past the limit.
  int AnswerOpening(int limit) {
    MessageWindow message;
    ChoiceWindow choice;
    for (int frame = 1; frame <= limit; ++frame) {
      const MessageHandOver& windows = LinkedRunState().Windows;
      if (!windows.messageText.empty()) {
        messages.push_back(windows.messageText);
        MessageWindow_Close(message);
      }
      else if (!windows.choiceText.empty()) ChoiceWindow_Close(choice);
      Frame(0);
      if (!MainEventRunning()) return frame;
    }
    return -1;
  }
  static int32_t Read(int32_t id) { return LiveVariableStore().ReadVariable(id); }

  std::vector<std::string> errors, messages;
  std::filesystem::path gameFolder, savedWorkingFolder;
  Kept<std::string> exeFolder{ExeFolder};
  Kept<Database> system{SystemDB}, user{UserDB}, variant{VariantDB};
  Kept<std::vector<CommonEvent>> commonEvents{CommonEventList};
  Kept<TileSetList> tileSets{TheTileSetList};
  Kept<std::string> folderName{DataFolderName}, folderPath{DataFolderPath};
  Kept<SystemState> state{LiveSystemState()};
  Kept<VariableStore> store{LiveVariableStore()};
  Kept<RunStateValues> runState{LinkedRunState()};
  int savedLanguage = 0;
  int savedSound = 0;
};

TEST_F(SampleWalkTest, TheRoutesEndWhereTheChecksExpectAndTheDoorLeadsIntoTheHouse) {
  // The walker's parallel page takes its route while the opening holds the main interpreter; once
  // its checks are done its page gives way, so the route does not run a second time.
  ASSERT_GT(FramesUntil(RouteDone, 1, 0, 300), 0) << "the walker's route ends";
  ASSERT_TRUE(MainEventRunning()) << "the opening is still on screen";
  for (int frame = 0; frame < 60; ++frame) Frame(0);
  const Game_Event* walker = MapObject_FindEvent(TheMapObject, 4);
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->x, 32);
  EXPECT_EQ(walker->y, 22);
  EXPECT_EQ(walker->direction, 4);
  EXPECT_EQ(Read(MapPassed), 3);
  EXPECT_EQ(Read(MapFailed), 0);
  EXPECT_EQ(ThePlayer.followers[0].graphicName, "CharaChip/Ann.png");
  EXPECT_EQ(ThePlayer.followers[1].graphicName, "CharaChip/Bob.png");
  EXPECT_EQ(LiveSystemState().followersShown, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ShownPictures(), (std::vector<int32_t>{1, 10, 20, 30, 40})) << "the title stands during the opening";
  ASSERT_GT(AnswerOpening(600), 0) << "the opening ends";
  EXPECT_EQ(Read(Chosen), 1) << "the choice was answered";
  // The self check's result is the opening's last message and is written for whoever checks the
  // game; the title's pictures have faded out by the time the player may move.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "セルフチェック：すべて合格");
  EXPECT_EQ(WrittenFile("Notes/self-check.txt"), "セルフチェック：すべて合格");
  EXPECT_EQ(ShownPictures(), (std::vector<int32_t>{1})) << "only the transparent turned picture stays";

  // Walking east: the followers trail the player, the villager stays in its pen, and the door
  // takes the party into the house.
  int frames = 0;
  bool villagerMoved = false;
  const int villagerStart = MapObject_FindEvent(TheMapObject, 1)->x * 1000 + MapObject_FindEvent(TheMapObject, 1)->y;
  while (TheMapObject.currentMap == 0 && frames < 600) {
    Frame(6);
    ++frames;
    if (frames == 60) {
      EXPECT_LT(ThePlayer.followers[0].x, ThePlayer.x) << "the first follower walks behind";
      EXPECT_LT(ThePlayer.followers[1].x, ThePlayer.followers[0].x);
    }
    if (TheMapObject.currentMap != 0) break;
    const Game_Event& villager = *MapObject_FindEvent(TheMapObject, 1);
    villagerMoved = villagerMoved || villager.x * 1000 + villager.y != villagerStart;
    ASSERT_TRUE(villager.x >= 2 && villager.x <= 7 && villager.y >= 21 && villager.y <= 26) << villager.x << "," << villager.y;
  }
  ASSERT_EQ(TheMapObject.currentMap, 1) << "the door was reached";
  EXPECT_TRUE(villagerMoved) << "the villager wanders";
  EXPECT_TRUE(LinkedRunState().TransitionRunning) << "the transfer starts its transition";
  ASSERT_GT(FramesUntil(Arrived, 1, 0, 10), 0);
  EXPECT_EQ(Read(ArrivalFailed), 0);
  EXPECT_EQ(Read(ArrivalPassed), 6);
  // The map check tells its result in a message and in a file, never through the error window.
  for (int frame = 0; frame < 10 && LinkedRunState().Windows.messageText.empty(); ++frame) Frame(0);
  EXPECT_EQ(LinkedRunState().Windows.messageText, "Map check: all checks passed");
  EXPECT_EQ(WrittenFile("Notes/map-check.txt"), "Map check: all checks passed");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SampleWalkTest, ADataUpdateLoadsTheMapAnewWhereTheViewWas) {
  ASSERT_GT(FramesUntil(RouteDone, 1, 0, 300), 0);
  TheMapObject.scrollX = 120;
  TheMapObject.scrollY = 48;
  LiveSystemState().value66 = 5;
  *VariantDB.NumberSlot(0, 1, 1) = 77;
  *SystemDB.NumberSlot(7, 0, 1) = 99;
  LiveSystemState().mainInterpreter.commandList = &CommonEventList[0].commands;
  ReloadMapAfterDataUpdate();
  EXPECT_EQ(TheMapObject.currentMap, 0);
  EXPECT_EQ(TheMapObject.scrollX, 120);
  EXPECT_EQ(TheMapObject.scrollY, 48);
  EXPECT_EQ(MapObject_FindEvent(TheMapObject, 4)->x, 28) << "the events start again from the map file";
  EXPECT_EQ(LiveSystemState().mainInterpreter.commandList, nullptr) << "the main interpreter starts afresh";
  EXPECT_EQ(LiveSystemState().value66, -1) << "the map's own panorama setting";
  EXPECT_EQ(CommonEventList.size(), 5u);
  EXPECT_EQ(SystemDB.ReadInt(7, 0, 1), 5) << "the System DB is read again";
  EXPECT_EQ(VariantDB.ReadInt(0, 1, 1), 77) << "the Variant DB keeps the running game's values";
}


// A data update that leaves the map without a file ends the game, and the map's sound still starts
// from what the list says, as after any load.
TEST_F(SampleWalkTest, ADataUpdateWhoseMapCannotBeReadStillStartsTheMapSound) {
  const Kept<int> readError{DbReadErrorFlag};
  SetDataMessageBox([](const std::wstring&, const std::wstring&, unsigned) { return 1; });
  TheMapObject.currentMap = SystemDB.GetDataCount(0) + 5;  // gone from the map list
  LiveSystemState().currentBgm = LiveSystemState().currentBgs = -5;
  ReloadMapAfterDataUpdate();
  EXPECT_EQ(LinkedRunState().Scene, -1);
  EXPECT_NE(LiveSystemState().currentBgm, -5) << "the map's music was asked for";
  SetDataMessageBox(nullptr);
}

}  // namespace
