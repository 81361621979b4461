/*
 * Runs small lists of event commands through an event interpreter and compares the variables,
 * error windows and frame counts they leave with expected values. A typical test loads common
 * events or a test map, starts an interpreter directly or through RunCommon, lets it run for some
 * frames and reads the variables back. Variables, the common event list, the reserved event and
 * FrameCommandCount are shared global state, so a test that drives Run by hand zeroes the command
 * counter before a frame. Lists must be loaded before anything that points into them or collects
 * from them, such as Start, Reset or MakeCommonEventRunners.
 */
#include <algorithm>

#include "EventTestSupport.h"
#include "ScratchFolder.h"

namespace ev {
namespace VD_UNITY_ID {

class InterpreterRunTest : public EventTest {
 protected:
  // Builds a common event that hands a value back: returnField is the number of its own self
  // variable whose content the caller receives when the list ends. Below, fields 0 and 3 return
  // numbers and field 7 returns text.
  fixture::CommonEventRecord Returning(std::vector<Command> commands, int32_t returnField, const std::string& name = "") {
    fixture::CommonEventRecord record = Event(std::move(commands), name);
    record.extraNumber1 = returnField;
    return record;
  }
};

// The frame count is the wait divided by the frame step, rounded up, plus the frame that met the
// wait. With 10 and step 3 that is 4 + 1 = 5; with step 2 it is 5 + 1 = 6. A wait of zero or less
// costs no frame, so the list ends in frame 1.
TEST_F(InterpreterRunTest, WaitsCountInFrameSteps) {
  struct WaitCase {
    int32_t frameStep, wait, frames;
  };
  // The command after the wait runs in the frame given.
  for (const WaitCase& c : std::vector<WaitCase>{{1, 10, 11}, {2, 10, 6}, {3, 10, 5}, {1, 0, 1}, {1, -5, 1}}) {
    SCOPED_TRACE(c.wait);
    FrameDivisor = c.frameStep;
    LoadCommonEvents({Event({Wait(c.wait), Set(Normal(1), 1)})});
    EXPECT_EQ(RunCommon(0), c.frames);
    EXPECT_EQ(Get(Normal(1)), 1);
  }
}

TEST_F(InterpreterRunTest, CommentsRunThroughInOneStep) {
  LoadCommonEvents({Event({Comment("a"), Comment("b"), Comment("c"), Set(Normal(1), 1)})});
  EXPECT_EQ(RunCommon(0), 1);
  LoadCommonEvents({Event({Comment("a"), Comment("b"), Comment("c"), Set(Normal(1), 1)})});
  // Precompiling rewrites the loaded list in place: the first command of the run of comments gets
  // the code 103000. The list must still end in one frame and reach the assignment behind the
  // comments.
  PrecompileCommonEvents();
  EXPECT_EQ(CommonEventList[0].commands[0].Code(), 103000);
  EXPECT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), 1);
}

