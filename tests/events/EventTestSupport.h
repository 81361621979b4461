// What the interpreter tests share: a small game (three databases, variable sets, common events
// loaded from bytes written by the fixture writers), frame-by-frame runs, a dump of every
// variable, and a record of the error window. Every global the interpreter touches is put back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/Library/Main/VdSystem.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/CommonEvent.h"
#include "game/data/DataReports.h"
#include "game/data/Database.h"
#include "game/data/DatabaseFiles.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/data/VariableStore.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/events/DebugWatch.h"
#include "game/events/EventInterpreter.h"
#include "game/events/EventMapAccess.h"
#include "game/display/Picture.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/GameRandom.h"
#include "game/shell/MapDrawAccess.h"
#include "game/shell/RunState.h"
#include "game/shell/ShellGlobals.h"
#include "tests/data/DataFixtures.h"
#include "tests/data/TestDatabases.h"

namespace ev {

using fixture::Command;

// Variable IDs of the test game.
inline int32_t Normal(int32_t n) { return 2000000 + n; }
inline int32_t Spare(int32_t set, int32_t n) { return 2000000 + set * 100000 + n; }
inline int32_t Text(int32_t n) { return 3000000 + n; }
inline int32_t CommonSelf(int32_t event, int32_t n) { return 15000000 + event * 100 + n; }
inline int32_t RunningSelf(int32_t n) { return 1600000 + n; }
// Database cells: base + type x 1,000,000 + data x 100 + field.
inline int32_t UserCell(int32_t type, int32_t data, int32_t field) { return 1000000000 + type * 1000000 + data * 100 + field; }
inline int32_t VariantCell(int32_t type, int32_t data, int32_t field) { return 1100000000 + type * 1000000 + data * 100 + field; }
inline int32_t SystemCell(int32_t type, int32_t data, int32_t field) { return 1300000000 + type * 1000000 + data * 100 + field; }

// Commands, as the editor writes them.
inline Command Variable(int32_t target, int32_t o1, int32_t o2, int32_t assign, int32_t right, int32_t flags = 0,
                        uint8_t indent = 0, std::vector<int32_t> more = {}) {
  std::vector<int32_t> ints{121, target, o1, o2, flags | assign << 8 | right << 12};
  ints.insert(ints.end(), more.begin(), more.end());
  return Command(ints, indent);
}
inline Command Set(int32_t target, int32_t value, uint8_t indent = 0) { return Variable(target, value, 0, 0, 0, 0, indent); }
inline Command Add(int32_t target, int32_t value, uint8_t indent = 0) { return Variable(target, value, 0, 1, 0, 0, indent); }
struct Condition {
  int32_t left, right, op, flags = 0;
};
inline Command If(std::vector<Condition> conditions, uint8_t indent = 0) {
  std::vector<int32_t> ints{111, static_cast<int32_t>(conditions.size())};
  for (const Condition& c : conditions) ints.insert(ints.end(), {c.left, c.right, c.op | c.flags});
  return Command(ints, indent);
}
inline Command Case(int32_t branch, uint8_t indent = 0) { return Command({401, branch}, indent); }
inline Command ElseCase(uint8_t indent = 0) { return Command({420, 0}, indent); }
inline Command BranchEnd(uint8_t indent = 0) { return Command({499}, indent); }
inline Command Loop(uint8_t indent = 0) { return Command({170}, indent); }
inline Command Repeat(int32_t count, uint8_t indent = 0) { return Command({179, count}, indent); }
inline Command LoopEnd(uint8_t indent = 0) { return Command({498}, indent); }
inline Command Break(uint8_t indent) { return Command({171}, indent); }
inline Command Continue(uint8_t indent) { return Command({176}, indent); }
inline Command Wait(int32_t frames, uint8_t indent = 0) { return Command({180, frames}, indent); }
inline Command Label(const std::string& text, uint8_t indent = 0) { return Command({212}, indent, {text}); }
inline Command Jump(const std::string& text, uint8_t indent = 0) { return Command({213}, indent, {text}); }
inline Command Comment(const std::string& text, uint8_t indent = 0) { return Command({103}, indent, {text}); }
inline Command End(uint8_t indent = 0) { return Command({172}, indent); }
// A call of a common event with number arguments; the return value, when wanted, goes to result.
inline Command Call(int32_t event, std::vector<int32_t> numbers = {}, int32_t result = 0, uint8_t indent = 0) {
  std::vector<int32_t> ints{210, 500000 + event, static_cast<int32_t>(numbers.size()) | (result ? 1 << 24 : 0)};
  ints.insert(ints.end(), numbers.begin(), numbers.end());
  if (result) ints.push_back(result);
  return Command(ints, indent);
}

inline fixture::CommonEventRecord Event(std::vector<Command> commands, const std::string& name = "") {
  fixture::CommonEventRecord record;
  record.name = name;
  record.commands = fixture::CommandList(std::move(commands));
  return record;
}

// Everything a command can change: the variables, the three databases' numbers and the texts.
struct Snapshot {
  std::array<std::vector<int32_t>, 10> sets;
  std::vector<std::vector<int32_t>> commonSelf;
  std::vector<std::vector<std::string>> commonTexts;
  std::vector<std::string> strings;
  std::vector<std::vector<std::vector<int32_t>>> mapSelf;
  std::vector<std::vector<std::vector<int32_t>>> databases;  // database, type, flattened entries
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot TakeSnapshot() {
  VariableStore& store = LiveVariableStore();
  Snapshot s;
  for (size_t k = 0; k < s.sets.size(); ++k) s.sets[k] = store.numberSets[k];
  s.commonSelf = store.commonSelfNumbers;
  s.commonTexts = store.commonSelfTexts;
  s.strings = store.stringVariables;
  s.mapSelf = store.mapSelfVariables;
  for (const Database* db : {&UserDB, &VariantDB, &SystemDB}) {
    auto& types = s.databases.emplace_back();
    for (const DatabaseTypeTable& table : db->types) {
      auto& numbers = types.emplace_back();
      for (const DatabaseEntry& entry : table.entries) numbers.insert(numbers.end(), entry.numbers.begin(), entry.numbers.end());
    }
  }
  return s;
}

// A map with events for the interpreter, in place of the maps module.
class TestMap : public EventMapAccess {
 public:
  struct MapEvent {
    int32_t id = 0;
    std::vector<std::vector<EventCommand>> pages{1};
    int active = 0;
    int32_t trigger = 0;
    bool startRequest = false, erasing = false, turned = false, directionFixed = false;
    int32_t direction = 2, directionBefore = 0;
    Game_Event character;
  };
  std::vector<MapEvent> events;
  int32_t mapNumber = 3;
  int refreshes = 0;
  bool routes = false, scrolling = false;

