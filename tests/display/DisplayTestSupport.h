// What the presentation tests share: a small game (three databases with one type of cells, 100
// normal variables, map 3, two common events), a record of the error window, and every global put
// back afterwards; texts are shown in Japanese. Spare number set 3 has 10 variables.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/shell/MapObjectStandIn.h"
#include "game/shell/ShellGlobals.h"

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved.user = std::move(UserDB);
    saved.variant = std::move(VariantDB);
    saved.system = std::move(SystemDB);
    saved.commonEvents = std::move(CommonEventList);
    saved.map = std::move(TheMapObject);
    saved.store = LiveVariableStore();
    saved.state = LiveSystemState();
    saved.testPlay = TestPlayMode;
    saved.screenWidth = ScreenWidth;
    saved.language = InterfaceLanguage;
    InterfaceLanguage = 0;
    TestPlayMode = 0;
    ScreenWidth = 640;
    UserDB = Database(UserDatabaseKind);
    VariantDB = Database(VariantDatabaseKind);
    SystemDB = Database(SystemDatabaseKind);
    for (Database* db : {&UserDB, &VariantDB, &SystemDB}) CellType(*db, 1, 4);
    for (int32_t type = 14; type <= 23; ++type) SizedType(SystemDB, type, type == 14 ? 100 : type == 17 ? 10 : 0);
    SetupDatabaseAliases();
    CommonEventList.assign(2, CommonEvent());
    TheMapObject = MapObject();
    TheMapObject.currentMap = 3;
    VariableStore& store = LiveVariableStore();
    store.owner = &LiveSystemState();
    store.Reset();
    SetDataErrorWindow([this](const std::string& a, const std::string& b, const std::string& c) {
      errors.push_back({a, b, c});
    });
  }
  void TearDown() override {
    SetDataErrorWindow(nullptr);
    UserDB = std::move(saved.user);
    VariantDB = std::move(saved.variant);
    SystemDB = std::move(saved.system);
    CommonEventList = std::move(saved.commonEvents);
    TheMapObject = std::move(saved.map);
    LiveVariableStore() = saved.store;
    LiveSystemState() = saved.state;
    TestPlayMode = saved.testPlay;
    ScreenWidth = saved.screenWidth;
    InterfaceLanguage = saved.language;
  }

  // Type `type`: field 0 a number, field 1 a text, field 2 a number; entry d holds 100 d + 1,
  // "cell d", 100 d + 3, and is named "Entry d"; the type is named "Cells".
  static void CellType(Database& db, int32_t type, int entries) {
    Room(db, type);
    DatabaseTypeTable& table = db.types[static_cast<size_t>(type)];
    table.valueCodes = {1000, 2000, 1001};
    table.entries.clear();
    for (int d = 0; d < entries; ++d) table.entries.push_back({{100 * d + 1, 100 * d + 3}, {"cell " + std::to_string(d)}});
    DatabaseTypeSchema& schema = db.schemas[static_cast<size_t>(type)];
    schema.name = "Cells";
    schema.fieldNames = {"First", "Name", "Third"};
    schema.dataNames.clear();
    for (int d = 0; d < entries; ++d) schema.dataNames.push_back("Entry" + std::to_string(d));
    schema.fieldDefaults = {7, 0, 77};
  }
  static void SizedType(Database& db, int32_t type, int entries) {
    Room(db, type);
    DatabaseTypeTable& table = db.types[static_cast<size_t>(type)];
    table.valueCodes = {1000};
    table.entries.assign(static_cast<size_t>(entries), DatabaseEntry{{0}, {}});
  }
  static void Room(Database& db, int32_t type) {
    for (size_t t = db.types.size(); t <= static_cast<size_t>(type); ++t) {
      db.types.emplace_back();
      db.types.back().valueCodes.clear();
      db.types.back().entries.clear();
    }
    if (db.schemas.size() < db.types.size()) db.schemas.resize(db.types.size());
  }

  static void Put(int32_t id, int32_t value) { LiveVariableStore().WriteVariable(id, value); }
  static void PutText(int32_t id, const std::string& text) { LiveVariableStore().WriteStringVariable(id, nullptr, text); }
  static int32_t Get(int32_t id) { return LiveVariableStore().ReadVariable(id); }

  std::vector<std::vector<std::string>> errors;  // three lines each

 private:
  struct {
    Database user, variant, system;
    std::vector<CommonEvent> commonEvents;
    MapObject map;
    VariableStore store;
    SystemState state;
    int testPlay = 0, screenWidth = 0, language = 0;
  } saved;
};
