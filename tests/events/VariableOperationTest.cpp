/*
 * Checks the variable operation command, and in the last test command 124, by running small common
 * events against the live variable store. Much of it compares two ways of running: the plain
 * command, and the form PrecompileCommonEvents leaves in CommonEventList, which may carry another
 * code, variable references and jump targets. A list is loaded first, precompiled where the test
 * needs it, then run as common event 0, after which the variables and reported errors are read.
 * The arithmetic cases come from a table, so a further operator or limit can be covered by adding
 * a row.
 */
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

// One row: values put in before the run, the command, and the one variable read afterwards. The
// target is given apart from the command because the two can differ, as with an indirect target or
// a cell named by extra arguments. A variable that is not listed is expected to hold 0, as the
// zero divisors do.
struct ArithmeticCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> start;  // variable, value
  Command command;
  int32_t target;
  int32_t expected;
};

// Bits of Variable's sixth argument, combined with |. Clamp limits a stored result to 999,999
// either way, Real keeps fractions until the value is stored, the literal bits take an operand as
// a number even where it could be a variable ID, and the indirect bits go on to the variable whose
// ID is held.
constexpr int32_t Clamp = 1, Real = 2, Literal1 = 4, Literal2 = 8, IndirectTarget = 16, Indirect1 = 32;

