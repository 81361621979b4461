// Plain commands on number variables run in the interpreter's loop of cell commands, which leaves
// to the handlers every form it does not take; what a game sees must not tell the two apart.
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

class CellRunTest : public EventTest {};

inline constexpr int32_t ThisEventSelf1 = 1100001;

// A map event's page, started as a game starts it, loops over arithmetic and a two-way branch whose
// commands hand over to their handlers midway (the event's own self variable).
TEST_F(CellRunTest, MapEventPageLoopsThroughArithmeticAndBranches) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 4;
  map.events[0].startRequest = true;
  map.events[0].pages[0] = Commands({Set(Normal(1), 0), Repeat(10),
                                     Add(Normal(1), 3, 1),
                                     Variable(ThisEventSelf1, Normal(1), 2, 0, 2, 0, 1),
                                     If({{Normal(1), 15, 1}}, 1),
                                     Case(1, 1),
                                     Add(Normal(2), 1, 2),
                                     ElseCase(1),
                                     Variable(Normal(3), ThisEventSelf1, 0, 1, 0, 0, 2),
                                     BranchEnd(1),
                                     LoopEnd(),
                                     Set(Normal(4), 1)});
  SetEventMap(&map);
  EventInterpreter main;
  main.Reset(true);
  FrameCommandCount = 0;
  main.Run();
  EXPECT_EQ(main.commandList, nullptr) << "the page ran to its end in one frame";
  EXPECT_EQ(Get(Normal(1)), 30);
  EXPECT_EQ(Get(1000000 + 4 * 10 + 1), 60) << "the event's self variable 1";
  EXPECT_EQ(Get(Normal(2)), 6) << "passes 5 to 10";
  EXPECT_EQ(Get(Normal(3)), 6 + 12 + 18 + 24) << "passes 1 to 4";
  EXPECT_EQ(Get(Normal(4)), 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(CellRunTest, WatchedWritesInsideARunAreLoggedAtTheirLine) {
  InterfaceLanguage = 1;
  DebugLogWindowIsOpen = [] { return true; };
  ValWatchList = {Normal(2)};
  LoadCommonEvents({Event({Set(Normal(1), 1), Set(Normal(2), 2), Set(Normal(3), 3), Add(Normal(2), Normal(3))})});
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(DebugLogText,
            "# ValWatch=> 2000002=2\r\n     -->[Common0/1line]\r\n"
            "# ValWatch=> 2000002=5\r\n     -->[Common0/3line]\r\n");
  EXPECT_EQ(Get(Normal(1)) + Get(Normal(3)), 4);
}

// A variable read or written through its ID takes the store's map override, as a database read may
// leave it; commands that name no variable leave it.
TEST_F(CellRunTest, VariableAccessTakesTheMapOverride) {
  struct OverrideCase {
    const char* name;
    std::vector<Command> program;
    int32_t override;
  };
  for (const OverrideCase& c : std::vector<OverrideCase>{
           {"a variable operation", {Set(Normal(1), 5)}, -1},
           {"a condition on a variable", {If({{Normal(1), 0, 2}}), Case(1), BranchEnd()}, -1},
           {"a condition on literals", {If({{5, 3, 0}}), Case(1), BranchEnd()}, 7},
           {"comments", {Comment("a"), Comment("b")}, 7},
       }) {
    SCOPED_TRACE(c.name);
    LoadCommonEvents({Event(c.program)});
    interpreter = EventInterpreter();
    interpreter.Start(&CommonEventList[0].commands, TheMapObject.currentMap, -1, 0);
    LiveVariableStore().VariableMapOverride = 7;
    FrameCommandCount = 0;
    interpreter.Run();
    EXPECT_EQ(interpreter.commandList, nullptr);
    EXPECT_EQ(LiveVariableStore().VariableMapOverride, c.override);
  }
}

// A branch not chosen moves on to the next command at its indent; with none after it the list ends
// there, running nothing of the branch.
TEST_F(CellRunTest, BranchWithNothingAfterItAtItsIndentEndsTheList) {
  LoadCommonEvents({Event({Comment("a"), If({{Normal(1), 1, 2}}, 1), Case(1, 1), Set(Normal(2), 1, 2), Set(Normal(3), 1, 2)})});
  EXPECT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(2)), 0);
  EXPECT_EQ(Get(Normal(3)), 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace ev
