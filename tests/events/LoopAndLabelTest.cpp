#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

class LoopAndLabelTest : public EventTest {};

TEST_F(LoopAndLabelTest, CountedLoopsRunTheirBodyCountTimes) {
  struct CountCase {
    int32_t count;
    int32_t runs;
  };
  for (const CountCase& c : std::vector<CountCase>{{5, 5}, {1, 1}, {0, 0}, {-3, 0}}) {
    SCOPED_TRACE(c.count);
    RunBothWays({Repeat(c.count), Add(Normal(1), 1, 1), LoopEnd(), Set(Normal(2), 9)}, [] {});
    EXPECT_EQ(Get(Normal(1)), c.runs);
    EXPECT_EQ(Get(Normal(2)), 9);
  }
  // A count from a variable: 1 + 2 + ... + 100.
  RunBothWays({Repeat(Normal(3)), Add(Normal(4), 1, 1), Variable(Normal(1), Normal(4), 0, 1, 0, 0, 1), LoopEnd()},
              [&] { Put(Normal(3), 100); });
  EXPECT_EQ(Get(Normal(1)), 5050);
}

TEST_F(LoopAndLabelTest, BreakAndContinueInNestedLoops) {
  // Outer endless loop: variable 1 counts passes and the outer loop breaks at 4. The inner loop
  // of 10 skips the rest of its body for odd variable 2 and breaks when it reaches 6.
  const std::vector<Command> program = {
      Loop(),
      Add(Normal(1), 1, 1),
      If({{Normal(1), 3, 0}}, 1),
      Case(1, 1),
      Break(2),
      BranchEnd(1),
      Set(Normal(2), 0, 1),
      Repeat(10, 1),
      Add(Normal(2), 1, 2),
      If({{Normal(2), 6, 1}}, 2),
      Case(1, 2),
      Break(3),
      BranchEnd(2),
      Variable(Normal(5), Normal(2), 2, 0, 4, 0, 2),  // variable 5 := variable 2 mod 2
      If({{Normal(5), 1, 2}}, 2),
      Case(1, 2),
      Continue(3),
      BranchEnd(2),
      Add(Normal(3), 1, 2),  // even values of variable 2 below 6: 2 and 4
      LoopEnd(1),
      LoopEnd(),
      Set(Normal(4), 1),
  };
  const Snapshot end = RunBothWays(program, [] {});
  EXPECT_EQ(Get(Normal(1)), 4);
  EXPECT_EQ(Get(Normal(3)), 6) << "two even values in each of three passes";
  EXPECT_EQ(Get(Normal(4)), 1);
}

// The end of an endless loop counts its passes down when it runs plain; precompiled, it always
// goes back, so such a loop is left only by its break even once its counter has run out (as it
// does after two billion passes, here set directly while the loop waits).
TEST_F(LoopAndLabelTest, PrecompiledEndlessLoopIsLeftOnlyByItsBreak) {
  const std::vector<Command> program = {
      Loop(),
      Add(Normal(1), 1, 1),
      If({{Normal(1), 5, 1}}, 1),
      Case(1, 1),
      Break(2),
      BranchEnd(1),
      Wait(1, 1),
      LoopEnd(),
      Set(Normal(2), 1),
  };
  struct SpentCase {
    bool precompiled;
    int32_t passes;
  };
  for (const SpentCase& c : std::vector<SpentCase>{{false, 1}, {true, 5}}) {
    SCOPED_TRACE(c.precompiled ? "precompiled" : "plain");
    ResetDatabases();
    LoadCommonEvents({Event(program)});
    if (c.precompiled) PrecompileCommonEvents();
    interpreter = EventInterpreter();
    interpreter.Start(&CommonEventList[0].commands, TheMapObject.currentMap, -1, 0);
    ASSERT_EQ(RunFrames(interpreter, 1), -1) << "the first pass waits";
    ASSERT_EQ(interpreter.loopCounters.size(), 1u);
    interpreter.loopCounters.back() = 0;
    EXPECT_GT(RunFrames(interpreter, 100), 0);
    EXPECT_EQ(Get(Normal(1)), c.passes);
    EXPECT_EQ(Get(Normal(2)), 1);
  }
}

