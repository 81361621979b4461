// The database command in every form, run plain and precompiled from the same start: both runs
// end alike but where the precompiled form has results of its own, and each case's cell, variable
// and error count are checked.
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

constexpr int32_t Read = 0x1000;
constexpr int32_t Variant = 0 << 8, System = 1 << 8, User = 2 << 8;
int32_t Operator(int32_t op) { return op << 4; }

Command Db(int32_t type, int32_t data, int32_t item, int32_t word, int32_t side, std::vector<std::string> texts = {}) {
  return Command({250, type, data, item, word, side}, 0, std::move(texts));
}

class DatabaseCommandTest : public EventTest {};

TEST_F(DatabaseCommandTest, FormsAndErrorsEndAlikePlainAndPrecompiled) {
  struct Case {
    const char* what;
    std::vector<Command> program;
    int32_t checked;  // a number variable or cell
    int32_t expected;
    size_t errors;
  };
  const std::vector<std::string> names{"", "Cells", "Entry4", "Third"};
  const Case cases[] = {
      {"write", {Db(1, 2, 0, User, 55)}, UserCell(1, 2, 0), 55, 0},
      {"add", {Db(1, 2, 0, User | Operator(1), 5)}, UserCell(1, 2, 0), 206, 0},
      {"divide by 0", {Db(1, 2, 0, User | Operator(4), 0)}, UserCell(1, 2, 0), 201, 0},
      {"lower bound", {Db(1, 2, 0, User | Operator(6), 900)}, UserCell(1, 2, 0), 900, 0},
      {"upper bound", {Db(1, 2, 0, User | Operator(7), 900)}, UserCell(1, 2, 0), 201, 0},
      {"from a variable", {Set(Normal(1), 77), Db(1, 3, 2, System, Normal(1))}, SystemCell(1, 3, 2), 77, 0},
      {"indirect source", {Set(Normal(1), 66000), Variable(Normal(2), Normal(1), 0, 0, 0, 4), Db(1, 3, 2, System | 1, Normal(2))},
       SystemCell(1, 3, 2), 66000, 0},
      {"read", {Db(1, 5, 2, Variant | Read, Normal(3))}, Normal(3), 503, 0},
      {"read adds", {Set(Normal(3), 1), Db(1, 5, 2, Variant | Read | Operator(1), Normal(3))}, Normal(3), 504, 0},
      {"read into an indirect target", {Variable(Normal(4), Normal(3), 0, 0, 0, 4), Db(1, 5, 0, Variant | Read | 1, Normal(4))}, Normal(3),
       501, 0},
      {"by names", {Db(0, 0, 0, Variant | Read | 0x70000, Normal(3), names)}, Normal(3), 403, 0},
      {"data count", {Db(1, -1, 0, Variant | Read, Normal(3))}, Normal(3), 10, 0},
      {"item count wins", {Db(1, -1, -1, Variant | Read, Normal(3))}, Normal(3), 3, 0},
      {"type number by name", {Db(0, -3, -3, User | Read | 0x10000, Normal(3), names)}, Normal(3), 1, 0},
      {"count of a missing type", {Db(9, -1, 0, User | Read, Normal(3))}, Normal(3), 0, 1},
      {"text into a number cell", {Db(1, 2, 0, User | 2, 0, {"text"})}, UserCell(1, 2, 0), 201, 1},
      {"text variable into a number cell", {Db(1, 2, 0, User, Text(0))}, UserCell(1, 2, 0), 201, 1},
      {"number into a text cell", {Db(1, 2, 1, User, 5)}, UserCell(1, 2, 0), 201, 1},
      {"text cell into a number", {Db(1, 2, 1, User | Read, Normal(3))}, Normal(3), 0, 1},
      // The cell and the target are read before the source and the case are looked at: a missing
      // entry reports its read (and the read flag) before the text source is refused, an old
      // common self variable as target reports its read before the text cell is refused.
      {"text into a missing number cell", {Db(1, 50, 0, User | 2, 0, {"text"})}, Normal(3), 0, 3},
      {"text cell into an unreadable number target", {Db(1, 2, 1, User | Read, 1500000)}, Normal(3), 0, 2},
      {"negative type, data and item", {Db(-1, -5, -7, User, 5)}, Normal(3), 0, 3},
      {"negative data on a read", {Db(1, -5, 0, User | Read, Normal(3))}, Normal(3), 0, 1},
      {"missing type name", {Db(0, 0, 0, User | 0x10000, 5, {"", "Nothing", "", ""})}, Normal(3), 0, 1},
      {"missing data name", {Db(1, 0, 0, User | 0x20000, 5, {"", "", "Nothing", ""})}, Normal(3), 0, 1},
      {"missing item name", {Db(1, 0, 0, User | 0x40000, 5, {"", "", "", "Nothing"})}, Normal(3), 0, 1},
      {"names ignored without four texts", {Db(1, 2, 0, User | 0x70000, 9, {"x"})}, UserCell(1, 2, 0), 9, 0},
      {"direction 2 does nothing", {Db(1, 2, 0, User | 0x2000, 9)}, UserCell(1, 2, 0), 201, 0},
      {"growing write", {Db(1, 12, 0, Variant, 8)}, VariantCell(1, 12, 0), 8, 0},
  };
  for (const Case& c : cases) {
    errors.clear();
    const Snapshot after = RunBothWays(c.program, [] {});
    EXPECT_EQ(Get(c.checked), c.expected) << c.what;
    EXPECT_EQ(errors.size(), c.errors) << c.what;
    (void)after;
  }
}

