#include <windows.h>

#include <filesystem>
#include <fstream>

#include "MapTestSupport.h"

#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/display/SoundManager.h"
#include "game/map/MapDrawSettings.h"
#include "game/shell/Settings.h"
#include "game/shell/RunState.h"
#include "tests/data/DataFixtures.h"

namespace VD_UNITY_ID {

// Map files in a folder of the process's own (the program's shards run side by side), named by the
// System DB's map list.
class MapLoadTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vd_mapload_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    DataFolderPath = dir.generic_string() + "/";
    SystemDB = Database(SystemDatabaseKind);
    SystemDB.types.resize(1);
    DatabaseTypeTable& maps = SystemDB.types[0];
    // Map file, BGM, BGS, loop, panorama, BGM file, BGS file, panorama text.
    maps.valueCodes = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    maps.entries.clear();
    SystemDB.schemas.resize(1);
    CommonEventList.assign(3, CommonEvent());
    CommonEventList[1].trigger = 0x03;  // always parallel
    LinkedRunState().Scene = 1;
    SetDataMessageBox([this](const std::wstring&, const std::wstring&, unsigned) {
      ++boxes;
      return 1;
    });
  }
  void TearDown() override {
    SetDataMessageBox(nullptr);
    SetDataErrorWindow(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    MapFixture::TearDown();
  }
  // Map entry `id` of the list: its file and its loop and panorama values.
  void AddMap(const std::string& file, int32_t loop, int32_t panorama = -1, const std::string& panoramaText = "") {
    SystemDB.types[0].entries.push_back({{-1, -1, loop, panorama}, {file, "", "", panoramaText}});
  }
  void WriteMap(const std::string& file, const fixture::Map& map) {
    const std::vector<uint8_t> bytes = fixture::BuildMapFile(map);
    std::ofstream(dir / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static fixture::Map SmallMap() {
    fixture::Map m;
    m.width = 6;
    m.height = 5;
    fixture::Event e;
    e.id = 2;
    e.x = 1;
    e.y = 1;
    m.events.push_back(e);
    return m;
  }

  Kept<Database> system{SystemDB};
  Kept<std::vector<CommonEvent>> commonEvents{CommonEventList};
  Kept<std::string> folder{DataFolderPath};
  Kept<RunStateValues> runState{LinkedRunState()};
  Kept<SystemState> state{LiveSystemState()};
  Kept<MapLayerSettings> layers{TheMapLayerSettings};
  std::filesystem::path dir;
  int boxes = 0;
};

TEST_F(MapLoadTest, TheMapListGivesLoopPanoramaAndTheParallelCommonEvents) {
  struct LoadCase {
    int32_t loop, panorama;
    std::string text;
    uint8_t loopX, loopY;
    int32_t setting;  // the panorama setting afterwards
    std::string file;
    int32_t speedX, divisor;
  };
  const std::vector<LoadCase> cases{
      {3, 2, "", 1, 1, 2, "", 0, 0},
      {4, -1, "", 0, 0, -1, "", 0, 0},
      {1, -3, "Sky.png\r\n2\r\n0\r\n4", 1, 0, 7, "Sky.png", 2, 4},
      {2, -3, "", 0, 1, -1, "", 0, 0},
      {0, -2, "Sky.png", 0, 0, 7, "", 0, 0},
  };
  WriteMap("maptest.mps", SmallMap());
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loop << " " << c.panorama);
    SystemDB.types[0].entries.clear();
    AddMap("maptest.mps", c.loop, c.panorama, c.text);
    TheMapObject = MapObject();
    TheMapLayerSettings = MapLayerSettings();
    LiveSystemState() = SystemState();
    LiveSystemState().value66 = 7;
    // Only a save's map section says where the layers came from: a load leaves the flag alone.
    const int tilesFromFile = c.loop & 1;
    LinkedRunState().MapTilesFromFile = tilesFromFile;
    ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
    EXPECT_EQ(TheMapObject.loopX, c.loopX);
    EXPECT_EQ(TheMapObject.loopY, c.loopY);
    EXPECT_EQ(LiveSystemState().value66, c.setting);
    EXPECT_EQ(LiveSystemState().panoramaText, c.file) << "the file becomes the panorama's setting text";
    EXPECT_EQ(TheMapLayerSettings.panoramaReload, !c.file.empty()) << "and the next draw loads it";
    EXPECT_EQ(LiveSystemState().value67, c.speedX);
    EXPECT_EQ(LiveSystemState().panoramaDivisor, c.divisor);
    ASSERT_EQ(TheMapObject.commonEventTriggers.size(), 1u);
    EXPECT_EQ(TheMapObject.commonEventTriggers[0].index, 1);
    EXPECT_EQ(TheMapObject.commonEventTriggers[0].interpreters.size(), 1u) << "tested once as it was made";
    EXPECT_EQ(LinkedRunState().MapTilesFromFile, tilesFromFile);
  }
  // A later map keeps the runners it has.
  TheMapObject.commonEventTriggers[0].interpreters.clear();
  ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
  EXPECT_TRUE(TheMapObject.commonEventTriggers[0].interpreters.empty());
}

