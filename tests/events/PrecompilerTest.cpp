#include <algorithm>

#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

std::vector<int32_t> Codes(const std::vector<EventCommand>& list) {
  std::vector<int32_t> codes;
  for (const EventCommand& c : list) codes.push_back(c.Code());
  return codes;
}

// A database command: type, data and field as given, the operation word's parts, and the variable side.
Command Database(int32_t selector, int32_t type, int32_t data, int32_t field, int32_t op, int32_t direction,
                 int32_t variable, int32_t nameBits = 0, std::vector<std::string> names = {}) {
  std::vector<std::string> texts{""};
  texts.insert(texts.end(), names.begin(), names.end());
  return Command({250, type, data, field, op << 4 | selector << 8 | direction << 12 | nameBits, variable}, 0, texts);
}

class PrecompilerTest : public EventTest {};

TEST_F(PrecompilerTest, CommentRunsBecomeOneJump) {
  const std::vector<Command> program = {Comment("a"), Comment("b"), Set(Normal(1), 1), Comment("c"),
                                        Command({106}, 0, {"note"}), Command({106}, 0, {"MessageBox:hi"}),
                                        Comment("d"), Comment("e"), Set(Normal(2), 1), Comment("single")};
  LoadCommonEvents({Event(program)});
  PrecompileCommonEvents();
  const auto& list = CommonEventList[0].commands;
  EXPECT_EQ(Codes(list), (std::vector<int32_t>{103000, 103, 210000, 103000, 103, 106, 103000, 103, 210000, 103, -1}));
  EXPECT_EQ(list[0].jumpTargets[0], 1);
  EXPECT_EQ(list[3].jumpTargets[0], 4);
  EXPECT_EQ(list[6].jumpTargets[0], 7);

  // In test play a debug comment is never part of a run and keeps its code.
  TestPlayMode = 1;
  LoadCommonEvents({Event(program)});
  PrecompileCommonEvents();
  EXPECT_EQ(Codes(CommonEventList[0].commands), (std::vector<int32_t>{103000, 103, 210000, 103, 106, 106, 103000, 103, 210000, 103, -1}));
}

// A message-box comment among plain comments still shows its box when the event runs
// precompiled: a run of comments that took it in would jump over it.
TEST_F(PrecompilerTest, MessageBoxCommentsAmongCommentsStillShow) {
  std::vector<std::wstring> boxes;
  DebugCommentMessageBox = [&boxes](const std::wstring& text) { boxes.push_back(text); };
  const std::vector<Command> program = {Comment("a"), Command({106}, 0, {"MessageBox:one"}), Comment("b"),
                                        Command({106}, 0, {"note"}), Command({106}, 0, {"MessageBox:two"}), Comment("c")};
  for (bool precompiled : {false, true}) {
    boxes.clear();
    EXPECT_GT(RunOneWay(program, [] {}, precompiled), 0);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"one", L"two"})) << (precompiled ? "precompiled" : "plain");
  }
  DebugCommentMessageBox = nullptr;
}

TEST_F(PrecompilerTest, ValWatchInTestPlayKeepsEveryListPlain) {
  const std::vector<fixture::CommonEventRecord> events = {Event({Set(Normal(1), 1), Comment("a"), Comment("b")}),
                                                         Event({Command({106}, 0, {"ValWatch:ON=2000001"})})};
  TestPlayMode = 1;
  LoadCommonEvents(events);
  PrecompileCommonEvents();
  EXPECT_EQ(Codes(CommonEventList[0].commands), (std::vector<int32_t>{121, 103, 103, -1}));
  EXPECT_EQ(RewrittenCommands(CommonEventList[0].commands), 0);

  TestPlayMode = 0;
  LoadCommonEvents(events);
  PrecompileCommonEvents();
  EXPECT_EQ(Codes(CommonEventList[0].commands), (std::vector<int32_t>{210000, 103000, 103, -1}));
  EXPECT_EQ(Codes(CommonEventList[1].commands), (std::vector<int32_t>{103, -1}));
}

