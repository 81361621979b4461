/*
 * Runs the event commands 122, 123, 125 and 126 through an interpreter one frame at a time, then
 * checks the variables, the input record and the text box they leave behind. A test builds a
 * command list, hands it to Start, which only loads it, and then calls Frame, which supplies the
 * keys and lets the interpreter run. Typed text takes another path: Type feeds characters to the
 * library's open input box, and the next Frame lets the interpreter collect the result.
 * TheGameInput, TextInputOpen and the textInputResult of the system state are globals shared by
 * the tests, so the fixture resets them around each one.
 */
#include "EventTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "ScratchFolder.h"

#include "Source/Library/Main/VdColorFormat.h"
#include "Source/Library/Main/VdFont.h"
#include "Source/Library/Main/VdInput.h"
#include "Source/Library/Main/VdInputString.h"
#include "game/shell/GameInput.h"

namespace ev {
namespace VD_UNITY_ID {

// Command 123: target, control word, and the asked code when given.
Command KeyInput(int32_t target, int32_t kind, int32_t sub, bool wait, std::vector<int32_t> more = {}) {
  // The control word packs three things: the sub value in the low bits, 0x80 for waiting, and the
  // kind from bit 8 up. Kind 1 with sub 0 and a wait gives 0x180. A sub of 0x80 or more would run
  // into the wait bit.
  std::vector<int32_t> ints{123, target, sub | kind << 8 | (wait ? 0x80 : 0)};
  ints.insert(ints.end(), more.begin(), more.end());
  return Command(ints);
}
// Takes the control word already packed, for tests that spell out the bits: 0x681 is kind 6, the
// wait bit 0x80 and sub value 1.
Command KeyInputWord(int32_t target, int32_t word, std::vector<int32_t> more = {}) {
  std::vector<int32_t> ints{123, target, word};
  ints.insert(ints.end(), more.begin(), more.end());
  return Command(ints);
}
// Command 122 reading typed text into a string variable.
Command TypeText(int32_t target, int32_t maxLength, int32_t operation, int32_t flags = 0) {
  // The low 3 marks the typed text form, the operation starts at bit 8, and the flags used here
  // lie just above its lowest four bits. Append with cancelling allowed is 3 | 1 << 8 | 0x1000, or
  // 0x1103. The two text arguments stay empty because the text comes from the box.
  return Command({122, target, 3 | operation << 8 | flags, maxLength}, 0, {"", ""});
}

// Gives each test an empty input record and no open box. The input state is global, so anything
// left by one test would otherwise be seen by the next.
class KeyInputCommandTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    TheGameInput = GameInput();
    LiveSystemState().textInputResult = 0;
    TextInputOpen = 0;
    VaDed::Input_SetUseDirectInput(0);
    // Ends boxes still held by the library. Clearing TextInputOpen alone resets the game's flag
    // and leaves the library's own handles as they were.
    VaDed::KeyInput_EndAll();
  }
  void TearDown() override {
    TheGameInput = GameInput();
    TextInputOpen = 0;
    VaDed::KeyInput_EndAll();
    EventTest::TearDown();
  }

  // One frame of the game: the input record as given, then the interpreter's run.
  void Frame(const std::vector<int>& keysDown) {
    GameInput& in = TheGameInput;
    // The old keys must be saved before they are cleared, since a new press is a key that is down
    // now and was up in the frame before. Only the keyboard arrays are rewritten here: pad bits,
    // directions and other fields keep what the test set until it changes them.
    std::copy(std::begin(in.keys), std::end(in.keys), std::begin(in.keysPrevious));
    std::fill(std::begin(in.keys), std::end(in.keys), 0);
    for (int key : keysDown) in.keys[key] = 1;
    FrameCommandCount = 0;
    interpreter.Run();
  }

  // Loads one common event and puts a fresh interpreter at its first command. No command runs
  // until the first Frame, so a test can still write variables after Start and have the command
  // see them.
  void Start(std::vector<Command> commands) {
    LoadCommonEvents({Event(std::move(commands))});
    interpreter = EventInterpreter();
    interpreter.Start(&CommonEventList[0].commands, TheMapObject.currentMap, -1, 0);
  }

  // Queues the characters and lets the library's box process them at once. A box must already be
  // open, so a Frame comes before this call, and another must follow for the interpreter to notice
  // a confirm or a cancel.
  static void Type(const std::wstring& text) {
    for (wchar_t c : text) VaDed::KeyInput_StockChar(static_cast<uint16_t>(c));
    VaDed::KeyInput_Process();
  }
};

