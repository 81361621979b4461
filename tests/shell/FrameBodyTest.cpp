// One frame of the running game as its body runs it: the reload that a load or the data update
// leaves for the next frame, the frame counter a game reads, the screen's colour tone over a
// still screen that stands in for the map, what a frozen screen draws, when the parallel common
// events follow their triggers, the frame a return to the title ends, the pass that runs on
// while the window closes, and the frame timing that the game context keeps from one game to the
// next.
#include "SmallGame.h"

#include <cstring>

#include "game/display/MessageWindow.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/RunStateScreen.h"
#include "game/shell/TestPlayKeys.h"
#include "game/shell/DebugScreen.h"
#include "game/shell/GameInput.h"
#include "Source/Library/Main/VdGraphicsStart.h"
#include "Source/Library/Main/VdInputString.h"

namespace smallgame {
namespace VD_UNITY_ID {

uint32_t Tile(int x, int y) { return uint32_t(((x * 37) & 0xFF) << 16 | ((y * 23) & 0xFF) << 8 | ((x + y) * 11 & 0xFF)); }

// A parallel event waits in a message. The next frame after a reload was asked for closes the
// window, which lets the event go on; the map is updated once more in that frame; and the frame
// counter of system variable 28 counts every frame.
TEST_F(SmallGameTest, TheReloadFrameClosesTheWindowsAndUpdatesTheMapOnceMore) {
  const int32_t After = Normal(1);
  SmallMap small;
  small.AddEvent(1, 3, 3, "", 2, {Command({101}, 0, {"Hello"}), Set(After, 1), Wait(1000)});
  Start(small);
  for (int k = 0; k < 5; ++k) Frame();
  ASSERT_EQ(context->Message.open, 1) << "the message shows";
  ASSERT_EQ(LiveVariableStore().ReadVariable(After), 0) << "the event waits for it";
  const int32_t mapFrames = TheMapObject.frameCounter;
  const int32_t counted = LiveVariableStore().ReadVariable(VariableId::System + 28);
  EXPECT_EQ(counted, frames) << "system variable 28 counts the frames";

  TheRunState.RebuildPending = 1;
  Frame();
  EXPECT_EQ(TheRunState.RebuildPending, 0);
  EXPECT_EQ(context->Message.open, 0) << "the reload closed the message window";
  EXPECT_EQ(TheMapObject.frameCounter, mapFrames + 2) << "the reload's update and the frame's own";
  EXPECT_EQ(LiveSystemState().textInputResult, -1);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 28), counted + 1);
  EXPECT_TRUE(FramesUntil(After, 1, 5)) << "the event goes on";
}

// A parallel event's key-input box is open when the data is reloaded: the reload counts the box
// as no longer open, so another event's key-input command opens its own box afterwards.
TEST_F(SmallGameTest, TheReloadFrameLetsTheNextKeyInputBoxOpen) {
  const int32_t Text1 = VariableId::String + 1, Text2 = VariableId::String + 2;
  SmallMap small;
  small.AddEvent(1, 2, 2, "", 2, {Command({122, Text1, 3, 10}, 0, {"", ""}), Wait(1000)});
  small.AddEvent(2, 4, 4, "", 2, {Wait(10), Command({122, Text2, 3, 10}, 0, {"", ""}), Wait(1000)});
  const Kept<int32_t> keptOpen{TextInputOpen};
  Start(small);
  Frame();
  auto boxOf = [](int32_t id) {
    for (const Game_Event& event : TheMapObject.events)
      if (event.id == id && !event.parallel.empty()) return event.parallel.front().textInputBox;
    return -1;
  };
  ASSERT_GT(boxOf(1), 0) << "the first event's box waits for the player";
  ASSERT_EQ(TextInputOpen, 1);

  TheRunState.RebuildPending = 1;
  Frame();
  EXPECT_EQ(TextInputOpen, 0);
  EXPECT_EQ(LiveSystemState().textInputResult, -1);
  for (int k = 0; k < 20 && boxOf(2) == 0; ++k) Frame();
  EXPECT_GT(boxOf(2), 0) << "the second event's box opens";
  VaDed::KeyInput_EndAll();
}