TEST_F(InterpreterRunTest, FrameGuardStopsARunawayFrame) {
  LoadCommonEvents({Event({Loop(), Add(Normal(1), 1, 1), LoopEnd()})});
  // The frame started long ago: the report names its time against 16 ms per frame step.
  FrameDivisor = 2;
  // Puts the start of the frame half a second into the past, in microseconds, so the elapsed time
  // is far above the limit. With a frame step of 2 that limit is 2 * 16 = 32 ms, the number the
  // message must contain.
  run.UpdateDurationsUs[0] = static_cast<int64_t>(VaDed::GetMicrosecondCount()) - 500000;
  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  FrameCommandCount = 0;
  interpreter.Run();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  EXPECT_NE(errors[0][1].find("msになっています、1フレームの処理はなるべく32ms以下にしてください"), std::string::npos)
      << errors[0][1];
  EXPECT_EQ(errors[0][2].rfind("処理地点:【コモンEv 0 行 ", 0), 0u);
  // The guard sets the counter back to zero itself, so the stopped list does not trip it again at
  // once when it resumes.
  EXPECT_EQ(FrameCommandCount, 0);
  EXPECT_EQ(interpreter.waitFrames, 3 - 2) << "three frames of waiting, one step already taken";
  const int32_t firstFrame = Get(Normal(1));
  // A lower bound, not an exact count. Five million commands at two per pass, the addition and the
  // loop end, give about 2.5 million additions.
  EXPECT_GT(firstFrame, 2000000);

  // A frame that has not taken long gets no timing text; the waiting interpreter runs nothing.
  FrameDivisor = 1;
  // A start time one hour in the future makes the elapsed time negative, so this frame cannot
  // count as slow however long the loop takes on the test machine.
  run.UpdateDurationsUs[0] = static_cast<int64_t>(VaDed::GetMicrosecondCount()) + 3600000000LL;
  FrameCommandCount = 0;
  // One frame of waiting is left from the guard (3 - 2 = 1) and this call uses it up with a step
  // of 1. The next call enters the endless loop again and brings the second report.
  interpreter.Run();
  EXPECT_EQ(Get(Normal(1)), firstFrame);
  FrameCommandCount = 0;
  interpreter.Run();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1][1], "");
}

TEST_F(InterpreterRunTest, CalledEventsRunFirstAndReturnTheirValue) {
  LoadCommonEvents({Event({Call(1, {5, 6}, Normal(1)), Add(Normal(2), 1)}),
                    Returning({Wait(2), Variable(RunningSelf(3), RunningSelf(0), RunningSelf(1), 0, 2)}, 3)});
  // The last two arguments are the map event and the common event the list belongs to, with -1 for
  // none. Here it is common event 0, called by no map event.
  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  FrameCommandCount = 0;
  interpreter.Run();
  // The call creates a child interpreter that runs within the same frame up to its wait. The
  // caller keeps it in children and stays on hold until it has ended.
  ASSERT_EQ(interpreter.children.size(), 1u);
  EXPECT_EQ(interpreter.children[0].callDepth, 1);
  EXPECT_EQ(interpreter.children[0].parent, &interpreter);
  EXPECT_EQ(interpreter.calledCommonEventId, 1);
  EXPECT_EQ(Get(CommonSelf(1, 0)), 5);
  EXPECT_EQ(Get(CommonSelf(1, 1)), 6);
  // The first frame was already run above. A wait of 2 lets the next command run in the third
  // frame, which is the second one counted here. In that frame the child stores 5 * 6 = 30 in its
  // field 3, the value is returned, and the caller's own addition follows.
  EXPECT_EQ(RunFrames(interpreter, 10), 2) << "the caller waits for the called event's wait";
  EXPECT_EQ(Get(Normal(1)), 30);
  EXPECT_EQ(Get(Normal(2)), 1);
}

TEST_F(InterpreterRunTest, TextArgumentsAndTextReturnValues) {
  VariableStore& store = LiveVariableStore();
  // Two text arguments: the command's own text, and a string variable.
  Command call({210, 500001, 2 << 4 | 1 << 12 | 1 << 24, 0, Text(0), Text(5)}, 0, {"own"});
  LoadCommonEvents({Event({call}),
                    Returning({Variable(RunningSelf(7), RunningSelf(5), RunningSelf(6), 0, 0)}, 7)});
  store.WriteStringVariable(Text(0), nullptr, "+var");
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(store.ReadStringVariable(CommonSelf(1, 5)), "own");
  EXPECT_EQ(store.ReadStringVariable(Text(5)), "own+var");
}