TEST_F(KeyInputCommandTest, AKeyHeldBeforeTheWaitDoesNotEndIt) {
  const int x = 0x2D, z = 0x2C;
  Start({KeyInput(Normal(1), 1, 0, true), Set(Normal(2), 1)});
  Frame({x});  // x was already held when the wait begins
  Frame({x});
  for (int i = 0; i < 5; ++i) Frame({x});
  EXPECT_EQ(Get(Normal(1)), 0);
  EXPECT_EQ(Get(Normal(2)), 0);
  EXPECT_TRUE(interpreter.waitKeyInput);
  // x is still down and z is new, so z alone ends the wait. The stored code is 100 plus the key
  // index: 100 + 0x2C = 144.
  Frame({x, z});
  EXPECT_EQ(Get(Normal(1)), 100 + z);
  EXPECT_FALSE(interpreter.waitKeyInput);
  Frame({x, z});
  EXPECT_EQ(Get(Normal(2)), 1);
}

TEST_F(KeyInputCommandTest, AHeldKeyReleasedAndPressedAgainEndsTheWait) {
  const int x = 0x2D;
  Start({KeyInput(Normal(1), 1, 0, true)});
  Frame({x});
  Frame({x});
  // The frame without keys makes the key count as released. Without it the next press would look
  // like the same long hold and the wait would go on.
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 0);
  Frame({x});
  EXPECT_EQ(Get(Normal(1)), 100 + x);
}

TEST_F(KeyInputCommandTest, APadButtonHeldBeforeTheWaitDoesNotEndIt) {
  // Set once before the start, the bit stays through the following frames, because Frame does not
  // touch the pad.
  TheGameInput.padBits = PadCodeBit(301);
  Start({KeyInput(Normal(1), 2, 0, true)});
  for (int i = 0; i < 3; ++i) Frame({});
  EXPECT_EQ(Get(Normal(1)), 0);
  // While the held button stays down it decides the poll; once it is let go another one counts.
  TheGameInput.padBits = PadCodeBit(301) | PadCodeBit(303);
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 0);
  TheGameInput.padBits = PadCodeBit(303);
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 303);
}