// With the map hidden the frame draws the still screen in its place, in the brightness the
// screen's colour tone gives: red -128 and green -64 darken those channels, blue 0 keeps its own.
TEST_F(SmallGameTest, AStillScreenInPlaceOfTheMapTakesTheScreensTone) {
  const FixtureImage base(8 * T, T, Tile);
  Save(base, "Tiles/Base.png");
  TheTileSetList.sets[0].imageNames[0] = "Tiles/Base.png";
  SmallMap small;
  for (int x = 0; x < MapWidth; ++x)
    for (int y = 0; y < MapHeight; ++y) small.Cell(0, x, y) = (x + y) % 8;
  Start(small);
  RunState_MakeScreenGraphs(TheRunState);
  Frame();
  std::vector<uint32_t> still(size_t(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) still[size_t(y * W + x)] = ScreenAt(x, y);
  ASSERT_EQ(VaDed::Gfx_CopyScreenToGraph(0, 0, W, H, TheRunState.StillScreenGraph), 0);

  SystemState& state = LiveSystemState();
  state.liveMapShown = 0;
  state.toneCurrent = {-128, -64, 0};
  state.toneRemaining = -1;
  Frame();
  const MemImgTest::Draw draw{32, 0, 255, 0x7FBFFF, false, MemImgTest::kDirect, false, false};
  Canvas expected;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      expected.At(x, y) = *MemImgTest::RefPixel(draw, still[size_t(y * W + x)], 0, 0, 0, 0) & 0xFFFFFF;
  EXPECT_EQ(CompareScreen(expected), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A frozen screen shows only its transition: a key-input box that waits is not drawn over it (the
// box sets its colours as it draws, so a colour left as it was shows that it was not drawn).
TEST_F(SmallGameTest, AFrozenScreenDrawsNoKeyInputBox) {
  const int32_t Text1 = VariableId::String + 1;
  SmallMap small;
  small.AddStarter({Command({122, Text1, 3, 10}, 0, {"", ""})});
  Start(small);
  RunState_MakeScreenGraphs(TheRunState);
  Frame();
  ASSERT_NE(LiveSystemState().mainInterpreter.textInputBox, 0) << "the box waits for the player";
  int32_t sentinel[17][2];
  for (auto& pair : sentinel) pair[0] = pair[1] = -1;
  sentinel[0][0] = 0x0ABCDE;
  VaDed::KeyInput_SetColors(sentinel);

  TheRunState.ScreenFrozen = 1;
  Frame();
  EXPECT_EQ(VaDed::KeyInput_GetColorSlot(0), 0x0ABCDEu) << "frozen: the box is not drawn";
  TheRunState.ScreenFrozen = 0;
  Frame();
  EXPECT_NE(VaDed::KeyInput_GetColorSlot(0), 0x0ABCDEu) << "thawed: the box is drawn again";
  VaDed::KeyInput_EndAll();
}

// A parallel common event that runs while a condition holds follows it when the map's events are
// refreshed, not at every frame: a condition on the frame counter, which changes without a refresh,
// starts the event only once something refreshes the events.
TEST_F(SmallGameTest, ParallelCommonEventsFollowTheirConditionAtTheRefresh) {
  const int32_t Ran = Normal(1), Refreshed = Normal(2);
  SmallMap small;
  small.AddEvent(1, 3, 3, "", 2, {Wait(8), Set(Refreshed, 1), Wait(1000)});
  Start(small);
  fixture::CommonEventFile events;
  fixture::CommonEventRecord& counted = events.events.emplace_back();
  counted.trigger = 0x02 | 1 << 4;  // while the value is at least
  counted.triggerVariable = VariableId::System + 28;
  counted.triggerValue = 3;
  counted.commands = fixture::CommandList({Set(Ran, 1)});
  WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);

  for (int k = 0; k < 6; ++k) Frame();
  ASSERT_GE(LiveVariableStore().ReadVariable(VariableId::System + 28), 3);
  EXPECT_EQ(LiveVariableStore().ReadVariable(Ran), 0) << "the condition holds, but nothing refreshed the events";
  ASSERT_TRUE(FramesUntil(Refreshed, 1, 10));
  EXPECT_TRUE(FramesUntil(Ran, 1, 2)) << "the refresh after the variable operation starts it";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The flash and the transition are drawn in alpha blending, and the draws after them in the frame
// (the key-input boxes) take the blending they leave: a flash of 20 frames at 10 left leaves alpha
// 127, and the last frame of a flash of 300, whose alpha comes to 0, still leaves alpha 0; a plain
// fade of 30 frames leaves the alpha of its countdown.
TEST_F(SmallGameTest, TheFlashAndTheTransitionLeaveTheirBlendingForTheBoxes) {
  SmallMap small;
  Start(small);
  Frame();
  SystemState& state = LiveSystemState();
  struct Case {
    int16_t remaining, total;
    int alpha;
  } cases[] = {{11, 20, 127}, {2, 300, 0}};
  int mode = -1, param = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    state.flashColor = {200, 0, 0};
    state.flashRemaining = c.remaining;
    state.flashTotal = c.total;
    VaDed::Gfx_SetBlendMode(2, 200);  // what the pictures might leave
    Frame();
    ASSERT_EQ(state.flashRemaining, c.remaining - 1);
    VaDed::Gfx_GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, c.alpha);
  }

  state.flashRemaining = 0;
  TheRunState.TransitionRunning = 1;
  TheRunState.RunningTransitionKind() = 1;
  TheRunState.TransitionCountdown = 17;
  TheRunState.SecondTransitionLength() = 30;
  Frame();
  const int countdown = TheRunState.SecondTransitionCountdown();
  ASSERT_GT(countdown, 0);
  ASSERT_LT(countdown, 30);
  VaDed::Gfx_GetBlendMode(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, countdown * 255 / 30);
}

// The test-play data reload reads a CommonEvent.dat whose eleventh record is damaged: the damage is
// reported, and the events behind it stay as the last good load left them, so a map event still
// calls event 30 afterwards; a record that now ends after its first section keeps the self-variable
// names it had.
TEST_F(SmallGameTest, AReloadOverADamagedCommonEventKeepsTheEventsBehindIt) {
  const int32_t Called = Normal(2);
  SmallMap small;
  small.AddEvent(1, 3, 3, "", 2, {Wait(8), Command({210, 500030, 0}), Wait(1000)});
  Start(small);
  fixture::CommonEventFile events;
  for (int i = 0; i < 50; ++i) {
    fixture::CommonEventRecord& event = events.events.emplace_back();
    event.name = "E" + std::to_string(i);
    event.selfVariableNames[0] = "self of " + event.name;
    event.sections = 3;
  }
  events.events[30].commands = fixture::CommandList({Set(Called, 30)});
  WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
  ASSERT_EQ(CommonEventList.size(), 50u);

  events.events[5].sections = 1;
  events.events[10].opening = 0;
  errors.clear();
  WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  TheRunState.RebuildPending = 1;
  Frame();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("BasicData/CommonEvent.dat"), std::string::npos) << errors[0];
  errors.clear();
  ASSERT_EQ(CommonEventList.size(), 50u);
  EXPECT_EQ(CommonEventList[5].selfVariableNames[0], "self of E5");
  EXPECT_EQ(CommonEventList[49].name, "E49");
  EXPECT_EQ(CommonEventList[30].id, 30);
  EXPECT_TRUE(FramesUntil(Called, 30, 20)) << "event 30 is still there to call";
}

// A reload whose file holds more events than the list did makes the list as long as the file, even
// when a record on the way is damaged: the events behind the damage are the previous load's where
// it had them and fresh ones beyond, so the game can still call every event the file numbers.
TEST_F(SmallGameTest, AReloadOverADamagedCommonEventMakesTheListAsLongAsTheFile) {
  SmallMap small;
  Start(small);
  fixture::CommonEventFile events;
  for (int i = 0; i < 20; ++i) events.events.emplace_back().name = "E" + std::to_string(i);
  WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  ASSERT_EQ(LoadCommonEventFile("BasicData/CommonEvent.dat"), 1);
  ASSERT_EQ(CommonEventList.size(), 20u);

  for (int i = 20; i < 50; ++i) events.events.emplace_back().name = "New" + std::to_string(i);
  events.events[10].opening = 0;
  WriteFile("BasicData/CommonEvent.dat", fixture::BuildCommonEventFile(events));
  errors.clear();
  TheRunState.RebuildPending = 1;
  Frame();
  ASSERT_EQ(errors.size(), 1u);
  errors.clear();
  ASSERT_EQ(CommonEventList.size(), 50u);
  EXPECT_EQ(CommonEventList[9].name, "E9");
  EXPECT_EQ(CommonEventList[19].name, "E19") << "kept from the previous load";
  EXPECT_EQ(CommonEventList[20].name, "") << "a fresh event where the previous list ended";
  EXPECT_EQ(CommonEventList[49].name, "");
}

// A return to the title does not stop its frame: the frame runs to its end and is drawn, and the
// scene loop then goes to the title.
TEST_F(SmallGameTest, AReturnToTheTitleLetsItsFrameRunToItsEnd) {
  SmallMap small;
  small.AddStarter({Wait(2), Command({174})});
  Start(small);
  for (int k = 0; k < 8 && TheRunState.Scene == 1; ++k) {
    VaDed::Gfx_SetDrawTarget(-2);
    VaDed::Gfx_DrawRect(0, 0, W, H, 0x204060, 1);
    context->Timing.DrawThisFrame = true;
    context->FlipPending = false;
    UpdateAndDrawFrame(*context);
  }
  ASSERT_EQ(TheRunState.Scene, 0) << "the title was asked for";
  EXPECT_FALSE(StopFrameFlag);
  EXPECT_TRUE(context->FlipPending) << "the frame was drawn";
  EXPECT_NE(ScreenAt(W / 2, H / 2), 0x204060u) << "the frame was drawn";
}

// The window is closed while a pass at a high frame rate spins out its time: the pass still runs to
// its end (the frame is updated and drawn), and the frame loop ends after it.
TEST_F(SmallGameTest, AClosedWindowLetsTheSpinningPassRunToItsEnd) {
  class ClosingClock : public FrameClock {
   public:
    int pumps = 0;
    int Milliseconds() override { return 0; }
    uint64_t Microseconds() override { return 0; }  // the spin would never end by the time
    void Wait(int) override {}
    bool Pump() override { return ++pumps > 3; }  // the three pumps of the start, then closed
  } closing;
  Kept<int> rate{MeasuredFrameRate};
  MeasuredFrameRate = 60;
  SmallMap small;
  small.AddStarter({Set(Normal(1), 1)});
  Start(small);
  RunGameScene(*context, closing);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 28), 1) << "one frame was updated";
  EXPECT_EQ(LiveVariableStore().ReadVariable(Normal(1)), 1) << "its events ran";
  EXPECT_TRUE(context->FlipPending) << "and it was drawn";
  EXPECT_EQ(TheMapObject.currentMap, 0);
}

