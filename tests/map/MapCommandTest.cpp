#include "MapTestSupport.h"

#include "Source/Library/Main/VdInputString.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/VariableStore.h"
#include "game/map/LiveMapAccess.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

class MapCommandTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    SetEventMap(&TheLiveMapAccess());
    savedRun = LinkedRunState().MapChangeRequested;
    savedScene = LinkedRunState().Scene;
    LinkedRunState().Scene = 1;
  }
  void TearDown() override {
    SetEventMap(nullptr);
    LinkedRunState().MapChangeRequested = savedRun;
    LinkedRunState().Scene = savedScene;
    MapFixture::TearDown();
  }
  static EventCommand Command(int32_t code, std::vector<int32_t> arguments) {
    EventCommand c;
    c.intArguments = std::move(arguments);
    c.intArguments.insert(c.intArguments.begin(), code);
    return c;
  }
  // An event whose second page runs the commands in parallel while the variable done is 0.
  static MapEventData ParallelWhileZero(int32_t done, std::vector<EventCommand> commands) {
    MapEventData data = EventAt(5, 2, 2, 0, false);
    data.pages.resize(2);
    MapEventPage& parallel = data.pages[1];
    parallel.startKind = 2;
    parallel.conditionFlags[0] = 1 | (2 << 4);  // while done equals 0
    parallel.conditionVariables[0] = done;
    parallel.commands = std::move(commands);
    return data;
  }
  int savedRun = 0, savedScene = 0;
};