TEST_F(InterpreterRunTest, ReturnDestinationsInSelfFormsAreTheCallers) {
  // Events 0 and 1 are padding, so that caller 2 and called event 3 have different numbers. The
  // called event sets its own self variable 0, and the destination RunningSelf(4) must resolve to
  // field 4 of event 2, not of event 3.
  LoadCommonEvents({Event({}), Event({}), Event({Call(3, {}, RunningSelf(4))}), Returning({Set(RunningSelf(0), 12)}, 0)});
  ASSERT_EQ(RunCommon(2), 1);
  EXPECT_EQ(Get(CommonSelf(2, 4)), 12);
  // A map-event self variable as destination without a calling map event: reported, no value.
  LoadCommonEvents({Event({Call(1, {}, 1100003)}), Returning({Set(RunningSelf(0), 12)}, 0)});
  ASSERT_EQ(RunCommon(0), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003");
}

TEST_F(InterpreterRunTest, CallsNestOneMoreThan500Deep) {
  // Common event 0 counts itself and calls itself through the relative form.
  LoadCommonEvents({Event({Add(Normal(1), 1), Command({210, 600000, 0})}, "Recurse")});
  ASSERT_GT(RunCommon(0, 10), 0);
  // The outermost run has depth 0 and a called one is one deeper than its caller. Depths 0 to 501
  // each add 1, which makes 502, and the next call is refused.
  EXPECT_EQ(Get(Normal(1)), 502);
  // The refused call does not stop its caller: the lists end one after the other from the
  // innermost outwards, so there is a single report and not one per level.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
  EXPECT_EQ(errors[0][1], "コモンイベント 0 [Recurse]");
  EXPECT_EQ(errors[0][2], "") << "the window names the event that was not called, not the place";
}

TEST_F(InterpreterRunTest, MapEventPageCallsCountTowardTheLimit) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 1;
  // A page that calls itself: without the limit it would nest until the stack ran out.
  map.events[0].pages[0] = Commands({Add(Normal(1), 1), Command({210, -1, 0})});
  SetEventMap(&map);
  // The detail is the player's own text, the same in every interface language.
  const int savedLanguage = InterfaceLanguage;
  InterfaceLanguage = 1;
  interpreter.Start(&map.events[0].pages[0], 3, 1, -1);
  ASSERT_GT(RunFrames(interpreter, 10), 0);
  InterfaceLanguage = savedLanguage;
  EXPECT_EQ(Get(Normal(1)), 502);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], "マップイベント 1 ページ 1");
}

TEST_F(InterpreterRunTest, CallsOfMissingEventsAreRefused) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 1;
  map.events[0].pages[0] = Commands({Add(Normal(1), 1)});
  map.events[0].pages.push_back({});  // a page without commands
  SetEventMap(&map);
  // These reports belong to test play, as their header says, so the mode must be on for the
  // windows to appear.
  TestPlayMode = 1;
  // Five calls, three reports. Common event 5, map event 9 and page index 2 do not exist. Page
  // index 0 runs, and page index 1 exists but is empty, which passes without a report. A refused
  // call does not end the list, so the last addition still runs.
  LoadCommonEvents({Event({Call(5), Command({210, 9, 0}), Command({210, 1, 0}), Command({210, 1, 1}), Command({210, 1, 2}),
                           Add(Normal(2), 1)})});
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), 1) << "page 0 ran once";
  EXPECT_EQ(Get(Normal(2)), 1);
  // Each window holds the header and the detail; its third line stays empty.
  ASSERT_EQ(errors.size(), 3u);
  const std::string header = "【テストプレイ専用エラー】";
  EXPECT_EQ(errors[0], (std::vector<std::string>{header, "存在しないコモンEv5を呼び出そうとしました", ""}));
  EXPECT_EQ(errors[1], (std::vector<std::string>{header, "存在しないマップEv9,ページ1を呼び出そうとしました", ""}));
  EXPECT_EQ(errors[2], (std::vector<std::string>{header, "存在しないマップEv1,ページ3を呼び出そうとしました", ""}));
}