TEST_F(MapLoadTest, TheLoadedMapGivesItsSizeInTiles) {
  WriteMap("maptest.mps", SmallMap());
  AddMap("maptest.mps", 0, -1, "");
  ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
  EXPECT_EQ(MapObject_Width(TheMapObject), 6);
  EXPECT_EQ(MapObject_Height(TheMapObject), 5);
}

TEST_F(MapLoadTest, TileReloadReplacesOnlyTheLayers) {
  AddMap("maptest.mps", 0);
  AddMap("", 0);
  WriteMap("maptest.mps", SmallMap());
  ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
  EXPECT_EQ(TheMapObject.data.Chip(1, 2, 3), 1000 + 200 + 3);
  TheMapObject.events[0].x = 9;
  fixture::Map changed = SmallMap();
  changed.cells.assign(3 * 6 * 5, 5);
  WriteMap("maptest.mps", changed);
  ASSERT_TRUE(ReloadCurrentMapTiles(TheMapObject, 0));
  EXPECT_EQ(TheMapObject.data.Chip(1, 2, 3), 5);
  EXPECT_EQ(TheMapObject.events[0].x, 9) << "the events stay as they are";

  EXPECT_FALSE(ReloadCurrentMapTiles(TheMapObject, 1));
  EXPECT_EQ(LinkedRunState().Scene, -1) << "a map that cannot be read ends the game";
  EXPECT_EQ(boxes, 1) << "the file reader names the missing file";
  EXPECT_EQ(TheMapObject.data.Chip(1, 2, 3), 5);
}


// The map's music and background sound come from fields 1 and 2 of its list entry, read as the list
// has them: a list without those fields reports the read like any other. A file that cannot be
// entered stops the music and leaves its volume as it was.
TEST_F(MapLoadTest, TheMapSoundReadsItsFieldsAsTheListHasThem) {
  const Kept<int> sound{SEandBGM};
  const Kept<int> readError{DbReadErrorFlag};
  SEandBGM = 1;  // the manager only records what is asked for
  int reads = 0;
  SetDataErrorWindow([&reads](const std::string&, const std::string&, const std::string&) { ++reads; });
  WriteMap("maptest.mps", SmallMap());
  SystemDB.types[0].valueCodes = {2000};  // the file name only
  AddMap("maptest.mps", 0);
  ASSERT_TRUE(MapObject_Load(TheMapObject, 0));
  EXPECT_EQ(reads, 1) << "the loop field";
  EXPECT_EQ(TheMapObject.loopX, 0);
  LiveSystemState().currentBgm = LiveSystemState().currentBgs = -5;
  StartMapSound(TheMapObject);
  EXPECT_EQ(reads, 3) << "the BGM and BGS fields";
  EXPECT_EQ(LiveSystemState().currentBgm, 0) << "a field that is not there reads as 0";
  EXPECT_EQ(LiveSystemState().currentBgs, 0);

  SystemDB.types[0].valueCodes = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
  SystemDB.types[0].entries.clear();
  SystemDB.types[0].entries.push_back({{-3, -2, 0, -1}, {"maptest.mps", "song.ogg\n50", "", ""}});
  LinkedRunState().SoundIdLimits[0] = -1;  // no room for a file in the BGM list
  LinkedRunState().BgmVolumePercent = 37;
  LiveSystemState().currentBgm = LiveSystemState().currentBgs = -5;
  reads = 0;
  StartMapSound(TheMapObject);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(LiveSystemState().currentBgm, -1) << "the failed entry stops the music";
  EXPECT_EQ(LinkedRunState().BgmVolumePercent, 37);
  EXPECT_EQ(LiveSystemState().currentBgs, -5) << "-2 leaves the background sound";
}

}  // namespace