TEST_F(KeyInputCommandTest, ReadNowValuesByKind) {
  struct Case {
    const char* name;
    // The whole control word: the kind from bit 8 up and, below it, which value or which buttons
    // are asked for. None of these has the wait bit, so each command stores its value in a single
    // run.
    int32_t word;
    std::function<void(GameInput&)> set;
    int32_t expected;
  };
  // Several rows fix a unit or an order. Cancel gives 11 even with a direction held. The stick
  // angle is in tenths of a degree with 0 at down and 900 at right, and its length is the root of
  // 300² + 400², or 500. A full trigger of 255 becomes 1000. The hat is in hundredths of a degree
  // clockwise from up and is stored as a keypad direction: 4500 is 9 with eight directions but 0
  // with four, and 27000 is 4.
  const Case cases[] = {
      {"nothing pressed", 0x70, [](GameInput&) {}, 0},
      {"decide held", 0x70, [](GameInput& in) { in.decide = 1; }, 10},
      {"cancel before the direction", 0x21, [](GameInput& in) { in.cancel = 1; in.dir4 = 6; }, 11},
      {"the four-way direction", 0x01, [](GameInput& in) { in.dir4 = 6; }, 6},
      {"up only", 0x03, [](GameInput& in) { in.up = 1; }, 8},
      {"down only, up held", 0x04, [](GameInput& in) { in.up = 1; }, 0},
      {"a keyboard key", 0x100, [](GameInput& in) { in.keys[0x1E] = 1; }, 130},
      {"mouse right", 0x320, [](GameInput& in) { in.mouseRightDown = 1; }, 21},
      {"mouse y", 0x302, [](GameInput& in) { in.mouseY = 77; }, 77},
      {"stick x", 0x401, [](GameInput& in) { in.stickX = -300; }, -300},
      {"stick pointing right", 0x403, [](GameInput& in) { in.stickX = 1000; }, 900},
      {"stick pointing down", 0x403, [](GameInput& in) { in.stickY = 1000; }, 0},
      {"stick length", 0x404, [](GameInput& in) { in.stickX = 300; in.stickY = 400; }, 500},
      {"second stick first value", 0x405, [](GameInput& in) { in.stick2Y = 12; }, 12},
      {"left trigger", 0x409, [](GameInput& in) { in.leftTrigger = 255; }, 1000},
      {"hat centred", 0x502, [](GameInput& in) { in.hatValue = -1; }, 0},
      {"hat diagonal in eight directions", 0x502, [](GameInput& in) { in.hatValue = 4500; }, 9},
      {"hat diagonal in four directions", 0x501, [](GameInput& in) { in.hatValue = 4500; }, 0},
      {"hat straight in four directions", 0x501, [](GameInput& in) { in.hatValue = 27000; }, 4},
      {"hat up or down, near up", 0x507, [](GameInput& in) { in.hatValue = 33000; }, 8},
      {"hat left or right, right", 0x508, [](GameInput& in) { in.hatValue = 9000; }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheGameInput = GameInput();
    c.set(TheGameInput);
    // A value that no case expects, so a stored 0 can be told from a command that stored nothing.
    Put(Normal(1), -99);
    Start({KeyInputWord(Normal(1), c.word)});
    FrameCommandCount = 0;
    // The interpreter is run directly because Frame would clear the keyboard array and lose the
    // key the case has just set.
    interpreter.Run();
    EXPECT_EQ(Get(Normal(1)), c.expected);
  }
}

TEST_F(KeyInputCommandTest, TouchWithoutPointsStoresMinusOneAndEndsAWait) {
  // A record without touch points. The second command has the wait bit (0x681), yet it must finish
  // with -1 as well, or the Set after it would not be reached.
  VaDed::TouchRecord none{};
  VaDed::Input_AddTouchData(&none);
  Start({KeyInputWord(Normal(1), 0x601, {0}), KeyInputWord(Normal(2), 0x681, {0}), Set(Normal(3), 1)});
  Frame({});
  Frame({});
  EXPECT_EQ(Get(Normal(1)), -1);
  EXPECT_EQ(Get(Normal(2)), -1);
  EXPECT_EQ(Get(Normal(3)), 1);
}

TEST_F(KeyInputCommandTest, AnOpenTextBoxHoldsTheKeyWait) {
  // A result of 1 means that a text box is open. The direction set below stays pressed for all
  // three frames, so the only thing that changes before the last one is this value.
  LiveSystemState().textInputResult = 1;
  Start({KeyInput(Normal(1), 0, 0x1, true)});
  TheGameInput.dirNew = 8;
  Frame({});
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 0);
  LiveSystemState().textInputResult = 0;
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 8);
}