TEST_F(InterpreterRunTest, MainInterpreterPicksReservedThenMapThenAutoEvents) {
  fixture::CommonEventRecord automatic = Event({Add(Normal(1), 1), Set(Normal(10), 1)});
  automatic.trigger = 0x21;  // starts by itself while variable 10 == 0
  automatic.triggerVariable = Normal(10);
  LoadCommonEvents({automatic, Event({Add(Normal(2), 1)})});
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 4;
  map.events[0].direction = 4;
  map.events[0].startRequest = true;
  map.events[0].pages[0] = Commands({Add(Normal(3), 1)});
  SetEventMap(&map);

  EventInterpreter main;
  // Reset(true) collects the auto-start common events, so it must come after the list is loaded.
  // One of the two events is collected, because the other has no trigger set.
  main.Reset(true);
  ASSERT_EQ(main.autoCommonEvents.size(), 1u);
  ReservedCommonEvent = 1;
  // Asks for a refresh of the map's events during the run, which the refreshes counter of the test
  // map confirms below.
  EventsChanged = true;
  FrameCommandCount = 0;
  main.Run();
  EXPECT_EQ(Get(Normal(2)), 1) << "the reserved event";
  EXPECT_EQ(Get(Normal(3)), 1) << "the map event";
  EXPECT_EQ(Get(Normal(1)), 1) << "the auto-start event, once: it ends its own condition";
  // The reservation is used up when the event is taken. Otherwise the same event would be picked
  // again on the next turn.
  EXPECT_EQ(ReservedCommonEvent, -1);
  EXPECT_GE(map.refreshes, 1);
  // A map event with the default trigger loses its start request once it has run. The
  // auto-triggered one in a later test keeps it.
  EXPECT_FALSE(map.events[0].startRequest);
  EXPECT_EQ(map.events[0].direction, 4) << "turned toward the player while it ran, and back";
  EXPECT_EQ(map.events[0].directionBefore, 4);
  EXPECT_FALSE(map.events[0].turned);
  EXPECT_EQ(main.commandList, nullptr);
}

TEST_F(InterpreterRunTest, AutoStartEventsRunAgainWhileTheirConditionHolds) {
  fixture::CommonEventRecord automatic = Event({Add(Normal(1), 1), Wait(1)});
  automatic.trigger = 0x21;
  automatic.triggerVariable = Normal(10);
  LoadCommonEvents({automatic});
  EventInterpreter main;
  main.Reset(true);
  for (int frame = 0; frame < 5; ++frame) {
    FrameCommandCount = 0;
    main.Run();
  }
  // Frame 1 adds 1 and waits. In frame 2 the wait is over, the list ends, the condition still
  // holds, and the restarted list adds 1 and waits again, so five frames give 5.
  EXPECT_EQ(Get(Normal(1)), 5) << "once a frame: it ends and starts again in the same frame";
  Put(Normal(10), 1);
  for (int frame = 0; frame < 5; ++frame) {
    FrameCommandCount = 0;
    main.Run();
  }
  // The list still waiting when the condition turns false is allowed to end, but it is not started
  // again, so the count stays.
  EXPECT_EQ(Get(Normal(1)), 5);
}

TEST_F(InterpreterRunTest, AutoTriggeredMapEventKeepsItsRequestAndDoesNotTurn) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 2;
  map.events[0].trigger = 1;
  map.events[0].startRequest = true;
  map.events[0].pages[0] = Commands({Add(Normal(1), 1), Wait(1)});
  SetEventMap(&map);
  EventInterpreter main;
  main.Reset(true);
  for (int frame = 0; frame < 4; ++frame) {
    FrameCommandCount = 0;
    main.Run();
  }
  // The kept start request lets the event start again in the frame in which it ended, so four
  // frames give four additions, as with an auto-start common event.
  EXPECT_EQ(Get(Normal(1)), 4);
  EXPECT_TRUE(map.events[0].startRequest);
  EXPECT_FALSE(map.events[0].turned);
}