// Every case runs as a one-command program, plain and precompiled; both must give the value.
const std::vector<ArithmeticCase>& ArithmeticCases() {
  // The first six arguments are target, two operands, assignment operator, right-side operator and
  // flags. The right side is worked out first, then applied to the target: operators 2 and 2 with
  // 100, 6 and 7 give 100 - 6 * 7 = 58. INT32_MIN / -1 is 2,147,483,648, which does not fit in 32
  // bits, and must still end at the 2,000,000,000 limit. Angles are in tenths of a degree and
  // sines in thousandths, so the sine of 900 is 1000. In real mode 1 + 7 / 2 is 4.5, stored as 4.
  static const std::vector<ArithmeticCase> cases = {
      {"assign a literal", {}, Variable(Normal(1), 5, 0, 0, 0), Normal(1), 5},
      {"add a sum of variables", {{Normal(1), 10}, {Normal(2), 3}, {Normal(3), 4}}, Variable(Normal(1), Normal(2), Normal(3), 1, 0), Normal(1), 17},
      {"subtract a product", {{Normal(1), 100}, {Normal(2), 6}, {Normal(3), 7}}, Variable(Normal(1), Normal(2), Normal(3), 2, 2), Normal(1), 58},
      {"multiply by a difference", {{Normal(1), 3}, {Normal(2), 10}, {Normal(3), 4}}, Variable(Normal(1), Normal(2), Normal(3), 3, 1), Normal(1), 18},
      {"divide by a zero variable leaves x", {{Normal(1), 50}}, Variable(Normal(1), Normal(2), 0, 4, 0), Normal(1), 50},
      {"remainder by zero gives 0", {{Normal(1), 50}}, Variable(Normal(1), Normal(2), 0, 5, 0), Normal(1), 0},
      {"divide by a literal sum", {{Normal(1), 50}}, Variable(Normal(1), 3, 4, 4, 0), Normal(1), 7},
      {"right side divided by zero counts as 1", {}, Variable(Normal(1), 9, Normal(2), 0, 3), Normal(1), 9},
      {"right-side remainder keeps the dividend's sign", {}, Variable(Normal(1), -7, 3, 0, 4), Normal(1), -1},
      {"the lowest number divided by -1 saturates", {}, Variable(Normal(1), INT32_MIN, -1, 0, 3), Normal(1), 2000000000},
      {"x divided by -1", {{Normal(1), -1999999999}, {Normal(2), -1}}, Variable(Normal(1), Normal(2), 0, 4, 0), Normal(1), 1999999999},
      {"the lowest number's remainder by -1", {}, Variable(Normal(1), INT32_MIN, -1, 0, 4), Normal(1), 0},
      {"x's remainder by a negative variable", {{Normal(1), 17}, {Normal(2), -5}}, Variable(Normal(1), Normal(2), 0, 5, 0), Normal(1), 2},
      {"bitwise and", {}, Variable(Normal(1), 12, 10, 0, 5), Normal(1), 8},
      {"right-side operator above 6 gives 0", {{Normal(1), 4}}, Variable(Normal(1), 12, 10, 0, 9), Normal(1), 0},
      {"a sum saturates at 2,000,000,000", {{Normal(2), 1500000000}, {Normal(3), 1500000000}}, Variable(Normal(1), Normal(2), Normal(3), 0, 0), Normal(1), 2000000000},
      {"x + v saturates below", {{Normal(1), -1900000000}, {Normal(2), -500000000}}, Variable(Normal(1), Normal(2), 0, 1, 0), Normal(1), -2000000000},
      {"x * v saturates", {{Normal(1), 100000}, {Normal(2), 100000}}, Variable(Normal(1), Normal(2), 0, 3, 0), Normal(1), 2000000000},
      {"the clamp flag stops at 999,999", {{Normal(2), 1500000}}, Variable(Normal(1), Normal(2), 0, 0, 0, Clamp), Normal(1), 999999},
      {"lower bound keeps the larger", {{Normal(1), 10}}, Variable(Normal(1), 5, 0, 6, 0), Normal(1), 10},
      {"upper bound keeps the smaller", {{Normal(1), 10}}, Variable(Normal(1), 5, 0, 7, 0), Normal(1), 5},
      {"absolute value", {}, Variable(Normal(1), -42, 0, 8, 0), Normal(1), 42},
      {"angle of (0, 10)", {}, Variable(Normal(1), 0, 10, 9, 0), Normal(1), 900},
      {"angle of (-10, 0)", {}, Variable(Normal(1), -10, 0, 9, 0), Normal(1), 1800},
      {"angle of (10, 0)", {}, Variable(Normal(1), 10, 0, 9, 0), Normal(1), 0},
      {"sine of 900", {}, Variable(Normal(1), 900, 0, 10, 0), Normal(1), 1000},
      {"cosine of 900", {}, Variable(Normal(1), 900, 0, 11, 0), Normal(1), 0},
      {"assignment operator 12 stores nothing", {{Normal(1), 5}}, Variable(Normal(1), 3, 0, 12, 0), Normal(1), 5},
      {"spare variable target", {}, Variable(Spare(1, 4), 7, 0, 0, 0), Spare(1, 4), 7},
      {"spare variable operands", {{Spare(1, 2), 6}, {Spare(1, 3), 7}}, Variable(Normal(1), Spare(1, 2), Spare(1, 3), 0, 2), Normal(1), 42},
      {"an operand past its set's end reads 0", {{Normal(1), 4}}, Variable(Normal(1), Normal(150), Spare(1, 10), 1, 0), Normal(1), 4},
      {"running common event's self variable", {}, Variable(RunningSelf(3), 8, 0, 1, 0), CommonSelf(0, 3), 8},
      {"common self variable by its plain ID", {{CommonSelf(0, 20), 2}}, Variable(CommonSelf(0, 20), CommonSelf(0, 20), 5, 3, 0), CommonSelf(0, 20), 14},
      {"user database cell target", {}, Variable(UserCell(1, 2, 0), 5, 0, 1, 0), UserCell(1, 2, 0), 206},
      {"system database cell operand", {}, Variable(Normal(1), SystemCell(1, 3, 2), 0, 0, 0), Normal(1), 303},
      {"variant cell by type, data and field", {}, Variable(1100000000, 9, 0, 0, 0, 0, 0, {1, 4, 2}), VariantCell(1, 4, 2), 9},
      {"indirect target", {{Normal(5), Normal(7)}}, Variable(Normal(5), 11, 0, 0, 0, IndirectTarget), Normal(7), 11},
      {"indirect operand", {{Normal(5), Normal(8)}, {Normal(8), 21}}, Variable(Normal(1), Normal(5), 0, 0, 0, Indirect1), Normal(1), 21},
      {"literal flag takes a large number as it stands", {}, Variable(Normal(1), 1500000, 0, 0, 0, Literal1), Normal(1), 1500000},
      {"real division truncates", {}, Variable(Normal(1), 7, 2, 0, 3, Real), Normal(1), 3},
      {"real addition of a quotient", {{Normal(1), 1}}, Variable(Normal(1), 7, 2, 1, 3, Real), Normal(1), 4},
      {"real product saturates", {{Normal(2), 100000}, {Normal(3), 100000}}, Variable(Normal(1), Normal(2), Normal(3), 0, 2, Real), Normal(1), 2000000000},
      {"real lower bound stores only a larger value", {{Normal(1), 3}}, Variable(Normal(1), 5, 2, 6, 3, Real), Normal(1), 3},
      {"real lower bound that loses leaves x beyond the clamp", {{Normal(1), 1500000}}, Variable(Normal(1), 5, 0, 6, 0, Real | Clamp), Normal(1), 1500000},
      {"real upper bound that loses leaves x beyond the clamp", {{Normal(1), -1500000}}, Variable(Normal(1), 5, 0, 7, 0, Real | Clamp), Normal(1), -1500000},
      {"real upper bound that wins is clamped", {{Normal(1), 5}}, Variable(Normal(1), -1500000, 0, 7, 0, Real | Clamp | Literal1), Normal(1), -999999},
  };
  return cases;
}