TEST_F(MapCommandTest, RouteShakeAndTransferCommands) {
  BuildMap(10, 10, {EventAt(5, 2, 2, 0, false)});
  MoveRoute route;
  route.settings[5] = 0x4;  // wait for it
  route.commands.resize(1);
  route.commands[0].code = 2;
  EventCommand move = Command(201, {5});
  move.moveRoutes.push_back(route);
  std::vector<EventCommand> list{move, Command(280, {0x100 | 0x21, 99}), Command(130, {-1, 3, 4, 2}), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  const Game_Event& event = TheMapObject.events[0];
  EXPECT_EQ(event.x, 5) << "the route's first step runs at once";
  EXPECT_TRUE(event.forcedRoute);
  EXPECT_EQ(interpreter.routeWaitTarget, 5);
  EXPECT_EQ(interpreter.programCounter, 1) << "it waits for the route";
  EXPECT_EQ(TheMapObject.shakeDurationX, 0);
  for (int k = 0; k < 12; ++k) MapObject_Update(TheMapObject);
  EXPECT_FALSE(event.forcedRoute);
  ThePlayer.direction = 4;
  interpreter.Run();
  EXPECT_EQ(TheMapObject.shakeDurationX, 100);
  EXPECT_EQ(TheMapObject.shakeAmplitudeX, 2);
  EXPECT_EQ(TheMapObject.shakeSpeedX, 4);
  const RunState& run = LinkedRunState();
  EXPECT_EQ(run.MapChangeRequested, 1);
  EXPECT_EQ(run.MapChangeTarget.map, 2);
  EXPECT_EQ(run.MapChangeTarget.x, 6);
  EXPECT_EQ(run.MapChangeTarget.y, 8);
  EXPECT_EQ(run.MapChangeTarget.direction, 4) << "the player's facing goes with the transfer";
}

TEST_F(MapCommandTest, ErasingItselfHidesTheEventAndEndsItsList) {
  BuildMap(10, 10, {EventAt(5, 2, 2, 0, true, "npc.png")});
  std::vector<EventCommand> list{Command(173, {-1, 0}), Command(121, {}), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, 5, -1);
  interpreter.Run();
  EXPECT_EQ(interpreter.commandList, nullptr);
  EXPECT_EQ(TheMapObject.events[0].opacity, 0);
  MapObject_Update(TheMapObject);
  EXPECT_TRUE(TheMapObject.events[0].erased);
  EXPECT_EQ(TheMapObject.events[0].activePage, -1);
  EXPECT_TRUE(TheMapObject.events[0].graphicName.empty());
}

// Where no erase can start, the frame count is never read: a count that names a variable whose read
// reports (an old common self variable) shows nothing more than the erase itself does.
TEST_F(MapCommandTest, AnEraseThatCannotStartLeavesItsFrameCountUnread) {
  constexpr int32_t UnreadableCount = 1500000;
  std::vector<std::vector<std::string>> errors;
  SetDataErrorWindow([&](const std::string& l1, const std::string&, const std::string&) { errors.push_back({l1}); });
  struct Case {
    const char* what;
    int32_t mapId, eventId, commonEventId;
    std::vector<std::vector<std::string>> errors;
  };
  const Case cases[] = {
      {"a common event erasing itself", 1, -1, 0,
       {{MessageCatalog(L"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。")}}},
      {"an event whose map has changed", 2, 5, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    BuildMap(10, 10, {EventAt(5, 2, 2, 0, true, "npc.png")});
    std::vector<EventCommand> list{Command(173, {-1, UnreadableCount}), Command(-1, {})};
    EventInterpreter interpreter;
    interpreter.Start(&list, c.mapId, c.eventId, c.commonEventId);
    interpreter.Run();
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(TheMapObject.events[0].opacity, 255);
  }
  SetDataErrorWindow(nullptr);
}

// A parallel page that ends its own condition gives way to the next page at the next frame's map
// update, also while an event holds the main interpreter (a message on screen), which then picks
// no event and so refreshes no pages itself.
TEST_F(MapCommandTest, AParallelPageThatEndsItsOwnConditionGivesWayAtTheNextMapUpdate) {
  constexpr int32_t Done = 2000010, Runs = 2000011;
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  const Kept<SystemState> keptState{LiveSystemState()};
  VariableStore& store = LiveVariableStore();
  store.numberSets[0].assign(20, 0);
  BuildMap(10, 10, {ParallelWhileZero(Done, {Command(121, {Runs, 1, 0, 1 << 8}), Command(121, {Done, 1, 0, 0}), Command(-1, {})})});
  const Game_Event& event = TheMapObject.events[0];
  ASSERT_EQ(event.activePage, 1);

  std::vector<EventCommand> message{Command(101, {}), Command(-1, {})};
  LiveSystemState().mainInterpreter.commandList = &message;
  for (int frame = 0; frame < 5; ++frame) MapObject_Update(TheMapObject);
  EXPECT_EQ(store.ReadVariable(Runs), 1) << "the page ran once";
  EXPECT_EQ(store.ReadVariable(Done), 1);
  EXPECT_EQ(event.activePage, 0);
  EXPECT_TRUE(event.parallel.empty()) << "its interpreter went with the page";
  LiveSystemState().mainInterpreter.commandList = nullptr;
}

// The forced route starts at once even while the character's own route waits: the move-route
// command sets the route's counters back.
TEST_F(MapCommandTest, AForcedRouteStartsDuringAWaitOfTheOwnRoute) {
  BuildMap(10, 10, {EventAt(5, 2, 2, 0, false)});
  Game_Event& event = TheMapObject.events[0];
  event.waitFrames = 40;  // a wait command of its own route is running
  event.stopCount = 25;
  MoveRoute route;
  route.commands.resize(1);
  route.commands[0].code = 2;  // a step right
  EventCommand move = Command(201, {5});
  move.moveRoutes.push_back(route);
  std::vector<EventCommand> list{move, Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  EXPECT_EQ(event.x, 5) << "the step is taken on the command's frame";
  EXPECT_EQ(event.waitFrames, 0);
  EXPECT_EQ(event.routePosition, 1);
}

// A text-input box held by a parallel page that gives way goes with the page: it ends as if
// cancelled (its prefix is written, the result is -1), its handle is deleted, and the next text
// input opens at once instead of waiting for a box that no longer exists.
TEST_F(MapCommandTest, ATextBoxAbandonedByAPageChangeEndsAndTheNextOneOpens) {
  constexpr int32_t Done = 2000010, Name = 3000001;
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  const Kept<SystemState> keptState{LiveSystemState()};
  const Kept<int32_t> keptOpen{TextInputOpen};
  TextInputOpen = 0;
  VariableStore& store = LiveVariableStore();
  store.numberSets[0].assign(20, 0);
  store.stringVariables.assign(5, std::string());
  store.WriteStringVariable(Name, nullptr, "Sir ");
  // The box appends to the name (operation 1 keeps the current text as the prefix).
  const EventCommand typeName = Command(122, {Name, 3 | 1 << 8, 10});
  BuildMap(10, 10, {ParallelWhileZero(Done, {typeName, Command(-1, {})})});
  const Game_Event& event = TheMapObject.events[0];

  MapObject_Update(TheMapObject);
  ASSERT_EQ(event.parallel.size(), 1u);
  const int box = event.parallel.front().textInputBox;
  ASSERT_NE(box, 0);
  EXPECT_EQ(TextInputOpen, 1);

  store.WriteVariable(Done, 1);
  EventsChanged = true;
  MapObject_Update(TheMapObject);
  ASSERT_EQ(event.activePage, 0);
  EXPECT_EQ(TextInputOpen, 0);
  EXPECT_EQ(VaDed::KeyInput_GetState(box), -1) << "the handle is deleted";
  EXPECT_EQ(LiveSystemState().textInputResult, -1);
  EXPECT_EQ(store.ReadStringVariable(Name), "Sir ");

  std::vector<EventCommand> again{typeName, Command(-1, {})};
  EventInterpreter& main = LiveSystemState().mainInterpreter;
  main.Start(&again, 1, -1, -1);
  main.Run();
  EXPECT_NE(main.textInputBox, 0) << "the next box opens in the same frame";
  main = EventInterpreter();
  EXPECT_EQ(TextInputOpen, 0);
}

}  // namespace

namespace VD_UNITY_ID {

TEST_F(MapCommandTest, ScrollAndCharacterEffects) {
  BuildMap(40, 30, {EventAt(5, 2, 2, 0, false)});
  struct Case {
    int32_t settings, dx;
    int32_t left;
  };
  const Case scrolls[] = {{0x30, 3, 384}, {0x230, 3, 12}};
  for (const Case& s : scrolls) {
    std::vector<EventCommand> list{Command(281, {s.settings, s.dx, 0}), Command(-1, {})};
    EventInterpreter interpreter;
    interpreter.Start(&list, 1, -1, -1);
    interpreter.Run();
    EXPECT_EQ(TheMapObject.scrollLeftX, s.left);
  }
  std::vector<EventCommand> list{Command(290, {1 | (8 << 4), 5, 0, 0, 5}), Command(290, {1 | (1 << 4), -2, 0, 0, 3, 0, 2}),
                                 Command(281, {2}), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  interpreter.Run();
  interpreter.Run();
  const Game_Event& event = TheMapObject.events[0];
  EXPECT_EQ(event.animateStanding, 1) << "5 is stored as 1";
  // The player's target number stands where the half period is read: below 1, it uses 1.
  EXPECT_EQ(ThePlayer.shakeHalfPeriod, 1);
  EXPECT_EQ(ThePlayer.shakeCount, 2);
  EXPECT_EQ(LiveSystemState().scrollLock, 1);
}

}  // namespace

namespace VD_UNITY_ID {

// A zoom's percent and centre are event arguments of any 32-bit size: the frames gone by times the
// distance to go reach 1e11 here, and the zoom moves by its share of that distance without wrapping,
// on the map and into the next zoom.
TEST_F(MapCommandTest, AZoomOfLargeArgumentsMovesWithoutWrapping) {
  BuildMap(10, 10, {});
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  LiveVariableStore().numberSets[0].assign(20, 0);
  // Numbers of a million and more stand for variables in a command: the large ones come from them.
  const auto zoom = [](int32_t percent, int32_t x, int32_t y, int32_t frames) {
    int32_t variable = 2000010;
    std::vector<int32_t> arguments{2, frames, 0, 0, x, y, percent};
    for (int32_t& a : arguments)
      if (a >= 1000000 || a <= -1000000) {
        LiveVariableStore().WriteVariable(variable, a);
        a = variable++;
      }
    return Command(290, arguments);
  };
  const auto run = [](std::vector<EventCommand> list) {
    list.push_back(Command(-1, {}));
    EventInterpreter interpreter;
    interpreter.Start(&list, 1, -1, -1);
    interpreter.Run();
  };
  const MapObject& map = TheMapObject;
  run({zoom(2000000000, 1500000000, -1500000000, 100)});
  for (int k = 0; k < 50; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(map.zoomPercent, 1000000050) << "half way";
  EXPECT_EQ(map.zoomX, 1500000000) << "a zoom from 100 percent takes its centre at once";
  // The next zoom moves its centre across 3e9 pixels.
  run({zoom(100, -1500000000, 1500000000, 10)});
  EXPECT_EQ(map.zoomStartPercent, 1000000050) << "the next zoom starts where this one had got to";
  EXPECT_EQ(map.zoomStartX, 1500000000);
  for (int k = 0; k < 5; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(map.zoomPercent, 100 + (1000000050 - 100) / 2);
  EXPECT_EQ(map.zoomX, 0);
  EXPECT_EQ(map.zoomY, 0);
  for (int k = 0; k < 5; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(map.zoomPercent, 100);
  EXPECT_EQ(map.zoomX, -1500000000);
}

// A zoom given no frames (here fewer than none) shows its target at once; the next zoom starts from
// what is shown, not from a share of the frames that were never there.
TEST_F(MapCommandTest, AZoomWhoseFramesAreNoneStartsTheNextFromItsTarget) {
  BuildMap(10, 10, {});
  std::vector<EventCommand> first{Command(290, {2, -10, 0, 0, 40, 30, 200}), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&first, 1, -1, -1);
  interpreter.Run();
  MapObject_Update(TheMapObject);
  EXPECT_EQ(TheMapObject.zoomPercent, 200);
  std::vector<EventCommand> second{Command(290, {2, 10, 0, 0, 40, 30, 100}), Command(-1, {})};
  interpreter.Start(&second, 1, -1, -1);
  interpreter.Run();
  for (int k = 0; k < 5; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(TheMapObject.zoomPercent, 150);
}

// An erase's frame count is an event argument of any size: the fade moves by the share of the frames
// gone by, from the event's opacity.
TEST_F(MapCommandTest, ASlowEraseFadesFromTheEventsOpacity) {
  constexpr int32_t Frames = 2000010;
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  LiveVariableStore().numberSets[0].assign(20, 0);
  for (int32_t frames : {10000000, 2000000000}) {
    SCOPED_TRACE(frames);
    BuildMap(10, 10, {EventAt(5, 2, 2, 0, true, "npc.png")});
    LiveVariableStore().WriteVariable(Frames, frames);
    std::vector<EventCommand> list{Command(173, {5, Frames}), Command(-1, {})};
    EventInterpreter interpreter;
    interpreter.Start(&list, 1, -1, -1);
    interpreter.Run();
    const Game_Event& event = TheMapObject.events[0];
    EXPECT_EQ(event.opacity, 255);
    MapObject_Update(TheMapObject);
    EXPECT_EQ(event.opacity, 254);
    EXPECT_FALSE(event.erased);
  }
}

// A character's shake of any half period and endless count swings as a short one does. Integer 2
// names the character and gives the half period, so the events' ids are the half periods.
TEST_F(MapCommandTest, AShakeOfLargeArgumentsSwings) {
  constexpr int32_t Long = 2000000000, LongVariable = 2000010, CountVariable = 2000011;
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  LiveVariableStore().numberSets[0].assign(20, 0);
  LiveVariableStore().WriteVariable(LongVariable, Long);
  LiveVariableStore().WriteVariable(CountVariable, 2147483646);
  BuildMap(10, 10, {EventAt(1, 2, 2, 0, false), EventAt(Long, 4, 2, 0, false)});
  const auto shake = [](int32_t target, int32_t count) { return Command(290, {1 | 1 << 4, target, 0, 0, 3, 0, count}); };
  std::vector<EventCommand> list{shake(LongVariable, 3), shake(1, CountVariable), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  interpreter.Run();
  const Game_Event& slow = TheMapObject.events[1];
  const Game_Event& endless = TheMapObject.events[0];
  EXPECT_EQ(slow.shakePhase, 2147483647) << "twice the half period, as far as 32 bits count";
  for (int k = 0; k < 5; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(slow.shakeCount, 3) << "the first swing lasts";
  EXPECT_EQ(slow.drawOffsetX, 3);
  // Half period 1: a swing ends every second frame, and an even endless count gains 2 and loses 1,
  // so it steps between the top of the range and the number below.
  EXPECT_EQ(endless.shakeCount, 2147483646);
  MapObject_Update(TheMapObject);
  EXPECT_EQ(endless.shakeCount, 2147483647);
  for (int k = 0; k < 2; ++k) MapObject_Update(TheMapObject);
  EXPECT_EQ(endless.shakeCount, 2147483646);
}

}  // namespace

namespace VD_UNITY_ID {

// A transfer to a position left of or above the map counts it around the map as the map's loop
// does, so the event stands on the map and can walk: it is not left outside it, where no step
// could bring it back.
TEST_F(MapCommandTest, ATransferToANegativePositionLandsOnTheMap) {
  BuildMap(10, 8, {EventAt(5, 2, 2, 0, false)});
  std::vector<EventCommand> list{Command(130, {5, -1, -3, -1}), Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  Game_Event& event = TheMapObject.events[0];
  EXPECT_EQ(event.x, 2 * 9);
  EXPECT_EQ(event.y, 2 * 5);
  EXPECT_EQ(event.fineX, 2 * 32 * event.x);
  EXPECT_TRUE(Game_Character_Step(event, 4, true));
}

}  // namespace

namespace VD_UNITY_ID {

// The map-position reads of the variable operation+ command: the terrain tag takes the top layer
// even when that layer holds the empty tile, whose index 0 has a tag of its own, and a spot with
// no tile on any layer cannot be passed.
TEST_F(MapCommandTest, MapPositionReadsTakeTheEmptyTileAsATile) {
  constexpr int32_t Tag = 2000010, Blocked = 2000011;
  const Kept<VariableStore> keptStore{LiveVariableStore()};
  LiveVariableStore().numberSets[0].assign(20, -1);
  BuildMap(10, 10, {});
  for (int layer = 0; layer < 3; ++layer) TheMapObject.data.SetChip(layer, 3, 3, EmptyChip);
  TheMapObject.tileTags.assign(64, 0);
  TheMapObject.tileTags[0] = 5;
  TheMapObject.tileTags[OpenChip + 32] = 7;
  constexpr int32_t HalfTiles = 0x20, MapPosition = 0x2000, TerrainTag = 0 << 16, Passage = 2 << 16;
  std::vector<EventCommand> list{Command(124, {Tag, MapPosition | HalfTiles | TerrainTag, 2, 2}),
                                 Command(124, {Blocked, MapPosition | HalfTiles | Passage, 6, 6}),
                                 Command(-1, {})};
  EventInterpreter interpreter;
  interpreter.Start(&list, 1, -1, -1);
  interpreter.Run();
  EXPECT_EQ(LiveVariableStore().ReadVariable(Tag), 5) << "layer 2 holds the empty tile";
  EXPECT_EQ(LiveVariableStore().ReadVariable(Blocked), 1) << "no tile on any layer";
}

}  // namespace