TEST_F(PrecompilerTest, RunningAgainGivesTheSameLists) {
  LoadCommonEvents({Event({Comment("a"), Comment("b"), Repeat(3), Add(Normal(1), 1, 1), Continue(1), LoopEnd(),
                           If({{Normal(1), 2, 0}}), Case(1), Jump("end", 1), ElseCase(), Set(Normal(2), 1, 1), BranchEnd(),
                           Label("end"), Repeat(0), LoopEnd()})});
  PrecompileCommonEvents();
  const std::vector<EventCommand> once = CommonEventList[0].commands;
  PrecompileCommonEvents();
  const std::vector<EventCommand>& twice = CommonEventList[0].commands;
  ASSERT_EQ(once.size(), twice.size());
  for (size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(once[i].Code(), twice[i].Code()) << i;
    EXPECT_EQ(once[i].jumpTargets, twice[i].jumpTargets) << i;
  }
  RestorePlainCommands(CommonEventList[0].commands);
  EXPECT_EQ(RewrittenCommands(CommonEventList[0].commands), 0);
  EXPECT_EQ(CommonEventList[0].commands[0].Code(), 103);
}

// The precompiled operands name their cells; they stay right whatever moves the storage.
TEST_F(PrecompilerTest, OperandsFollowTheStorageWhenItMoves) {
  const std::vector<Command> program = {Add(Spare(1, 2), 1), Variable(Normal(1), Spare(1, 2), Normal(3), 0, 0),
                                        Add(UserCell(1, 2, 0), 5), Add(RunningSelf(4), 2)};
  LoadCommonEvents({Event(program)});
  PrecompileCommonEvents();
  ASSERT_EQ(RewrittenCommands(CommonEventList[0].commands), 4);
  VariableStore& store = LiveVariableStore();

  // A save is loaded: the whole store is replaced, every list lives elsewhere now.
  VariableStore loaded = store;
  loaded.numberSets[1].assign(10, 0);
  loaded.numberSets[1][2] = 40;
  loaded.numberSets[0].assign(100, 0);
  loaded.numberSets[0][3] = 2;
  store = std::move(loaded);
  // Entries are inserted before the user cell: (1, 2) is now the entry that was (1, 1).
  UserDB.types[1].entries.insert(UserDB.types[1].entries.begin(), DatabaseEntry{{9, 9}, {""}});
  UserDB.types[1].entries.reserve(100);
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Spare(1, 2)), 41);
  EXPECT_EQ(Get(Normal(1)), 43);
  EXPECT_EQ(UserDB.ReadInt(1, 2, 0), 106);
  EXPECT_EQ(UserDB.ReadInt(1, 3, 0), 201);
  EXPECT_EQ(Get(CommonSelf(0, 4)), 2);
}

TEST_F(PrecompilerTest, AnOperandWhoseCellIsGoneActsAsThePlainCommand) {
  // After the program was made, the spare set shrinks below the slot and the user type loses the
  // entry: both forms read and write through the variable store, with its reports.
  const std::vector<Command> program = {Add(Spare(1, 2), 1), Add(UserCell(1, 9, 0), 1), Set(Normal(1), 1)};
  auto shrink = [] {
    LiveVariableStore().numberSets[1].resize(1);
    UserDB.types[1].entries.resize(5);
  };
  LoadCommonEvents({Event(program)});
  shrink();
  ASSERT_EQ(RunCommon(0), 1);
  const Snapshot plain = TakeSnapshot();
  const auto plainErrors = errors;

  ResetDatabases();
  LoadCommonEvents({Event(program)});
  PrecompileCommonEvents();
  ASSERT_EQ(RewrittenCommands(CommonEventList[0].commands), 3);
  shrink();
  errors.clear();
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_TRUE(plain == TakeSnapshot());
  EXPECT_EQ(plainErrors, errors);
  ASSERT_GE(errors.size(), 2u);
  EXPECT_NE(errors[0][1].find("予備変数1のサイズを3個に"), std::string::npos) << errors[0][1];
  EXPECT_EQ(UserDB.GetDataCount(1), 10) << "a write to a missing user entry makes it";
  EXPECT_EQ(UserDB.ReadInt(1, 9, 0), 8) << "its default and one";
  EXPECT_EQ(Get(Normal(1)), 1);
}

