#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "LogCapture.h"
#include "VdInput.h"
#include "VdInputWin.h"
#include "VdWinAPI.h"
#include "VdWindow.h"

namespace VaDed {
namespace VD_UNITY_ID {

const int32_t kDefaultZone16 = kDefaultPadDeadZone16;

struct PadSample {
  const char* name;
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t lx, ly, rx, ry;
  int32_t x, y, z, rxOut, ryOut;
  uint32_t pov;
  uint32_t bits;
};

TEST(InputTest, XInputValuesBecomeTheJoystickRecordAndPadBits) {
  const PadSample samples[] = {
      {"nothing touched", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"a stick past the dead zone", 0, 0, 0, 16000, 0, 0, 0, 212, 0, 0, 0, 0, 0xFFFFFFFFu, kPadRight},
      {"a stick inside the dead zone", 0, 0, 0, 11000, -11000, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"left stick fully up is up", 0, 0, 0, 0, 32767, 0, 0, 0, -1000, 0, 0, 0, 0xFFFFFFFFu, kPadUp},
      {"left stick fully down and left", 0, 0, 0, -32768, -32768, 0, 0, -1000, 1000, 0, 0, 0, 0xFFFFFFFFu,
       kPadDown | kPadLeft},
      {"the right stick does not steer", 0, 0, 0, 0, 0, 32767, 20000, 0, 0, 0, 1000, -400, 0xFFFFFFFFu, 0},
      {"d-pad down and left", 0x2 | 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22500, kPadDown | kPadLeft},
      {"d-pad up and right", 0x1 | 0x8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4500, kPadUp | kPadRight},
      {"d-pad up and down at once is centred", 0x1 | 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
      {"A, B and start are buttons 0, 1 and 7", 0x1000 | 0x2000 | 0x0010, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0xFFFFFFFFu, 0x10 | 0x20 | 0x800},
      {"the triggers pull Z both ways", 0, 255, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0xFFFFFFFFu, 0},
      {"both triggers cancel out", 0, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
  };
  for (const PadSample& s : samples) {
    SCOPED_TRACE(s.name);
    PadRawState raw{};
    PadXInputState state{};
    Input_ConvertXInput(s.buttons, s.leftTrigger, s.rightTrigger, s.lx, s.ly, s.rx, s.ry, kDefaultZone16, &raw, &state);
    EXPECT_EQ(raw.x, s.x);
    EXPECT_EQ(raw.y, s.y);
    EXPECT_EQ(raw.z, s.z);
    EXPECT_EQ(raw.rx, s.rxOut);
    EXPECT_EQ(raw.ry, s.ryOut);
    EXPECT_EQ(raw.pov[0], s.pov);
    EXPECT_EQ(raw.pov[3], 0xFFFFFFFFu);
    EXPECT_EQ(Input_PadBitsFromRaw(raw), s.bits);
    EXPECT_EQ(state.leftTrigger, s.leftTrigger);
    EXPECT_EQ(state.thumbLY, s.ly);
    for (int bit = 0; bit < 16; ++bit) EXPECT_EQ(state.buttons[bit], (s.buttons >> bit) & 1) << bit;
  }
}

TEST(InputTest, AZeroDeadZonePassesEveryStickMovement) {
  PadRawState raw{};
  Input_ConvertXInput(0, 1, 0, 33, -33, 0, 0, 0, &raw, nullptr);
  EXPECT_EQ(raw.x, 1);   // 33 * 1000 / 32767
  EXPECT_EQ(raw.y, 1);   // down is positive
  EXPECT_EQ(raw.z, 3);   // 1 * 1000 / 255
}

TEST(InputTest, TheWheelGivesWholeStepsAndKeepsTheRest) {
  struct Case {
    int accumulator, clear, steps, left;
  };
  const Case cases[] = {{-360, 1, -3, 0}, {250, 1, 2, 10}, {250, 0, 2, 250}, {-119, 1, 0, -119}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accumulator);
    int accumulator = c.accumulator;
    EXPECT_EQ(Input_TakeWheelSteps(&accumulator, c.clear), c.steps);
    EXPECT_EQ(accumulator, c.left);
  }
}

TEST(InputTest, MultimediaJoystickAxesKeepTheirDeadZoneInTheMiddle) {
  struct Case {
    uint32_t value;
    int32_t zone16;
    int32_t expected;
  };
  // With the default zone the half zone h is 11468 and g = 21300.
  const Case cases[] = {{0, kDefaultPadDeadZone16, -1000},      {0x7FFF, kDefaultPadDeadZone16, 0},
                        {0xFFFF, kDefaultPadDeadZone16, 1000},  {10650, kDefaultPadDeadZone16, -500},
                        {21299, kDefaultPadDeadZone16, 0},      {44000, kDefaultPadDeadZone16, 0},
                        {54886, kDefaultPadDeadZone16, 500},    {16384, 0, -500},
                        {49152, 0, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Input_ConvertJoystickAxis(c.value, c.zone16), c.expected);
  }
}

TEST(InputTest, AMultimediaJoystickReportsOnlyTheAxesAndHatItHas) {
  const uint32_t axes[6] = {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
  PadRawState raw{};
  // Z (bit 0) and V (bit 3) present, no hat.
  Input_ConvertJoystick(axes, 0x5, 9000, 0x1 | 0x8, kDefaultPadDeadZone16, &raw);
  EXPECT_EQ(raw.x, -1000);
  EXPECT_EQ(raw.y, 1000);
  EXPECT_EQ(raw.z, -1000);
  EXPECT_EQ(raw.rz, 0);  // R is missing
  EXPECT_EQ(raw.rx, 0);  // U is missing
  EXPECT_EQ(raw.ry, 1000);
  EXPECT_EQ(raw.buttons[0], 128);
  EXPECT_EQ(raw.buttons[1], 0);
  EXPECT_EQ(raw.buttons[2], 128);
  EXPECT_EQ(raw.pov[0], kPovCentred);
  EXPECT_EQ(Input_PadBitsFromRaw(raw), kPadLeft | kPadDown | 0x10 | 0x40);
  // With the hat flag the hat is read, and its centred value 65535 stays centred.
  Input_ConvertJoystick(axes, 0, 9000, 0x10, kDefaultPadDeadZone16, &raw);
  EXPECT_EQ(raw.pov[0], 9000u);
  Input_ConvertJoystick(axes, 0, 65535, 0x10, kDefaultPadDeadZone16, &raw);
  EXPECT_EQ(raw.pov[0], kPovCentred);
}

TEST(InputTest, HatAnglesAndDirectInputAxesBecomePadBits) {
  struct Case {
    int32_t x, y;
    uint32_t pov;
    uint32_t bits;
  };
  const Case cases[] = {
      {0, 0, 0, kPadUp},
      {0, 0, 4500, kPadUp | kPadRight},
      {0, 0, 13500, kPadRight | kPadDown},
      {0, 0, 22500, kPadDown | kPadLeft},
      {0, 0, 31500, kPadLeft | kPadUp},
      {0, 0, 1234, 0},  // only the eight exact angles count
      {-1, 0, kPovCentred, kPadLeft},
      {0, 1, kPovCentred, kPadDown},
      {1000, -1000, kPovCentred, kPadRight | kPadUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pov);
    PadRawState raw{};
    for (uint32_t& pov : raw.pov) pov = kPovCentred;
    raw.x = c.x;
    raw.y = c.y;
    raw.pov[0] = c.pov;
    EXPECT_EQ(Input_PadBitsFromRaw(raw), c.bits);
  }
  PadRawState raw{};
  for (uint32_t& pov : raw.pov) pov = kPovCentred;
  raw.buttons[23] = 0x80;
  raw.buttons[24] = 0x80;  // beyond the 24 buttons that have bits
  EXPECT_EQ(Input_PadBitsFromRaw(raw), uint32_t{1} << 27);
}

TEST(InputTest, KeyGroupsOfTheKeyboardBecomePadBits) {
  static int32_t groups[kMaxPads][32][4];
  Input_DefaultKeyGroups(groups);
  struct Case {
    std::vector<int> keys;
    uint32_t bits;
  };
  const Case cases[] = {
      {{}, 0},
      {{208}, kPadDown},               // arrow down
      {{80}, kPadDown},                // numeric pad 2
      {{203, 205}, kPadLeft | kPadRight},
      {{200, 72}, kPadUp},
      {{44}, 0x10},                    // Z is the first button
      {{57}, uint32_t{1} << 13},       // Space the tenth
      {{1, 17}, (uint32_t{1} << 12) | (uint32_t{1} << 11)},
      {{18}, 0},                       // E is in no group
  };
  for (const Case& c : cases) {
    uint8_t keys[256] = {};
    for (int key : c.keys) keys[key] = 0x80;
    EXPECT_EQ(Input_KeyGroupBits(groups[0], keys), c.bits);
    // Only pad 1 has groups unless the game sets others.
    EXPECT_EQ(Input_KeyGroupBits(groups[1], keys), 0u);
  }
}

TEST(InputTest, AnyKeyDownSkipsTheLockKeysAndAnswersTheLowestKey) {
  struct Case {
    std::vector<int> keys;
    int f10;
    int expected;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{58}, 0, 0},            // Caps Lock alone
      {{58, 112, 148}, 0, 0},  // Caps Lock, Kana and Kanji are locks, not keys
      {{58, 30}, 0, 30},
      {{200, 44}, 0, 44},
      {{}, 1, 68},             // F10 from the window's flag
      {{2}, 1, 2},
  };
  for (const Case& c : cases) {
    uint8_t keys[256] = {};
    for (int key : c.keys) keys[key] = 0x80;
    EXPECT_EQ(Input_FirstKeyDown(keys, c.f10), c.expected);
  }
}

TEST(InputTest, TheSystemKeyStateGivesDirectInputCodes) {
  struct Case {
    int virtualKey;
    std::vector<int> codes;
  };
  const Case cases[] = {{'Z', {0x2C}}, {VK_RETURN, {0x1C, 0x9C}}, {VK_RSHIFT, {0x36}}, {VK_UP, {0xC8}},
                        {VK_F12, {0x58}}, {VK_NUMPAD0, {0x52}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    uint8_t virtualKeys[256] = {};
    virtualKeys[c.virtualKey] = 0x80;
    uint8_t states[256];
    Input_KeyStatesFromVirtualKeys(virtualKeys, states);
    int down = 0;
    for (int i = 0; i < 256; ++i) down += states[i] ? 1 : 0;
    EXPECT_EQ(down, static_cast<int>(c.codes.size()));
    for (int code : c.codes) EXPECT_EQ(states[code], 0x80) << code;
  }
}

// Without pads (the test machine has none) every pad query answers as for a missing pad, with
// DirectInput and without it.
TEST(InputTest, QueriesWithoutAPadAnswerNeutrally) {
  for (int directInput : {1, 0}) {
    SCOPED_TRACE(directInput);
    Input_TermSystem();
    Input_SetUseDirectInput(directInput);
    ASSERT_EQ(Input_InitSystem(), 0);
    EXPECT_EQ(Input_GetPadCount(), 0);
    PadRawState raw;
    raw.x = 5;
    EXPECT_EQ(Input_GetPadRaw(9, &raw), -1);
    EXPECT_EQ(raw.x, 0);
    EXPECT_EQ(raw.pov[0], kPovCentred);
    PadXInputState state;
    state.leftTrigger = 7;
    EXPECT_EQ(Input_GetPadState(1, &state), -1);
    EXPECT_EQ(state.leftTrigger, 0);
    EXPECT_EQ(Input_GetPadBits(1), 0u);
    EXPECT_EQ(Input_IsXInputPad(1), -1);
    EXPECT_EQ(Input_SetDeadZone(1, 0.5), 0);
    EXPECT_EQ(Input_StopVibration(1, -1), 0);
    EXPECT_EQ(Input_ReportPadsReady(), 0);
    EXPECT_EQ(Input_GetPadCount(), 0);
  }
  Input_TermSystem();
  Input_SetUseDirectInput(0);
}

// Any-key asks first for input to be started: with no main window and input not started, the
// call starts it and answers the start's 0; once started, no main window answers -1.
TEST(InputTest, AnyKeyDownStartsInputBeforeItLooksForTheWindow) {
  Input_TermSystem();
  Input_SetUseDirectInput(0);
  const WindowModuleState keptWindow = WindowState;
  WindowState.mainWindow = nullptr;
  EXPECT_EQ(Input_AnyKeyDown(1), 0);
  EXPECT_EQ(Input.initialised, 1);
  EXPECT_EQ(Input_AnyKeyDown(1), -1);
  WindowState = keptWindow;
  Input_TermSystem();
}

// Four XInput pads and more multimedia joysticks than places left: the joysticks take the places
// after the XInput pads up to 16 pads, and no more.
DWORD WINAPI EveryUserConnected(DWORD, XINPUT_STATE* state) {
  *state = XINPUT_STATE{};
  return ERROR_SUCCESS;
}
MMRESULT WINAPI EveryJoystickPresent(UINT_PTR, LPJOYCAPSW caps, UINT size) {
  if (size != sizeof(JOYCAPSW)) return JOYERR_PARMS;
  *caps = JOYCAPSW{};
  caps->wNumButtons = 4;
  return JOYERR_NOERROR;
}

TEST(InputTest, JoysticksFillOnlyThePlacesTheXInputPadsLeave) {
  Input_TermSystem();
  EnsureWinApiBound();
  Input_SetUseDirectInput(0);
  const auto realCaps = WinApi.joyGetDevCapsWFunc;
  WinApi.joyGetDevCapsWFunc = EveryJoystickPresent;
  const InputModuleState kept = Input;
  // Stands for a loaded pad library, so that the real one is not looked for.
  Input.xinput = LoadLibraryW(L"kernel32.dll");
  Input.getState = EveryUserConnected;
  ASSERT_EQ(Input_InitSystem(), 0);
  EXPECT_EQ(Input_GetPadCount(), kMaxPads);
  for (int pad = 1; pad <= kMaxPads; ++pad) EXPECT_EQ(Input_IsXInputPad(pad), pad <= 4 ? 1 : 0) << pad;
  Input_TermSystem();
  WinApi.joyGetDevCapsWFunc = realCaps;
  if (Input.xinput) FreeLibrary(Input.xinput);
  Input.xinput = kept.xinput;
  Input.getState = kept.getState;
  Input.setState = kept.setState;
}

// One XInput pad whose left stick the test moves, read on a clock the test sets.
int16_t StickX = 0;
DWORD WINAPI OnlyUserZeroConnected(DWORD user, XINPUT_STATE* state) {
  if (user != 0) return ERROR_DEVICE_NOT_CONNECTED;
  *state = XINPUT_STATE{};
  state->Gamepad.sThumbLX = StickX;
  return ERROR_SUCCESS;
}
DWORD ClockTick = 0;
DWORD WINAPI SetClock() { return ClockTick; }
MMRESULT WINAPI NoJoystick(UINT_PTR, LPJOYCAPSW, UINT) { return JOYERR_UNPLUGGED; }

// A pad is read at most once a millisecond tick: what the first query of a tick read stands for
// the rest of it, a stick moved or a dead zone changed in between included; the next tick reads
// again with the new zone.
TEST(InputTest, APadIsReadOnceATickAndADeadZoneAppliesFromTheNextRead) {
  Input_TermSystem();
  EnsureWinApiBound();
  Input_SetUseDirectInput(0);
  const auto realClock = WinApi.timeGetTimeFunc;
  const auto realCaps = WinApi.joyGetDevCapsWFunc;
  WinApi.timeGetTimeFunc = SetClock;
  WinApi.joyGetDevCapsWFunc = NoJoystick;
  const InputModuleState kept = Input;
  Input.xinput = LoadLibraryW(L"kernel32.dll");
  Input.getState = OnlyUserZeroConnected;
  ClockTick = 1000;
  StickX = 16000;
  ASSERT_EQ(Input_InitSystem(), 0);
  ASSERT_EQ(Input_GetPadCount(), 1);

  struct Step {
    const char* what;
    DWORD tick;
    int16_t stick;
    double zone;  // negative: left as it is
    int32_t x;
  };
  // 16000 past the default zone (d = 11468) is 212; with no zone it is 16000 x 1000 / 32767 = 488.
  // A zone that is not a number changes nothing.
  const Step steps[] = {
      {"first read of the tick", 1000, 16000, -1.0, 212},
      {"stick moved within the tick", 1000, 20000, -1.0, 212},
      {"zone changed within the tick", 1000, 16000, 0.0, 212},
      {"next tick, new zone", 1001, 16000, -1.0, 488},
      {"zone back within that tick", 1001, 16000, 0.35, 488},
      {"next tick again", 1002, 16000, -1.0, 212},
      {"a zone that is not a number leaves the zone", 1003, 16000, std::nan(""), 212},
      {"and the tick after", 1004, 16000, -1.0, 212},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ClockTick = step.tick;
    StickX = step.stick;
    if (!(step.zone < 0.0)) EXPECT_EQ(Input_SetDeadZone(1, step.zone), 0);
    PadRawState raw{};
    ASSERT_EQ(Input_GetPadRaw(1, &raw), 0);
    EXPECT_EQ(raw.x, step.x);
    EXPECT_EQ(Input_GetPadBits(1), step.x > 0 ? kPadRight : 0u);
  }

  Input_TermSystem();
  WinApi.timeGetTimeFunc = realClock;
  WinApi.joyGetDevCapsWFunc = realCaps;
  if (Input.xinput) FreeLibrary(Input.xinput);
  Input.xinput = kept.xinput;
  Input.getState = kept.getState;
  Input.setState = kept.setState;
}

// The pad library, whose threads outlive its calls, stays loaded through an end: input started,
// ended and started again, with pads asked for in between, keeps the one library loaded at the
// first start and does not load it again.
TEST(InputTest, ThePadLibraryStaysLoadedThroughAnEndAndANewStart) {
  Input_TermSystem();
  Input_SetUseDirectInput(0);
  const bool loadedBefore = Input.xinput != nullptr;
  vdtest::LogCapture log;
  HMODULE first = nullptr;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Input_InitSystem(), 0) << round;
    Input_GetPadCount();
    PadXInputState state{};
    Input_GetPadState(1, &state);
    if (round == 0) first = Input.xinput;
    ASSERT_NE(first, nullptr) << "no pad library here";
    EXPECT_EQ(Input.xinput, first) << round;
    ASSERT_EQ(Input_TermSystem(), 0) << round;
    EXPECT_EQ(Input.xinput, first) << round;
    Sleep(50);  // time for the library's own threads to run after the end
  }
  const std::string text = log.Text();
  int loads = 0;
  for (size_t at = text.find("XInput DLL"); at != std::string::npos; at = text.find("XInput DLL", at + 1)) ++loads;
  EXPECT_EQ(loads, loadedBefore ? 0 : 1) << text;
}

int CursorMoves = 0;
POINT CursorMovedTo{};
BOOL WINAPI RecordCursorMove(int x, int y) {
  ++CursorMoves;
  CursorMovedTo = {x, y};
  return TRUE;
}

// Moving the cursor starts as every query does: with input not started it starts input instead and
// moves nothing; then it moves the cursor, with or without a window.
TEST(InputTest, MovingTheCursorStartsInputFirstAndNeedsNoWindow) {
  Input_TermSystem();
  EnsureWinApiBound();
  const auto real = WinApi.SetCursorPosFunc;
  WinApi.SetCursorPosFunc = RecordCursorMove;
  CursorMoves = 0;
  ASSERT_EQ(WindowState.mainWindow, nullptr);
  // Window mode at extend rate 1 with the client at the screen's origin: the point goes unchanged.
  const WindowModuleState keptWindow = WindowState;
  WindowState.windowMode = 1;
  WindowState.extendRateX = WindowState.extendRateY = 1.0;
  WindowState.clientRectOnScreen = {};
  WindowState.closeRequested = 0;
  EXPECT_EQ(Input_SetMousePos(5, 6), 0);
  EXPECT_EQ(CursorMoves, 0);
  EXPECT_EQ(Input.initialised, 1);
  EXPECT_EQ(Input_SetMousePos(5, 6), 0);
  EXPECT_EQ(CursorMoves, 1);
  EXPECT_EQ(CursorMovedTo.x, 5);
  EXPECT_EQ(CursorMovedTo.y, 6);
  WinApi.SetCursorPosFunc = real;
  WindowState = keptWindow;
  Input_TermSystem();
}

// Pad number 0 with the keyboard flag reads pad 1's key groups, with no pad at all.
TEST(InputTest, TheKeyboardFlagAddsKeyGroupsWithoutAPad) {
  Input_TermSystem();
  Input_SetUseDirectInput(0);
  ASSERT_EQ(Input_InitSystem(), 0);
  BYTE keys[256] = {};
  keys[VK_DOWN] = keys['Z'] = 0x80;
  SetKeyboardState(keys);
  Sleep(3);  // a fresh millisecond tick, so the key state is read again
  EXPECT_EQ(Input_GetPadBits(kPadWithKeyboard), kPadDown | 0x10);
  EXPECT_EQ(Input_GetPadBits(1 | kPadWithKeyboard), kPadDown | 0x10);
  EXPECT_EQ(Input_GetPadBits(2 | kPadWithKeyboard), 0u) << "pad 2 has no key groups";
  EXPECT_EQ(Input_GetPadBits(1), 0u) << "without the flag the keyboard does not count";
  EXPECT_EQ(Input_IsKeyDown(0xD0), 1);
  std::memset(keys, 0, sizeof keys);
  SetKeyboardState(keys);
  Sleep(3);
  EXPECT_EQ(Input_GetPadBits(kPadWithKeyboard), 0u);
  Input_TermSystem();
}

TEST(InputTest, TouchPointsComeFromTheLastSample) {
  Input_TermSystem();
  Input_SetUseDirectInput(0);
  TouchRecord record{};
  record.count = 2;
  record.points[0] = {0, 7, 10, 20, 0};
  record.points[1] = {0, -3, 30, 40, 0};
  ASSERT_EQ(Input_AddTouchData(&record), 0);
  // A touch query before input was started starts it and answers with that result.
  EXPECT_EQ(Input_GetTouchCount(), 0);
  ASSERT_EQ(Input_AddTouchData(&record), 0);
  EXPECT_EQ(Input_GetTouchCount(), 2);
  int x = 0, y = 0, id = 0;
  EXPECT_EQ(Input_GetTouchPoint(1, &x, &y, &id, nullptr, nullptr), 0);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(id, -3);
  EXPECT_EQ(Input_GetTouchPoint(2, &x, &y, &id, nullptr, nullptr), -1);
  record.count = 0;
  Input_AddTouchData(&record);
  EXPECT_EQ(Input_GetTouchCount(), 0);
  Input_TermSystem();
}

}  // namespace
}  // namespace VaDed