TEST_F(LoopAndLabelTest, ContinueAtTheLastRepeatLeavesTheLoop) {
  RunBothWays({Repeat(3), Add(Normal(1), 1, 1), Continue(1), Add(Normal(2), 1, 1), LoopEnd(), Set(Normal(3), 1)}, [] {});
  EXPECT_EQ(Get(Normal(1)), 3);
  EXPECT_EQ(Get(Normal(2)), 0);
  EXPECT_EQ(Get(Normal(3)), 1);
}

TEST_F(LoopAndLabelTest, BreakAndContinueOutsideLoopsDoNothing) {
  RunBothWays({Break(0), Continue(0), Set(Normal(1), 1)}, [] {});
  EXPECT_EQ(Get(Normal(1)), 1);
}

TEST_F(LoopAndLabelTest, LabelJumps) {
  // Forward out of a loop: the loop is left, and its loop end later does not repeat anything.
  RunBothWays({Loop(), Add(Normal(1), 1, 1), Jump("out", 1), LoopEnd(), Label("out"), Add(Normal(2), 1)}, [] {});
  EXPECT_EQ(Get(Normal(1)), 1);
  EXPECT_EQ(Get(Normal(2)), 1);

  // Backward into a counted loop: the loop is entered with no repeats left.
  RunBothWays({Repeat(1), Label("in", 1), Add(Normal(1), 1, 1), LoopEnd(), Add(Normal(2), 1),
               If({{Normal(2), 3, 4}}), Case(1), Jump("in", 1), BranchEnd()},
              [] {});
  EXPECT_EQ(Get(Normal(1)), 3);
  EXPECT_EQ(Get(Normal(2)), 3);

  // A label both before and after: the one before wins, then the counter stops the jumping.
  RunBothWays({Label("x"), Add(Normal(1), 1), If({{Normal(1), 2, 4}}), Case(1), Jump("x", 1), BranchEnd(), Set(Normal(2), 1),
               Label("x"), Add(Normal(3), 1)},
              [] {});
  EXPECT_EQ(Get(Normal(1)), 2);
  EXPECT_EQ(Get(Normal(3)), 1);

  // A missing label does nothing.
  RunBothWays({Jump("nowhere"), Set(Normal(1), 4)}, [] {});
  EXPECT_EQ(Get(Normal(1)), 4);
}

// The loop stacks as the interpreter keeps them, changed by a jump's steps.
using LoopStack = std::vector<std::pair<int32_t, int32_t>>;
LoopStack AfterSteps(LoopStack stack, const std::vector<std::pair<int32_t, int32_t>>& steps) {
  for (const auto& step : steps) {
    if (step.first != -1) stack.push_back(step);
    else if (!stack.empty()) stack.pop_back();
  }
  return stack;
}

