// A small running game for the variable tests: three databases, three common events, map 3
// with two events, the player with a party of two, and a system state and variable store of
// the test's own. Every global it changes is put back afterwards.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataTestSupport.h"
#include "TestDatabases.h"
#include "game/data/CommonEvent.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/data/VariableStore.h"
#include "game/display/SoundManager.h"
#include "game/shell/ErrorWindow.h"
#include "game/shell/MapDrawAccess.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/RunState.h"

inline void MakeRoom(Database& db, int32_t type) { testdb::Room(db, type); }

// Type 1 of every database: field 0 a number (default 7), field 1 a text, field 2 a number
// (default 77); entry d holds 100 d + 1, "cell d", 100 d + 3.
inline void AddCellType(Database& db, int32_t type, int entries) {
  MakeRoom(db, type);
  DatabaseTypeTable& table = db.types[static_cast<size_t>(type)];
  table.valueCodes = {1000, 2000, 1001};
  table.entries.clear();
  for (int d = 0; d < entries; ++d) table.entries.push_back({{100 * d + 1, 100 * d + 3}, {"cell " + std::to_string(d)}});
  db.schemas[static_cast<size_t>(type)].fieldDefaults = {7, 0, 77};
}

inline void AddSizedType(Database& db, int32_t type, int entries) { testdb::SizedType(db, type, entries); }

class VariableTest : public DataReportTest {
 protected:
  void SetUp() override {
    DataReportTest::SetUp();
    saved.user = std::move(UserDB);
    saved.variant = std::move(VariantDB);
    saved.system = std::move(SystemDB);
    saved.commonEvents = std::move(CommonEventList);
    saved.map = std::move(TheMapObject);
    saved.player = std::move(ThePlayer);
    saved.sound = TheSoundManager;
    saved.language = UseEnglishInterface;
    saved.lastError = LastErrorText;
    saved.testPlay = TestPlayMode;
    TestPlayMode = 0;

    UserDB = Database(UserDatabaseKind);
    VariantDB = Database(VariantDatabaseKind);
    SystemDB = Database(SystemDatabaseKind);
    AddCellType(UserDB, 1, 10);
    AddCellType(VariantDB, 1, 10);
    AddCellType(SystemDB, 1, 10);
    for (int32_t type = 14; type <= 23; ++type) AddSizedType(SystemDB, type, 0);
    AddSizedType(SystemDB, 14, 100);  // normal variables
    AddSizedType(SystemDB, 17, 10);   // spare variables 3
    AddSizedType(SystemDB, 18, 5);    // spare variables 4
    CommonEventList.assign(3, CommonEvent());

    TheMapObject = MapObject();
    TheMapObject.currentMap = 3;
    TheMapObject.events.resize(2);
    TheMapObject.events[0].id = 5;
    TheMapObject.events[0].graphicName = "event5.png";
    TheMapObject.events[1].id = 12;
    ThePlayer = Game_Player();
    ThePlayer.graphicName = "hero.png";
    ThePlayer.followers[0].graphicName = "friend1.png";
    ThePlayer.followers[1].graphicName = "friend2.png";

    LinkShellValues({&run, &frameSkipSetting, &runFrameSkipLevel, &proxy, &proxyPort});
    SetDataErrorLocation(nullptr);
    state = std::make_unique<SystemState>();
    store.owner = state.get();
    store.Reset();
  }

  void TearDown() override {
    LinkShellValues({});
    UserDB = std::move(saved.user);
    VariantDB = std::move(saved.variant);
    SystemDB = std::move(saved.system);
    CommonEventList = std::move(saved.commonEvents);
    TheMapObject = std::move(saved.map);
    ThePlayer = std::move(saved.player);
    TheSoundManager = saved.sound;
    UseEnglishInterface = saved.language;
    LastErrorText = saved.lastError;
    TestPlayMode = saved.testPlay;
    DataReportTest::TearDown();
  }

  // The location text while nothing runs, as the reports carry it.
  static std::string NowhereLocation() { return FormatErrorLocation(); }

  RunState run;
  int frameSkipSetting = 0, runFrameSkipLevel = 0;
  std::string proxy, proxyPort;
  std::unique_ptr<SystemState> state;
  VariableStore store;

 private:
  struct {
    Database user, variant, system;
    std::vector<CommonEvent> commonEvents;
    MapObject map;
    Game_Player player;
    SoundManager sound;
    int language = 0;
    std::string lastError;
    int testPlay = 0;
  } saved;
};