// Games run their common events precompiled, so where the precompiled form gives another result
// than the plain command, each keeps its own: "%=" by 0 gives 1 there, a read of an entry the type
// lacks gives the field's default with no report and makes no entry.
TEST_F(DatabaseCommandTest, ThePrecompiledFormKeepsItsOwnResults) {
  struct Case {
    const char* what;
    std::vector<Command> program;
    int32_t checked;  // a number variable or cell
    int32_t plain, precompiled;
    size_t plainErrors, precompiledErrors;
    int32_t plainVariantEntries, precompiledVariantEntries;  // of Variant DB type 1, 10 at the start
  };
  const Case cases[] = {
      {"a cell remainder by 0", {Db(1, 2, 0, User | Operator(5), 0)}, UserCell(1, 2, 0), 0, 1, 0, 0, 10, 10},
      {"a cell divided by 0", {Db(1, 2, 0, User | Operator(4), 0)}, UserCell(1, 2, 0), 201, 201, 0, 0, 10, 10},
      {"a variable remainder by a cell of 0",
       {Set(Normal(3), 7), Db(1, 2, 0, User, 0), Db(1, 2, 0, User | Read | Operator(5), Normal(3))}, Normal(3), 0, 1, 0, 0,
       10, 10},
      {"a missing User DB entry", {Db(1, 50, 0, User | Read, Normal(3))}, Normal(3), 7, 7, 2, 0, 10, 10},
      {"a missing Variant DB entry", {Db(1, 50, 2, Variant | Read, Normal(3))}, Normal(3), 77, 77, 0, 0, 51, 10},
      {"a negative data number from a variable", {Set(Normal(1), -5), Db(1, Normal(1), 0, User | Read, Normal(3))},
       Normal(3), 0, 0, 1, 1, 10, 10},
  };
  for (const Case& c : cases) {
    for (const bool precompiled : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (precompiled ? ", precompiled" : ", plain"));
      ASSERT_GT(RunOneWay(c.program, [] {}, precompiled), 0);
      if (precompiled) {
        const int32_t code = CommonEventList[0].commands[c.program.size() - 1].Code();
        EXPECT_TRUE(code == 250100 || code == 250101) << "the command runs in its fast form";
      }
      EXPECT_EQ(Get(c.checked), precompiled ? c.precompiled : c.plain);
      EXPECT_EQ(errors.size(), precompiled ? c.precompiledErrors : c.plainErrors);
      EXPECT_EQ(VariantDB.GetDataCount(1), precompiled ? c.precompiledVariantEntries : c.plainVariantEntries);
    }
  }
  // The same report for a negative data number either way.
  RunOneWay({Set(Normal(1), -5), Db(1, Normal(1), 0, User, 3)}, [] {}, false);
  const auto plainReport = errors;
  RunOneWay({Set(Normal(1), -5), Db(1, Normal(1), 0, User, 3)}, [] {}, true);
  EXPECT_EQ(errors, plainReport);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0][0], "DB操作：データ番号がマイナスです！ => データ -5");
}

// Data numbers from a variable given to a precompiled write grow the type to the entry, also beyond
// what a cell ID names; only the largest number, which has no count above it, writes nothing.
TEST_F(DatabaseCommandTest, PrecompiledWritesGrowTheTypeToAnyDataNumber) {
  const std::vector<Command> program = {
      Db(1, Normal(1), 0, Variant, 5), Db(1, Normal(2), 2, Variant, 6), Db(1, Normal(2), 2, Variant | Read, Normal(3)),
      Db(1, Normal(4), 0, User, 8), Db(1, Normal(4), 0, User | Read, Normal(5))};
  ASSERT_GT(RunOneWay(program, [this] {
    Put(Normal(1), 2147483647);
    Put(Normal(2), 20000);
    Put(Normal(4), 10003);
  }, true), 0);
  EXPECT_EQ(CommonEventList[0].commands[0].Code(), 250100);
  EXPECT_EQ(VariantDB.GetDataCount(1), 20001);
  EXPECT_EQ(VariantDB.ReadInt(1, 20000, 2), 6);
  EXPECT_EQ(Get(Normal(3)), 6);
  EXPECT_EQ(UserDB.GetDataCount(1), 10004);
  EXPECT_EQ(UserDB.ReadInt(1, 10003, 0), 8);
  EXPECT_EQ(Get(Normal(5)), 8);
  EXPECT_EQ(UserDB.ReadInt(1, 3, 0), 301) << "no other entry was written";
  EXPECT_TRUE(errors.empty());
}

