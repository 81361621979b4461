/*
 * Checks the helpers behind the test-play keys (frame rate, screenshot name, script location) and
 * then the key handling itself. For the keys, a fixture replaces the window operations with
 * lambdas that keep the window's state in the test and record what was asked for. Each press goes
 * through the global TheGameInput into HandleTestPlayKeys, and its effect is read from globals
 * such as WindowMaximized, FrameSkip and TheRunState. Because those globals outlive a test, the
 * fixture or the test itself puts back what it changed.
 */
#include "game/shell/TestPlayKeys.h"

#include <gtest/gtest.h>

#include <vector>

#include "ClipboardTestSupport.h"
#include "game/data/SystemState.h"
#include "game/shell/DebugScreen.h"
#include "game/shell/GameInput.h"
#include "game/shell/RunState.h"
#include "game/shell/Settings.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/MaskScreen.h"
#include "game/shell/ShellUtil.h"

namespace VD_UNITY_ID {

// Keeps one measurement together with the counters that Measure reads and updates from call to
// call, so that a test only has to supply the time.
struct MeasureRun {
  FrameRateMeasurement measurement;
  int32_t playSeconds = 0;
  int secondStart = 0;
  int32_t msIntoSecond = 0;
  int Frame(int now) { return measurement.Measure(1, now, playSeconds, secondStart, msIntoSecond); }
};

// Frames at 60 per second for the given milliseconds from start, on a counter that wraps at 2^31.
int RunFrames(MeasureRun& run, int start, int milliseconds) {
  int rate = 0;
  // Each time is worked out from k rather than by adding a rounded step, so rounding does not
  // build up: 0, 16, 33, 50. For 1000 ms, k runs from 0 to 60, which is 61 frames.
  for (int k = 0; k * 1000 / 60 <= milliseconds; ++k) rate = run.Frame((start + k * 1000 / 60) & 0x7FFFFFFF);
  return rate;
}


TEST(TestPlayKeysTest, FrameRateReadsSixtyAfterOneSecondAndCountsPlayTime) {
  const int starts[] = {1000, 0x7FFFFFFF - 300};  // the second runs across the counter's wrap
  for (int start : starts) {
    MeasureRun run;
    const int rate = RunFrames(run, start, 1000);
    EXPECT_GE(rate, 59) << start;
    EXPECT_LE(rate, 61) << start;
    EXPECT_EQ(run.playSeconds, 1) << start;
    RunFrames(run, (start + 1017) & 0x7FFFFFFF, 1500);
    // The second run ends 1017 + 1500 = 2517 ms after the start: two whole seconds, with part of
    // the third left in msIntoSecond.
    EXPECT_EQ(run.playSeconds, 2) << start;
    EXPECT_GE(run.msIntoSecond, 0);
    EXPECT_LT(run.msIntoSecond, 1000);
  }
}

TEST(TestPlayKeysTest, FrameRateReadWithoutCountingKeepsTheRate) {
  MeasureRun run;
  RunFrames(run, 0, 1000);
  const int rate = run.Frame(1001);
  // Measure writes to the variable it is given, so a copy keeps the run's own count as it was.
  int32_t seconds = run.playSeconds;
  // The first argument 0 means this call is not a frame. The jump from 1001 to 3600 ms still adds
  // more than one second at once: 3 whole seconds since 0, and 600 ms over.
  EXPECT_EQ(run.measurement.Measure(0, 3600, seconds, run.secondStart, run.msIntoSecond), rate);
  EXPECT_EQ(seconds, 3) << "whole seconds passed while nothing was counted";
  EXPECT_EQ(run.msIntoSecond, 600);
}

TEST(TestPlayKeysTest, ScreenshotNameFromLocalTime) {
  SYSTEMTIME time{};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 11;
  time.wHour = 3;
  time.wMinute = 5;
  time.wSecond = 9;
  // Month and day stand together without an underscore, and single digits are padded with a zero:
  // hour 3 becomes 03.
  EXPECT_EQ(ScreenshotFileName(time), "ScreenShot_2026_1211_03_05_09.png");
}

// No interpreter gives an empty text. With a single interpreter the line is its program counter
// unchanged, and the flag makes no difference.
TEST(TestPlayKeysTest, ScriptLocationNamesTheCallChain) {
  EXPECT_EQ(FormatScriptLocation(nullptr, true), "");
  EventInterpreter lone;
  lone.commonEventId = 7;
  lone.programCounter = 4;
  EXPECT_EQ(FormatScriptLocation(&lone, true), "Common7 line4");
  EXPECT_EQ(FormatScriptLocation(&lone, false), "Common7 line4");
}

// Stands in for the real window. TestPlayWindow() returns the live table of operations, so SetUp
// copies it before overwriting entries, and TearDown must put it back because the lambdas point
// into this fixture.
class TestPlayKeyPress : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOps = TestPlayWindow();
    WindowOperations& ops = TestPlayWindow();
    ops.isFullScreen = [this] { return fullScreen; };
    ops.isActive = [] { return true; };
    ops.extendRate = [this] { return rate; };
    // Keeps the history as well as the latest rate, so that a rate set only for a moment can still
    // be checked.
    ops.setExtendRate = [this](double r) {
      rate = r;
      rates.push_back(r);
    };
    ops.setStyle = [this](int style) { styles.push_back(style); };
    // Hands the command straight to the hook that would otherwise see it as a window message, so
    // WindowMaximized changes without a window.
    ops.systemCommand = [](WPARAM command) { WindowMaximizeHook(nullptr, WM_SYSCOMMAND, command, 0); };
    ops.maximisedClientSize = [](int& w, int& h) {
      w = 1920;
      h = 1080;
    };
    ops.changeWindowMode = [this](int mode) { fullScreen = mode == 0; };
    ScreenWidth = 640;
    ScreenHeight = 480;
    WindowMaximized = 0;
    TheGameInput = GameInput();
  }
  void TearDown() override {
    TestPlayWindow() = savedOps;
    TheGameInput = GameInput();
    WindowMaximized = 0;
  }
  // Simulates one frame in which a single key is newly pressed. The input is cleared before, so no
  // other key takes part, and after, so the press is not seen twice.
  template <typename Field>
  void Press(Field field) {
    TheGameInput = GameInput();
    TheGameInput.*field = 1;
    HandleTestPlayKeys();
    TheGameInput = GameInput();
  }

  WindowOperations savedOps;
  bool fullScreen = false;
  double rate = 1.0;
  std::vector<double> rates;
  std::vector<int> styles;
};