// In test play the picture list (F7) is open when the window is closed: the frame loop ends with
// the pass that opened it. No further pass runs, so the recording of the player's keys holds the
// one frame the game ran.
TEST_F(SmallGameTest, AWindowClosedInThePictureListEndsTheFrameLoopAtOnce) {
  class QuietClock : public FrameClock {
   public:
    int Milliseconds() override { return 1000; }
    uint64_t Microseconds() override { return 1000000; }
    void Wait(int) override {}
    bool Pump() override { return false; }
  } clock;
  Kept<int> rate{MeasuredFrameRate}, testPlay{TestPlayMode};
  Kept<uint8_t> replaying{ReplayRunning};
  MeasuredFrameRate = 30;
  TestPlayMode = 1;
  ReplayRunning = 0;
  constexpr int F7 = 0x41;
  GameInputPlatform keys;
  keys.windowActive = [] { return true; };
  keys.setPadDeadZone = [](double) {};
  keys.padBits = [] { return 0u; };
  keys.padRaw = [](VaDed::PadRawState& raw) {
    raw = {};
    raw.pov[0] = 0xFFFFFFFFu;
  };
  keys.padState = [](VaDed::PadXInputState&) { return false; };
  keys.keyStates = [](uint8_t* held) {
    std::memset(held, 0, 256);
    held[F7] = 1;
  };
  keys.keyStatesAlways = [](uint8_t* held) { std::memset(held, 0, 256); };
  keys.mousePosition = [](int& x, int& y) { x = y = 0; };
  keys.mouseButtons = [] { return 0; };
  keys.wheelSteps = [] { return 0; };
  keys.showCursor = [](bool) {};
  SetGameInputPlatform(keys);
  DebugScreenPlatform screen;
  screen.pumpMessages = [] { return true; };  // the window was closed
  screen.present = [] {};
  SetDebugScreenPlatform(screen);
  ResetGameInput(TheGameInput);
  SmallMap small;
  Start(small);
  LiveInputReplay() = InputReplay();

  RunGameScene(*context, clock);
  SetDebugScreenPlatform({});
  SetGameInputPlatform({});
  ResetGameInput(TheGameInput);
  EXPECT_EQ(TheRunState.Scene, -1);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 28), 1) << "one frame was updated";
  EXPECT_EQ(LiveInputReplay().runLength, 1) << "and one frame of keys was read";
}

