/*
 * Runs number and string conditions and reads variable 1 to see which body was entered. Number
 * conditions go through RunBothWays, which runs a list plain and precompiled, so a difference
 * between the two forms shows up. One test looks at the precompiled commands themselves, at their
 * codes and jump targets, and the string conditions are loaded and run directly.
 */
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

// A condition command with its cases: variable 1 records the body that ran (100 for the else).
std::vector<Command> Branching(const std::vector<Condition>& conditions) {
  // The positions matter to the jump targets checked further down: with one condition the case
  // stands at 1, the else at 3 and the branch end at 5.
  std::vector<Command> program{If(conditions)};
  for (size_t k = 1; k <= conditions.size(); ++k) {
    program.push_back(Case(static_cast<int32_t>(k)));
    program.push_back(Set(Normal(1), static_cast<int32_t>(k), 1));
  }
  program.push_back(ElseCase());
  program.push_back(Set(Normal(1), 100, 1));
  program.push_back(BranchEnd());
  program.push_back(Add(Normal(2), 1));  // after the branch
  return program;
}

struct ConditionCase {
  const char* name;
  std::vector<Condition> conditions;
  int32_t body;
};

// Combined with the operator, this makes the right side a plain number whatever its size. With
// operator 4, the 7 in variable 10 is below 2000010; taken as a variable ID the right side would
// be 7 too, and the condition would fail.
constexpr int32_t LiteralRight = 0x10;

class ConditionCommandTest : public EventTest {};

// Operator 6 holds when the left side has all bits of the right: 7 & 6 is 6 and holds, while 6 & 7
// is 6, not 7, and fails.
TEST_F(ConditionCommandTest, NumberConditionsPlainAndPrecompiled) {
  // Variable 10 holds 7, variable 11 holds 6; user cell (1, 2, 0) holds 201.
  const std::vector<ConditionCase> cases = {
      {"> holds", {{Normal(10), 6, 0}}, 1},
      {"> fails", {{Normal(10), 7, 0}}, 100},
      {">= on equal", {{Normal(10), 7, 1}}, 1},
      {"== against a variable", {{Normal(10), Normal(10), 2}}, 1},
      {"<= fails", {{Normal(10), 6, 3}}, 100},
      {"< holds", {{Normal(10), 8, 4}}, 1},
      {"!= holds", {{Normal(10), Normal(11), 5}}, 1},
      {"and-mask: 7 holds for 6", {{Normal(10), Normal(11), 6}}, 1},
      {"and-mask: 6 fails for 7", {{Normal(11), 7, 6}}, 100},
      {"operator 7 never holds", {{Normal(10), 0, 7}}, 100},
      {"a literal flag takes a large right side as it stands", {{Normal(10), 2000010, 4 | LiteralRight}}, 1},
      {"a large right side is a variable", {{Normal(10), Normal(11), 0}}, 1},
      {"a database cell on the left", {{UserCell(1, 2, 0), 200, 0}}, 1},
      {"the first that holds wins", {{Normal(10), 100, 0}, {Normal(10), 1, 0}, {Normal(10), 2, 0}}, 2},
      {"none of four holds", {{Normal(10), 100, 0}, {Normal(10), 100, 0}, {Normal(10), 100, 0}, {Normal(10), 100, 0}}, 100},
      {"five conditions", {{Normal(10), 100, 0}, {Normal(10), 100, 0}, {Normal(10), 100, 0}, {Normal(10), 100, 0}, {Normal(10), 1, 0}}, 5},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunBothWays(Branching(c.conditions), [&] {
      Put(Normal(10), 7);
      Put(Normal(11), 6);
    });
    EXPECT_EQ(Get(Normal(1)), c.body);
    // The add follows the branch, so a 2 would mean that the second run had built on the values of
    // the first.
    EXPECT_EQ(Get(Normal(2)), 1) << "the list goes on after the branch";
  }
}

TEST_F(ConditionCommandTest, PrecompiledFormsAndTheirCases) {
  // Event 0 gets a code of its own, event 1 keeps 111 but gains targets, and events 2 to 4 get no
  // targets on their condition.
  LoadCommonEvents({Event(Branching({{Normal(10), 6, 0}})), Event(Branching({{Normal(10), 6, 0}, {Normal(10), 1, 2}})),
                    Event(Branching({{Normal(10), 1, 0}, {Normal(10), 1, 0}, {Normal(10), 1, 0}, {Normal(10), 1, 0},
                                     {Normal(10), 1, 0}})),
                    Event(Branching({{Normal(10), 1, 7}})),
                    // Cases out of the order of the conditions keep the plain form.
                    Event({If({{Normal(10), 1, 0}, {Normal(10), 1, 0}}), Case(2), Set(Normal(1), 2, 1), Case(1),
                           Set(Normal(1), 1, 1), BranchEnd()})});
  PrecompileCommonEvents();
  const auto& single = CommonEventList[0].commands;
  EXPECT_EQ(single[0].Code(), 111000);
  EXPECT_EQ(single[1].jumpTargets, (std::vector<int32_t>{2, 5})) << "a case carries the branch end";
  EXPECT_EQ(single[3].jumpTargets, (std::vector<int32_t>{2, 5}));
  // Element 6 is the index of the first case and element 10 that of the else.
  EXPECT_EQ(single[0].jumpTargets[6], 1);
  EXPECT_EQ(single[0].jumpTargets[10], 3);
  EXPECT_EQ(CommonEventList[1].commands[0].Code(), 111) << "two conditions keep 111 with their operands";
  EXPECT_FALSE(CommonEventList[1].commands[0].jumpTargets.empty());
  EXPECT_TRUE(CommonEventList[2].commands[0].jumpTargets.empty()) << "five conditions stay plain";
  EXPECT_EQ(CommonEventList[3].commands[0].Code(), 111) << "an operator above 6 stays plain";
  EXPECT_TRUE(CommonEventList[3].commands[0].jumpTargets.empty());
  EXPECT_TRUE(CommonEventList[4].commands[0].jumpTargets.empty());
  // The 3 is the index of the next case command, and the 1 before it differs from the 2 that goes
  // with a branch end.
  EXPECT_EQ(CommonEventList[4].commands[1].jumpTargets, (std::vector<int32_t>{1, 3})) << "a plain case finds the next case";
}