  int32_t CurrentMapId() override { return mapNumber; }
  void RefreshEvents() override { ++refreshes; }
  int EventCount() override { return static_cast<int>(events.size()); }
  int32_t EventId(int i) override { return events[static_cast<size_t>(i)].id; }
  bool StartRequested(int i) override { return events[static_cast<size_t>(i)].startRequest; }
  void SetStartRequest(int i, bool on) override { events[static_cast<size_t>(i)].startRequest = on; }
  bool Erasing(int i) override { return events[static_cast<size_t>(i)].erasing; }
  int32_t TriggerKind(int i) override { return events[static_cast<size_t>(i)].trigger; }
  const std::vector<EventCommand>& Commands(int i) override {
    MapEvent& e = events[static_cast<size_t>(i)];
    return e.pages[static_cast<size_t>(e.active)];
  }
  int PageCount(int i) override { return static_cast<int>(events[static_cast<size_t>(i)].pages.size()); }
  const std::vector<EventCommand>& PageCommands(int i, int page) override {
    return events[static_cast<size_t>(i)].pages[static_cast<size_t>(page)];
  }
  bool TurnedTowardPlayer(int i) override { return events[static_cast<size_t>(i)].turned; }
  void SetTurnedTowardPlayer(int i, bool on) override { events[static_cast<size_t>(i)].turned = on; }
  int32_t Direction(int i) override { return events[static_cast<size_t>(i)].direction; }
  void SetDirection(int i, int32_t d) override { events[static_cast<size_t>(i)].direction = d; }
  int32_t DirectionBeforeTurning(int i) override { return events[static_cast<size_t>(i)].directionBefore; }
  void SetDirectionBeforeTurning(int i, int32_t d) override { events[static_cast<size_t>(i)].directionBefore = d; }
  bool DirectionFixed(int i) override { return events[static_cast<size_t>(i)].directionFixed; }
  // The player stands below every event.
  void FacePlayer(int i) override { events[static_cast<size_t>(i)].direction = 2 + 6; }
  Game_Character* EventCharacter(int32_t id) override {
    for (MapEvent& e : events)
      if (e.id == id) return &e.character;
    return nullptr;
  }
  bool RouteRunning(Game_Character&) override { return routes; }
  bool AnyRouteRunning() override { return routes; }
  bool Scrolling() override { return scrolling; }
};

// Commands as a loaded list holds them (the end command marks the end).
inline std::vector<EventCommand> Commands(std::vector<Command> commands) {
  fixture::CommonEventFile file;
  file.events.push_back(Event(std::move(commands)));
  DataReadBuffer buffer;
  buffer.Assign(fixture::BuildCommonEventFile(file));
  std::vector<CommonEvent> list;
  EXPECT_EQ(ParseCommonEventFile(list, buffer, "list"), 1);
  return list.empty() ? std::vector<EventCommand>() : list[0].commands;
}

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved.user = std::move(UserDB);
    saved.variant = std::move(VariantDB);
    saved.system = std::move(SystemDB);
    saved.commonEvents = std::move(CommonEventList);
    saved.map = std::move(TheMapObject);
    saved.player = std::move(ThePlayer);
    saved.store = LiveVariableStore();
    saved.testPlay = TestPlayMode;
    saved.frameDivisor = FrameDivisor;
    saved.language = InterfaceLanguage;
    saved.debugLog = DebugLogText;
    TestPlayMode = 0;
    FrameDivisor = 1;
    InterfaceLanguage = 0;
    ResetRunValues();

