#include "MapTestSupport.h"

#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/TileSet.h"
#include "game/data/VariableStore.h"
#include "game/display/Picture.h"
#include "game/shell/Settings.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/GameRandom.h"
#include "game/shell/RunState.h"
#include "tests/SampleDataFolder.h"
#include "Source/Library/Main/VdGraphics.h"

namespace {

constexpr int32_t RouteDone = 2000030, Arrived = 2000031, MapPassed = 2000040, MapFailed = 2000041;
constexpr int32_t ArrivalPassed = 2000042, ArrivalFailed = 2000043;

// The sample game played without a window: its start map, its events and the player steered by a
// direction, frame by frame in the order of the frame body.
class SampleWalkTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // The start event shows the title's pictures, which need a screen to load into.
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(640, 480, 32), 0);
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
    // The start's self check, its title and its messages are the event and window tests'; the
    // walk begins where they end.
    LiveVariableStore().WriteVariable(2000000, 1);
  }
  void TearDown() override {
    SetEventMap(nullptr);
    SetDataErrorWindow(nullptr);
    InterfaceLanguage = savedLanguage;
    ThePlayerInput = PlayerInput();
    PictureList_Clear(LivePictures, true);
    SEandBGM = savedSound;
    VaDed::Gfx_EndSoftwareForTesting();
    MapFixture::TearDown();
  }

  void ChangeMap() {
    RunState& run = LinkedRunState();
    run.MapChangeRequested = 0;
    if (TheMapObject.currentMap != run.MapChangeTarget.map) {
      ASSERT_TRUE(MapObject_Load(TheMapObject, run.MapChangeTarget.map));
    }
    Game_Character_PlaceAt(ThePlayer, run.MapChangeTarget.x, run.MapChangeTarget.y, true);
    TheMapObject.refreshRequested = 1;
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
  }
  // Frames until the variable holds the value; the frames it took, -1 past the limit.
  int FramesUntil(int32_t variable, int32_t value, int direction, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      Frame(direction);
      if (LiveVariableStore().ReadVariable(variable) == value) return frame;
    }
    return -1;
  }
  static int32_t Read(int32_t id) { return LiveVariableStore().ReadVariable(id); }

  std::vector<std::string> errors;
  Kept<Database> system{SystemDB}, user{UserDB}, variant{VariantDB};
  Kept<std::vector<CommonEvent>> commonEvents{CommonEventList};
  Kept<TileSetList> tileSets{TheTileSetList};
  Kept<std::string> folderName{DataFolderName}, folderPath{DataFolderPath};
  Kept<SystemState> state{LiveSystemState()};
  Kept<VariableStore> store{LiveVariableStore()};
  Kept<RunState> runState{LinkedRunState()};
  int savedLanguage = 0;
  int savedSound = 0;
};

TEST_F(SampleWalkTest, TheRoutesEndWhereTheChecksExpectAndTheDoorLeadsIntoTheHouse) {
  ASSERT_GT(FramesUntil(RouteDone, 1, 0, 300), 0) << "the walker's route ends";
  const Game_Event* walker = MapObject_FindEvent(TheMapObject, 4);
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->x, 32);
  EXPECT_EQ(walker->y, 22);
  EXPECT_EQ(walker->direction, 4);
  EXPECT_EQ(Read(MapPassed), 3);
  EXPECT_EQ(Read(MapFailed), 0);
  EXPECT_EQ(ThePlayer.followers[0].graphicName, "CharaChip/Ann.png");
  EXPECT_EQ(ThePlayer.followers[1].graphicName, "CharaChip/Bob.png");
  EXPECT_EQ(TheParty.followersShown, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();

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
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("[Map check: all checks passed]"), std::string::npos) << errors[0];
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
  EXPECT_EQ(CommonEventList.size(), 7u);
  EXPECT_EQ(SystemDB.ReadInt(7, 0, 1), 5) << "the System DB is read again";
  EXPECT_EQ(VariantDB.ReadInt(0, 1, 1), 77) << "the Variant DB keeps the running game's values";
}

}  // namespace
