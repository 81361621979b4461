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
#include "game/shell/MapDrawAccess.h"
#include "game/shell/ShellGlobals.h"
#include "tests/data/TestDatabases.h"

// Fixtures built on this one call its SetUp first and its TearDown last, so whatever they change
// lies inside the span between saving and restoring.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The large globals are moved out rather than copied; what is left behind is unspecified, so
    // each is assigned afresh below before a test uses it.
    saved.user = std::move(UserDB);
    saved.variant = std::move(VariantDB);
    saved.system = std::move(SystemDB);
    saved.commonEvents = std::move(CommonEventList);
    saved.map = std::move(TheMapObject);
    // The store and the state are reached through accessors and are copied here, then written back
    // over the live objects in TearDown.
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
    for (Database* db : {&UserDB, &VariantDB, &SystemDB}) testdb::CellType(*db, 1, 4);
    // Type 14 gets 100 entries and type 17 gets 10. The other types up to 23 exist but are empty.
    for (int32_t type = 14; type <= 23; ++type) SizedType(SystemDB, type, type == 14 ? 100 : type == 17 ? 10 : 0);
    SetupDatabaseAliases();
    CommonEventList.assign(2, CommonEvent());
    TheMapObject = MapObject();
    TheMapObject.currentMap = 3;
    VariableStore& store = LiveVariableStore();
    // The owner is the address of the live state itself, so the store works on that state during
    // the test; the saved copy brings back the earlier owner.
    store.owner = &LiveSystemState();
    store.Reset();
    // The callback holds a pointer to this fixture, so TearDown has to unhook it before the
    // fixture is destroyed.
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

  static void SizedType(Database& db, int32_t type, int entries) { testdb::SizedType(db, type, entries); }

  // These helpers go through the live store that SetUp has just reset, so what a test writes is
  // gone once TearDown copies the saved store back.
  static void Put(int32_t id, int32_t value) { LiveVariableStore().WriteVariable(id, value); }
  static void PutText(int32_t id, const std::string& text) { LiveVariableStore().WriteStringVariable(id, nullptr, text); }
  static int32_t Get(int32_t id) { return LiveVariableStore().ReadVariable(id); }

  // One element per report, in order of arrival: errors[1][2] is the third line of the second
  // report.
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