TEST_F(KeyInputCommandTest, VirtualPressesAndKeyGroupsChangeTheInputRecord) {
  struct Case {
    const char* name;
    // The complete command. Bits 28 and up of the control word choose the device: 0 for the basic
    // keys, 1 for the keyboard, 2 for the mouse.
    std::vector<int32_t> ints;
    std::function<bool(const GameInput&)> check;
  };
  // Keyboard codes are the key index plus 100 and are held to the range 0 to 255: 99 would be
  // index -1 and becomes 0, 400 would be 300 and becomes 255, and 144 is key 44.
  const Case cases[] = {
      {"basic keys by their bits", {125, 0x1 | 0x80 | 0x20},
       [](const GameInput& in) {
         // The buttons whose bits are absent are checked too, so that a command pressing
         // everything would fail.
         return in.forcedDecide && in.forcedUp && in.forcedLeft && !in.forcedCancel && !in.forcedDown &&
                in.forcedThisFrame;
       }},
      {"code 99 presses the lowest key", {125, 1 << 28, 99}, [](const GameInput& in) { return in.forcedKeys[0] == 1; }},
      {"code 400 presses the highest key", {125, 1 << 28, 400},
       [](const GameInput& in) { return in.forcedKeys[255] == 1; }},
      {"mouse buttons and position", {125, 2 << 28 | 0x2 | 0x8, 40, 50},
       [](const GameInput& in) {
         return in.forcedMouseRight && !in.forcedMouseLeft && in.forcedMouseX == 40 && in.forcedMouseY == 50;
       }},
      {"the wheel", {125, 2 << 28 | 0x10, -2}, [](const GameInput& in) { return in.forcedWheel && in.forcedWheelValue == -2; }},
      {"bit 8 stops moving the player only", {126, 0x100 | 0x1 | 0x10},
       [](const GameInput& in) {
         // With bit 8 the general flags stay on and only the player's flags for decide (0x1) and
         // down (0x10) go off. Cancel was not named and keeps both.
         return in.decideAccepted && !in.playerDecideAccepted && in.downAccepted && !in.playerDownAccepted &&
                in.playerCancelAccepted;
       }},
      {"bit 9 switches both off", {126, 0x200 | 0x40},
       [](const GameInput& in) { return !in.rightAccepted && !in.playerRightAccepted && in.leftAccepted; }},
      {"argument -1 switches every key", {126, 1 << 28 | 0x100, -1},
       [](const GameInput& in) { return !in.keyAccepted[0] && !in.keyAccepted[255] && in.mouseAccepted; }},
      {"one key by its code", {126, 1 << 28 | 0x100, 144},
       [](const GameInput& in) { return !in.keyAccepted[44] && in.keyAccepted[45]; }},
      {"everything", {126, 1 << 28 | 0x100 | 3},
       [](const GameInput& in) { return !in.keyAccepted[7] && !in.mouseAccepted && !in.padAccepted; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheGameInput = GameInput();
    Start({Command(c.ints)});
    Frame({});
    EXPECT_TRUE(c.check(TheGameInput));
  }
}

TEST_F(KeyInputCommandTest, TypedTextIsStoredWhenThePlayerConfirms) {
  Start({TypeText(Text(1), 10, 0), Set(Normal(1), 1)});
  // Written after Start but before the first Frame, so the command finds this text when it opens
  // the box.
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, "old");
  Put(9000125, 7);  // the message font's thickness
  Frame({});
  ASSERT_NE(interpreter.textInputBox, 0);
  EXPECT_EQ(VaDed::FontDefaults.thickness, 7) << "the box takes the message font's thickness";
  EXPECT_EQ(TextInputOpen, 1);
  EXPECT_EQ(LiveSystemState().textInputResult, 1);
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), "");  // cleared while the box is open
  Type(L"a\\b");
  Frame({});
  EXPECT_EQ(Get(Normal(1)), 0);  // still typing
  Type(L"\r");
  Frame({});
  // A typed backslash is stored as the three bytes 1, 2, 1. The literal is split because b is a
  // hexadecimal digit and would otherwise be read as part of the last escape.
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), std::string("a\x01\x02\x01" "b"));
  EXPECT_EQ(LiveSystemState().textInputResult, 0);
  EXPECT_EQ(TextInputOpen, 0);
  EXPECT_EQ(interpreter.textInputBox, 0);
  EXPECT_EQ(Get(Normal(1)), 1);
}

TEST_F(KeyInputCommandTest, ACancelledBoxLeavesThePrefix) {
  // Append keeps the current text as the prefix; bit 12 allows cancelling.
  Start({TypeText(Text(1), 10, 1, 0x1000)});
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, "Hello ");
  Frame({});
  // Escape cancels the box: xyz is dropped, and the result becomes -1 instead of the 0 left by a
  // confirm.
  Type(L"xyz\x1b");
  Frame({});
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), "Hello ");
  EXPECT_EQ(LiveSystemState().textInputResult, -1);
  // Appending and confirming puts the typed text after the prefix.
  Start({TypeText(Text(1), 10, 1)});
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, "Hello ");
  Frame({});
  Type(L"you\r");
  Frame({});
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), "Hello you");
}

// While the box is open the operation has run on an empty text: a file read and a Base64 find no
// file, a folder list lists the game folder, a cut of the last character keeps nothing of the
// target; the typed text then follows what each operation keeps.
TEST_F(KeyInputCommandTest, TheOperationRunsOnAnEmptyTextWhileTheBoxIsOpen) {
  ScratchFolder scratch;
  scratch.Enter("game");
  // ExeFolder is global, so it is put back at the end of the test.
  const std::string savedExe = ExeFolder;
  ExeFolder = std::filesystem::current_path().generic_string() + "/";
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // folder is listed.
  std::ofstream("only.txt") << "x";
  struct Case {
    int32_t operation;
    std::string whileOpen, afterTyping;
  };
  // In the fourth case bit 10 added to operation 1 asks for the last character to be cut, which
  // leaves nothing of the old text, so only t remains. The plain append in the last case shows an
  // empty target while the box is open but still keeps its prefix, giving oldt.
  const Case cases[] = {{5, "<NoFile>", "t"}, {14, "<NoFile>", "t"}, {7, "only.txt", "t"}, {1 | 1 << 10, "", "t"},
                        {1, "", "oldt"}};
  for (const Case& c : cases) {
    Start({TypeText(Text(1), 10, c.operation)});
    LiveVariableStore().WriteStringVariable(Text(1), nullptr, "old");
    Frame({});
    ASSERT_NE(interpreter.textInputBox, 0) << c.operation;
    EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), c.whileOpen) << c.operation;
    Type(L"t\r");
    Frame({});
    EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), c.afterTyping) << c.operation;
  }
  EXPECT_TRUE(errors.empty());
  ExeFolder = savedExe;
  scratch.Leave();
}