// From 640x480, the first press doubles the size to 1280x960, which fits in 1920x1080. Three times
// the size would be 1440 high, and the second press maximises instead, noted as -1. The third
// returns to 1.0.
TEST_F(TestPlayKeyPress, WindowSizeKeyGrowsThenMaximisesThenRestores) {
  std::vector<double> after;
  for (int i = 0; i < 3; ++i) {
    Press(&GameInput::f4New);
    after.push_back(WindowMaximized ? -1.0 : rate);
  }
  EXPECT_EQ(after, (std::vector<double>{2.0, -1.0, 1.0}));
  EXPECT_EQ(rates, (std::vector<double>{2.001, 2.0, 1.001, 1.0})) << "an intermediate rate forces each resize";
}

TEST_F(TestPlayKeyPress, WindowSizeKeyInFullScreenResetsTheRate) {
  fullScreen = true;
  rate = 2.0;
  Press(&GameInput::f4New);
  EXPECT_EQ(rate, 1.0);
  EXPECT_TRUE(styles.empty());
}

// The speed setting is the system state's, which a game reads as system variable 33, mirrored in
// FrameSkip of Game.ini.
TEST_F(TestPlayKeyPress, SpeedKeyCyclesThroughThreeSettings) {
  // The level starts at 0 in both places, so three presses run through the whole cycle: 1, 2 and
  // back to 0, with the speed factor halved at each level.
  LinkedRunFrameSkipLevel() = 0;
  const SystemState kept = LiveSystemState();
  LiveSystemState().frameSkipLevel = 0;
  std::vector<int> levels, stateLevels;
  std::vector<float> factors;
  for (int i = 0; i < 3; ++i) {
    Press(&GameInput::f5New);
    levels.push_back(FrameSkip);
    stateLevels.push_back(LiveSystemState().frameSkipLevel);
    factors.push_back(LiveSystemState().speedFactor);
  }
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(stateLevels, levels);
  EXPECT_EQ(factors, (std::vector<float>{0.5f, 0.25f, 1.0f}));
  LiveSystemState() = kept;
}