TEST_F(ConditionCommandTest, NoHoldingConditionEntersOnlyBranchZero) {
  // Without an else, nothing runs; a case of branch 0 is the else.
  RunBothWays({If({{Normal(10), 1, 0}}), Case(1), Set(Normal(1), 1, 1), BranchEnd(), Set(Normal(2), 5)}, [] {});
  EXPECT_EQ(Get(Normal(1)), 0);
  EXPECT_EQ(Get(Normal(2)), 5);
}

TEST_F(ConditionCommandTest, NestedBranchesUseTheirOwnIndent) {
  const std::vector<Command> program = {
      If({{Normal(10), 0, 0}}),
      Case(1),
      If({{Normal(11), 0, 0}}, 1),
      Case(1, 1),
      Set(Normal(1), 11, 2),
      ElseCase(1),
      Set(Normal(1), 10, 2),
      BranchEnd(1),
      Add(Normal(2), 1, 1),
      ElseCase(),
      Set(Normal(1), 0, 1),
      BranchEnd(),
  };
  // The outer condition holds and the inner one fails, so the else at indent 1 has to set 10. If
  // the inner condition took the outer else instead, variable 1 would end at 0 and variable 2
  // would miss its add.
  RunBothWays(program, [&] { Put(Normal(10), 1); });
  EXPECT_EQ(CommonEventList[0].commands[0].Code(), 111000);
  EXPECT_EQ(CommonEventList[0].commands[2].Code(), 111000);
  EXPECT_EQ(Get(Normal(1)), 10);
  EXPECT_EQ(Get(Normal(2)), 1);
}

TEST_F(ConditionCommandTest, StringConditions) {
  VariableStore& store = LiveVariableStore();
  // Packs one string condition: the variable ID in the low 24 bits, bit 24 set when the right side
  // is a variable, and the operator from bit 28 up. The work is done unsigned so that high
  // operator bits cannot overflow a signed shift.
  auto word = [](int32_t variable, int32_t op, bool rightIsVariable) {
    return static_cast<int32_t>(static_cast<uint32_t>(variable) | (rightIsVariable ? 1u << 24 : 0u) |
                                static_cast<uint32_t>(op) << 28);
  };
  struct StringCase {
    const char* name;
    Command command;
    int32_t body;
  };
  // A body of 0 means that no case ran. After the condition words comes one right-side slot for
  // each condition: in the command with two, the 0 goes with the text "nope" and Text(1) with the
  // second condition, which therefore wins.
  const std::vector<StringCase> cases = {
      {"equal text", Command({112, 1, word(Text(0), 0, false)}, 0, {"hello world"}), 1},
      {"not equal", Command({112, 1, word(Text(0), 1, false)}, 0, {"hello"}), 1},
      {"contains", Command({112, 1, word(Text(0), 2, false)}, 0, {"lo wo"}), 1},
      {"begins with fails", Command({112, 1, word(Text(0), 3, false)}, 0, {"world"}), 0},
      {"begins with", Command({112, 1, word(Text(0), 3, false)}, 0, {"hell"}), 1},
      {"operator 4 never holds", Command({112, 1, word(Text(0), 4, false)}, 0, {"hello world"}), 0},
      {"right side from a variable, second condition wins",
       Command({112, 2, word(Text(0), 0, false), word(Text(0), 0, true), 0, Text(1)}, 0, {"nope"}), 2},
      {"an empty search text is never contained", Command({112, 1, word(Text(0), 2, false)}, 0, {""}), 0},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The list has no else, so a row expecting 0 relies on variable 1 being back at 0 after a row
    // that left 1.
    LoadCommonEvents({Event({c.command, Case(1), Set(Normal(1), 1, 1), Case(2), Set(Normal(1), 2, 1), BranchEnd()})});
    store.WriteStringVariable(Text(0), nullptr, "hello world");
    store.WriteStringVariable(Text(1), nullptr, "hello world");
    ASSERT_EQ(RunCommon(0), 1);
    EXPECT_EQ(Get(Normal(1)), c.body);
  }
}

// The stored text is seven bytes, and its length byte 4 counts itself and the three letters. The
// literal is split after \x04 because the letters a, b and c would otherwise be read as further
// hex digits.
TEST_F(ConditionCommandTest, ContainsSkipsControlSequences) {
  VariableStore& store = LiveVariableStore();
  // Operator 2 with bit 24 clear, so the text searched for is the command's own "abc".
  const int32_t contains = static_cast<int32_t>(static_cast<uint32_t>(Text(0)) | 2u << 28);
  LoadCommonEvents({Event({Command({112, 1, contains}, 0, {"abc"}), Case(1), Set(Normal(1), 1, 1), BranchEnd()})});
  // Byte 1, length 4, three bytes "abc": the "abc" inside the sequence does not count.
  store.WriteStringVariable(Text(0), nullptr, std::string("x\x01\x04" "abc" "y", 7));
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), 0);
}

}  // namespace
}  // namespace ev