TEST_F(InterpreterRunTest, ReserveEventClampsTheRelativeForm) {
  struct ReserveCase {
    int32_t argument, reserved;
  };
  // The relative form is the running event plus the argument minus 600100, clamped to the existing
  // events. From event 2, 600099 gives 1, 650000 is far past the end and gives the last event, 3,
  // and 600000 gives -98 and so 0. The value 500001 is absolute and gives 1.
  for (const ReserveCase& c : std::vector<ReserveCase>{{600100, 2}, {600099, 1}, {650000, 3}, {500001, 1}, {600000, 0}}) {
    ReservedCommonEvent = -1;
    LoadCommonEvents({Event({}), Event({}), Event({Command({211, c.argument, 0})}), Event({})});
    // Event 2 must be the one that runs, since the relative numbers in the table are counted from
    // it.
    RunCommon(2);
    EXPECT_EQ(ReservedCommonEvent, c.reserved) << c.argument;
  }
}

TEST_F(InterpreterRunTest, ParallelCommonEventsFollowTheirTrigger) {
  fixture::CommonEventRecord parallel = Event({Add(Normal(1), 1), Wait(1), Add(Normal(2), 1)});
  parallel.trigger = 0x22;  // runs while variable 10 == 1
  parallel.triggerVariable = Normal(10);
  parallel.triggerValue = 1;
  fixture::CommonEventRecord always = Event({Add(Normal(3), 1), Wait(1)});
  always.trigger = 0x03;
  LoadCommonEvents({Event({}), parallel, always});
  // Runners are made for parallel events alone: event 0 gets none, so runner 0 belongs to common
  // event 1 and runner 1 to event 2.
  std::vector<CommonEventRunner> runners = MakeCommonEventRunners();
  ASSERT_EQ(runners.size(), 2u);
  EXPECT_EQ(runners[0].index, 1);
  // One frame in two passes: first the triggers start or stop interpreters, then the runners run
  // what is left. A variable changed between two frames therefore takes effect before any command
  // of the next frame.
  auto frame = [&] {
    FrameCommandCount = 0;
    for (CommonEventRunner& r : runners) TestCommonEventTrigger(r);
    for (CommonEventRunner& r : runners) RunCommonEventRunner(r);
  };
  frame();
  EXPECT_TRUE(runners[0].interpreters.empty());
  EXPECT_EQ(Get(Normal(3)), 1);
  Put(Normal(10), 1);
  frame();  // starts, adds 1, waits
  ASSERT_EQ(runners[0].interpreters.size(), 1u);
  EXPECT_EQ(runners[0].interpreters[0].isParallel, 1);
  EXPECT_EQ(Get(Normal(1)), 1);
  Put(Normal(10), 0);
  frame();  // stops in the middle of its list
  // A false condition discards the interpreter at once, in contrast to the auto-start events
  // above, whose waiting list may still end.
  EXPECT_TRUE(runners[0].interpreters.empty());
  EXPECT_EQ(Get(Normal(2)), 0);
  Put(Normal(10), 1);
  frame();
  frame();
  // The three frames in order: the first starts the list anew and raises variable 1 to 2, the
  // second passes the wait and sets variable 2 to 1, the third starts again and raises variable 1
  // to 3. A parallel event restarts in the frame after its end, not in the same one.
  frame();  // the list ended and started again
  EXPECT_EQ(Get(Normal(1)), 3);
  EXPECT_EQ(Get(Normal(2)), 1);
}

