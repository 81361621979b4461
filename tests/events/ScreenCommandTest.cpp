/*
 * Runs short command lists as common event 0 and checks what they leave behind: tone and flash in
 * the live system state, transition and capture values in run, and the arguments passed to a
 * linked shell function. Lists expected to end at once go through RunList; where waiting matters,
 * the interpreter is started by hand and stepped frame by frame, so that values can be checked and
 * changed in between. The fixture puts the earlier system state back after each test.
 */
#include "EventTestSupport.h"

namespace ev {
namespace VD_UNITY_ID {

class ScreenCommandTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedState = LiveSystemState();
    // Tests count on default values, such as a tone remaining count of -1, so they begin from a
    // newly made state.
    LiveSystemState() = SystemState();
  }
  void TearDown() override {
    LiveSystemState() = savedState;
    EventTest::TearDown();
  }
  // Runs the list in one frame at a time; the frames it took, -1 when it did not end.
  int RunList(std::vector<Command> commands, int frames = 20) {
    LoadCommonEvents({Event(std::move(commands))});
    return RunCommon(0, frames);
  }
  SystemState savedState;
};

// One byte per colour, red lowest, with bit 24 marking a flash: Packed(50, 0, 200, true) is
// 0x01C80032. Nothing is masked, so a component outside 0 to 255 would spill into its neighbours.
int32_t Packed(int32_t r, int32_t g, int32_t b, bool flash = false) { return r | g << 8 | b << 16 | (flash ? 1 << 24 : 0); }

TEST_F(ScreenCommandTest, ColourToneAndFlashTakePercentages) {
  struct ToneCase {
    std::vector<int32_t> arguments;
    std::array<int16_t, 3> tone;  // the target tone, or the flash colour
    int16_t frames;
  };
  // A tone is (percent - 100) * 255 / 100 cut toward zero: 50 gives -12750 / 100 = -127, and 101
  // gives 2. The expected flash colours are the same figures plus 255, so 50 becomes 128.
  // Arguments after the frame count, as in 300, -50, 100, replace the packed colours.
  const std::vector<ToneCase> cases{
      {{151, Packed(100, 100, 100), 30}, {0, 0, 0}, 31},
      {{151, Packed(0, 0, 0), 0}, {-255, -255, -255}, 1},
      {{151, Packed(200, 50, 101), 5}, {255, -127, 2}, 6},
      // Packed bytes beyond 200 and separate values beyond 0-200 are kept as they compute.
      {{151, Packed(255, 0, 0), 1}, {395, -255, -255}, 2},
      {{151, Packed(0, 0, 0), 1, 300, -50, 100}, {510, -382, 0}, 2},
      {{151, Packed(100, 100, 100, true), 10}, {255, 255, 255}, 11},
      // Frame counts are one more than the frames given, below 1 too.
      {{151, Packed(50, 0, 200, true), -1}, {128, 0, 510}, 0},
      {{151, Packed(0, 0, 0), -1}, {-255, -255, -255}, 0},
      {{151, Packed(0, 0, 0), -4}, {-255, -255, -255}, -3},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    LiveSystemState() = SystemState();
    LiveSystemState().toneCurrent = {10, 20, 30};
    ASSERT_EQ(RunList({Command(c.arguments)}), 1) << "the command never waits";
    const SystemState& s = LiveSystemState();
    if (c.arguments[1] & (1 << 24)) {
      EXPECT_EQ(s.flashColor, c.tone);
      EXPECT_EQ(s.flashTotal, c.frames);
      EXPECT_EQ(s.flashRemaining, c.frames);
      EXPECT_EQ(s.toneRemaining, -1) << "a flash leaves the tone alone";
    } else {
      EXPECT_EQ(s.toneNew, c.tone);
      EXPECT_EQ(s.toneOld, (std::array<int16_t, 3>{10, 20, 30})) << "the change starts from the tone shown";
      EXPECT_EQ(s.toneTotal, c.frames);
      EXPECT_EQ(s.toneRemaining, c.frames);
    }
  }
}

// A tone change of no frames shows the new tone at the next frame and ends; a change given fewer
// frames still never starts, and a flash of no frames is never seen.
TEST_F(ScreenCommandTest, ChangesOfNoFramesShowAtOnceOrNotAtAll) {
  struct Case {
    int32_t frames;
    std::array<int16_t, 3> shown;
  };
  for (const Case& c : {Case{-1, {-255, -255, -255}}, Case{-2, {10, 20, 30}}}) {
    LiveSystemState() = SystemState();
    LiveSystemState().toneCurrent = {10, 20, 30};
    // Both commands take the same count, so one update tests tone and flash together; -1 is stored
    // as 0 and -2 as -1.
    ASSERT_EQ(RunList({Command({151, Packed(0, 0, 0), c.frames}), Command({151, Packed(100, 100, 100, true), c.frames})}), 1);
    SystemState& s = LiveSystemState();
    s.UpdateScreenEffects();
    EXPECT_EQ(s.toneCurrent, c.shown) << c.frames;
    EXPECT_EQ(s.FlashAlpha(), 0) << c.frames;
    // A second update must change nothing: the -1 case has ended at its target and the -2 case
    // still shows 10, 20, 30.
    s.UpdateScreenEffects();
    EXPECT_EQ(s.toneCurrent, c.shown) << c.frames;
    EXPECT_EQ(s.toneRemaining, c.frames == -1 ? -1 : c.frames + 1) << c.frames;
  }
}