// The game context keeps its frame timing when the game goes back to the title; each new game sets
// the frame times and the progress again, but not whether the next frame is drawn. A replay is
// cancelled on a late pass, which is not to be drawn; the next game's first pass at a high frame
// rate has not reached a whole frame of progress, so it stays undrawn too.
TEST_F(SmallGameTest, TheFrameTimingOutlivesAReturnToTheTitle) {
  // Every pump takes 20 ms; the window closes once `closeAt` pumps have run.
  class SlowPumpClock : public FrameClock {
   public:
    int now = 1000, pumps = 0, closeAt = 1 << 30;
    std::vector<int> waits;
    int Milliseconds() override { return now; }
    uint64_t Microseconds() override { return uint64_t(now) * 1000; }
    void Wait(int ms) override {
      waits.push_back(ms);
      now += ms;
    }
    bool Pump() override {
      now += 20;
      return ++pumps >= closeAt;
    }
  } clock;
  Kept<int> rate{MeasuredFrameRate};
  Kept<uint8_t> replaying{ReplayRunning}, replayEnded{ReplayEnded};
  SmallMap small;
  Start(small);
  EXPECT_EQ(context->Timing.FrameTimeMs, 16) << "the values the context is built with";
  EXPECT_EQ(context->Timing.CatchUpTimeMs, 49);
  EXPECT_FALSE(context->FlipPending);

  MeasuredFrameRate = 30;
  ReplayRunning = ReplayEnded = 1;
  RunGameScene(*context, clock);
  ASSERT_EQ(TheRunState.Scene, 0) << "the cancelled replay went back to the title";
  EXPECT_EQ(clock.waits, std::vector<int>{}) << "the pass came 43 ms late, so it waited for nothing";
  EXPECT_EQ(context->Timing.FrameTimeMs, 17) << "the game's frame times";
  EXPECT_EQ(context->Timing.CatchUpTimeMs, 50);

  TheRunState.Scene = 1;
  MeasuredFrameRate = 60;
  clock.closeAt = clock.pumps + 4;  // the three pumps of the start, then closed in the spin
  RunGameScene(*context, clock);
  EXPECT_EQ(LiveVariableStore().ReadVariable(VariableId::System + 28), 1) << "one frame was updated";
  EXPECT_FALSE(context->FlipPending) << "but not drawn";
}

}  // namespace
}  // namespace smallgame