TEST_F(KeyInputCommandTest, TheBoxStartsWithTheTargetTextOnRequest) {
  Start({TypeText(Text(1), 10, 0, 0x2000)});
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, std::string("c:\x01\x02\x01" "x"));
  Frame({});
  wchar_t shown[32] = {};
  VaDed::KeyInput_GetStringW(shown, 32, interpreter.textInputBox);
  // The stored bytes 1, 2, 1 appear in the box as one backslash, and confirming without an edit
  // turns it back into the same bytes.
  EXPECT_EQ(std::wstring(shown), L"c:\\x");
  Type(L"\r");
  Frame({});
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), std::string("c:\x01\x02\x01" "x"));
}

TEST_F(KeyInputCommandTest, ASecondBoxWaitsForTheFirst) {
  // Only the flag is set, standing for a box that another interpreter holds. The command is tried
  // again each frame and opens its own box once the flag is 0.
  TextInputOpen = 1;
  Start({TypeText(Text(1), 10, 0), Set(Normal(1), 1)});
  Frame({});
  Frame({});
  EXPECT_EQ(interpreter.textInputBox, 0);
  EXPECT_EQ(Get(Normal(1)), 0);
  TextInputOpen = 0;
  Frame({});
  EXPECT_NE(interpreter.textInputBox, 0);
}

TEST_F(KeyInputCommandTest, ABoxOfAnInterpreterThatGoesWritesItsPrefix) {
  Start({TypeText(Text(1), 10, 1)});
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, "kept");
  Frame({});
  ASSERT_NE(interpreter.textInputBox, 0);
  // The handle is copied first, so the library can still be asked about it after the close.
  const int handle = interpreter.textInputBox;
  interpreter.CloseTextInput();
  EXPECT_EQ(VaDed::KeyInput_GetState(handle), -1);
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), "kept");
  EXPECT_EQ(TextInputOpen, 0);
}

// The box of a called event is drawn from its caller, with the System DB's colours (negative
// components as 0) and the font type of the style; without a box nothing changes.
// A reset (the data reloaded in test play) ends an open box as if it had been cancelled: left open,
// the box would hold every later text input of the game.
TEST_F(KeyInputCommandTest, AResetEndsAnOpenBoxSoTheNextOneOpens) {
  Start({TypeText(Text(1), 10, 1)});
  LiveVariableStore().WriteStringVariable(Text(1), nullptr, "kept");
  Frame({});
  ASSERT_NE(interpreter.textInputBox, 0);
  interpreter.Reset(true);
  EXPECT_EQ(interpreter.textInputBox, 0);
  EXPECT_EQ(TextInputOpen, 0);
  EXPECT_EQ(LiveVariableStore().ReadStringVariable(Text(1)), "kept");
  // If the reset had left TextInputOpen at 1, this command would wait as in
  // ASecondBoxWaitsForTheFirst and no box would appear.
  Start({TypeText(Text(2), 10, 0)});
  Frame({});
  EXPECT_NE(interpreter.textInputBox, 0) << "a later box opens";
}