    ResetDatabases();
    TheMapObject = MapObject();
    TheMapObject.currentMap = 3;
    ThePlayer = Game_Player();

    run.Scene = 1;
    run.UpdateDurationsUs[0] = static_cast<int64_t>(VaDed::GetMicrosecondCount());
    LinkShellValues({&run, &frameSkipSetting, &runFrameSkipLevel, &proxy, &proxyPort});
    SetDataErrorWindow([this](const std::string& l1, const std::string& l2, const std::string& l3) {
      errors.push_back({l1, l2, l3});
    });
    LoadCommonEvents({});
  }

  void TearDown() override {
    // The fixture's interpreter ends while the test's game is still in place (an open text box
    // writes into it).
    interpreter = EventInterpreter();
    SetEventMap(nullptr);
    SetDataErrorWindow(nullptr);
    LinkShellValues({});
    UserDB = std::move(saved.user);
    VariantDB = std::move(saved.variant);
    SystemDB = std::move(saved.system);
    CommonEventList = std::move(saved.commonEvents);
    TheMapObject = std::move(saved.map);
    ThePlayer = std::move(saved.player);
    LiveVariableStore() = saved.store;
    TestPlayMode = saved.testPlay;
    FrameDivisor = saved.frameDivisor;
    InterfaceLanguage = saved.language;
    DebugLogText = saved.debugLog;
    ResetRunValues();
  }

  // The test game's databases as they are at the start.
  static void ResetDatabases() {
    UserDB = Database(UserDatabaseKind);
    VariantDB = Database(VariantDatabaseKind);
    SystemDB = Database(SystemDatabaseKind);
    for (Database* db : {&UserDB, &VariantDB, &SystemDB}) CellType(*db, 1, 10);
    for (int32_t type = 14; type <= 23; ++type) SizedType(SystemDB, type, 0);
    SizedType(SystemDB, 14, 100);  // normal variables
    SizedType(SystemDB, 15, 10);   // spare variables 1
    SetupDatabaseAliases();
  }

