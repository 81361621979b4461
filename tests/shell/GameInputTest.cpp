/*
 * Drives the input update with scripted devices and checks what the game would see: directions,
 * repeats, mouse, pad, key configuration, polling and replay. A test sets the fake devices, runs
 * one update per frame and reads the resulting input. Presses, releases and hold counts depend on
 * the frames before, so the order of the calls is part of each scenario. The update reaches the
 * devices through a table of callbacks that the fixture installs. Screen size, configuration and
 * replay are process-wide, so the fixture saves them before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/SystemVariables.h"
#include "game/shell/DebugLogWindow.h"
#include "game/shell/ErrorWindow.h"
#include "game/shell/GameInput.h"
#include "game/shell/KeyReplayFrame.h"
#include "game/shell/RunState.h"
#include "game/shell/KeyReplay.h"
#include "game/shell/ShellGlobals.h"

namespace VD_UNITY_ID {

// Scan codes as the key table is indexed. The key configuration and the keyboard poll use the same
// number plus 100, so KeyZ, 44, is configured as 144 and KeyX, 45, as 145.
constexpr int KeyA = 0x1E, KeyB = 0x30, KeyZ = 0x2C, KeyX = 0x2D;

// What the devices report, frame by frame; the update reads it through the platform table.
struct FakeDevices {
  bool active = true;
  uint8_t keys[256]{};
  // A second key table that is still read while the window is inactive; the Windows key is taken
  // from here in that case.
  uint8_t keysAlways[256]{};
  uint32_t padBits = 0;
  VaDed::PadRawState raw{};
  // While this is false the platform hands out a zeroed state and reports failure, whatever the
  // state below holds.
  bool hasState = false;
  VaDed::PadXInputState state{};
  int mouseX = 0, mouseY = 0, buttons = 0, wheel = 0;
  std::vector<bool> cursorShown;

  // A hat value of 0 means up, so a zeroed raw state would hold up in every test. All bits set is
  // the centred hat.
  FakeDevices() { raw.pov[0] = 0xFFFFFFFFu; }
  // Replaces the whole key set, so a key missing from the list is released. Keys set directly in
  // the table before this call are lost.
  void Press(std::initializer_list<int> down) {
    std::memset(keys, 0, sizeof keys);
    for (int key : down) keys[key] = 1;
  }
};

// Holds the scripted devices, the input under test and copies of the process-wide state. The
// platform callbacks read the devices through this object, so a change to them takes effect at the
// next update without installing anything again.
class GameInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemState& config = LiveSystemState();
    // The order here must match the std::tie in TearDown, since values are restored by position. A
    // swapped pair of the same type would compile and leave wrong settings for later tests.
    savedConfig = {config.keyDecide,      config.keyCancel,          config.keySub,
                   config.padDecide,      config.padCancel,          config.padSub,
                   config.keyRepeatDelay, config.keyRepeatInterval,  config.hatAsDirections,
                   config.stickAsDirections, config.mouseCursorVisible};
    savedGlobals = {ScreenWidth, ScreenHeight, ScreenScale, FrameDivisor, TestPlayMode, InterfaceLanguage};
    savedReplay = {ReplayRunning, ReplayEnded};
    savedRecord = LiveInputReplay();
    // The mouse tests rely on this size: with scale 1 the pointer is clamped to 0..640 and 0..480.
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    // One update per frame at full rate. Repeat delays and intervals are divided by this value, so
    // a leftover 2 would halve them.
    FrameDivisor = 1;
    ReplayRunning = ReplayEnded = 0;

    GameInputPlatform platform;
    platform.windowActive = [this] { return devices.active; };
    platform.setPadDeadZone = [](double) {};
    platform.padBits = [this] { return devices.padBits; };
    platform.padRaw = [this](VaDed::PadRawState& raw) { raw = devices.raw; };
    platform.padState = [this](VaDed::PadXInputState& state) {
      // The output is written even on failure, so no values of an earlier frame stay in it.
      state = devices.hasState ? devices.state : VaDed::PadXInputState{};
      return devices.hasState;
    };
    platform.keyStates = [this](uint8_t* keys) { std::memcpy(keys, devices.keys, 256); };
    platform.keyStatesAlways = [this](uint8_t* keys) { std::memcpy(keys, devices.keysAlways, 256); };
    platform.mousePosition = [this](int& x, int& y) {
      x = devices.mouseX;
      y = devices.mouseY;
    };
    platform.mouseButtons = [this] { return devices.buttons; };
    platform.wheelSteps = [this] { return devices.wheel; };
    platform.showCursor = [this](bool show) { devices.cursorShown.push_back(show); };
    SetGameInputPlatform(platform);
    // Reports are collected instead of shown. Only the first line is kept, because the tests count
    // reports and do not compare the text.
    SetDataErrorWindow([this](const std::string& l1, const std::string&, const std::string&) { reports.push_back(l1); });

    // Two quiet frames leave no edge or hold from an earlier test behind.
    ResetGameInput(input);
    Frame({});
    Frame({});
  }

  void TearDown() override {
    // The installed callbacks capture this fixture, which is destroyed after the test, so both
    // tables are emptied here before anything could call into it.
    SetGameInputPlatform({});
    SetDataErrorWindow({});
    SystemState& config = LiveSystemState();
    std::tie(config.keyDecide, config.keyCancel, config.keySub, config.padDecide, config.padCancel, config.padSub,
             config.keyRepeatDelay, config.keyRepeatInterval, config.hatAsDirections, config.stickAsDirections,
             config.mouseCursorVisible) = savedConfig;
    std::tie(ScreenWidth, ScreenHeight, ScreenScale, FrameDivisor, TestPlayMode, InterfaceLanguage) = savedGlobals;
    std::tie(ReplayRunning, ReplayEnded) = savedReplay;
    LiveInputReplay() = savedRecord;
  }

  // Runs one frame with exactly these keys down. Calling it twice with the same key gives a press
  // and then a hold; an empty list in between makes the next press new again.
  void Frame(std::initializer_list<int> down) {
    devices.Press(down);
    UpdateInput(input);
  }

  FakeDevices devices;
  GameInput input;
  std::vector<std::string> reports;
  // Eight 32-bit settings and then three byte flags, in the order in which SetUp fills them and
  // TearDown unpacks them.
  std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t>
      savedConfig;
  std::tuple<int, int, int, int, int, int> savedGlobals;
  std::tuple<uint8_t, uint8_t> savedReplay;
  InputReplay savedRecord;
};

// Holds one key for 30 frames per case and collects the frames on which the repeat value is not
// zero. Directions pulse at the press itself and again after the delay; decide has no pulse at the
// press unless the delay comes down to zero.
TEST_F(GameInputTest, HeldInputsRepeatAfterTheDelayThenEveryInterval) {
  struct Case {
    const char* name;
    int divisor, delay, interval;
    int key;
    std::function<int32_t(const GameInput&)> pulse;
    std::vector<int> frames;  // of 30 frames held, counted from the press
  };
  auto dir4Repeat = [](const GameInput& in) { return in.dir4Repeat; };
  auto dir8Repeat = [](const GameInput& in) { return in.dir8Repeat; };
  auto verticalRepeat = [](const GameInput& in) { return in.verticalRepeat; };
  auto decideRepeat = [](const GameInput& in) { return int32_t{in.decideRepeat}; };
  // With delay 16 and interval 5 a direction pulses at 0, 16, 21 and 26. Divisor 2 makes that 16 /
  // 2 = 8 and 5 / 2 = 2 in whole numbers, so 0, 8, 10, 12 and so on. Decide counts the press as 1
  // and reaches 16 on frame 15. Divisor 4 with delay 3 and interval 2 gives 0 for both, which must
  // mean a pulse on every frame and not a division by zero.
  const Case cases[] = {
      {"four-way at the defaults", 1, 16, 5, dik::Up, dir4Repeat, {0, 16, 21, 26}},
      {"eight-way at the defaults", 1, 16, 5, dik::Left, dir8Repeat, {0, 16, 21, 26}},
      {"vertical at the defaults", 1, 16, 5, dik::Down, verticalRepeat, {0, 16, 21, 26}},
      {"a game at 30 frames halves delay and interval", 2, 16, 5, dik::Up, dir4Repeat, {0, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28}},
      {"decide counts its first held frame as one", 1, 16, 5, KeyZ, decideRepeat, {15, 20, 25}},
      {"a delay below the divisor still repeats", 4, 3, 2, KeyZ, decideRepeat, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDivisor = c.divisor;
    LiveSystemState().keyRepeatDelay = c.delay;
    LiveSystemState().keyRepeatInterval = c.interval;
    // The key of the case before is still down, so it has to be let go before the hold count can
    // start from the press again.
    Frame({});
    Frame({});
    std::vector<int> pulses;
    for (int frame = 0; frame < 30; ++frame) {
      Frame({c.key});
      // Direction repeats carry the direction code and decide carries a flag, so any value other
      // than zero counts as a pulse.
      if (c.pulse(input)) pulses.push_back(frame);
    }
    EXPECT_EQ(pulses, c.frames);
  }
}

// Direction codes are laid out like a numeric keypad: 8 is up, 2 down, 4 left, 6 right, and the
// corners 7, 9, 1 and 3. dirNew gives the four-way code on a frame with a new press and 0
// otherwise, even when a release changes dir4.
TEST_F(GameInputTest, DirectionCodesFollowTheKeysPressedLast) {
  struct Step {
    std::vector<int> held;
    int32_t dir8, dir4, dirNew;
  };
  // The steps form one sequence and cannot be reordered, because each result depends on what was
  // held and latched before. Going from left and down to up and left, for example, is a new press
  // of up, so dir4 and dirNew become 8 while dir8 shows the corner 7.
  const Step steps[] = {
      {{dik::Up}, 8, 8, 8},
      {{dik::Up, dik::Down}, 2, 2, 2},           // down pressed while up is held takes over
      {{dik::Up}, 8, 8, 0},                      // letting go of down brings up back
      {{dik::Up, dik::Left}, 7, 4, 4},           // a diagonal; four-way is the one pressed last
      {{dik::Up, dik::Left, dik::Right}, 9, 6, 6},
      {{dik::Up, dik::Left}, 7, 4, 0},           // right let go: four-way falls back to its opposite first
      {{dik::Up, dik::Left, dik::Down}, 1, 2, 2},
      {{dik::Left, dik::Down}, 1, 2, 0},
      {{dik::Up, dik::Left}, 7, 8, 8},
      {{dik::Up}, 8, 8, 0},                      // left let go while up is latched: up stays
      {{dik::Left}, 4, 4, 4},
      {{dik::Left, dik::Numpad8}, 7, 8, 8},      // the keypad counts the same
      {{dik::Numpad2, dik::Numpad6}, 3, 6, 6},   // two presses in one frame: the later in order wins
      {{}, 0, 0, 0},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    // The held keys come as a vector, which Frame does not take, so the table is cleared and
    // filled by hand before the update.
    devices.Press({});
    for (int key : step.held) devices.keys[key] = 1;
    UpdateInput(input);
    EXPECT_EQ(input.dir8, step.dir8);
    EXPECT_EQ(input.dir4, step.dir4);
    EXPECT_EQ(input.dirNew, step.dirNew);
  }
}

// A button is accepted only if the pointer is over the screen when it goes down; after that it
// stays held wherever the pointer moves, until it is released.
TEST_F(GameInputTest, MouseButtonsCountOnlyWhenPressedOverTheScreen) {
  struct Step {
    const char* name;
    int x, y, buttons;
    uint8_t left, leftNew, right, middle;
    int32_t gameX, gameY, dx;
  };
  // The steps run in sequence. Movement is measured between clamped positions: 700 is clamped to
  // 640, so moving to 100 gives -540, and dragging on to -50, clamped to 0, gives -100. The last
  // step presses at 640, 480, so the far edge still counts as inside. Its button value 6 sets the
  // bits of the right and middle buttons together.
  const Step steps[] = {
      {"pressed outside", 700, 100, 1, 0, 0, 0, 0, 640, 100, 640},
      {"let go", 700, 100, 0, 0, 0, 0, 0, 640, 100, 0},
      {"pressed inside", 100, 100, 1, 1, 1, 0, 0, 100, 100, -540},
      {"dragged outside stays down", -50, 900, 1, 1, 0, 0, 0, 0, 480, -100},
      {"let go outside", -50, 900, 0, 0, 0, 0, 0, 0, 480, 0},
      {"right and middle inside", 640, 480, 6, 0, 0, 1, 1, 640, 480, 640},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    devices.mouseX = step.x;
    devices.mouseY = step.y;
    devices.buttons = step.buttons;
    Frame({});
    EXPECT_EQ(input.mouseLeft, step.left);
    EXPECT_EQ(input.mouseLeftNew, step.leftNew);
    EXPECT_EQ(input.mouseRight, step.right);
    EXPECT_EQ(input.mouseMiddle, step.middle);
    EXPECT_EQ(input.mouseX, step.gameX);
    EXPECT_EQ(input.mouseY, step.gameY);
    EXPECT_EQ(input.mouseDX, step.dx);
    // The window position is kept as the device gave it, without the clamp.
    EXPECT_EQ(input.windowMouseX, step.x);
  }
}

// The screen size is in window pixels, and the scale brings both the pointer and its limit down to
// game pixels.
TEST_F(GameInputTest, ThePointerIsClampedAndBroughtToGamePixels) {
  struct Case {
    int scale, x, y;
    int32_t gameX, gameY;
  };
  // The division drops the remainder: 639 at scale 2 is 319 and 299 at scale 3 is 99. At scale 2
  // the limit is 640 / 2 = 320, which is where 700 ends up, and -5 is raised to 0.
  const Case cases[] = {{2, 639, 479, 319, 239}, {1, 639, 479, 639, 479}, {2, 700, -5, 320, 0}, {3, 300, 299, 100, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << ": " << c.x << "," << c.y);
    ScreenScale = c.scale;
    devices.mouseX = c.x;
    devices.mouseY = c.y;
    Frame({});
    EXPECT_EQ(input.mouseX, c.gameX);
    EXPECT_EQ(input.mouseY, c.gameY);
  }
}

// Each case changes the input's switches or forced values, the devices, or both, runs a single
// update and checks the result. Forcing stands in for a device, while a switch that is off hides
// one.
TEST_F(GameInputTest, ForcingAcceptanceAndAnInactiveWindowShapeOneFrame) {
  struct Case {
    const char* name;
    std::function<void(GameInput&, FakeDevices&)> set;
    std::function<void(const GameInput&)> check;
  };
  const Case cases[] = {
      {"a forced decide without a key", [](GameInput& in, FakeDevices&) { in.forcedDecide = 1; },
       [](const GameInput& in) { EXPECT_TRUE(in.decide && in.decideNew); }},
      {"decide switched off", [](GameInput& in, FakeDevices& d) { in.decideAccepted = 0; d.keys[KeyZ] = 1; },
       [](const GameInput& in) { EXPECT_FALSE(in.decide); EXPECT_TRUE(in.keys[KeyZ]); }},
      {"one key switched off", [](GameInput& in, FakeDevices& d) { in.keyAccepted[KeyZ] = 0; d.keys[KeyZ] = 1; },
       [](const GameInput& in) { EXPECT_FALSE(in.decide); EXPECT_FALSE(in.keys[KeyZ]); }},
      {"a forced Enter", [](GameInput& in, FakeDevices&) { in.forcedKeys[dik::Enter] = 1; },
       [](const GameInput& in) { EXPECT_TRUE(in.forcedEnter && in.enterNew && in.decide); }},
      {"up switched off refuses the keys",
       [](GameInput& in, FakeDevices& d) { in.upAccepted = 0; d.keys[dik::Up] = 1; d.raw.pov[0] = 0xFFFFFFFFu; },
       [](const GameInput& in) { EXPECT_FALSE(in.up); EXPECT_EQ(in.hatValue, -1); }},
      {"up switched off still takes the hat",
       [](GameInput& in, FakeDevices& d) { in.upAccepted = 0; in.leftAccepted = 0; d.raw.pov[0] = 31500; },
       [](const GameInput& in) { EXPECT_TRUE(in.up && in.left); EXPECT_EQ(in.hatValue, 31500); }},
      {"a forced pointer is clamped like a read one", [](GameInput& in, FakeDevices&) { in.forcedMouseX = 900; in.forcedMouseY = 20; },
       [](const GameInput& in) { EXPECT_EQ(in.mouseX, 640); EXPECT_EQ(in.mouseY, 20); }},
      {"a forced wheel", [](GameInput& in, FakeDevices& d) { in.forcedWheelValue = -2; d.wheel = 5; },
       [](const GameInput& in) { EXPECT_EQ(in.wheel, -2); }},
      {"the mouse switched off", [](GameInput& in, FakeDevices& d) { in.mouseAccepted = 0; d.buttons = 1; d.mouseX = 50; d.wheel = 1; },
       [](const GameInput& in) { EXPECT_FALSE(in.mouseLeft); EXPECT_EQ(in.mouseX, 0); EXPECT_EQ(in.wheel, 0); }},
      {"the pad switched off", [](GameInput& in, FakeDevices& d) { in.padAccepted = 0; d.padBits = 0x10; d.raw.y = -1000; },
       [](const GameInput& in) { EXPECT_FALSE(in.decide || in.up); EXPECT_EQ(in.padBits, 0u); EXPECT_EQ(in.leftTrigger, -1); }},
      {"an inactive window reads only the Windows keys and forcing",
       [](GameInput& in, FakeDevices& d) {
         // The ordinary key table holds Z and F12 as well, so the check shows that it is ignored
         // along with the pad, while the second table and the forced cancel still come through.
         d.active = false;
         d.keys[KeyZ] = d.keys[dik::F12] = d.keysAlways[dik::LeftWindows] = 1;
         d.padBits = 0x10;
         in.forcedCancel = 1;
       },
       [](const GameInput& in) {
         EXPECT_FALSE(in.decide || in.f12 || in.keys[KeyZ]);
         EXPECT_TRUE(in.cancel && in.windowsKey && in.windowsKeyNew);
       }},
      {"pad buttons, triggers and the extra button",
       [](GameInput&, FakeDevices& d) {
         // A trigger counts as a button from 10 on: the left one at 10 adds 0x4000 to the pad's
         // own 0x40, giving 0x4040, while the right one at 9 adds nothing.
         d.padBits = 0x40;
         d.hasState = true;
         d.state.leftTrigger = 10;
         d.state.rightTrigger = 9;
       },
       [](const GameInput& in) {
         EXPECT_EQ(in.padBits, 0x4040u);
         EXPECT_TRUE(in.sub && in.extra);
         EXPECT_EQ(in.leftTrigger, 10);
       }},
      {"a stick past 49 is a direction", [](GameInput&, FakeDevices& d) { d.raw.x = -50; d.raw.y = 49; },
       [](const GameInput& in) { EXPECT_TRUE(in.left); EXPECT_FALSE(in.down); EXPECT_EQ(in.stickX, -50); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Switches last from frame to frame, unlike forcing, so a case that turns one off would change
    // the cases after it without this reset.
    ResetGameInput(input);
    devices = FakeDevices();
    Frame({});
    Frame({});
    // Set after the two quiet frames, because forced values are used up by the next update and a
    // press has to follow a released frame to count as new.
    c.set(input, devices);
    // Frame would clear the key table and wipe the keys the case has just set, so the update is
    // called directly.
    UpdateInput(input);
    c.check(input);
    // Forcing lasts one update.
    EXPECT_EQ(input.forcedDecide + input.forcedCancel + input.forcedKeys[dik::Enter], 0);
    EXPECT_EQ(input.forcedMouseX, GameInput::NotForced);
    EXPECT_EQ(input.forcedWheelValue, GameInput::NotForced);
  }
}

// A corner of the hat lies between two straight directions, and the four-way value takes the one
// that differs from the last straight position. Coming from up at 0, the corner 4500 therefore
// gives 9000; coming from right at 9000 it gives 0.
TEST_F(GameInputTest, TheHatTurnsCornersTowardTheNewDirection) {
  struct Step {
    uint32_t pov;
    int32_t fourWay;
    uint8_t up, right;
  };
  // Centred, or between the eight positions, the hat keeps the four-way value and the last straight
  // one it had, and the next corner turns from there.
  const Step steps[] = {
      {0, 0, 1, 0},         {4500, 9000, 1, 1},    {9000, 9000, 0, 1},        {4500, 0, 1, 1},
      {13500, 18000, 0, 1}, {18000, 18000, 0, 0},  {13500, 9000, 0, 1},       {0xFFFFFFFFu, 9000, 0, 0},
      {22500, 27000, 0, 0}, {2000, 27000, 1, 0},   {0xFFFFFFFFu, 27000, 0, 0}, {13500, 9000, 0, 1},
  };
  // The last row shows that the straight position is remembered apart from the four-way value. The
  // last straight reading was 18000, so 13500 turns to 9000 although the four-way value was 27000
  // at that point.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pov);
    devices.raw.pov[0] = step.pov;
    Frame({});
    // The centred reading 0xFFFFFFFF becomes -1 in the signed field.
    EXPECT_EQ(input.hatValue, static_cast<int32_t>(step.pov));
    EXPECT_EQ(input.hatFourWay, step.fourWay);
    EXPECT_EQ(input.up, step.up);
    EXPECT_EQ(input.right, step.right);
  }
  // A window that is not active reads no hat: all three values are centred.
  devices.active = false;
  devices.raw.pov[0] = 9000;
  Frame({});
  EXPECT_EQ(std::tuple(input.hatValue, input.hatLastStraight, input.hatFourWay), std::tuple(-1, -1, -1));
  devices.active = true;
  // A hat the scene found stuck gives no direction until it reads centred again.
  LiveSystemState().hatAsDirections = 1;
  // The flag is cleared by hand here. The hat then stays at 9000 for one frame without effect, and
  // only a centred frame makes the same 9000 count as right again.
  input.hatUsable = 0;
  devices.raw.pov[0] = 9000;
  Frame({});
  EXPECT_FALSE(input.right);
  devices.raw.pov[0] = 0xFFFFFFFFu;
  Frame({});
  devices.raw.pov[0] = 9000;
  Frame({});
  EXPECT_TRUE(input.right);
  // The hat is still at 9000, so right is dropped because of the setting alone.
  LiveSystemState().hatAsDirections = 0;
  Frame({});
  EXPECT_FALSE(input.right);
}

// F10 reports its press and its release while the window is active; a window that loses focus
// with F10 held clears it without a release.
TEST_F(GameInputTest, F10ReportsItsReleaseOnlyWhileTheWindowIsActive) {
  struct Step {
    bool active, down;
    uint8_t held, pressed, released;
  };
  // In the second row the key is down when the window goes inactive. That frame reports neither
  // hold nor release, and the release made while inactive is not reported late when the window is
  // active again.
  const Step steps[] = {
      {true, true, 1, 1, 0},  {true, true, 1, 0, 0},   {true, false, 0, 0, 1}, {true, false, 0, 0, 0},
      {true, true, 1, 1, 0},  {false, true, 0, 0, 0},  {false, false, 0, 0, 0}, {true, false, 0, 0, 0},
  };
  int frame = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(frame++);
    devices.active = step.active;
    if (step.down) Frame({dik::F10});
    else Frame({});
    EXPECT_EQ(std::tuple(input.f10, input.f10New, input.f10Released), std::tuple(step.held, step.pressed, step.released));
  }
}

TEST_F(GameInputTest, TheWheelAndTheCursorWaitForAWindowActiveTwoFrames) {
  LiveSystemState().mouseCursorVisible = 0;
  struct Step {
    bool active;
    int y, wheel;
    int32_t expectedWheel;
    std::vector<bool> cursor;
  };
  // The first step counts the wheel at once because SetUp has already run two active frames. After
  // the inactive step, two active frames give 0 although the device reports 3, and the third
  // passes its 2 on.
  const Step steps[] = {
      {true, 10, 3, 3, {false}},
      {false, 10, 3, 0, {true}},
      {true, 10, 3, 0, {false}},   // back: the wheel of the first two frames is not the game's
      {true, -1, 3, 0, {}},        // on the border the cursor stays as it is
      {true, -5, 2, 2, {true}},    // above the client area it shows
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    devices.active = step.active;
    devices.mouseY = step.y;
    devices.wheel = step.wheel;
    // Only the calls made by this step's update are compared, so an empty list means that the
    // cursor was left alone, not that it was hidden.
    devices.cursorShown.clear();
    Frame({});
    EXPECT_EQ(input.wheel, step.expectedWheel);
    EXPECT_EQ(devices.cursorShown, step.cursor);
  }
  LiveSystemState().mouseCursorVisible = 1;
  // With the cursor set to visible the update makes no cursor call, even with the pointer above
  // the client area as here.
  devices.cursorShown.clear();
  Frame({});
  EXPECT_TRUE(devices.cursorShown.empty());
}

// Giving a role the code of another role hands that role the old code, so two roles do not end up
// on one key. A refused code changes nothing, and it is reported only in test play.
TEST_F(GameInputTest, KeyConfigurationSwapsRolesAndRefusesCodesOutOfRange) {
  struct Case {
    const char* name;
    int32_t code;
    int role;
    bool keyboard;
    std::array<int32_t, 3> keys, pads;  // after
    bool reported;
  };
  // Key codes run from 100 to 355, which is 255 + 100. Button 301 is 0x10, 302 is 0x20 and 303 is
  // 0x40, but the step of one bit per code does not hold to the end of the table: 320 is 0x400000.
  // A button therefore has to be looked up and not calculated.
  const Case cases[] = {
      {"cancel's key to decide swaps them", 145, KeyRoleDecide, true, {145, 144, 146}, {16, 32, 64}, false},
      {"a free key", 130, KeyRoleSub, true, {144, 145, 130}, {16, 32, 64}, false},
      {"a key code of 99", 99, KeyRoleDecide, true, {144, 145, 146}, {16, 32, 64}, true},
      {"a key code of 0", 0, KeyRoleDecide, true, {144, 145, 146}, {16, 32, 64}, true},
      {"the highest key code", 355, KeyRoleCancel, true, {144, 355, 146}, {16, 32, 64}, false},
      {"decide's button to cancel swaps them", 301, KeyRoleCancel, false, {144, 145, 146}, {32, 16, 64}, false},
      {"a button from the far end of the pad table", 320, KeyRoleSub, false, {144, 145, 146}, {16, 32, 0x400000}, false},
      {"a button code past the table", 321, KeyRoleSub, false, {144, 145, 146}, {16, 32, 64}, true},
      {"a keyboard code as a button", 144, KeyRoleSub, false, {144, 145, 146}, {16, 32, 64}, true},
  };
  for (bool testPlay : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (testPlay ? " in test play" : ""));
      TestPlayMode = testPlay;
      // A new state per case, so a swap made by one case does not shift the codes the next one
      // expects.
      SystemState state;
      reports.clear();
      SetKeyConfig(c.code, c.role, c.keyboard, state);
      EXPECT_EQ((std::array<int32_t, 3>{state.keyDecide, state.keyCancel, state.keySub}), c.keys);
      EXPECT_EQ((std::array<int32_t, 3>{state.padDecide, state.padCancel, state.padSub}), c.pads);
      EXPECT_EQ(reports.size(), c.reported && testPlay ? 1u : 0u);
    }
  }
  // The configuration is what the update reads.
  SetKeyConfig(KeyX + 100, KeyRoleDecide, true);
  // Button 303 belonged to sub, so sub receives decide's 301, as the last check shows. On the
  // keyboard X and Z have changed places in the same way, which is why Z now cancels.
  SetKeyConfig(303, KeyRoleDecide, false);
  Frame({KeyZ});
  EXPECT_FALSE(input.decide);
  EXPECT_TRUE(input.cancel);
  // X has to go down after a frame without it for decide to be reported as new.
  Frame({});
  Frame({KeyX});
  EXPECT_TRUE(input.decideNew);
  devices.padBits = 0x40;
  Frame({});
  EXPECT_TRUE(input.decide);
  EXPECT_EQ(GetKeyConfig(KeyRoleDecide, false), 303);
  EXPECT_EQ(GetKeyConfig(KeyRoleSub, false), 301);
}

// Key names are looked up by scan code, without the 100 that the configuration adds. A code
// without a name gives three question marks in both languages.
TEST_F(GameInputTest, KeysAndButtonsHaveDisplayNames) {
  struct Case {
    int32_t code;
    const char* japanese;
    const char* english;
  };
  const Case cases[] = {
      {99, "???", "???"},       {0, "???", "???"},           {255, "???", "???"},       {1, "ESC", "ESC"},
      {2, "1", "1"},            {11, "0", "0"},              {16, "Q", "Q"},            {30, "A", "A"},
      {38, "L", "L"},           {44, "Z", "Z"},              {50, "M", "M"},            {43, "\\", "\\"},
      {59, "F1", "F1"},         {68, "F10", "F10"},          {87, "F11", "F11"},        {156, "Num Enter", "Num Enter"},
      {29, "左Ctrl", "Left Ctrl"}, {184, "右Alt", "Right Alt"}, {200, "↑", "↑"},         {208, "↓", "↓"},
      {84, "???", "???"},       {211, "DEL", "DEL"},
  };
  for (int language : {0, 1}) {
    InterfaceLanguage = language;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.code << " in language " << language);
      EXPECT_EQ(GetKeyName(c.code), language == 0 ? c.japanese : c.english);
    }
  }

  InterfaceLanguage = 0;
  SystemState& config = LiveSystemState();
  // The configured code is 100 above the scan code, so 128 stands for 28, which is Enter, and 99
  // falls below the table and has no name.
  config.keyDecide = 244;
  config.keyCancel = 128;
  config.keySub = 99;
  config.padDecide = 16;
  config.padCancel = 1 << 18;
  config.padSub = 1 << 19;  // a pad bit without a button name
  EXPECT_EQ(GetKeyConfigName(KeyRoleDecide, true), "^");
  EXPECT_EQ(GetKeyConfigName(KeyRoleCancel, true), "Enter");
  EXPECT_EQ(GetKeyConfigName(KeyRoleSub, true), "???");
  EXPECT_EQ(GetKeyConfigName(KeyRoleDecide, false), "ボタン1");
  EXPECT_EQ(GetKeyConfigName(KeyRoleCancel, false), "ボタン15");
  // A pad bit without a name gives an empty string, unlike a key without one.
  EXPECT_EQ(GetKeyConfigName(KeyRoleSub, false), "");
  // String system variables 1-6 show these names.
  const char* const shown[] = {"^", "Enter", "???", "ボタン1", "ボタン15", ""};
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(ReadSystemString(config, n), shown[n - 1]) << n;
  // The name follows the language at the time of the call, so the same setting reads differently
  // without being set again.
  InterfaceLanguage = 1;
  EXPECT_EQ(GetKeyConfigName(KeyRoleDecide, false), "Button 1");
}

// Without an asked code the poll returns the first key down in scan code order, plus 100, and
// passes over Enter so that the key that confirms a prompt is not taken as the answer. A search
// that finds nothing leaves 0 in memo.
TEST_F(GameInputTest, KeyboardPollFindsTheAskedKeyOrTheFirstNewOne) {
  struct Case {
    const char* name;
    std::vector<int> down, downBefore;
    bool arm, newOnly;
    int32_t memo, asked;
    int32_t result, memoAfter;
  };
  // The memo holds the plain scan code while the result has 100 added: arming on KeyA returns 130
  // and stores 30. Arming also clears the memo first, so a remembered key is found again even with
  // new only. Asking for a key that is down leaves the memo alone, as the 7 shows.
  const Case cases[] = {
      {"Enter alone is not a key to find", {dik::Enter}, {}, false, false, 0, 0, 0, 0},
      {"Enter with another key", {dik::Enter, KeyB}, {}, false, false, 0, 0, KeyB + 100, 0},
      {"the asked Enter", {dik::Enter}, {}, false, false, 7, 128, 128, 7},
      {"the asked key up", {KeyA}, {}, false, false, 0, 128, 0, 0},
      {"the lowest code first", {KeyB, KeyA}, {}, false, false, 0, 0, KeyA + 100, 0},
      {"held keys count without the flags", {KeyA}, {KeyA}, false, false, 0, 0, KeyA + 100, 0},
      {"new only skips a held key", {KeyA, KeyB}, {KeyA}, false, true, 0, 0, KeyB + 100, 0},
      {"new only skips the key in memo", {KeyA}, {}, false, true, KeyA, 0, 0, 0},
      {"arm remembers the key", {KeyA}, {}, true, false, 0, 0, KeyA + 100, KeyA},
      {"arm starts from a clear memo", {KeyA}, {}, true, true, KeyA, 0, KeyA + 100, KeyA},
      {"keys past 146 are not looked at", {dik::Up}, {}, false, false, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The poll works on the input passed in, so a fresh one with its tables filled by hand is
    // enough and no update is run.
    GameInput in;
    for (int key : c.down) in.keys[key] = 1;
    for (int key : c.downBefore) in.keysPrevious[key] = 1;
    int32_t memo = c.memo;
    EXPECT_EQ(PollKeyboardCode(c.arm, c.newOnly, memo, c.asked, in), c.result);
    EXPECT_EQ(memo, c.memoAfter);
  }
}

// Here the memo holds the full button code, such as 302, not a bit or an index. With either flag a
// remembered button answers 0 for as long as it is down, so one press is not taken twice.
TEST_F(GameInputTest, PadPollAnswersAButtonOnceWhileItIsInMemo) {
  struct Case {
    const char* name;
    uint32_t bits;
    bool arm, newOnly;
    int32_t memo, asked;
    int32_t result, memoAfter;
  };
  // The lowest bit wins: 0x60 holds 302 and 303 and answers 302. In the row asking for 316 all
  // bits from 4 to 19 are set, so the answer 0 comes from the code being past the named buttons
  // and not from a button being up.
  const Case cases[] = {
      {"the first button down", 0x60, false, false, 0, 0, 302, 0},
      {"arm remembers it", 0x20, true, false, 0, 0, 302, 302},
      {"the remembered button answers 0", 0x20, true, false, 302, 0, 0, 302},
      {"without flags memo is cleared first", 0x20, false, false, 302, 0, 302, 0},
      {"the asked button down", 0x40, false, true, 0, 303, 303, 0},
      {"the asked button in memo", 0x40, false, true, 303, 303, 0, 303},
      {"the asked button up", 0x20, true, false, 303, 303, 0, 0},
      {"button 15", 1u << 18, false, false, 0, 0, 315, 0},
      {"an unnamed bit is no button", 1u << 19, true, false, 9, 0, 0, 0},
      {"asking past the named buttons", 0xFFFF0, true, false, 9, 316, 0, 0},
      {"asking 300", 0x10, true, false, 9, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInput in;
    in.padBits = c.bits;
    int32_t memo = c.memo;
    EXPECT_EQ(PollPadCode(c.arm, c.newOnly, memo, c.asked, in), c.result);
    EXPECT_EQ(memo, c.memoAfter);
  }
}

// A recording is a list of runs: a state byte in values and the number of frames it lasted in
// counts. In the state, 0x01 is up, 0x02 down, 0x10 decide and 0x20 cancel.
TEST_F(GameInputTest, LiveFramesAreRecordedAndAReplayTakesTheirPlace) {
  LiveInputReplay() = InputReplay();
  for (int i = 0; i < 3; ++i) Frame({dik::Up, KeyZ});
  // A run is written when the state changes, so the three held frames appear in the lists only
  // after this different one.
  Frame({});
  ASSERT_GE(LiveInputReplay().counts.size(), 2u);
  EXPECT_EQ(LiveInputReplay().counts.back(), 3);
  EXPECT_EQ(LiveInputReplay().values.back(), 0x11);  // up and decide

  // A replay: two frames of up and decide, one of down and cancel.
  LiveInputReplay().counts = {250, 2, 1};
  // The first pair is not played as frames: the first update already gives 0x11, the second pair.
  LiveInputReplay().values = {4711, 0x11, 0x22};
  LiveInputReplay().readPosition = 0;
  ReplayRunning = 1;
  struct Step {
    std::vector<int> live;
    uint8_t up, down, decide, decideNew, cancel, liveDecide;
  };
  // Space is a decide key, so it sets liveDecide on a frame whose replayed decide comes from the
  // recording. In the last step left is pressed but input.left stays clear.
  const Step steps[] = {
      {{dik::Space}, 1, 0, 1, 1, 0, 1},  // what the player presses shows only in the live set
      {{}, 1, 0, 1, 0, 0, 0},
      {{dik::Left}, 0, 1, 0, 0, 1, 0},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    devices.Press({});
    for (int key : step.live) devices.keys[key] = 1;
    UpdateInput(input);
    EXPECT_EQ(input.up, step.up);
    EXPECT_EQ(input.down, step.down);
    EXPECT_FALSE(input.left);
    EXPECT_EQ(input.decide, step.decide);
    EXPECT_EQ(input.decideNew, step.decideNew);
    EXPECT_EQ(input.cancel, step.cancel);
    EXPECT_EQ(input.liveDecide, step.liveDecide);
  }
  EXPECT_TRUE(reports.empty());
  // The three recorded frames are used up, so this update finds nothing to play, marks the replay
  // as ended and reports it once.
  Frame({});
  EXPECT_TRUE(ReplayEnded);
  EXPECT_EQ(reports.size(), 1u);
  // An ended replay reads nothing, and records nothing, until the frame loop has ended it.
  const std::vector<uint8_t> counts = LiveInputReplay().counts;
  // The length of the run in progress is compared as well, since a frame added to an open run
  // would not show in counts.
  const int32_t runLength = LiveInputReplay().runLength;
  Frame({KeyZ, dik::Up});
  EXPECT_FALSE(input.keys[KeyZ] || input.up || input.decide);
  Frame({});
  EXPECT_EQ(LiveInputReplay().counts, counts);
  EXPECT_EQ(LiveInputReplay().runLength, runLength);
  EXPECT_EQ(reports.size(), 1u);
}

// The player cancels a replay and keeps the cancel key held into the title: the pass after the
// cancel reads nothing, so the title's first frame sees cancel newly pressed.
TEST_F(GameInputTest, ACancelKeyHeldFromAReplayIntoTheTitleIsANewPress) {
  const RunStateValues savedRun = TheRunState;
  // 200 frames of nothing pressed, so the replay cannot run out during the test and only the
  // player's cancel can end it.
  LiveInputReplay().counts = {250, 200};
  LiveInputReplay().values = {4711, 0x00};
  LiveInputReplay().readPosition = 0;
  ReplayRunning = 1;
  ReplayEnded = 0;
  Frame({});
  Frame({dik::Escape});
  ASSERT_TRUE(input.liveCancel);
  EXPECT_FALSE(input.cancel) << "the replayed cancel is not held";
  // This is the step that acts on the live cancel and marks the replay as ended; the updates
  // before it only record that the key is down.
  ReplayPassFrameTime(input, 16);
  ASSERT_TRUE(ReplayEnded);
  Frame({dik::Escape});
  ASSERT_TRUE(EndFinishedReplay());
  // Clears the remembered keys, so Escape, held throughout, has no earlier frame to be compared
  // with.
  ResetGameInput(input);
  Frame({dik::Escape});
  EXPECT_TRUE(input.cancel);
  EXPECT_TRUE(input.cancelNew);
  EXPECT_TRUE(reports.empty());
  // Only the RunStateValues part was copied, so only that part is written back.
  static_cast<RunStateValues&>(TheRunState) = savedRun;
}

// The report of a replay that ran out reads input itself: it must open once, close on a fresh
// press, and after the frame loop has ended the replay every key works and is recorded again.
TEST_F(GameInputTest, AReplayThatRunsOutReportsOnceThenEveryKeyWorksAgain) {
  // make_tuple copies the values, which are restored at the end through a tie in the same order.
  // TheGameInput is included because this test drives the global input and not the fixture's own.
  const auto savedRun = std::make_tuple(TheRunState.Scene, TheRunState.RebuildPending, TheGameInput, LastErrorText,
                                        DebugLogText, std::filesystem::current_path());
  // The process id keeps test processes running at the same time from sharing, and deleting, one
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vd-replay-end-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);  // the error log goes here
  // Any scene other than 0 will do: the check after the replay has ended expects 0, which would
  // prove nothing if the scene started there.
  TheRunState.Scene = 1;
  TheRunState.RebuildPending = 0;
  InstallErrorWindowHooks();
  int windows = 0, waits = 0;
  ErrorWindowPlatform window;
  window.endRequested = [] { return false; };
  window.pumpMessages = [] { return false; };
  window.testPlayKeys = [] {};
  window.draw = [&windows](const ErrorWindowLayout&) { ++windows; };
  // The player reads the report a while, then presses Enter.
  window.wait = [this, &waits](int) {
    if (++waits == 3) devices.Press({dik::Enter});
  };
  SetErrorWindowPlatform(window);

  LiveInputReplay().counts = {250, 2};
  LiveInputReplay().values = {4711, 0x01};
  LiveInputReplay().readPosition = 0;
  ReplayRunning = 1;
  ReplayEnded = 0;
  devices.Press({});
  for (int frame = 0; frame < 2; ++frame) {
    UpdateInput(TheGameInput);
    EXPECT_TRUE(TheGameInput.up);
    // While recorded frames are left this returns false and does nothing to the scene.
    EXPECT_FALSE(EndFinishedReplay());
  }
  // The third update finds no frame left, opens the report and returns only after Enter has closed
  // it. Both flags stay set until EndFinishedReplay clears them.
  UpdateInput(TheGameInput);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(ReplayRunning && ReplayEnded);

  EXPECT_TRUE(EndFinishedReplay());
  EXPECT_EQ(TheRunState.Scene, 0);
  EXPECT_FALSE(ReplayRunning || ReplayEnded);
  RestartInputReplayForTitle();
  EXPECT_EQ(LiveInputReplay().counts.size(), 1u) << "a fresh recording";

  // Enter is released by the same call, and the other three keys go down for the first time.
  devices.Press({dik::F12, dik::Down, KeyZ});
  UpdateInput(TheGameInput);
  EXPECT_TRUE(TheGameInput.f12New);
  EXPECT_TRUE(TheGameInput.down && TheGameInput.decideNew);
  // 0x02 for down and 0x10 for decide make 0x12; F12 works but adds no bit to the recorded state.
  EXPECT_EQ(LiveInputReplay().lastState, 0x12) << "down and decide are recorded";
  EXPECT_EQ(windows, 1);

  // The callbacks refer to local counters of this test, so they have to be gone before it returns.
  SetErrorWindowPlatform({});
  SetDataErrorWindowReady(nullptr);
  SetDataErrorLocation(nullptr);
  std::filesystem::path previous;
  std::tie(TheRunState.Scene, TheRunState.RebuildPending, TheGameInput, LastErrorText, DebugLogText, previous) = savedRun;
  // The folder must stop being the current directory before it can be removed, as Windows keeps a
  // process's current directory in use.
  std::filesystem::current_path(previous);
  std::error_code ignored;
  // The overload with an error code does not throw, so a leftover file does not fail the test.
  std::filesystem::remove_all(folder, ignored);
}

// Starts from values unlike the defaults, so a field that the reset skipped would show. The
// switches are checked at both ends of the key table, 0 and 255.
TEST_F(GameInputTest, ResetClearsEverythingAndAcceptsEverything) {
  GameInput in;
  in.decide = in.up = 1;
  in.dir8 = 7;
  in.keys[KeyZ] = 1;
  in.keyAccepted[KeyZ] = 0;
  in.mouseAccepted = 0;
  in.forcedMouseX = 5;
  in.hatValue = 9000;
  in.stickX = 400;
  ResetGameInput(in);
  EXPECT_FALSE(in.decide || in.up || in.keys[KeyZ]);
  EXPECT_EQ(in.dir8, 0);
  EXPECT_TRUE(in.keyAccepted[KeyZ] && in.keyAccepted[0] && in.keyAccepted[255] && in.mouseAccepted && in.hatUsable);
  EXPECT_EQ(in.forcedMouseX, GameInput::NotForced);
  // The hat resets to -1 and not 0, because 0 is a hat held up.
  EXPECT_EQ(in.hatValue, -1);
  EXPECT_EQ(in.hatFourWay, -1);
  EXPECT_EQ(in.stickX, 0);
  // A reset trigger reads 0, whereas an update with the pad switched off gives -1.
  EXPECT_EQ(in.leftTrigger, 0);
}

}  // namespace
