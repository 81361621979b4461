/*
 * Loads the data files of the sample game through the real loaders and checks a few values from
 * them: databases, common events, tile sets and both maps. The databases and the event list are
 * globals, so their old contents are moved away first and put back afterwards. The maps come last
 * because their file names are read from SystemDB and their tile set numbers are checked against
 * the loaded list.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "tests/SampleDataFolder.h"

#include "DataTestSupport.h"
#include "game/data/CommonEvent.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/MapData.h"
#include "game/data/TileSet.h"

namespace VD_UNITY_ID {

class SampleGameTest : public DataReportTest {
 protected:
  void SetUp() override {
    DataReportTest::SetUp();
    saved = {std::move(SystemDB), std::move(UserDB), std::move(VariantDB)};
  }
  void TearDown() override {
    // The places in saved are fixed by the order in SetUp: 0 system, 1 user, 2 variant.
    SystemDB = std::move(saved[0]);
    UserDB = std::move(saved[1]);
    VariantDB = std::move(saved[2]);
    DataReportTest::TearDown();
  }
  std::vector<Database> saved;
};

// The files the start-up and the title reset read, in their order, and the two maps.
TEST_F(SampleGameTest, EveryDataFileOfTheSampleGameLoads) {
  const std::string folder = SampleDataFolder();
  ASSERT_FALSE(folder.empty()) << "sample/Data not found above the test program";
  DataFolderName = folder;
  DataFolderPath = folder;

  LoadDatabases(false);
  SetupDatabaseAliases();
  EXPECT_EQ(SystemDB.GetDataCount(0), 2);
  EXPECT_EQ(SystemDB.GetDataCount(1), 12);  // the field and title themes, and room for ten more
  EXPECT_EQ(SystemDB.GetDataCount(14), 100);
  EXPECT_EQ(SystemDB.Database_ReadInt(7, 0, 0), 0);
  EXPECT_EQ(SystemDB.Database_ReadInt(7, 0, 1), 5);
  EXPECT_EQ(SystemDB.Database_ReadString(10, 0, 0), "SystemFile/KeyWaitCursor.png");
  EXPECT_EQ(SystemDB.Database_ReadInt(10, 0, 1), 4);
  EXPECT_EQ(SystemDB.Database_ReadString(10, 2, 0), "SystemFile/ChoiceCursor.png");
  EXPECT_EQ(SystemDB.GetDataCount(12), 14);
  EXPECT_EQ(SystemDB.Database_ReadInt(12, 2, 1), 220);
  EXPECT_EQ(UserDB.Database_ReadString(0, 1, 3), "Mage");
  EXPECT_EQ(UserDB.Database_ReadInt(1, 2, 1), 500);
  EXPECT_EQ(VariantDB.GetDataCount(1), 2);
  EXPECT_EQ(DatabaseNameIndex[UserNameSlot].data[1].at("Ether"), 1);

  std::vector<CommonEvent> saved = std::move(CommonEventList);
  // One blank event is put in first; five events with "Greeting" at place 0 show that the load
  // replaces the list rather than adding to it.
  CommonEventList.assign(1, CommonEvent());
  ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
  EXPECT_EQ(CommonEventList.size(), 5u);
  EXPECT_EQ(CommonEventList[0].name, "Greeting");
  EXPECT_EQ(CommonEventList[0].commands.back().Code(), EventCommand::EndCode);
  CommonEventList = std::move(saved);

  TileSetList tileSets;
  ASSERT_EQ(LoadTileSetFile(tileSets), 1);
  ASSERT_EQ(tileSets.sets.size(), 2u);
  EXPECT_EQ(tileSets.sets[0].imageNames[0], "MapChip/Outdoor.png");

  for (int32_t mapNumber = 0; mapNumber < SystemDB.GetDataCount(0); ++mapNumber) {
    MapData map;
    ASSERT_TRUE(LoadMapFile(map, SystemDB.Database_ReadString(0, mapNumber, 0))) << mapNumber;
    EXPECT_FALSE(map.events.empty());
    // The tile set number must stay below the number of sets, so with two sets loaded 1 is the
    // highest that passes.
    EXPECT_LT(map.header.tileSet, static_cast<int32_t>(tileSets.sets.size()));
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