class VariableOperationTest : public EventTest {};

TEST_F(VariableOperationTest, ArithmeticTablePlainAndPrecompiled) {
  for (const ArithmeticCase& c : ArithmeticCases()) {
    SCOPED_TRACE(c.name);
    // A row such as x * v overwrites its own input, so the start values are handed over as a step
    // that can be repeated for each run.
    RunBothWays({c.command}, [&] {
      for (const auto& [id, value] : c.start) Put(id, value);
    });
    EXPECT_EQ(Get(c.target), c.expected);
    EXPECT_TRUE(errors.empty());
  }
}

// The angle of a vector below the x axis: the plain command cuts the negative angle toward zero,
// the precompiled form rounds the positive angle down, and games run their common events
// precompiled. A vector just below the axis so gives 0 plain and 3599 precompiled.
TEST_F(VariableOperationTest, TheAngleKeepsEachFormsRounding) {
  struct Case {
    int32_t o1, o2;
    int32_t plain, precompiled;
  };
  // (1000, -1) lies about 0.57 tenths of a degree below the axis: cut toward zero that is 0, while
  // measured the long way round it is about 3599.43 and rounds down to 3599. In the last two rows,
  // which are not below the axis, the forms agree.
  const Case cases[] = {{10, -10, 3150, 3149}, {1000, -1, 0, 3599}, {0, -10, 2700, 2699}, {0, 10, 900, 900}, {-10, 0, 1800, 1800}};
  for (const Case& c : cases) {
    for (const bool precompiled : {false, true}) {
      SCOPED_TRACE("(" + std::to_string(c.o1) + ", " + std::to_string(c.o2) + (precompiled ? ") precompiled" : ") plain"));
      ASSERT_GT(RunOneWay({Variable(Normal(1), c.o1, c.o2, 9, 0)}, [] {}, precompiled), 0);
      EXPECT_EQ(Get(Normal(1)), precompiled ? c.precompiled : c.plain);
      if (precompiled) {
        EXPECT_FALSE(CommonEventList[0].commands[0].jumpTargets.empty()) << "it runs precompiled";
      }
    }
  }
}

// The fast forms are made for the frequent simple commands, and only for those.
TEST_F(VariableOperationTest, PrecompilerChoosesTheFastForms) {
  struct Form {
    Command command;
    int32_t code;
  };
  // A fast code is 210000 + 10 * assignment operator + right-side operator: operators 3 and 2 give
  // 210032. A division gets one only when its right side is a literal value other than 0, so 3 + 4
  // and 7 - 2 qualify and 3 - 3 does not. The remaining rows at 121 each break one condition: the
  // operator, the flags, a text or database operand, or a variable number that does not exist.
  const std::vector<Form> forms = {
      {Variable(Normal(1), Normal(2), Normal(3), 0, 0), 210000},
      {Variable(Normal(1), 1, Normal(3), 3, 2), 210032},
      {Variable(Normal(1), 3, 4, 4, 0), 210040},
      {Variable(Normal(1), 7, 2, 4, 1), 210041},
      {Variable(Normal(1), 3, 3, 4, 1), 121},          // the literal difference is 0
      {Variable(Normal(1), Normal(2), 1, 4, 0), 121},  // a variable divisor
      {Variable(Normal(1), 3, 4, 5, 0), 121},          // other operators keep 121 with their operands
      {Variable(Normal(1), 3, 4, 0, 0, Clamp), 121},
      {Variable(Normal(1), 3, 4, 0, 3), 121},
      {Variable(Text(1), 3, 4, 0, 0), 121},
      {Variable(Normal(1), Text(2), 0, 0, 0), 121},
      {Variable(Normal(1), SystemCell(1, 0, 0), 0, 0, 0), 121},
      {Variable(Normal(500), 3, 4, 0, 0), 121},  // no such normal variable
  };
  for (const Form& form : forms) {
    LoadCommonEvents({Event({form.command})});
    PrecompileCommonEvents();
    EXPECT_EQ(CommonEventList[0].commands[0].Code(), form.code) << form.command.ints[1] << " " << form.command.ints[4];
  }
  // Code 121 alone does not show that a command was left plain: this one keeps its code but gains
  // jump targets.
  LoadCommonEvents({Event({Variable(Normal(1), 3, 4, 5, 0)})});
  PrecompileCommonEvents();
  EXPECT_FALSE(CommonEventList[0].commands[0].jumpTargets.empty()) << "precompiled operands under code 121";
}