// The list of common events is replaced (the data reload, a load) while a parallel common event
// and a called one wait in the middle of their lists: both go on in the list that holds their
// common event now, or end when it has none. The replaced list stays alive with other commands, so
// a runner still reading it would set variable 99.
TEST_F(InterpreterRunTest, RunnersMidListFollowAReplacedListOfCommonEvents) {
  fixture::CommonEventRecord parallel = Event({Add(Normal(1), 1), Wait(1), Add(Normal(2), 1)});
  parallel.trigger = 0x03;
  const fixture::CommonEventRecord caller = Event({Call(2), Add(Normal(5), 1)});
  const fixture::CommonEventRecord called = Event({Add(Normal(3), 1), Wait(1), Add(Normal(4), 1)});
  struct Case {
    const char* name;
    int extraEvents;  // -1: the list keeps only the first common event
    int32_t second, fourth;
  };
  // With more events the list holds six, and events 1 and 2 are still there, so both waiting
  // runners reach the addition after their wait. With fewer, only event 0 is left: the parallel
  // event and the called one end early, and their additions never happen.
  for (const Case& c : {Case{"more events", 3, 1, 1}, Case{"fewer events", -1, 0, 0}}) {
    ResetDatabases();
    LoadCommonEvents({caller, parallel, called});
    std::vector<CommonEventRunner> runners = MakeCommonEventRunners();
    ASSERT_EQ(runners.size(), 1u);
    EventInterpreter main;
    main.Start(&CommonEventList[0].commands, 3, -1, 0);
    auto frame = [&] {
      FrameCommandCount = 0;
      main.Run();
      for (CommonEventRunner& r : runners) TestCommonEventTrigger(r);
      for (CommonEventRunner& r : runners) RunCommonEventRunner(r);
    };
    frame();  // both wait in the middle of their lists
    ASSERT_EQ(main.children.size(), 1u) << c.name;
    ASSERT_EQ(runners[0].interpreters.size(), 1u) << c.name;

    // Moving the vector keeps its elements at their addresses, so a pointer an interpreter still
    // held into the old commands would stay valid and read the commands planted below, instead of
    // crashing.
    std::vector<CommonEvent> replaced = std::move(CommonEventList);
    if (c.extraEvents < 0) {
      LoadCommonEvents({caller});
    } else {
      std::vector<fixture::CommonEventRecord> more{caller, parallel, called};
      for (int i = 0; i < c.extraEvents; ++i) more.push_back(Event({Set(Normal(6), 1)}));
      LoadCommonEvents(more);
    }
    for (CommonEvent& event : replaced)
      for (EventCommand& command : event.commands)
        if (command.Code() != EventCommand::EndCode) command = Commands({Set(Normal(99), 1)})[0];
    frame();
    // The first frame passes the waits and lets the caller go on. The second shows that nothing
    // falls back to the old list when the parallel event starts again, and its new wait keeps
    // variable 2 at 1.
    frame();
    EXPECT_EQ(Get(Normal(99)), 0) << c.name << ": a runner read the replaced list";
    EXPECT_EQ(Get(Normal(2)), c.second) << c.name;
    EXPECT_EQ(Get(Normal(4)), c.fourth) << c.name;
    EXPECT_EQ(Get(Normal(5)), 1) << c.name << ": the caller goes on once its called event has ended";
    // Variables carry over to the next case, which expects 0 in some of those that were raised
    // here.
    Put(Normal(99), 0);
    Put(Normal(2), 0);
    Put(Normal(4), 0);
    Put(Normal(5), 0);
  }
}

TEST_F(InterpreterRunTest, ACopyRunsOnFromItsOwnCommands) {
  EventInterpreter original;
  original.ownCommands = Commands({Add(Normal(1), 1), Wait(1), Add(Normal(1), 10)});
  original.Start(&original.ownCommands, 3, -1, -1);
  FrameCommandCount = 0;
  original.Run();
  // Added after the run, so that there is a child whose parent pointer the copy has to redirect.
  // It never gets a list of its own.
  EventInterpreter& child = original.children.emplace_back();
  child.parent = &original;
  EventInterpreter copy = original;
  // A plain member-wise copy would leave the list, the current command and the children's parent
  // pointing into the original. The copy must point to its own commands, at the same position:
  // index 1, the wait.
  EXPECT_EQ(copy.commandList, &copy.ownCommands);
  EXPECT_EQ(copy.children[0].parent, &copy);
  EXPECT_EQ(copy.currentCommand, &copy.ownCommands[1]);
  // Children run before their caller, so the added child is removed to let the copy go on with its
  // own list.
  copy.children.clear();
  original = EventInterpreter();  // the original list is gone
  // The addition of 1 happened before the copy was made. The copy finishes the wait and adds 10,
  // which gives 11; a copy that started over would give 21.
  EXPECT_EQ(RunFrames(copy, 5), 1);
  EXPECT_EQ(Get(Normal(1)), 11);

  std::vector<EventInterpreter> moved(1);
  moved[0].ownCommands = Commands({Wait(1), Add(Normal(2), 1)});
  moved[0].Start(&moved[0].ownCommands, 3, -1, -1);
  FrameCommandCount = 0;
  moved[0].Run();
  // Growing from 1 to 20 elements forces the vector to allocate anew, so the waiting interpreter
  // changes its address in the middle of its list.
  moved.resize(20);  // the vector moves its elements
  EXPECT_EQ(moved[0].commandList, &moved[0].ownCommands);
  EXPECT_EQ(RunFrames(moved[0], 5), 1);
  EXPECT_EQ(Get(Normal(2)), 1);
}