// Precompiled arithmetic runs many commands between the dispatcher's checks: a frame of it must
// still end at the frame's command limit exactly where the plain frame ends (the first loop's
// commands count one each in both forms), leave the commands it cannot run alone (a debug
// comment, an operand whose cell is gone) to the dispatcher, and end in the plain form's state.
TEST_F(PrecompilerTest, AFrameOfPrecompiledCommandsEndsWhereThePlainFrameEnds) {
  const std::vector<Command> program = {Repeat(900000),
                                        Add(Normal(1), 1, 1),
                                        Variable(Normal(2), Normal(1), 7, 0, 4, 0, 1),
                                        Add(Normal(3), Normal(2), 1),
                                        Command({106}, 1, {"note"}),
                                        Add(CommonSelf(0, 3), 2, 1),
                                        LoopEnd(),
                                        Repeat(1000),
                                        If({{Normal(2), 3, 0}}, 1),
                                        Case(1, 1),
                                        Add(Normal(3), 1, 2),
                                        ElseCase(1),
                                        Add(Normal(4), Normal(2), 2),
                                        BranchEnd(1),
                                        Add(Normal(2), 1, 1),
                                        LoopEnd(),
                                        Set(Normal(5), 9),
                                        Add(Spare(1, 2), 1),
                                        Set(Normal(6), 7)};
  auto shrink = [] { LiveVariableStore().numberSets[1].resize(1); };
  struct Outcome {
    Snapshot firstFrame, end;
    int32_t counter = 0, line = 0, frames = 0;
    ptrdiff_t current = 0;
    std::vector<std::string> errors;  // title and place of each report; the frame guard's timing varies
  };
  auto run = [&](bool precompiled) {
    Outcome o;
    EXPECT_EQ(RunOneWay(program, shrink, precompiled, 1), -1);
    if (precompiled) EXPECT_GE(RewrittenCommands(CommonEventList[0].commands), 8);
    o.firstFrame = TakeSnapshot();
    o.counter = interpreter.programCounter;
    o.line = CurrentExecutionPosition.line;
    o.current = interpreter.currentCommand - CommonEventList[0].commands.data();
    o.frames = RunFrames(interpreter, 40);
    o.end = TakeSnapshot();
    for (const auto& e : errors) o.errors.push_back(e.at(0) + " | " + e.at(2));
    return o;
  };
  const Outcome plain = run(false), fast = run(true);
  EXPECT_GT(plain.firstFrame.sets[0][1], 0);
  EXPECT_LT(plain.firstFrame.sets[0][1], 900000) << "the first frame ends inside the loop";
  EXPECT_TRUE(plain.firstFrame == fast.firstFrame);
  EXPECT_EQ(plain.counter, fast.counter);
  EXPECT_EQ(plain.line, fast.line);
  EXPECT_EQ(plain.current, fast.current);
  EXPECT_EQ(plain.frames, fast.frames);
  EXPECT_GT(fast.frames, 0);
  EXPECT_TRUE(plain.end == fast.end);
  EXPECT_EQ(fast.end.sets[0][1], 900000);
  EXPECT_EQ(fast.end.sets[0][6], 7);
  EXPECT_EQ(plain.errors, fast.errors);
  EXPECT_GE(fast.errors.size(), 2u) << "the frame guard and the gone cell";
}