  static void ResetRunValues() {
    FrameCommandCount = 0;
    CurrentExecutionPosition = {};
    EventsChanged = false;
    StopFrameFlag = false;
    ReservedCommonEvent = -1;
    DbReadErrorFlag = 0;
    ResetCause = 0;
    PictureList_Clear(LivePictures, true);
    ValWatchList.clear();
    PictureWatchList.clear();
    DebugLogWindowIsOpen = nullptr;
    DebugLogText.clear();
    DebugLogChanged = 0;
    GameRandom(GameRandomSeed, 12345);
  }

  static void CellType(Database& db, int32_t type, int entries) { testdb::CellType(db, type, entries); }
  static void SizedType(Database& db, int32_t type, int entries) { testdb::SizedType(db, type, entries); }

  // Reads common events written by the fixture writers into the global list and sizes the store.
  void LoadCommonEvents(std::vector<fixture::CommonEventRecord> events) {
    fixture::CommonEventFile file;
    file.events = std::move(events);
    DataReadBuffer buffer;
    buffer.Assign(fixture::BuildCommonEventFile(file));
    CommonEventList.clear();
    ASSERT_EQ(ParseCommonEventFile(CommonEventList, buffer, "CommonEvent.dat"), 1);
    VariableStore& store = LiveVariableStore();
    store.owner = &LiveSystemState();
    store.Reset();
  }

  // Runs common event `index` in an interpreter of its own, a frame at a time, until its list ends;
  // the number of frames it took, or -1 when it did not end within the limit.
  int RunCommon(int32_t index, int frameLimit = 1000) {
    interpreter = EventInterpreter();
    interpreter.Start(&CommonEventList[static_cast<size_t>(index)].commands, TheMapObject.currentMap, -1, index);
    return RunFrames(interpreter, frameLimit);
  }

  int RunFrames(EventInterpreter& i, int frameLimit) {
    for (int frame = 1; frame <= frameLimit; ++frame) {
      FrameCommandCount = 0;
      i.Run();
      if (!i.commandList && i.children.empty()) return frame;
    }
    return -1;
  }

  int32_t Get(int32_t id) { return LiveVariableStore().ReadVariable(id); }
  void Put(int32_t id, int32_t value) { LiveVariableStore().WriteVariable(id, value); }

  // Runs one program as common event 0 from the test game's start, plain or precompiled, with the
  // errors it reports alone in `errors`; the frames it took (-1 beyond the limit).
  template <typename Prepare>
  int RunOneWay(const std::vector<Command>& program, Prepare prepare, bool precompiled, int frameLimit = 1000) {
    ResetDatabases();
    LoadCommonEvents({Event(program, "program")});
    errors.clear();
    GameRandom(GameRandomSeed, 12345);
    prepare();
    if (precompiled) PrecompileCommonEvents();
    return RunCommon(0, frameLimit);
  }

  // Runs one program both ways from the same start and checks that both end in the same state;
  // returns the precompiled run's snapshot.
  template <typename Prepare>
  Snapshot RunBothWays(const std::vector<Command>& program, Prepare prepare, int frameLimit = 1000) {
    const int plainFrames = RunOneWay(program, prepare, false, frameLimit);
    const Snapshot plain = TakeSnapshot();
    const auto plainErrors = errors;
    const int fastFrames = RunOneWay(program, prepare, true, frameLimit);
    const Snapshot fast = TakeSnapshot();
    EXPECT_EQ(plainFrames, fastFrames);
    EXPECT_TRUE(plain == fast) << "the precompiled run ends in another state";
    EXPECT_EQ(plainErrors, errors);
    return fast;
  }

  RunState run;
  int frameSkipSetting = 0, runFrameSkipLevel = 0;
  std::string proxy, proxyPort;
  EventInterpreter interpreter;
  std::vector<std::vector<std::string>> errors;

 private:
  struct {
    Database user, variant, system;
    std::vector<CommonEvent> commonEvents;
    MapObject map;
    Game_Player player;
    VariableStore store;
    int testPlay = 0, frameDivisor = 1, language = 0;
    std::string debugLog;
  } saved;
};

// How many commands of a list the precompiler rewrote into fast codes or gave jump data.
inline int RewrittenCommands(const std::vector<EventCommand>& list) {
  int n = 0;
  for (const EventCommand& c : list) n += c.Code() >= 103000 || !c.jumpTargets.empty();
  return n;
}

}  // namespace ev