// A text cell knows only replace and append: any other operator leaves it, and its source, alone.
// The source here is a Variant DB text cell the type lacks, which a read would grow the type to.
TEST_F(DatabaseCommandTest, OtherOperatorsOnATextCellDoNotReadTheSource) {
  const int32_t source = VariantCell(1, 50, 1);
  for (const int32_t op : {2, 3, 7, 15}) {
    SCOPED_TRACE(op);
    RunOneWay({Db(1, 2, 1, User | Operator(op), source), Db(1, 2, 1, User | 1 | Operator(op), Normal(1))},
              [&] { Put(Normal(1), source); }, false);
    EXPECT_EQ(VariantDB.GetDataCount(1), 10);
    EXPECT_EQ(UserDB.ReadString(1, 2, 1), "cell 2");
    EXPECT_TRUE(errors.empty());
  }
  // "=" reads it (and so grows the Variant DB type to the entry).
  RunOneWay({Db(1, 2, 1, User, source)}, [] {}, false);
  EXPECT_EQ(VariantDB.GetDataCount(1), 51);
}

TEST_F(DatabaseCommandTest, TextCellsAndNameQueries) {
  LoadCommonEvents({Event({Db(1, 2, 1, Variant | 2, 0, {"new"}), Db(1, 2, 1, Variant | 2 | Operator(1), 0, {"+"}),
                           Db(1, 2, 1, Variant | Read, Text(0)), Db(1, -3, -3, Variant | Read, Text(1)),
                           Db(1, 7, -3, Variant | Read, Text(2)), Db(1, -3, 1, Variant | Read, Text(3)),
                           Db(1, 2, 0, Variant | Read, Text(4))},
                          "texts")});
  ASSERT_GT(RunCommon(0), 0);
  VariableStore& store = LiveVariableStore();
  EXPECT_EQ(store.ReadStringVariable(Text(0)), "new+");
  EXPECT_EQ(store.ReadStringVariable(Text(1)), "Cells");
  EXPECT_EQ(store.ReadStringVariable(Text(2)), "Entry7");
  EXPECT_EQ(store.ReadStringVariable(Text(3)), "Name");
  EXPECT_EQ(errors.size(), 1u) << "a number cell never goes into a text";
}

TEST_F(DatabaseCommandTest, ResetsPutVariantEntriesBack) {
  VariantDbLoadedCounts = {0, 4};
  LoadCommonEvents({Event({Db(1, 3, 0, Variant, 555), Db(1, 3, -2, User, 0)}, "one"),
                    Event({Db(1, 3, 0, Variant, 555), Db(1, -2, 0, User, 0)}, "all")});
  ASSERT_GT(RunCommon(0), 0);
  EXPECT_EQ(VariantDB.ReadInt(1, 3, 0), 7) << "the field's default";
  EXPECT_EQ(VariantDB.GetDataCount(1), 10);
  ASSERT_GT(RunCommon(1), 0);
  EXPECT_EQ(VariantDB.GetDataCount(1), 4) << "the count as loaded";
  VariantDbLoadedCounts.clear();
}

TEST_F(DatabaseCommandTest, ItemNamesCountTheirNumberingMarkersFromTheItem) {
  SystemDB.schemas[1].fieldNames = {"Slot\\d[1]", "Name", "Gap\\d[2]x\\d["};
  LoadCommonEvents({Event({Db(1, -3, 0, System | Read, Text(0)), Db(1, -3, 2, System | Read, Text(1)),
                           Db(1, -3, -3, System | Read, Text(2))},
                          "names")});
  ASSERT_GT(RunCommon(0), 0);
  VariableStore& store = LiveVariableStore();
  EXPECT_EQ(store.ReadStringVariable(Text(0)), "Slot1");
  EXPECT_EQ(store.ReadStringVariable(Text(1)), "Gap4x") << "a marker without its ] is dropped";
  EXPECT_EQ(store.ReadStringVariable(Text(2)), "Cells");
}

}  // namespace
}  // namespace ev