// A precompiled command keeps the cells it reads and writes in its variable references, apart from
// its jump targets, and finds them again after their storage has moved.
TEST_F(VariableOperationTest, PrecompiledCellsAreTheCommandsVariableReferences) {
  LoadCommonEvents({Event({Variable(Normal(1), Normal(2), 4, 0, 0)})});
  PrecompileCommonEvents();
  const EventCommand& c = CommonEventList[0].commands[0];
  EXPECT_EQ(c.variableReferences.size(), 12u) << "the target and two operands, four numbers each";
  EXPECT_EQ(c.jumpTargets.size(), 8u) << "no operand among the jump targets";
  std::vector<int32_t>& normal = LiveVariableStore().numberSets[0];
  // Copies the values into a new buffer and swaps it in. The old buffer stays alive in moved until
  // the test ends, so a command still using old addresses would work on the old cells and miss the
  // 7 written next; the expected 11 is that 7 plus the literal 4.
  std::vector<int32_t> moved;
  moved.reserve(normal.size() * 4);
  moved.assign(normal.begin(), normal.end());
  normal.swap(moved);
  LiveVariableStore().WriteVariable(Normal(2), 7);
  ASSERT_GT(RunCommon(0), 0);
  EXPECT_EQ(Get(Normal(1)), 11);
}

// A drawn 4 becomes 4 + 2000010, the ID of variable 14, which the third command raises by 1
// through variable 1. Literal2 keeps 2000010 from being read as variable 10. The operands are
// given larger first, so their order must not matter, and a total of 300 shows that no draw fell
// outside the range.
TEST_F(VariableOperationTest, RandomStaysBetweenTheOperands) {
  // Counts each value drawn in variable 10 + value; values outside 3 to 5 land elsewhere.
  LoadCommonEvents({Event({Repeat(300), Variable(Normal(1), 5, 3, 0, 6, 0, 1),
                           Variable(Normal(1), Normal(1), 2000010, 0, 0, Literal2, 1),
                           Variable(Normal(1), 1, 0, 1, 0, IndirectTarget, 1), LoopEnd()})});
  GameRandom(GameRandomSeed, 777);
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(13)) + Get(Normal(14)) + Get(Normal(15)), 300);
  EXPECT_GT(Get(Normal(13)), 0);
  EXPECT_GT(Get(Normal(14)), 0);
  EXPECT_GT(Get(Normal(15)), 0);
}

TEST_F(VariableOperationTest, RangeWritesEachVariableFromItsOwnValue) {
  // The extra 2 is the number of variables after the first, so variables 1 to 3 change. Working
  // from the first one's value would give 11 in all three; variable 4 guards the end of the range.
  RunBothWays({Variable(Normal(1), 10, 0, 1, 0, 0x10000, 0, {2})}, [&] {
    Put(Normal(1), 1);
    Put(Normal(2), 2);
    Put(Normal(3), 3);
  });
  EXPECT_EQ(Get(Normal(1)), 11);
  EXPECT_EQ(Get(Normal(2)), 12);
  EXPECT_EQ(Get(Normal(3)), 13);
  EXPECT_EQ(Get(Normal(4)), 0);
}