TEST_F(ScreenCommandTest, SeparateColoursAreResolvedFromVariables) {
  // The variable's 0 gives -255, 100 gives 0 and 200 gives 255.
  LoadCommonEvents({Event({Set(Normal(1), 0), Command({151, 0, 4, Normal(1), 100, 200})})});
  RunCommon(0);
  EXPECT_EQ(LiveSystemState().toneNew, (std::array<int16_t, 3>{-255, 0, 255}));
}

TEST_F(ScreenCommandTest, ATransitionStartsFromTheSettingsAndTheNextWaitsForIt) {
  run.TransitionKind = 0;
  run.TransitionLength = 30;
  run.SystemGraphic = -1;
  LoadCommonEvents({Event({Command({162}), Set(Normal(1), 1), Command({162}), Set(Normal(1), 2)})});
  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  interpreter.Run();
  EXPECT_EQ(run.TransitionRunning, 1);
  EXPECT_EQ(run.TransitionCaptured, 0) << "the start uses the picture up";
  EXPECT_EQ(run.TransitionCountdown, 30);
  EXPECT_EQ(run.SecondTransitionCountdown(), 30);
  EXPECT_EQ(run.SecondTransitionLength(), 30);
  EXPECT_EQ(run.RunningTransitionKind(), 0);
  EXPECT_EQ(Get(Normal(1)), 1) << "the second transition waits for the first";
  for (int frame = 0; frame < 3; ++frame) interpreter.Run();
  EXPECT_EQ(Get(Normal(1)), 1);
  EXPECT_EQ(run.TransitionCaptured, 0) << "no picture is taken of a screen in transition";

  run.TransitionRunning = 0;
  // The length changes while the second command is waiting; the 12 found below shows that it reads
  // the settings when it starts, not when it was first reached.
  run.TransitionLength = 12;
  interpreter.Run();
  EXPECT_EQ(Get(Normal(1)), 2);
  EXPECT_EQ(run.TransitionRunning, 1);
  EXPECT_EQ(run.SecondTransitionLength(), 12);
}

TEST_F(ScreenCommandTest, CaptureWaitsForBusyWindowsAndTransitionHoldsStopEvents) {
  run.WindowBusy = 1;
  LoadCommonEvents({Event({Command({161}), Set(Normal(1), 1)})});
  interpreter.Start(&CommonEventList[0].commands, 3, -1, 0);
  for (int frame = 0; frame < 3; ++frame) interpreter.Run();
  EXPECT_EQ(Get(Normal(1)), 0);
  EXPECT_EQ(run.TransitionCaptured, 0);
  run.WindowBusy = 0;
  interpreter.Run();
  EXPECT_EQ(run.TransitionCaptured, 1);
  EXPECT_EQ(Get(Normal(1)), 1);

  // A running transition holds the events only while a hold is set.
  struct HoldCase {
    int running, hold0, hold1;
    bool held;
  };
  // Holding needs a running transition and at least one hold; two holds without a transition stop
  // nothing. A held list uses up its 2 frames, so RunList gives -1.
  for (const HoldCase& c : std::vector<HoldCase>{{1, 1, 0, true}, {1, 0, 1, true}, {1, 0, 0, false}, {0, 1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.running << c.hold0 << c.hold1);
    run.TransitionRunning = c.running;
    run.TransitionHolds = {c.hold0, c.hold1};
    Put(Normal(1), 0);
    EXPECT_EQ(RunList({Set(Normal(1), 1)}, 2), c.held ? -1 : 1);
    EXPECT_EQ(Get(Normal(1)), c.held ? 0 : 1);
  }
}

TEST_F(ScreenCommandTest, SystemGraphicFreezeAndThaw) {
  std::vector<std::array<int, 3>> loaded;
  static std::vector<std::array<int, 3>>* sink = nullptr;
  // The function passed to LinkShellValues captures nothing, so it reaches the local vector
  // through a static pointer.
  sink = &loaded;
  LinkShellValues({&run, &frameSkipSetting, &runFrameSkipLevel, &proxy, &proxyPort, nullptr,
                   [](int index, int value, int flag) { sink->push_back({index, value, flag}); }});
  // In the second command the 45 held by variable 2 takes the place of the packed 7.
  LoadCommonEvents({Event({Command({160, 3, 20 | 1 << 16}), Command({160, -1, 7, Normal(2)}), Command({177})})});
  Put(Normal(2), 45);
  RunCommon(0);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], (std::array<int, 3>{3, 20, 1})) << "the value is the low 16 bits, the flag bit 16";
  EXPECT_EQ(loaded[1], (std::array<int, 3>{-1, 45, 0})) << "a fourth argument gives the value";
  const SystemState& s = LiveSystemState();
  EXPECT_EQ(s.systemGraphicIndex, -1);
  EXPECT_EQ(s.systemGraphicValue, 45);
  EXPECT_EQ(s.liveMapShown, 0);
  RunList({Command({178})});
  EXPECT_EQ(s.liveMapShown, 1);
  // The vector ends with this test, and the pointer must not outlive it.
  sink = nullptr;
}

}  // namespace
}  // namespace ev