TEST_F(KeyInputCommandTest, TheBoxIsDrawnWithTheSystemDatabaseColours) {
  testdb::Room(SystemDB, 12);
  DatabaseTypeTable& colours = SystemDB.types[12];
  colours.valueCodes = {1000, 1001, 1002};
  colours.entries.assign(13, DatabaseEntry{{0, 0, 0}, {}});
  colours.entries[10].numbers = {-5, 200, 100};
  colours.entries[11].numbers = {1, 2, 3};
  colours.entries[12].numbers = {7, 8, 9};

  // Start loads a single event, so the caller and the called event are set up by hand. The box
  // then belongs to the child interpreter, while the drawing is asked of its parent.
  LoadCommonEvents({Event({Call(1)}), Event({TypeText(Text(1), 10, 0)})});
  interpreter = EventInterpreter();
  interpreter.Start(&CommonEventList[0].commands, TheMapObject.currentMap, -1, 0);
  int32_t keep[17][2];
  for (auto& pair : keep) pair[0] = pair[1] = -1;
  // A marker colour in slot 0 and font type 1 make it visible that a draw without a box leaves
  // both alone.
  keep[0][0] = 0x0ABCDE;
  keep[0][1] = 0;
  VaDed::KeyInput_SetColors(keep);
  VaDed::Font_SetDefaultType(1);
  LiveSystemState().value42 = 3;
  interpreter.DrawTextInputBox();
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(0), 0x0ABCDEu) << "no box: the colours stay";
  EXPECT_EQ(VaDed::FontDefaults.type, 1) << "no box: the font type stays";

  Frame({});
  ASSERT_EQ(interpreter.children.size(), 1u);
  ASSERT_NE(interpreter.children[0].textInputBox, 0);
  interpreter.DrawTextInputBox();
  // Entry 10 colours slot 0, entry 11 slots 8 and 19, and entry 12 slot 10. The -5 in entry 10
  // must arrive as 0.
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(0), VaDed::MakeColorCode(0, 200, 100));
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(8), VaDed::MakeColorCode(1, 2, 3));
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(19), VaDed::MakeColorCode(1, 2, 3));
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(10), VaDed::MakeColorCode(7, 8, 9));
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(1), 0u) << "the edges take the colour value 0";
  EXPECT_EQ(VaDed::FontDefaults.type, 35);
  // A style outside 0 to 3 keeps the type.
  LiveSystemState().value42 = 4;
  // Starts from a type other than the 35 set by style 3, so a kept type differs from one set
  // again.
  VaDed::Font_SetDefaultType(34);
  interpreter.DrawTextInputBox();
  EXPECT_EQ(VaDed::FontDefaults.type, 34);
  LiveSystemState().value42 = 1;
}

// A game whose text colours stop before colour 10 draws the box in the fields' defaults. The box's
// first draw reads them as every database read is, each missing entry reported; later draws of the
// same box say nothing more (a report every frame would keep the player from typing), and a box
// opened afterwards reports again on its first draw.
TEST_F(KeyInputCommandTest, MissingBoxColoursReadAsTheFieldDefaultsAndAreReportedOncePerBox) {
  testdb::Room(SystemDB, 12);
  DatabaseTypeTable& colours = SystemDB.types[12];
  colours.valueCodes = {1000, 1001, 1002};
  // Only entries 0 to 2 exist, so all three colours the box asks for, 10 to 12, are missing.
  colours.entries.assign(3, DatabaseEntry{{1, 2, 3}, {}});
  SystemDB.schemas[12].fieldDefaults = {200, 150, 100};
  Start({TypeText(Text(1), 10, 0), TypeText(Text(2), 10, 0)});
  Frame({});
  ASSERT_NE(interpreter.textInputBox, 0);
  // Opening the box reads no colours; the reports come from the first draw.
  ASSERT_TRUE(errors.empty());
  for (int drawn = 1; drawn <= 3; ++drawn) {
    interpreter.DrawTextInputBox();
    EXPECT_EQ(VaDed::KeyInput_GetColorSlot(0), VaDed::MakeColorCode(200, 150, 100));
    EXPECT_EQ(VaDed::KeyInput_GetColorSlot(8), VaDed::MakeColorCode(200, 150, 100));
    ASSERT_EQ(errors.size(), 9u) << "three components of three colours, on the first draw only";
  }
  // The reports come entry by entry, three components each: 0 to 2 are for entry 10, 3 to 5 for
  // entry 11 and 6 to 8 for entry 12.
  EXPECT_EQ(errors[0][0], "【システムDB】エラー：タイプ 12 に存在しないデータ番号 10 を読みに行っています");
  EXPECT_EQ(errors[3][0], "【システムDB】エラー：タイプ 12 に存在しないデータ番号 11 を読みに行っています");
  EXPECT_EQ(errors[8][0], "【システムDB】エラー：タイプ 12 に存在しないデータ番号 12 を読みに行っています");
  EXPECT_EQ(DbReadErrorFlag, 1);
  // The player confirms; the next box's first draw reports again.
  interpreter.CloseTextInput();
  DbReadErrorFlag = 0;
  Frame({});
  ASSERT_NE(interpreter.textInputBox, 0) << "the second box is open";
  interpreter.DrawTextInputBox();
  interpreter.DrawTextInputBox();
  // Nine reports from each box. The second draw of the new box adds none.
  EXPECT_EQ(errors.size(), 18u);
}

}  // namespace
}  // namespace ev