// The precompiled jump lands where the scan of the list lands and leaves the loop stacks as the
// scan's steps leave them, whichever loops lie between, whether they pair up or not.
TEST_F(LoopAndLabelTest, PrecompiledJumpsChangeTheLoopStacksAsTheScanDoes) {
  const std::vector<std::vector<Command>> lists = {
      {Loop(), Repeat(3, 1), Jump("a", 2), LoopEnd(1), Loop(1), LoopEnd(1), LoopEnd(), Label("a"), Repeat(2),
       Label("b", 1), LoopEnd(), Loop(), Repeat(1, 1), Jump("b", 2), LoopEnd(1), LoopEnd()},
      {Label("top"), Loop(), Loop(1), Repeat(2, 2), LoopEnd(2), Jump("top", 2), LoopEnd(1), Repeat(1, 1),
       Jump("top", 2), LoopEnd(1), LoopEnd()},
      // Loop ends without their starts, and starts left open.
      {LoopEnd(), Jump("x"), LoopEnd(), LoopEnd(), Loop(), Label("x"), Loop(), Jump("x"), Repeat(4), LoopEnd()},
  };
  for (size_t n = 0; n < lists.size(); ++n) {
    LoadCommonEvents({Event(lists[n])});
    PrecompileCommonEvents();
    const std::vector<EventCommand>& list = CommonEventList[0].commands;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].Code() != 213) continue;
      const std::vector<int32_t>& jt = list[i].jumpTargets;
      ASSERT_GE(jt.size(), 3u) << "list " << n << " jump " << i;
      std::vector<std::pair<int32_t, int32_t>> steps;
      for (int32_t k = 0; k < jt[2]; ++k) steps.emplace_back(jt[3 + 2 * k], jt[4 + 2 * k]);
      const LabelJump scan = FindLabelJump(list, i, list[i].textArguments[0],
                                           [](const EventCommand& c) { return c.textArguments[0]; });
      ASSERT_TRUE(scan.found);
      EXPECT_EQ(jt[1], scan.target) << "list " << n << " jump " << i;
      for (const LoopStack& start : {LoopStack{}, LoopStack{{0, 5}}, LoopStack{{0, 1}, {1, 7}, {2, 3}, {3, 0}}})
        EXPECT_EQ(AfterSteps(start, steps), AfterSteps(start, scan.steps)) << "list " << n << " jump " << i;
    }
  }
}

// Every jump of a long list finds its label without a scan of the list: 100,000 of them stay
// well inside the suite's time limit (a scan per jump took over half a minute).
TEST_F(LoopAndLabelTest, ManyJumpsArePrecompiledWithoutAScanPerJump) {
  constexpr size_t Jumps = 100000;
  CommonEventList.assign(1, CommonEvent());
  std::vector<EventCommand>& list = CommonEventList[0].commands;
  list.clear();
  auto command = [](int32_t code, std::string text) {
    EventCommand c;
    c.intArguments = {code};
    c.textArguments = {std::move(text)};
    return c;
  };
  list.push_back(command(212, "start"));
  for (size_t i = 0; i < Jumps; ++i) list.push_back(command(213, i % 2 ? "start" : "end"));
  list.push_back(command(212, "end"));
  list.push_back(command(-1, ""));
  PrecompileCommonEvents();
  EXPECT_EQ(list[1].jumpTargets, (std::vector<int32_t>{1, static_cast<int32_t>(Jumps + 1), 0}));
  EXPECT_EQ(list[Jumps].jumpTargets, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(LoopAndLabelTest, LoopsWithoutTheirPartnerKeepPlainCommands) {
  LoadCommonEvents({Event({Loop(), Add(Normal(1), 1, 1), Break(1), Repeat(0), LoopEnd(), Continue(0)}),
                    Event({Repeat(0), LoopEnd(), Repeat(2), Continue(1), LoopEnd(), Jump("a\\b"), Continue(0)})});
  PrecompileCommonEvents();
  std::vector<int32_t> unclosed;
  for (size_t i : {0, 2, 3, 4, 5}) unclosed.push_back(CommonEventList[0].commands[i].Code());
  EXPECT_EQ(unclosed, (std::vector<int32_t>{170, 171, 179, 498, 176})) << "an unclosed loop";
  const auto& paired = CommonEventList[1].commands;
  EXPECT_EQ(paired[0].Code(), 179000) << "a literal count of 0 skips the loop";
  EXPECT_EQ(paired[0].jumpTargets, std::vector<int32_t>{1});
  EXPECT_EQ(paired[1].Code(), 498001);
  EXPECT_EQ(paired[3].Code(), 176000);
  EXPECT_EQ(paired[3].jumpTargets, (std::vector<int32_t>{2, 4}));
  EXPECT_TRUE(paired[5].jumpTargets.empty()) << "a label with escape codes is found at run time";
  EXPECT_EQ(paired[6].Code(), 176) << "outside any loop";
}

}  // namespace
}  // namespace ev