TEST_F(InterpreterRunTest, CodesWithoutAHandlerPassSilentlyAlsoInTestPlay) {
  TestPlayMode = 1;
  LoadCommonEvents({Event({Command({9001}), Command({0}), Command({1000}), Command({1001}), Set(Normal(1), 1)})});
  EXPECT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), 1);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0][1]);
}

TEST_F(InterpreterRunTest, EndCommandsAndListsWithoutAnEnd) {
  LoadCommonEvents({Event({Command({174}), Set(Normal(1), 1)}), Event({Command({175}), Set(Normal(1), 1)}),
                    Event({End(), Set(Normal(1), 1)}), Event({Command({141}), Command({9999}), Command({1002}), Set(Normal(2), 1)})});
  RunCommon(0);
  // Command 174 returns to the title, seen as scene 0 with reset cause 2, and command 175 quits,
  // seen as scene -1. The scene is set to 1 before the later runs so that a value left by an
  // earlier one cannot pass for a result.
  EXPECT_EQ(run.Scene, 0);
  EXPECT_EQ(ResetCause, 2);
  EXPECT_FALSE(StopFrameFlag) << "the return to the title leaves the rest of the frame to run";
  run.Scene = 1;
  RunCommon(1);
  EXPECT_EQ(run.Scene, -1);
  run.Scene = 1;
  EXPECT_EQ(RunCommon(2), 1);
  // Covers the first three events together: neither the title command, the quit nor an end mark in
  // the middle lets the assignment after it run.
  EXPECT_EQ(Get(Normal(1)), 0);
  EXPECT_EQ(RunCommon(3), 1);
  EXPECT_EQ(Get(Normal(2)), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][1], "この処理は実行されません。");

  std::vector<EventCommand> open = Commands({Set(Normal(3), 1)});
  // Commands closes a list with an end mark, which is removed here. Running past the last command
  // must end the list as the mark would.
  open.pop_back();  // no end mark
  interpreter.Start(&open, 3, -1, -1);
  EXPECT_EQ(RunFrames(interpreter, 3), 1);
  EXPECT_EQ(Get(Normal(3)), 1);
}

TEST_F(InterpreterRunTest, ADatabaseMissIsReportedAfterTheCommand) {
  // The step that read the missing entry ends at the end-step command on line 1.
  LoadCommonEvents({Event({Set(Normal(1), UserCell(1, 50, 0)), Command({1002}), Set(Normal(2), 1)})});
  ASSERT_EQ(RunCommon(0), 1);
  ASSERT_EQ(errors.size(), 2u) << "the database's own report, then the interpreter's";
  EXPECT_EQ(errors[1][0], "Ev-1 Common0 Line1 DBの存在しない部分を読みに行こうとしました");
  // Reporting clears the flag, so one miss is not reported again after later commands.
  EXPECT_EQ(DbReadErrorFlag, 0);
  EXPECT_EQ(Get(Normal(2)), 1);
}