TEST_F(PrecompilerTest, CasesOfAPlainBranchFindTheirNextCase) {
  LoadCommonEvents({Event({Command({402, 0}), Case(1), Set(Normal(1), 1, 1), ElseCase(), Set(Normal(1), 2, 1), BranchEnd()})});
  PrecompileCommonEvents();
  const auto& list = CommonEventList[0].commands;
  EXPECT_EQ(list[1].jumpTargets, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(list[3].Code(), 420000);
  EXPECT_EQ(list[3].jumpTargets, (std::vector<int32_t>{1, 5}));
}

// The database command's precompiled forms, with their own results where the plain command's
// differ: a missing entry reads the field's default without a report, "%=" by 0 gives 1.
TEST_F(PrecompilerTest, DatabaseFastForms) {
  constexpr int32_t User = 2, Variant = 0, Write = 0, Read = 1;
  const std::vector<Command> program = {
      Database(Variant, 1, 12, 2, 0, Write, 55),            // a new entry of the variant type
      Database(User, 1, 40, 2, 0, Read, Normal(1)),          // a missing entry reads the default
      Database(User, 1, 3, 0, 1, Read, Normal(2)),           // += the cell
      Database(User, 1, Normal(9), 0, 0, Write, Normal(8)),  // data index from a variable
      Database(User, 1, 4, 0, 4, Write, 0),                  // /= 0 leaves the cell
      Database(User, 1, 5, 0, 5, Write, 0),                  // %= 0 gives 1
      Database(User, 1, 6, 0, 6, Write, 9000),               // lower bound
      Database(User, 1, Normal(7), 0, 0, Write, 1),          // a negative index is reported
      Set(Normal(3), 1),
  };
  LoadCommonEvents({Event(program)});
  PrecompileCommonEvents();
  EXPECT_EQ(Codes(CommonEventList[0].commands),
            (std::vector<int32_t>{250100, 250101, 250101, 250100, 250100, 250100, 250100, 250100, 210000, -1}));

  ASSERT_GT(RunOneWay(program, [this] {
    Put(Normal(2), 1000);
    Put(Normal(8), 123);
    Put(Normal(9), 8);
    Put(Normal(7), -2);
  }, true), 0);
  EXPECT_EQ(VariantDB.GetDataCount(1), 13);
  EXPECT_EQ(VariantDB.ReadInt(1, 12, 2), 55);
  EXPECT_EQ(VariantDB.ReadInt(1, 11, 2), 77) << "the entries made on the way get the defaults";
  EXPECT_EQ(Get(Normal(1)), 77);
  EXPECT_EQ(UserDB.GetDataCount(1), 10) << "a read makes no entry";
  EXPECT_EQ(Get(Normal(2)), 1301);
  EXPECT_EQ(UserDB.ReadInt(1, 8, 0), 123);
  EXPECT_EQ(UserDB.ReadInt(1, 4, 0), 401);
  EXPECT_EQ(UserDB.ReadInt(1, 5, 0), 1);
  EXPECT_EQ(UserDB.ReadInt(1, 6, 0), 9000);
  ASSERT_EQ(errors.size(), 1u) << "only the negative index is reported";
  EXPECT_EQ(errors[0][0], "DB操作：データ番号がマイナスです！ => データ -2");
  EXPECT_EQ(Get(Normal(3)), 1);
}

// Data numbers past what a type holds, names and their misses, and every operator, plain and
// precompiled: the plain form stays within the cells an ID can name, the precompiled write grows
// its type to the entry, and the names are found either way.
TEST_F(PrecompilerTest, DatabaseCommandsStayWithinTheCellsAnIdNames) {
  constexpr int32_t User = 2, Variant = 0, System = 1, Write = 0, Read = 1, ByType = 0x10000, ByData = 0x20000;
  std::vector<Command> program = {
      Database(Variant, 1, Normal(9), 2, 1, Write, 5),  // data 20,000: a cell of a later type's range
      Database(User, 1, Normal(8), 0, 0, Write, 6),     // data 10,003: a cell of the next type's range
      Database(System, 1, Normal(8), 0, 0, Read, Normal(4)),
      Database(User, 0, 2, 0, 0, Read, Normal(5), ByType | ByData, {"Cells", "Entry2", "Third"}),
      Database(User, 0, 2, 0, 0, Read, Normal(6), ByType | ByData, {"Cells", "Missing", "Third"}),
      Database(User, 0, 2, 0, 0, Read, Normal(6), ByType, {"Nothing", "", ""}),
  };
  for (int32_t op = 0; op < 9; ++op) {
    program.push_back(Database(User, 1, 7, 0, op, Write, Normal(1)));
    program.push_back(Database(Variant, 1, 3, 2, op, Read, Normal(10 + op)));
  }
  for (const bool precompiled : {false, true}) {
    SCOPED_TRACE(precompiled ? "precompiled" : "plain");
    ASSERT_GT(RunOneWay(program, [this] {
      Put(Normal(1), -3);
      Put(Normal(9), 20000);
      Put(Normal(8), 10003);
      for (int32_t op = 0; op < 9; ++op) Put(Normal(10 + op), 1000 + op);
    }, precompiled), 0);
    for (const ::Database* db : {&UserDB, &VariantDB, &SystemDB})
      for (size_t type = 0; type < db->types.size(); ++type) {
        size_t most = 10000;
        if (precompiled && type == 1) most = db == &VariantDB ? 20001 : db == &UserDB ? 10004 : 10000;
        EXPECT_LE(db->types[type].entries.size(), most);
      }
    if (precompiled) {
      EXPECT_EQ(VariantDB.GetDataCount(1), 20001);
      EXPECT_EQ(UserDB.GetDataCount(1), 10004);
    }
    EXPECT_EQ(Get(Normal(5)), 201);
    EXPECT_FALSE(errors.empty()) << "the missing names are reported";
  }
}

// Lists read from files hold no precompiler data, so a fast code in one is a command the player
// does not know: it does nothing and the list goes on. In a common event the precompiler turns the
// condition and variable operation fast codes back into the plain commands, as it does with its
// own; every other fast code stays unknown there too.
TEST_F(PrecompilerTest, FastCodesReadFromAFileAreUnknownCommands) {
  struct FastCase {
    int32_t code;
    bool plainInCommonEvent;  // the common event runs it as the plain command
  };
  const FastCase cases[] = {{103000, false}, {111000, true}, {111001, true}, {111002, true}, {111003, true}, {111004, true},
                        {111005, true},  {111006, true}, {171000, false}, {176000, false}, {179000, false},
                        {210000, true},  {210041, true}, {250100, false}, {250101, false}, {420000, false},
                        {498000, false}, {498001, false}};
  for (const FastCase& c : cases) {
    // Arguments that do something when the command runs in its plain form: a condition on
    // variable 1 (0 == 0) whose case sets variable 3, a variable operation, a database write.
    std::vector<int32_t> ints{c.code, 1, Normal(1), 0, 2};
    if (c.code / 1000 == 210) ints = {c.code, Normal(3), 7, 0, 0};
    if (c.code / 100 == 2501) ints = {c.code, 1, 2, 0, 2 << 8 | (c.code - 250100) << 12, 55};
    const std::vector<Command> program = {Command(ints), Case(1), Set(Normal(3), 7, 1), BranchEnd(), Set(Normal(2), 1)};
    for (const bool common : {false, true}) {
      SCOPED_TRACE(std::to_string(c.code) + (common ? " in a common event" : " in a map event's list"));
      ResetDatabases();
      LoadCommonEvents({Event(program)});
      int frames = 0;
      if (common) {
        PrecompileCommonEvents();
        frames = RunCommon(0);
      } else {
        interpreter = EventInterpreter();
        const std::vector<EventCommand> list = Commands(program);
        interpreter.Start(&list, TheMapObject.currentMap, 7, -1);
        frames = RunFrames(interpreter, 10);
      }
      EXPECT_EQ(frames, 1);
      EXPECT_EQ(Get(Normal(2)), 1) << "the list goes on past it";
      EXPECT_EQ(Get(Normal(3)), common && c.plainInCommonEvent ? 7 : 0);
      EXPECT_EQ(UserDB.ReadInt(1, 2, 0), 201) << "no database write";
      EXPECT_TRUE(errors.empty());
      errors.clear();
    }
  }
}

TEST_F(PrecompilerTest, DatabaseNamesAreLookedUpOnce) {
  constexpr int32_t User = 2, Read = 1, ByType = 0x10000, ByData = 0x20000, ByField = 0x40000;
  LoadCommonEvents({Event({Database(User, 0, 0, 0, 0, Read, Normal(1), ByType | ByData | ByField, {"Cells", "Entry3", "Third"}),
                           Database(User, 0, 0, 0, 0, Read, Normal(2), ByType | ByData, {"Cells", "Missing", "Third"})})});
  PrecompileCommonEvents();
  const auto& list = CommonEventList[0].commands;
  EXPECT_EQ(list[0].Code(), 250101);
  EXPECT_EQ((std::vector<int32_t>{list[0].intArguments[1], list[0].intArguments[2], list[0].intArguments[3]}),
            (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(list[0].intArguments[4] & 0xF0000, 0);
  EXPECT_EQ(list[1].Code(), 250) << "a name that was not found";
  EXPECT_EQ(list[1].intArguments[1], 1);
  EXPECT_EQ(list[1].intArguments[4] & 0xF0000, ByData);
  ASSERT_EQ(RunCommon(0), 1);
  EXPECT_EQ(Get(Normal(1)), 303);
}

}  // namespace
}  // namespace ev