TEST_F(VariableOperationTest, TextTargetsReplaceAppendAndRefuseNumbers) {
  VariableStore& store = LiveVariableStore();
  // One list holds all four cases, and only the last may report an error: a number meant for a
  // text target is refused and the old text stays.
  LoadCommonEvents({Event({Variable(Text(0), Text(1), Text(2), 0, 0), Variable(Text(3), Text(1), 0, 1, 0),
                           Variable(Text(4), Text(1), 5, 0, 0), Variable(Text(5), 7, 0, 0, 0)})});
  store.WriteStringVariable(Text(1), nullptr, "ab");
  store.WriteStringVariable(Text(2), nullptr, "cd");
  store.WriteStringVariable(Text(3), nullptr, "x");
  store.WriteStringVariable(Text(5), nullptr, "kept");
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(store.ReadStringVariable(Text(0)), "abcd");
  EXPECT_EQ(store.ReadStringVariable(Text(3)), "xab") << "operator 1 appends";
  EXPECT_EQ(store.ReadStringVariable(Text(4)), "ab") << "a right side that reads <<ERROR>> adds nothing";
  EXPECT_EQ(store.ReadStringVariable(Text(5)), "kept");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], MessageCatalog(L"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"));
}

TEST_F(VariableOperationTest, IndirectIdsBelowAMillionAreRefused) {
  // Variables 5 and 6 hold numbers too small to be variable IDs. The refused read must store
  // nothing in variable 1, and the Set between the two refused commands shows that the list runs
  // on.
  LoadCommonEvents({Event({Variable(Normal(1), Normal(5), 0, 0, 0, Indirect1), Set(Normal(9), 1),
                           Variable(Normal(6), 4, 0, 0, 0, IndirectTarget)})});
  Put(Normal(5), 12345);
  Put(Normal(6), 77);
  ASSERT_EQ(RunCommon(0), 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], "変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > 12345");
  EXPECT_EQ(errors[0][1], "処理地点:【コモンEv 0 行 0 】");
  EXPECT_EQ(errors[1][0], "変数操作エラーD：999999以下の場所に格納しようとしました > 77");
  EXPECT_EQ(Get(Normal(1)), 0);
  EXPECT_EQ(Get(Normal(9)), 1) << "the list goes on";
}

// Command 124: the character argument is resolved once, as any character target; a value read
// with "=" is stored as it is, only sums, differences and products saturate.
TEST_F(VariableOperationTest, VariablePlusTakesItsTargetAndValueAsTheyAre) {
  TestMap map;
  map.events.push_back({});
  map.events[0].id = 7;
  SetEventMap(&map);
  // In command 124's control word the item kind starts at bit 12 and the operator at bit 8; "="
  // leaves the operator bits 0. Inside this test Add is this constant and hides the helper of that
  // name.
  constexpr int32_t CharacterItem = 1 << 12, PictureItem = 4 << 12, Add = 1 << 8;
  LoadCommonEvents({Event({Command({150, 3 << 4, 4, 0, 10, 10, 1, 255, Normal(9), 0, 100, 0, 0, 0x646464, 0},
                                   0, {"<SQUARE>"}),
                           Command({124, Normal(1), CharacterItem, Normal(5), 10}),
                           Command({124, Normal(2), PictureItem, 4, 0}), Command({124, Normal(3), PictureItem | Add, 4, 0})})});
  Put(Normal(5), Normal(6));  // names a variable that holds the event's id
  // Variable 5 gives 2,000,006, and that number itself is looked up as an event ID. Following it
  // once more would reach event 7, which does exist, so the -1 below tells the two apart.
  Put(Normal(6), 7);
  // The picture takes its X from here. The number fits in 32 bits but lies above the saturation
  // limit, so "=" keeps it, while adding it to the 1 in variable 3 stops at 2,000,000,000.
  Put(Normal(9), 2100000000);
  Put(Normal(3), 1);
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), -1) << "no map event has the id 2,000,006";
  EXPECT_EQ(Get(Normal(2)), 2100000000) << "the picture's X as it is";
  EXPECT_EQ(Get(Normal(3)), 2000000000) << "a sum saturates";
  EXPECT_TRUE(errors.empty());
  // The map is a local object, so it must be unlinked before it goes.
  SetEventMap(nullptr);
}

}  // namespace
}  // namespace ev