// Commands whose handler decides the step end it, and a database miss read before them is
// reported right after them; commands that go straight on let the quit that follows come first,
// and the report with it never comes.
TEST_F(InterpreterRunTest, ADatabaseMissIsReportedWhereTheStepEnds) {
  ScratchFolder scratch;
  // Some cases work with save slots, so the test runs inside a scratch folder until Leave.
  scratch.Enter();
  struct Case {
    const char* what;
    Command command;
    bool endsStep;
  };
  const Case cases[] = {
      {"string operation", Command({122, Text(0), 0, 0}, 0, {"x"}), true},
      {"save", Command({220, 0, 1}), true},
      {"read a save slot's variable", Command({221, Normal(3), 1, Normal(4)}), true},
      {"write a save slot's variable", Command({222, Normal(3), 1, Normal(4)}), true},
      {"map tile", Command({242, 0, 0, 0, 1, 1, 0}), true},
      {"insert a common event", Command({300, 0, 0}, 0, {"no such event"}), true},
      {"extended system command", Command({10001, 999}), true},
      {"variable operation", Set(Normal(3), 1), false},
      {"debug comment", Command({106}, 0, {"note"}), false},
      {"label", Label("here"), false},
  };
  const std::string report = "Ev-1 Common0 Line1 DBの存在しない部分を読みに行こうとしました";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadCommonEvents({Event({Set(Normal(1), UserCell(1, 50, 0)), c.command, Command({175})})});
    errors.clear();
    // Cleared for each case, because a miss that was never reported must not count for the next
    // one. The scene is set back for the same reason, since the quit leaves it at -1.
    DbReadErrorFlag = 0;
    run.Scene = 1;
    RunCommon(0);
    EXPECT_EQ(run.Scene, -1);
    const bool reported =
        std::any_of(errors.begin(), errors.end(), [&](const std::vector<std::string>& e) { return e[0] == report; });
    EXPECT_EQ(reported, c.endsStep);
  }
  scratch.Leave();
}

TEST_F(InterpreterRunTest, CharacterTargets) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 5;
  SetEventMap(&map);
  interpreter.eventId = 5;
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-2), map.Player());
  // Followers count downwards from -3: the index is -3 minus the target, so -4 gives follower 1.
  // The value -8 lies beyond the followers and gives null.
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-3), &ThePlayer.followers[0]);
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-4), &ThePlayer.followers[1]);
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-8), nullptr);
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-1), &map.events[0].character);
  EXPECT_EQ(interpreter.ResolveCharacterTarget(6), nullptr);
  Put(Normal(4), 5);
  // A target may also be a variable reference: variable 4 holds 5, and the result is the map event
  // with id 5.
  EXPECT_EQ(interpreter.ResolveCharacterTarget(Normal(4)), &map.events[0].character);
  interpreter.eventId = -1;
  // The target -1 means the interpreter's own map event, so it finds nothing when the interpreter
  // belongs to none.
  EXPECT_EQ(interpreter.ResolveCharacterTarget(-1), nullptr);
}

TEST_F(InterpreterRunTest, RouteAndScrollWaitsHoldTheList) {
  TestMap map;
  map.routes = true;
  map.scrolling = true;
  SetEventMap(&map);
  LoadCommonEvents({Event({Command({202}), Set(Normal(1), 1)})});
  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  // A result of -1 means that the list had not ended within the given frames. Command 202 holds it
  // for as long as the map reports running routes.
  EXPECT_EQ(RunFrames(interpreter, 3), -1);
  EXPECT_EQ(Get(Normal(1)), 0);
  map.routes = false;
  EXPECT_EQ(RunFrames(interpreter, 3), 1);
  EXPECT_EQ(Get(Normal(1)), 1);
  EXPECT_FALSE(interpreter.waitAllRoutes);

  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  // Set by hand after Start, since the list has no scroll command. Routes are finished by now, so
  // command 202 no longer holds the list and the scroll alone does.
  interpreter.waitScroll = true;
  EXPECT_EQ(RunFrames(interpreter, 2), -1);
  map.scrolling = false;
  EXPECT_EQ(RunFrames(interpreter, 2), 1);
}

}  // namespace
}  // namespace ev