// The title line is not drawn between the presses here. When it is drawn, it turns -10 into 0 by
// itself, and the next press would then give 1.
TEST_F(TestPlayKeyPress, InfoKeyTogglesTheTitleMode) {
  TheRunState.TitleInfoMode = -10;
  std::vector<int> modes;
  for (int i = 0; i < 3; ++i) {
    Press(&GameInput::f8New);
    modes.push_back(TheRunState.TitleInfoMode);
  }
  EXPECT_EQ(modes, (std::vector<int>{-1, 0, 1}));
}

TEST_F(TestPlayKeyPress, ScreenModeKeyOutsideTestPlayMaximisesAndComesBack) {
  TestPlayMode = 0;
  Press(&GameInput::f11New);
  EXPECT_EQ(WindowMaximized, 1);
  EXPECT_EQ(styles, std::vector<int>{2});
  EXPECT_EQ(WindowModeFlag, 1);
  Press(&GameInput::f11New);
  EXPECT_EQ(WindowMaximized, 0);
  EXPECT_EQ(rate, 1.0);
}

TEST_F(TestPlayKeyPress, ResetKeyNeedsItsSetting) {
  TheRunState.Scene = 1;
  F12_Reset = 0;
  Press(&GameInput::f12New);
  EXPECT_EQ(TheRunState.Scene, 1);
  F12_Reset = 1;
  Press(&GameInput::f12New);
  EXPECT_EQ(TheRunState.Scene, 0);
  EXPECT_EQ(TheRunState.RebuildPending, 1);
  // TearDown does not touch the run state, so the scene and the rebuild request are put back by
  // hand.
  TheRunState.Scene = 1;
  TheRunState.RebuildPending = 0;
}


// The window is closed while the variable watch waits (F9 in test play): the reset key pressed in
// the same frame still does its work (the scene goes to the title, the rebuild is asked for); the
// end request the closing left behind ends the run at the next message pump.
TEST_F(TestPlayKeyPress, AWindowClosedInTheWatchStillLetsTheFramesResetKeyRun) {
  const int savedTestPlay = TestPlayMode, savedReset = F12_Reset;
  TestPlayMode = 1;
  F12_Reset = 1;
  TheRunState.Scene = 1;
  TheRunState.RebuildPending = 0;
  DebugScreenPlatform screen;
  screen.pumpMessages = [] { return true; };
  screen.present = [] {};
  SetDebugScreenPlatform(screen);
  TheGameInput = GameInput();
  // Press sets only one key, and this case needs both keys new in the same frame.
  TheGameInput.f9New = TheGameInput.f12New = 1;
  HandleTestPlayKeys();
  EXPECT_EQ(TheRunState.Scene, 0);
  EXPECT_EQ(TheRunState.RebuildPending, 1);
  SetDebugScreenPlatform({});
  // Resets the whole run state, not just the two fields checked, so nothing the closing left in it
  // reaches later tests.
  TheRunState = RunState();
  TestPlayMode = savedTestPlay;
  F12_Reset = savedReset;
}

TEST_F(TestPlayKeyPress, CopyKeyTakesTheSelectedChoiceWithoutControlCodes) {
  WindowTestTurn turn;
  const int savedF2 = SelectedText_to_ClipBoard_F2, savedUse = ClipBoard_Use;
  MessageHandOver& windows = TheRunState.Windows;
  const MessageHandOver savedWindows = windows;
  windows.choiceResult = -1;
  SelectedText_to_ClipBoard_F2 = 1;
  ClipBoard_Use = 1;
  // A known text on the clipboard: if it is still there after a press, nothing was copied.
  ASSERT_TRUE(CopyTextToClipboard("before"));

  Press(&GameInput::f2New);
  EXPECT_EQ(ClipboardText(), L"before") << "no choice and no text picture under the mouse: nothing is copied";

  windows.choiceSlots = {"Yes", std::string("N\x01\x02\x01o", 6)};  // a literal backslash inside
  // Slots count from 0, so 1 selects the second entry. The choice is in place before the
  // switched-off press, which leaves ClipBoard_Use as the only reason that nothing is copied.
  windows.choiceResult = 1;
  ClipBoard_Use = 0;
  Press(&GameInput::f2New);
  EXPECT_EQ(ClipboardText(), L"before") << "clipboard use switched off";
  ClipBoard_Use = 1;
  Press(&GameInput::f2New);
  EXPECT_EQ(ClipboardText(), L"N\\o");

  windows = savedWindows;
  SelectedText_to_ClipBoard_F2 = savedF2;
  ClipBoard_Use = savedUse;
}

}  // namespace
