#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DisplayFiles.h"
#include "MessageTextSupport.h"
#include "game/display/GraphicCache.h"
#include "game/shell/Settings.h"
#include "library/GraphicsTestSupport.h"
#include "game/display/MessageWindow.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/RunState.h"

namespace VD_UNITY_ID {

EventCommand Command(std::vector<int32_t> ints, std::vector<std::string> texts = {}, uint8_t indent = 0) {
  EventCommand c;
  c.intArguments = std::move(ints);
  c.textArguments = std::move(texts);
  c.indent = indent;
  return c;
}
// Choices: count in bits 0-3, cancel branch in bits 4-7, exits in bits 8-11.
EventCommand Choices(std::vector<std::string> texts, int cancelBranch, int exits = 0, uint8_t indent = 0) {
  const int32_t packed = static_cast<int32_t>(texts.size()) | cancelBranch << 4 | exits << 8;
  return Command({102, packed}, std::move(texts), indent);
}
const EventCommand kEnd = Command({-1});

// The two windows and the interpreters run frame by frame in the frame's order, with scripted keys.
class MessageWindowTest : public MessageTextTest {
 protected:
  void SetUp() override {
    MessageTextTest::SetUp();
    LinkedRunState().Windows = MessageHandOver();
    LinkedRunState().Scene = 1;
    SystemState& s = LiveSystemState();
    s.value9 = 60;  // 2 units per frame
    s.value10 = 0;
    s.value7 = 0;
    s.value14 = 1;
    message = std::make_unique<MessageWindow>();
    choice = std::make_unique<ChoiceWindow>();
    TheMessageWindow = message.get();
    TheChoiceWindow = choice.get();
  }
  void TearDown() override {
    TheMessageWindow = nullptr;
    TheChoiceWindow = nullptr;
    choice.reset();
    message.reset();
    LinkedRunState().Windows = MessageHandOver();
    MessageTextTest::TearDown();
  }
  void Start(std::vector<EventCommand> commands) {
    interpreter.ownCommands = std::move(commands);
    interpreter.Start(&interpreter.ownCommands, 3, -1, -1);
  }
  void Frame(WindowInput input = {}) {
    FrameCommandCount = 0;
    if (interpreter.commandList) interpreter.Run();
    ChoiceWindow_Update(*choice, input);
    MessageWindow_Update(*message, input);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  static WindowInput Key(bool WindowInput::*key) {
    WindowInput input;
    input.*key = true;
    return input;
  }
  MessageHandOver& Windows() { return LinkedRunState().Windows; }

  EventInterpreter interpreter;
  std::unique_ptr<MessageWindow> message;
  std::unique_ptr<ChoiceWindow> choice;
};

TEST_F(MessageWindowTest, MessageWaitsForAKeyThenReleasesTheInterpreter) {
  Start({Command({101}, {"Hello"}), Command({101}, {""}), kEnd});
  Frame();
  EXPECT_TRUE(interpreter.waitMessage);
  EXPECT_EQ(Windows().messageText, "Hello");
  EXPECT_EQ(message->open, 1);
  Frame(Key(&WindowInput::decide));  // still typing: the key does nothing
  EXPECT_EQ(message->open, 1);
  Frames(3);
  EXPECT_EQ(Windows().messageAllShown, 1);
  EXPECT_EQ(message->waitingForKey, 1);
  Frame(Key(&WindowInput::cancel));
  EXPECT_EQ(message->open, 0);
  EXPECT_FALSE(interpreter.waitMessage);
  EXPECT_EQ(Windows().messageOwnerKind, -1);
  Frame();  // the next message: empty text shows a blank
  EXPECT_EQ(Windows().messageText, " ");
  EXPECT_EQ(Windows().lastMessageText, "");
}

TEST_F(MessageWindowTest, APendingMessageDelaysTheNextAndCloseCodesEndWithoutAKey) {
  Start({Command({101}, {"A\\^"}), Command({101}, {"B"}), kEnd});
  Frame();
  EXPECT_EQ(Windows().messageText, ExpandTextEscapes("A\\^", 0, 0, 3, TextEscapeForm::Plain));
  Frames(2);
  // Typed out, drawn once (the close-request code is met while drawing), then closed.
  DrawMessageText(message->text, 1, 0, 1, 1);
  Frame();
  EXPECT_EQ(message->open, 0);
  Frame();
  EXPECT_EQ(Windows().messageText, "B");
  Windows().messageCloseRequest = 1;  // what command 105 does
  Frame();
  EXPECT_EQ(message->open, 0);
  Frame();
  EXPECT_EQ(interpreter.commandList, nullptr);
}

struct ChoiceCase {
  const char* name;
  std::vector<WindowInput> keys;
  int cancelBranch, exits;
  int branch;  // what the interpreter finds at the choice's indent
};

TEST_F(MessageWindowTest, ChoicesWriteTheirBranchAndCloseTheMessage) {
  auto key = [](bool WindowInput::*k) { return Key(k); };
  WindowInput down;
  down.direction = 2;
  WindowInput up;
  up.direction = 8;
  WindowInput both = Key(&WindowInput::decide);
  both.cancel = true;
  const ChoiceCase cases[] = {
      {"first", {key(&WindowInput::decide)}, 0, 0, 2},
      {"down skips the empty choice", {down, key(&WindowInput::decide)}, 0, 0, 4},
      {"down wraps", {down, down, key(&WindowInput::decide)}, 0, 0, 2},
      {"up wraps", {up, key(&WindowInput::decide)}, 0, 0, 4},
      {"cancel", {key(&WindowInput::cancel)}, 5, 0, 5},
      {"no cancel", {key(&WindowInput::cancel), key(&WindowInput::decide)}, 1, 0, 2},
      {"left exit", {key(&WindowInput::left)}, 0, 1, 100},
      {"right exit", {key(&WindowInput::right)}, 0, 2, 101},
      {"right not allowed", {key(&WindowInput::right), down, key(&WindowInput::decide)}, 0, 1, 4},
      {"decide beats cancel", {both}, 5, 0, 2},
  };
  for (const ChoiceCase& c : cases) {
    LinkedRunState().Windows = MessageHandOver();
    Start({Command({101}, {"Pick"}), Choices({"Red", "", "Blue"}, c.cancelBranch, c.exits, 2), kEnd});
    Frame();
    EXPECT_EQ(interpreter.programCounter, 2) << c.name;  // past the choices: one wait for both
    for (int i = 0; i < 12; ++i) Frame();
    ASSERT_EQ(choice->open, 1) << c.name;
    EXPECT_EQ(message->open, 1) << c.name;
    for (const WindowInput& k : c.keys) Frame(k);
    EXPECT_EQ(interpreter.branchTable[2], c.branch) << c.name;
    EXPECT_FALSE(interpreter.waitMessage) << c.name;
    EXPECT_EQ(message->open, 0) << c.name;  // closed in the same frame
    EXPECT_EQ(Windows().choiceIndent, -1) << c.name;
    if (std::string(c.name) == "decide beats cancel") EXPECT_EQ(Windows().choiceResult, 3);
    Frame();
    EXPECT_EQ(interpreter.commandList, nullptr) << c.name;
  }
}

// A choice command whose count field is 0 but that carries choices: up and down have nothing to
// wrap over and leave the selection, and decide still answers with the first branch.
TEST_F(MessageWindowTest, ChoicesCountedAsNoneStillTakeKeys) {
  Start({Command({102, 0}, {"Yes", "No"}), kEnd});
  for (int i = 0; i < 8; ++i) Frame();
  ASSERT_EQ(choice->open, 1);
  for (int direction : {8, 2}) {
    WindowInput input;
    input.direction = direction;
    Frame(input);
    EXPECT_EQ(choice->selected, 0) << direction;
  }
  Frame(Key(&WindowInput::decide));
  EXPECT_EQ(interpreter.branchTable[0], 2);
  EXPECT_FALSE(interpreter.waitMessage);
}

// A choice that measures no line closes as it opens, but its frame setting (system variable 14)
// holds: set to fade there, the next choice's frame fades in even though that choice leaves the
// setting as it was.
TEST_F(MessageWindowTest, AChoiceThatClosesAsItOpensStillSetsTheFrameFade) {
  VariableStore& store = LiveVariableStore();
  store.WriteVariable(VariableId::System + 14, 0);
  choice->fadeEnabled = 0;
  store.WriteVariable(VariableId::System + 14, 1);
  Start({Choices({"<L>"}, 5), kEnd});
  Frame();
  ASSERT_EQ(choice->open, 0);
  EXPECT_EQ(choice->shown, 0) << "not drawn for the frame it closed in";
  EXPECT_EQ(choice->fadeEnabled, 1);
  EXPECT_EQ(interpreter.branchTable[0], 5);

  LinkedRunState().Windows = MessageHandOver();
  store.WriteVariable(VariableId::System + 14, 2);
  Start({Choices({"Yes", "No"}, 4), kEnd});
  for (int i = 0; i < 16; ++i) Frame();
  ASSERT_EQ(choice->open, 1);
  EXPECT_EQ(choice->alpha, 255) << "the frame faded in";
}

TEST_F(MessageWindowTest, ForcedCloseAndEmptyChoices) {
  Start({Choices({"Yes", "No"}, 4, 4), kEnd});
  for (int i = 0; i < 8; ++i) Frame();
  ASSERT_EQ(choice->open, 1);
  EXPECT_EQ(Windows().choiceResult, 0);
  EventInterpreter other;
  other.ownCommands = {Command({104}), kEnd};
  other.Start(&other.ownCommands, 3, -1, -1);
  other.Run();
  Frame();
  EXPECT_EQ(interpreter.branchTable[0], 102);
  EXPECT_FALSE(interpreter.waitMessage);

  LinkedRunState().Windows = MessageHandOver();
  Start({Choices({"", "\\s[99]"}, 5), kEnd});
  Frame();
  EXPECT_EQ(interpreter.branchTable[0], 5);  // the cancel branch at once
  EXPECT_FALSE(interpreter.waitMessage);
  EXPECT_EQ(interpreter.commandList, nullptr);
  EXPECT_EQ(choice->open, 0);

  // Choices that hold only an alignment tag measure no line: the window closes as it opens with the
  // cancel branch, and is not shown for that frame (no frame or cursor over nothing).
  LinkedRunState().Windows = MessageHandOver();
  Start({Choices({"<L>"}, 5), kEnd});
  Frame();
  EXPECT_EQ(interpreter.branchTable[0], 5);
  EXPECT_EQ(choice->open, 0);
  EXPECT_EQ(choice->shown, 0);
  EXPECT_EQ(Windows().windowActive, 0);
}

TEST_F(MessageWindowTest, ClearingAWaitingInterpreterClosesBothWindows) {
  Start({Command({101}, {"Hi"}), Choices({"A", "B"}, 0), kEnd});
  Frames(3);
  EXPECT_EQ(Windows().messageInterpreter, &interpreter);
  interpreter.Clear();
  EXPECT_EQ(Windows().messageInterpreter, nullptr);
  EXPECT_EQ(Windows().choiceInterpreter, nullptr);
  EXPECT_TRUE(Windows().messageText.empty() && Windows().choiceText.empty());
  EventInterpreter moved;
  Start({Command({101}, {"Hi"}), kEnd});
  Frame();
  moved = std::move(interpreter);
  EXPECT_EQ(Windows().messageInterpreter, &moved);
}

// A parallel common event whose trigger fails while its message and choices are on screen loses
// its interpreter, which lets go of both windows: they stay until the player answers, and the
// answer is written nowhere. The storage the interpreter had is filled with a mark once it has
// gone, so a write into it shows.
TEST_F(MessageWindowTest, AParallelEventThatGoesLeavesItsWindowsBehind) {
  constexpr int32_t Trigger = 2000000 + 5;
  CommonEvent parallel;
  parallel.trigger = 2 | 2 << 4;  // in parallel while the variable equals the value
  parallel.triggerVariable = Trigger;
  parallel.triggerValue = 1;
  parallel.commands = {Command({101}, {"Hi"}), Choices({"A", "B"}, 0), kEnd};
  CommonEventList.assign(1, parallel);
  std::vector<CommonEventRunner> runners = MakeCommonEventRunners();
  ASSERT_EQ(runners.size(), 1u);
  CommonEventRunner& runner = runners[0];
  auto frame = [&](WindowInput input) {
    FrameCommandCount = 0;
    TestCommonEventTrigger(runner);
    RunCommonEventRunner(runner);
    ChoiceWindow_Update(*choice, input);
    MessageWindow_Update(*message, input);
  };
  Put(Trigger, 1);
  for (int i = 0; i < 10; ++i) frame({});
  ASSERT_EQ(runner.interpreters.size(), 1u);
  ASSERT_EQ(Windows().messageInterpreter, &runner.interpreters[0]);
  ASSERT_EQ(Windows().choiceInterpreter, &runner.interpreters[0]);
  ASSERT_EQ(choice->open, 1);

  Put(Trigger, 0);
  frame({});
  ASSERT_TRUE(runner.interpreters.empty());
  EXPECT_EQ(Windows().messageInterpreter, nullptr);
  EXPECT_EQ(Windows().choiceInterpreter, nullptr);
  EXPECT_EQ(message->open, 1) << "the message stays for the player";
  EXPECT_EQ(choice->open, 1);
  ASSERT_GE(runner.interpreters.capacity(), 1u);
  auto* storage = reinterpret_cast<unsigned char*>(runner.interpreters.data());
  constexpr unsigned char Mark = 0xA5;
  std::fill_n(storage, sizeof(EventInterpreter), Mark);

  frame(Key(&WindowInput::decide));
  for (int i = 0; i < 5; ++i) frame({});
  EXPECT_EQ(choice->open, 0);
  EXPECT_EQ(message->open, 0);
  EXPECT_EQ(std::count(storage, storage + sizeof(EventInterpreter), Mark), static_cast<long>(sizeof(EventInterpreter)))
      << "nothing was written where the interpreter was";
}

TEST_F(MessageWindowTest, MouseSelectsAndClicks) {
  LiveSystemState().afterValue14[2] = 1;
  Start({Choices({"One", "Two", "Three"}, 0), kEnd});
  for (int i = 0; i < 8; ++i) Frame();
  ASSERT_EQ(choice->open, 1);
  WindowInput hover;
  const int c = 4 * TileSize / 5;
  hover.mouseX = choice->windowX + c + 5;
  hover.mouseY = choice->windowY + choice->text.lineTops[1] + c + 3;
  Frame(hover);
  EXPECT_EQ(Windows().choiceResult, 1);
  hover.mouseLeft = true;
  Frame(hover);
  EXPECT_EQ(interpreter.branchTable[0], 3);
}

// The key-wait cursor on a software screen: its blend follows the player's drawing setting, not
// the renderer that runs, so a white cursor is white unless software drawing was chosen, where it
// is blended at 254 (which the software kernel makes 253 of 255).
class CursorBlendTest : public MessageWindowTest {
 protected:
  void SetUp() override {
    MessageWindowTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("vd_cursor_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    savedPath = DataFolderPath;
    DataFolderPath = folder.generic_string() + "/";
    savedSoftMode = SoftModeFlag;
    ASSERT_EQ(VaDed::Gfx_StartSoftwareForTesting(64, 48, 32), 0);
  }
  void TearDown() override {
    if (message) message->cursorGraph = -1;  // the graphic cache owns it
    DeleteCachedGraphics();
    VaDed::Gfx_EndSoftwareForTesting();
    SoftModeFlag = savedSoftMode;
    DataFolderPath = savedPath;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    MessageWindowTest::TearDown();
  }
  // A message waiting for its key with a white 4 x 4 cursor graphic, drawing the cursor alone.
  void ShowMessageWithCursor() {
    std::ofstream(folder / "cursor.bmp", std::ios::binary) << BmpBytes(4, 4, [](int, int) { return 0xFFFFFFu; });
    Start({Command({101}, {"Hi"}), kEnd});
    Frames(4);
    ASSERT_EQ(message->waitingForKey, 1);
    message->cursorGraph = LoadDividedGraphic(1, 1, nullptr, false, "cursor.bmp");
    ASSERT_GT(message->cursorGraph, 0);
    message->hasCursorImage = 1;
    message->cursorWidth = message->cursorHeight = 4;
    message->cursorPatternCount = 1;
    message->cursorFrame = 0;
    message->openDelay = 1;
  }
  std::filesystem::path folder;
  std::string savedPath;
  int savedSoftMode = 0;
};

TEST_F(CursorBlendTest, TheCursorBlendFollowsTheDrawingSetting) {
  ASSERT_NO_FATAL_FAILURE(ShowMessageWithCursor());
  VariableStore& store = LiveVariableStore();
  store.WriteVariable(VariableId::System + 2, 0);
  store.WriteVariable(VariableId::System + 5, 20);
  store.WriteVariable(VariableId::System + 6, 10);
  struct Case {
    int softMode;
    uint32_t pixel;
  };
  for (const Case& c : {Case{0, 0xFFFFFF}, Case{1, 0xFDFDFD}}) {
    SoftModeFlag = c.softMode;
    ASSERT_EQ(VaDed::Gfx_ClearDrawTarget(nullptr), 0);
    MessageWindow_Draw(*message);
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(64, 48);
    ASSERT_EQ(screen.size(), 64u * 48u);
    EXPECT_EQ(screen[11 * 64 + 19], c.pixel) << "SoftModeFlag " << c.softMode;
    EXPECT_EQ(screen[11 * 64 + 40], 0u);
  }
  VaDed::Gfx_SetBlendMode(0, 255);
}

// The cursor's place from the window's y (system variable 2) and the offsets (5 and 6, kept in
// 16 bits by the system state): a window y near either end of the 32-bit range does not wrap its
// sum with the offset to the other edge of the screen.
TEST_F(CursorBlendTest, TheCursorStaysAtItsEdgeForAWindowYNearTheEndsOfTheRange) {
  ASSERT_NO_FATAL_FAILURE(ShowMessageWithCursor());
  SoftModeFlag = 0;
  // The game's screen is the test screen, so the lowest place shows.
  struct KeepHeight {
    int saved = ScreenHeight;
    ~KeepHeight() { ScreenHeight = saved; }
  } keepHeight;
  ScreenHeight = 48;
  struct Case {
    int32_t x, y, windowY;
    int top;  // the cursor's top row on the 64 x 48 screen, -1 when none of it shows
  };
  const Case cases[] = {
      {20, 10, 0, 10},
      {65536 + 20, 65536 + 10, 0, 10},   // the system state keeps 20 and 10
      {20, 100, INT32_MAX - 50, 46},     // the lowest place, 48 x 14.5 / 15
      {20, -100, INT32_MIN + 50, 0},
      {20, 32767, INT32_MAX, 46},
      {-32768, 10, 0, -1},
      {32767, 10, 0, -1},
  };
  VariableStore& store = LiveVariableStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " below " << c.windowY);
    store.WriteVariable(VariableId::System + 2, c.windowY);
    store.WriteVariable(VariableId::System + 5, c.x);
    store.WriteVariable(VariableId::System + 6, c.y);
    ASSERT_EQ(VaDed::Gfx_ClearDrawTarget(nullptr), 0);
    MessageWindow_Draw(*message);
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(64, 48);
    ASSERT_EQ(screen.size(), 64u * 48u);
    const auto lit = std::count(screen.begin(), screen.end(), 0xFFFFFFu);
    if (c.top < 0) {
      EXPECT_EQ(lit, 0);
      continue;
    }
    EXPECT_EQ(screen[static_cast<size_t>(c.top) * 64 + 18], 0xFFFFFFu);
    EXPECT_EQ(lit, 4 * std::min(4, 48 - c.top));
  }
  VaDed::Gfx_SetBlendMode(0, 255);
}

}  // namespace
